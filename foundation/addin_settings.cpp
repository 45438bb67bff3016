/*
 * Reads and writes file-transfer settings through a configuration store that each object opens in
 * its constructor and uses for every call. Flags are kept as the integers 0 and 1, paths as texts,
 * and the recently used lists as a count plus numbered texts. A missing value becomes a default or
 * an empty text, so the getters report no errors. The charset methods switch the store to a
 * sub-key for the length of one call, and the other methods rely on it being back at the object's
 * own key.
 */
#include "hcytfutl/addin_settings.h"

#include "foundation/text.hpp"
#include "platform/core.hpp"

namespace {

constexpr char16_t kScope[] = u">>CURUSER";
constexpr char16_t kKey[] = u"File Transfer";
constexpr char16_t kCharsets[] = u"Charsets";

constexpr char16_t kAutoSize[] = u"AutoSize";
constexpr char16_t kUploadHeaders[] = u"Excel Upload - Headers";
constexpr char16_t kUploadPath[] = u"Excel Upload - LastRequestPath";
constexpr char16_t kUploadType[] = u"Excel Upload - LastTransferType";
constexpr char16_t kUploadOneInstance[] = u"Excel Upload - OneInstance";
constexpr char16_t kUploadNewFdf[] = u"Excel Upload - NewFdf";
constexpr char16_t kUploadColumnInfo[] = u"Excel Upload - ColumnInfo";
constexpr char16_t kDownloadPath[] = u"Excel Download - LastRequestPath";
constexpr char16_t kDownloadHeaders[] = u"Excel Download - Headers";
constexpr char16_t kDownloadType[] = u"Excel Download - LastTransferType";
constexpr char16_t kDownloadMru[] = u"XLSDwnMRU";
constexpr char16_t kDownloadMruCount[] = u"XLSDwnMRUCount";
constexpr char16_t kUploadMru[] = u"XLSUplMRU";
constexpr char16_t kUploadMruCount[] = u"XLSUplMRUCount";

// A null key counts as empty, and a null or empty name leaves the key as it is: "A" with "B" gives
// "A\B", "A" with null gives "A".
std::u16string keyWithName(const char16_t* key, const char16_t* name) {
  std::u16string path = key ? key : u"";
  if (name && *name) path.append(u"\\").append(name);
  return path;
}

}  // namespace

LuTfConfig::LuTfConfig() : store_(hcy::core().openConfig(kScope, kKey)) {}

LuTfConfig::LuTfConfig(const char16_t* scope, const char16_t* key, const char16_t* name)
    : store_(hcy::core().openConfig(scope ? scope : u"", keyWithName(key, name))) {}

LuTfConfig::~LuTfConfig() = default;

void LuTfConfig::SetAutoSize(int32_t value) {
  store_->setInt(kAutoSize, value);
}
int32_t LuTfConfig::GetAutoSize(int32_t defaultValue) {
  // The number is kept as given and the caller picks the default, unlike the flags below, whose
  // defaults are fixed.
  return store_->getInt(kAutoSize, defaultValue);
}

void LuTfConfig::SetUploadHeaders(int32_t value) {
  // Only 1 counts as set, so 2 or -1 is stored as 0.
  store_->setInt(kUploadHeaders, value == 1 ? 1 : 0);
}
bool LuTfConfig::GetUploadHeaders() {
  return store_->getInt(kUploadHeaders, 0) == 1;
}
void LuTfConfig::SetUploadLastTransferType(int32_t value) {
  store_->setInt(kUploadType, value == 1 ? 1 : 0);
}
bool LuTfConfig::GetUploadLastTransferType() {
  return store_->getInt(kUploadType, 0) == 1;
}
void LuTfConfig::SetUploadOneInstance(bool value) {
  store_->setInt(kUploadOneInstance, value ? 1 : 0);
}
bool LuTfConfig::GetUploadOneInstance() {
  // Any non-zero number reads as true here, while GetUploadHeaders accepts 1 alone: a stored 2
  // gives true here and false there.
  return store_->getInt(kUploadOneInstance, 0) != 0;
}
void LuTfConfig::SetUploadNewFdf(bool value) {
  store_->setInt(kUploadNewFdf, value ? 1 : 0);
}
bool LuTfConfig::GetUploadNewFdf() {
  return store_->getInt(kUploadNewFdf, 0) != 0;
}
void LuTfConfig::SetUploadColumnInfo(bool value) {
  store_->setInt(kUploadColumnInfo, value ? 1 : 0);
}
bool LuTfConfig::GetUploadColumnInfo() {
  return store_->getInt(kUploadColumnInfo, 0) != 0;
}

