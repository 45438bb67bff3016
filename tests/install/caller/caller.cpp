// A program outside the build: it sees the installed headers and libhcytfutl.so only. It makes, uses and
// frees the records a caller allocates, checks that the library found its install directory by itself,
// follows a download on a worker thread through the notices posted to a window of its own, reads the
// file description it wrote, and reads and closes the display window of a download.
//
//     caller PREFIX WORKDIR   (the host folder holds the system SAMPLE with SHOP/ITEMS; files go to WORKDIR)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "hcytfutl/addin_settings.h"
#include "hcytfutl/api_result_table.h"
#include "hcytfutl/attach.h"
#include "hcytfutl/db_info.h"
#include "hcytfutl/devices.h"
#include "hcytfutl/display.h"
#include "hcytfutl/error.h"
#include "hcytfutl/error_handle.h"
#include "hcytfutl/fdf_text_writer.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/host_system.h"
#include "hcytfutl/message_reporter.h"
#include "hcytfutl/names.h"
#include "hcytfutl/notice_window.h"
#include "hcytfutl/pc_file.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/tabrix.h"
#include "hcytfutl/transfer_api.h"
#include "hcytfutl/where_clause.h"
#include "hcytfutl/workbook_upload.h"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

std::string utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::u16string utf16(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

void requests() {
  LuTfReceiveRequest receive;
  receive.SetDefaults();
  receive.SetHostName(u"SAMPLE   ");
  check(receive.HostName == u"SAMPLE", "the host name is stored without its trailing blanks");
  receive.formatOptions.SetDateFormat(u"YMD");
  check(std::u16string(receive.formatOptions.dateFormat) == u"YMD", "a date format is kept");
  LuTfChooseFont font{};
  LuTfLogFont logFont{};
  logFont.lfHeight = -12;
  font.lpLogFont = &logFont;
  receive.displayFont.Set(font);
  LuTfReceiveRequest copy = receive;  // copies the font records, each request owning its own
  check(copy.displayFont.font && copy.displayFont.font->lpLogFont != receive.displayFont.font->lpLogFont,
        "a copied request has a font of its own");
  check(luTfApiAddLibrary(u"QGPL", -1, &copy.properties, 0) == 0, "a library is added to a request");
  uint32_t count = 0;
  luTfApiGetLibraryCount(&count, &copy.properties);
  check(count == 1, "the request holds the library");
  luTfApiResetReceiveRequest(&copy, kLuTfResetDisplayFont | kLuTfResetLibraryList);
  check(copy.displayFont.font == nullptr && copy.properties.libraryList.empty(), "a reset frees font and list");

  LuTfSendRequest send;
  send.SetDefaults();
  send.HostFile = u"SHOP/ITEMS";
  LuTfSendRequest sendCopy(send);
  check(sendCopy.HostFile == send.HostFile, "an upload request copies");
  LuTfFormatOptions options(receive.formatOptions);
  check(std::u16string(options.dateFormat) == u"YMD" && options.dateFormat != receive.formatOptions.dateFormat,
        "format options copy their texts");
}

void records() {
  LuTfApiResultTable table;
  LuTfColumn column;
  column.SetName(u"PRICE");
  check(luTfApiTableAddColumn(&table, &column) == 0, "a column is added to a result table");
  check(luTfApiTableSetNumber(&table, 1, 1, 3.5) == 0, "a number is set");
  double value = 0;
  check(luTfApiTableGetNumber(&table, 1, 1, &value) == 0 && value == 3.5, "the number is read back");
  luTfApiTableClear(&table);

  std::vector<LuTfWhereMarker> markers;
  uint8_t unlabelled = 0;
  check(luTfParseWhereClause(u"ID > ?", &unlabelled, &markers) == kLuTfWhereOk && markers.size() == 1,
        "a where clause with one marker parses");

  LuTfExcelUploadContext context;
  LuTfCrtTransferBlock block;
  block.cursor = &context.cursor;
  LuTfConfig settings;
  settings.SetAutoSize(5);
  check(settings.GetAutoSize(0) == 5, "a setting is kept in the caller's configuration store");
  LuTfTextFile textFile;
  LuTfFileDevice* device = new LuTfFileDevice;
  check(device->IsReady(), "a file device is ready");
  delete device;
  LuTfFdfTextWriter writer;
  LuTfFormatOptions options;
  check(writer.DateFormatCode(options) != 0, "the description writer codes the date format");
  LuTfDBConnection connection;
  check(!connection.IsConnected(), "a new connection is closed");
  DbInfo info;

  bool caught = false;
  try {
    luTfThrowError(7, u"HCYTFMSG.DLL", 42);
  } catch (const LuTfError& e) {
    caught = e.Code() == 7 && e.MessageId() == 42;
  }
  check(caught, "an error thrown by the library is caught as its own type");

  HcyErrorHandle handle = 0;
  check(hcyErrorHandleCreate(&handle) == 0, "an error handle is made");
  {
    LuTfMessageReporter reporter(kLuTfModeApi, 0, handle);
    reporter.ReportMessage(2, 1, u"HCYTFMSG.DLL", 1, nullptr);
  }
  uint32_t queued = 0;
  hcyErrorHandleCount(handle, &queued);
  char16_t text[512] = {};
  uint32_t length = 0;
  check(queued == 1 && hcyErrorHandleText(handle, 0, text, 512, &length) == 0 && length > 0,
        "a reporter queues a message of the installed catalogue");
  hcyErrorHandleDelete(handle);
}

// The file description the download wrote, read into a PC-file handle of the caller's own and written
// again in the line form; and the worksheet string converter loaded into a worksheet object.
void pcFiles(const std::string& work) {
  LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
  LuTfPcFileHandle* handle = hcyPcFileAlloc();
  uint16_t type = 0;
  LuTfFormatOptions options;
  check(handle && luTfPfcSetFDTbyFDF(&reporter, handle, &type, &options, utf16(work + "/items.fdf").c_str(), u"."),
        "the download's file description is read into a handle");
  check(type == 3, "the description names the comma-separated type");
  check(handle && luTfPfcCreateFDF(&reporter, handle, &options, utf16(work + "/again.fdf").c_str(), 0),
        "the description is written again");
  std::ifstream in(work + "/again.fdf", std::ios::binary);
  const std::string fdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  check(fdf.find("NAME") != std::string::npos && fdf.find("PRICE") != std::string::npos,
        "the description written again holds the fields");
  luTfPfcFree(&reporter, handle);

  LuTfTabrixFile* sheet = hcyTabrixFileAlloc();
  check(sheet && luTfLoadStringConverter(&reporter, sheet) != 0, "the installed string converter loads");
  luTfFreeStringConverter(sheet);
  hcyTabrixFileFree(sheet);
}

// A download of SHOP/ITEMS of the system SAMPLE, in the order of its ids, to an output device.
void itemsRequest(LuTfReceiveRequest* request, LuTfHostSession* session, uint32_t outputDevice) {
  request->SetDefaults();
  request->SetHostName(u"SAMPLE");
  request->session = session;
  request->OutputDevice = outputDevice;
  request->sql.HostFile = u"SHOP/ITEMS";
  request->sql.OrderBy = u"ID";
}

// The download of SHOP/ITEMS into a comma-separated file on a worker thread, followed through the
// notices of a window of the caller's own, on a system object the caller signed on itself.
void download(const std::string& work) {
  LuTfWindowHandle owner = hcyUiCreateNoticeWindow();
  check(owner != 0, "a notice window is made");
  HcyErrorHandle handle = 0;
  hcyErrorHandleCreate(&handle);
  LuTfHostSession session(hcyCreateStopEvent());
  LuTfReceiveRequest request;
  itemsRequest(&request, &session, 2);
  HcyHostSystem* system = nullptr;
  check(hcySystemCreate("SAMPLE", &system) == 0 && hcySystemSignOn(system) == 0, "the caller signs on");
  check(luTfApiSetReceiveSystem(system, &request) == 0 && session.System() == system,
        "the request's session takes the caller's system object");
  request.PCFileType = 3;
  request.SaveFDF = 1;
  request.FDFFile = utf16(work + "/items.fdf");
  request.FileOps = 0;
  request.PCFile = utf16(work + "/items.csv");
  LuTfTransferStatus status;
  luTfApiInitStatus(&status);
  check(luTfApiStartReceive(&request, 1, owner, &status, handle) == 0, "the download starts");
  HcyUiMessage m{};
  int progress = 0;
  bool completed = false;
  while (!completed && hcyUiWaitMessage(owner, 60000, &m) == 1) {
    if (m.message != kLuTfApiDownloadMessage) continue;
    if (m.wParam == 8) ++progress;
    completed = m.wParam <= 2;
  }
  check(completed && m.wParam == 0, "the download completes with success");
  check(completed && m.lParam == reinterpret_cast<intptr_t>(&status), "the completion carries the status block");
  check(progress == 2 && status.rows == 2, "every row is counted");
  std::ifstream in(work + "/items.csv", std::ios::binary);
  const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  check(csv.find("\"Tea\"") != std::string::npos && csv.find("\"Cake\"") != std::string::npos,
        "the file holds the rows");
  // The stop of the session: its event, made by the library for the caller, holds the request.
  check(luTfApiStop(&session, 0, 5) == 0, "a stop is asked for on the session");
  check(luTfApiStop(&session, 0, 5) == 7471, "the session's stop event holds the stop");
  request.session = nullptr;
  luTfApiEndSession(&session);
  hcySystemRelease(system);
  hcyErrorHandleDelete(handle);
  hcyUiDestroyWindow(owner);
}

// The window's text once it holds `wanted`, waiting up to 60 seconds; empty when it never does.
std::string waitForText(LuTfWindowHandle window, const std::string& wanted) {
  for (int i = 0; i < 6000; ++i) {
    // The window fills while it is read: a text that grew between the two calls is read again.
    std::string text(hcyUiWindowText(window, nullptr, 0), '\0');
    const size_t needed = hcyUiWindowText(window, text.data(), text.size() + 1);
    if (needed <= text.size()) {
      text.resize(needed);
      if (text.find(wanted) != std::string::npos) return text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// The display window the library opens for a download: found among the top-level windows, read as
// text, and closed with the close message as a program closes a window.
void display() {
  LuTfHostSession session(hcyCreateStopEvent());
  LuTfReceiveRequest request;
  itemsRequest(&request, &session, 3);
  request.properties.Notify = 0;
  {
    LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
    check(session.ConnectOrReuse(request.HostName, request.formatOptions, request.properties, reporter),
          "the session signs on");
  }
  std::vector<LuTfWindowHandle> before(hcyUiTopLevelWindows(nullptr, 0) + 8);
  before.resize(hcyUiTopLevelWindows(before.data(), before.size()));
  uint32_t shown = 99;
  std::thread show([&] { shown = luTfDisplayShow(0, &request, nullptr); });
  LuTfWindowHandle window = 0;
  for (int i = 0; i < 6000 && window == 0; ++i) {
    std::vector<LuTfWindowHandle> now(hcyUiTopLevelWindows(nullptr, 0) + 8);
    now.resize(hcyUiTopLevelWindows(now.data(), now.size()));
    for (LuTfWindowHandle w : now) {
      if (std::find(before.begin(), before.end(), w) == before.end()) window = w;
    }
    if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  check(window != 0, "the display window is among the top-level windows");
  const std::string text = window ? waitForText(window, "    12.00\n") : std::string();
  check(text.find("SAMPLE - SHOP/ITEMS") == 0, "the window's title comes first");
  check(text.find("ID\tNAME\tPRICE\n") != std::string::npos, "the list's headings are a line");
  check(text.find("1\tTea         \t     3.50\n") != std::string::npos &&
            text.find("2\tCake        \t    12.00\n") != std::string::npos,
        "every row is a line of its cells");
  // The library's window reads its own messages and ends when it is closed, not when it is destroyed.
  check(!window || hcyUiWaitMessage(window, 0, nullptr) == -1, "no wait on a window of the library");
  hcyUiDestroyWindow(window);
  check(!window || hcyUiIsWindow(window), "a window of the library is not destroyed from outside");
  if (window) hcyUiSendMessage(window, kHcyUiClose, 0, 0);
  show.join();
  check(shown == 0, "the display window ran and was closed");
  check(!window || !hcyUiIsWindow(window), "the closed window is gone");
  request.session = nullptr;
  session.Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: caller PREFIX WORKDIR\n");
    return 2;
  }
  check(hcyAttachResult() == 0, "the library attached without HCY_INSTALL_DIR");
  char16_t path[260] = {};
  luTfGetInstallPath(path);
  char* prefix = ::realpath(argv[1], nullptr);
  const std::string expected = std::string(prefix ? prefix : argv[1]) + "/share/hcytfutl";
  ::free(prefix);
  check(utf8(path) == expected, "the install directory is found beside the library");
  if (utf8(path) != expected) std::fprintf(stderr, "  install directory: %s\n", utf8(path).c_str());
  requests();
  records();
  download(argv[2]);
  pcFiles(argv[2]);
  display();
  if (failures == 0) std::printf("the installed library works from outside\n");
  return failures == 0 ? 0 : 1;
}
