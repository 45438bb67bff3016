#pragma once
// LuTfConfig: the spreadsheet add-in's settings in the configuration store of the current user, scope
// ">>CURUSER", key "File Transfer": the last request paths and transfer types, the header options, the
// lists of recently used request files, and the section "Charsets" that the charset map reads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hcytfutl/export.h"

namespace hcy {
class ConfigStore;
}

class HCY_EXPORT LuTfConfig {
 public:
  // The store of scope ">>CURUSER", key "File Transfer".
  LuTfConfig();
  // The store of the caller's scope and key; a name that is not empty is a sub-key of that key. Null
  // texts are empty ones.
  LuTfConfig(const char16_t* scope, const char16_t* key, const char16_t* name);
  virtual ~LuTfConfig();
  LuTfConfig(const LuTfConfig&) = delete;
  LuTfConfig& operator=(const LuTfConfig&) = delete;

  // "AutoSize", stored as given; the default when absent.
  void SetAutoSize(int32_t value);
  int32_t GetAutoSize(int32_t defaultValue);

  // "Excel Upload - Headers" and "... - LastTransferType": 1 is stored for 1, 0 for anything else; the
  // getters are true for a stored 1.
  void SetUploadHeaders(int32_t value);
  bool GetUploadHeaders();
  void SetUploadLastTransferType(int32_t value);
  bool GetUploadLastTransferType();
  // "Excel Upload - OneInstance", "... - NewFdf", "... - ColumnInfo": 1 or 0; true when nonzero.
  void SetUploadOneInstance(bool value);
  bool GetUploadOneInstance();
  void SetUploadNewFdf(bool value);
  bool GetUploadNewFdf();
  void SetUploadColumnInfo(bool value);
  bool GetUploadColumnInfo();
  // "Excel Upload - LastRequestPath": a null or empty path is not written; empty when absent.
  void SetUploadLastRequestPath(const char16_t* path);
  std::u16string& GetUploadLastRequestPath(std::u16string& path);

  // "Excel Download - LastRequestPath", as the upload's.
  void SetDownloadLastRequestPath(const char16_t* path);
  std::u16string& GetDownloadLastRequestPath(std::u16string& path);
  // "Excel Download - Headers" is stored inverted: 0 for true, 1 for false; absent reads as true.
  void SetDownloadHeaders(bool value);
  bool GetDownloadHeaders();
  // "Excel Download - LastTransferType": 1 for 1, else 0; true for a stored 1.
  void SetDownloadLastTransferType(int32_t value);
  bool GetDownloadLastTransferType();

  // Recently used request files: "XLSDwnMRUCount" / "XLSUplMRUCount" and the entries "XLSDwnMRU0",
  // "XLSDwnMRU1", ... Get gives the non-empty entries below the count in order; Set writes the count
  // (the list's size) and the entries, and leaves entries beyond the new count in the store.
  void GetDownloadMRU(std::vector<std::u16string>& list);
  void SetDownloadMRU(const std::vector<std::u16string>& list);
  void GetUploadMRU(std::vector<std::u16string>& list);
  void SetUploadMRU(const std::vector<std::u16string>& list);

  // The entry names of the section "Charsets", in the order they were written; the text of one entry
  // (empty when absent).
  void ListCharsets(std::vector<std::u16string>& names);
  std::u16string& GetCharset(std::u16string& text, const std::u16string& name);

 private:
  void getList(const char16_t* prefix, const char16_t* countName, std::vector<std::u16string>& list);
  void setList(const char16_t* prefix, const char16_t* countName, const std::vector<std::u16string>& list);

  std::unique_ptr<hcy::ConfigStore> store_;
};