void LuTfConfig::SetUploadLastRequestPath(const char16_t* path) {
  // A null or empty path is ignored, so the stored path survives and cannot be cleared through
  // this method.
  if (path && *path) store_->setText(kUploadPath, path);
}
std::u16string& LuTfConfig::GetUploadLastRequestPath(std::u16string& path) {
  // Clearing keeps whatever the caller's string held before from passing as a stored path.
  if (!store_->getText(kUploadPath, &path)) path.clear();
  return path;
}

void LuTfConfig::SetDownloadLastRequestPath(const char16_t* path) {
  if (path && *path) store_->setText(kDownloadPath, path);
}
std::u16string& LuTfConfig::GetDownloadLastRequestPath(std::u16string& path) {
  if (!store_->getText(kDownloadPath, &path)) path.clear();
  return path;
}
void LuTfConfig::SetDownloadHeaders(bool value) {
  // This flag is stored inverted: true as 0, false as 1. The getter therefore reads a missing
  // value as true, while upload headers default to false. Setter and getter must change together,
  // or existing settings flip their meaning.
  store_->setInt(kDownloadHeaders, value ? 0 : 1);
}
bool LuTfConfig::GetDownloadHeaders() {
  return store_->getInt(kDownloadHeaders, 0) == 0;
}
void LuTfConfig::SetDownloadLastTransferType(int32_t value) {
  store_->setInt(kDownloadType, value == 1 ? 1 : 0);
}
bool LuTfConfig::GetDownloadLastTransferType() {
  return store_->getInt(kDownloadType, 0) == 1;
}

void LuTfConfig::getList(const char16_t* prefix, const char16_t* countName, std::vector<std::u16string>& list) {
  list.clear();
  const int32_t count = store_->getInt(countName, 0);
  for (int32_t i = 0; i < count; ++i) {
    std::u16string text;
    // Missing and empty entries are skipped, so the list can be shorter than the count: with count
    // 3 and entry 1 missing, entries 0 and 2 are returned.
    if (store_->getText(prefix + hcy::wideDecimal(i), &text) && !text.empty()) list.push_back(std::move(text));
  }
}

void LuTfConfig::setList(const char16_t* prefix, const char16_t* countName,
                         const std::vector<std::u16string>& list) {
  // The count limits what getList reads. Saving 2 texts after 5 rewrites entries 0 and 1; entries
  // 2 to 4 are not touched here, but are no longer read.
  store_->setInt(countName, static_cast<int32_t>(list.size()));
  for (size_t i = 0; i < list.size(); ++i)
    store_->setText(prefix + hcy::wideDecimal(static_cast<int64_t>(i)), list[i]);
}

void LuTfConfig::GetDownloadMRU(std::vector<std::u16string>& list) {
  getList(kDownloadMru, kDownloadMruCount, list);
}
void LuTfConfig::SetDownloadMRU(const std::vector<std::u16string>& list) {
  setList(kDownloadMru, kDownloadMruCount, list);
}
void LuTfConfig::GetUploadMRU(std::vector<std::u16string>& list) {
  getList(kUploadMru, kUploadMruCount, list);
}
void LuTfConfig::SetUploadMRU(const std::vector<std::u16string>& list) {
  setList(kUploadMru, kUploadMruCount, list);
}

// Every entry of "Charsets" is one value of that sub-key, named by its CCSID: the listing and the read
// look in the same place, and the object's own key is selected again afterwards.
void LuTfConfig::ListCharsets(std::vector<std::u16string>& names) {
  store_->selectSubKey(kCharsets);
  names = store_->valueNames();
  store_->selectSubKey(u"");
}

std::u16string& LuTfConfig::GetCharset(std::u16string& text, const std::u16string& name) {
  store_->selectSubKey(kCharsets);
  if (!store_->getText(name, &text)) text.clear();
  // If the sub-key stayed selected, later calls on this object would look for their settings among
  // the charsets.
  store_->selectSubKey(u"");
  return text;
}
