// The upload request file (".DTT"): reader, writer and the two small readers. Unlike the download
// reader, this one notes no bad keys: a value out of its range is replaced silently.
#include "hcytfutl/requests.h"
#include "requests/request_file_keys.hpp"
#include "requests/request_files.hpp"

using hcy::RequestKeyReader;
using hcy::RequestKeyWriter;

namespace {

// Moves an upload request between a structure and an ini store, one section at a time and in the
// same order both ways: head, HostInfo, ClientInfo, properties, library list. The section chosen
// last holds for the keys that follow, so each helper selects its section before it touches a key.
// Both full entry points run their checks first, so a refused call leaves the request as it was.
constexpr char16_t kHeadSection[] = u"DataTransferToKelvo";
// ShowWarnings 1 in a file means every kind of data warning of an upload.
constexpr uint32_t kAllUploadWarnings = 31;

void readHostInfo(RequestKeyReader& in, LuTfSendRequest& r) {
  in.section(u"HostInfo");
  std::u16string hostName = in.text(u"HostName");
  r.HostFile = hcy::upperOutsideQuotes(in.text(u"HostFile"));
  r.FRFFile = in.text(u"FRFFile");
  // After the key come the default, the lowest and the highest value. RecLen, for example, keeps
  // 13 to 32766 and is 92 when the key is missing.
  r.CrtOpt = in.range(u"CrtOpt", 2, 0, 3);
  r.HostFileType = in.range(u"HostFileType", 1, 0, 1);
  r.ObjAuth = in.range(u"ObjAuth", 0, 0, 3);
  r.RecLen = in.range(u"RecLen", 92, 13, 32766);
  r.FileText = in.text(u"FileText");
  r.MbrText = in.text(u"MbrText");
  // Host and database are handed over together, after both are read. Database stands in this
  // section of the file but is kept in r.properties, which is where writeHostInfo takes it from.
  hcy::takeHostAndDatabase(r, std::move(hostName), in.text(u"Database", u"*SYSBAS"));
}

void readClientInfo(RequestKeyReader& in, LuTfSendRequest& r) {
  in.section(u"ClientInfo");
  r.PCFile = in.text(u"PCFile");
  r.UseFDF = in.zeroFlag(u"UseFDF");
  r.PCFileType = in.atLeast(u"PCFileType", 1, 0);
  // Type 18 is folded into 1, so the request never holds 18 after a read, and writing it back
  // stores 1. Other types from 0 up pass through, as there is no upper limit.
  if (r.PCFileType == 18) r.PCFileType = 1;
  r.FDFFile = in.text(u"FDFFile");
  r.ConvType = in.integer(u"ConvType", 0);
  r.OtherCCSID = static_cast<uint16_t>(in.integer(u"OtherCCSID", 0));
  r.SendExtraSheets = in.integer(u"SendExtraSheets", 0);
}

void readProperties(RequestKeyReader& in, LuTfRequestProperties& p) {
  const LuTfRequestProperties defaults;  // reads "HCYTFR.INI" again
  hcy::readSharedProperties(in, p, defaults, kAllUploadWarnings);
  // These keys have no section call of their own: they rely on the section that
  // readSharedProperties leaves selected, so they must stay after it.
  p.ConvertTabs = in.flagOr(u"ConvertTabs", defaults.ConvertTabs);
  p.ConvertExcelDateTime = in.flagOr(u"ConvertExcelDateTime", defaults.ConvertExcelDateTime);
  p.AllowNumericsInChar = in.flagOr(u"AllowNumericsInChar", defaults.AllowNumericsInChar);
}

void writeHostInfo(RequestKeyWriter& out, LuTfSendRequest& r) {
  out.section(u"HostInfo");
  out.text(u"HostName", r.HostName);
  // Folds the name in the caller's request as well as in the file, which is why this helper takes
  // r without const.
  r.HostFile = hcy::upperOutsideQuotes(std::move(r.HostFile));
  out.text(u"HostFile", r.HostFile);
  out.text(u"FRFFile", r.FRFFile);
  out.integer(u"CrtOpt", r.CrtOpt);
  out.integer(u"HostFileType", r.HostFileType);
  out.integer(u"ObjAuth", r.ObjAuth);
  out.integer(u"RecLen", r.RecLen);
  out.text(u"FileText", r.FileText);
  out.text(u"MbrText", r.MbrText);
  out.text(u"Database", r.properties.Database);
}

void writeClientInfo(RequestKeyWriter& out, const LuTfSendRequest& r) {
  out.section(u"ClientInfo");
  out.text(u"PCFile", r.PCFile);
  out.flag(u"UseFDF", r.UseFDF);
  out.integer(u"PCFileType", r.PCFileType);
  out.text(u"FDFFile", r.FDFFile);
  out.integer(u"ConvType", r.ConvType);
  // Left out when 0, because readClientInfo takes a missing key as 0 and the round trip still
  // holds.
  if (r.OtherCCSID != 0) out.integer(u"OtherCCSID", r.OtherCCSID);
  out.integer(u"SendExtraSheets", r.SendExtraSheets);
}

void writeProperties(RequestKeyWriter& out, const LuTfRequestProperties& p) {
  hcy::writeSharedProperties(out, p);
  out.flag(u"ConvertTabs", p.ConvertTabs);
  out.flag(u"ConvertExcelDateTime", p.ConvertExcelDateTime);
  out.flag(u"AllowNumericsInChar", p.AllowNumericsInChar);
}

}  // namespace

bool luTfReadUploadRequestVersion(LuTfIniFile* store) {
  return hcy::readRequestFileVersion(store, kHeadSection);
}

uint32_t luTfReadUploadRequestAutoRun(LuTfIniFile* store, uint32_t* autoRun, uint32_t* autoClose) {
  return hcy::readRequestFileAutoRun(store, kHeadSection, autoRun, autoClose);
}

uint32_t luTfReadUploadRequest(LuTfIniFile* store, LuTfMessageReporter* /*reporter*/, LuTfSendRequest* request) {
  if (request == nullptr || !luTfReadUploadRequestVersion(store)) return kLuTfRequestFileNotRead;
  LuTfSendRequest& r = *request;
  RequestKeyReader in(*store, false);

  in.section(kHeadSection);
  r.Version = in.text(u"Version");
  readHostInfo(in, r);
  readClientInfo(in, r);
  readProperties(in, r.properties);
  hcy::readLibraryList(in, r.properties.libraryList);
  return kLuTfRequestFileOk;
}

uint32_t luTfWriteUploadRequest(LuTfIniFile* store, LuTfMessageReporter* reporter, LuTfSendRequest* request,
                                uint32_t overwrite) {
  if (store == nullptr || request == nullptr) return kLuTfRequestFileNotWritten;
  // Must come before the first key is set, so that a refused target ends the call with the store's
  // keys unchanged by it.
  if (hcy::checkRequestFileTarget(*store, reporter, overwrite) != 0) return kLuTfRequestFileNotWritten;
  LuTfSendRequest& r = *request;
  RequestKeyWriter out(*store, false);

  out.section(kHeadSection);
  out.text(u"Version", r.Version);
  writeHostInfo(out, r);
  writeClientInfo(out, r);
  writeProperties(out, r.properties);
  hcy::writeLibraryList(out, r.properties.libraryList);
  // The keys are only gathered in the store up to here; the result of the save is the result of
  // the whole write.
  return hcy::saveRequestFile(*store, r.Version);
}
