/*
 * Checks the add-in settings by going through the settings class on one side and straight to the
 * configuration store on the other. Tests write with one and read with the other, which shows both
 * the stored form of a value and how stored values are interpreted. Both sides share one store
 * file, hcyconfig.ini in the test's Windows directory, so scope, key and value names must be the
 * same on each.
 */
#include "hcytfutl/addin_settings.h"

#include <functional>

#include "tests/foundation/fixture.hpp"

namespace hcy::test {
namespace {

// The settings class over the real configuration store in the test's Windows directory; `raw` is the
// same scope and key opened directly, to see what was stored.
class AddinSettingsTest : public FoundationEnvironmentTest {
 protected:
  std::unique_ptr<ConfigStore> raw = core.openConfig(u">>CURUSER", u"File Transfer");
  LuTfConfig config;
};

// Three rules show in the table. Upload headers and both transfer types store 1 only for 1, so 2,
// 3 and -1 become 0. One instance stores 1 for 2 as well. Download headers are stored inverted: on
// is 0 and off is 1. Auto size is kept as given, negative or not.
TEST_F(AddinSettingsTest, SettersNormaliseWhatTheyStore) {
  const struct {
    const char* what;
    std::function<void(LuTfConfig&)> set;
    const char16_t* name;
    int32_t stored;
  } cases[] = {
      {"auto size as given", [](LuTfConfig& c) { c.SetAutoSize(-7); }, u"AutoSize", -7},
      {"upload headers 1", [](LuTfConfig& c) { c.SetUploadHeaders(1); }, u"Excel Upload - Headers", 1},
      {"upload headers 2", [](LuTfConfig& c) { c.SetUploadHeaders(2); }, u"Excel Upload - Headers", 0},
      {"upload type 1", [](LuTfConfig& c) { c.SetUploadLastTransferType(1); }, u"Excel Upload - LastTransferType", 1},
      {"upload type 3", [](LuTfConfig& c) { c.SetUploadLastTransferType(3); }, u"Excel Upload - LastTransferType", 0},
      {"one instance 2", [](LuTfConfig& c) { c.SetUploadOneInstance(2); }, u"Excel Upload - OneInstance", 1},
      {"one instance off", [](LuTfConfig& c) { c.SetUploadOneInstance(false); }, u"Excel Upload - OneInstance", 0},
      {"new fdf", [](LuTfConfig& c) { c.SetUploadNewFdf(true); }, u"Excel Upload - NewFdf", 1},
      {"column info", [](LuTfConfig& c) { c.SetUploadColumnInfo(true); }, u"Excel Upload - ColumnInfo", 1},
      {"download headers on", [](LuTfConfig& c) { c.SetDownloadHeaders(true); }, u"Excel Download - Headers", 0},
      {"download headers off", [](LuTfConfig& c) { c.SetDownloadHeaders(false); }, u"Excel Download - Headers", 1},
      {"download type 1", [](LuTfConfig& c) { c.SetDownloadLastTransferType(1); }, u"Excel Download - LastTransferType", 1},
      {"download type -1", [](LuTfConfig& c) { c.SetDownloadLastTransferType(-1); }, u"Excel Download - LastTransferType", 0},
  };
  for (const auto& c : cases) {
    c.set(config);
    // The default 12345 is not an expected value in any row, so a setter that stored nothing, or
    // used another name, fails here.
    EXPECT_EQ(c.stored, raw->getInt(c.name, 12345)) << c.what;
  }
}

// The inversion of the download headers makes an absent value and a stored 0 both mean on, whereas
// for the upload headers absent means off. Stored values outside 0 and 1 differ too: 2 is true for
// one instance but false for upload headers and the download type.
TEST_F(AddinSettingsTest, GettersReadTheStoredValues) {
  using Get = std::function<bool(LuTfConfig&)>;
  const Get downloadHeaders = [](LuTfConfig& c) { return c.GetDownloadHeaders(); };
  const Get uploadHeaders = [](LuTfConfig& c) { return c.GetUploadHeaders(); };
  const Get oneInstance = [](LuTfConfig& c) { return c.GetUploadOneInstance(); };
  const Get downloadType = [](LuTfConfig& c) { return c.GetDownloadLastTransferType(); };
  const struct {
    const char* what;
    const char16_t* name;
    std::optional<int32_t> stored;  // nullopt: absent
    Get get;
    bool expected;
  } cases[] = {
      {"download headers absent", u"Excel Download - Headers", std::nullopt, downloadHeaders, true},
      {"download headers 0", u"Excel Download - Headers", 0, downloadHeaders, true},
      {"download headers 1", u"Excel Download - Headers", 1, downloadHeaders, false},
      {"upload headers absent", u"Excel Upload - Headers", std::nullopt, uploadHeaders, false},
      {"upload headers 2", u"Excel Upload - Headers", 2, uploadHeaders, false},
      {"upload headers 1", u"Excel Upload - Headers", 1, uploadHeaders, true},
      {"one instance 2", u"Excel Upload - OneInstance", 2, oneInstance, true},
      {"one instance absent", u"Excel Upload - OneInstance", std::nullopt, oneInstance, false},
      {"download type 2", u"Excel Download - LastTransferType", 2, downloadType, false},
      {"download type 1", u"Excel Download - LastTransferType", 1, downloadType, true},
  };
  for (const auto& c : cases) {
    // Deleting the file makes every value absent again. Both objects stay open meanwhile, so the
    // cases depend on reads going back to the file and not to a remembered value.
    env.windowsDir.remove("hcyconfig.ini");
    if (c.stored) raw->setInt(c.name, *c.stored);
    EXPECT_EQ(c.expected, c.get(config)) << c.what;
  }
  // The last case left only the transfer type in the file, so auto size is absent and the caller's
  // default 33 comes back; once 4 is stored, the default no longer counts.
  EXPECT_EQ(33, config.GetAutoSize(33));
  raw->setInt(u"AutoSize", 4);
  EXPECT_EQ(4, config.GetAutoSize(33));
}

TEST_F(AddinSettingsTest, RequestPathsAreNotClearedByEmptyTexts) {
  std::u16string path = u"left over";
  // With nothing stored, the result is an empty text and not what the caller's string held before.
  EXPECT_EQ(u"", config.GetUploadLastRequestPath(path));
  config.SetUploadLastRequestPath(u"/requests/up.dtt");
  // Neither an empty text nor null overwrites the stored path, so a path can be replaced through
  // this setter but not cleared.
  config.SetUploadLastRequestPath(u"");
  config.SetUploadLastRequestPath(nullptr);
  EXPECT_EQ(u"/requests/up.dtt", config.GetUploadLastRequestPath(path));

  config.SetDownloadLastRequestPath(u"/requests/d\u00f6wn.dtf");
  config.SetDownloadLastRequestPath(u"");
  EXPECT_EQ(u"/requests/d\u00f6wn.dtf", config.GetDownloadLastRequestPath(path));
  // The upload path is read again after the download path was set, to show that the two are stored
  // under different names.
  EXPECT_EQ(u"/requests/up.dtt", config.GetUploadLastRequestPath(path));
}

TEST_F(AddinSettingsTest, RecentListsSkipEmptyEntriesAndKeepStaleOnes) {
  // The count decides how many slots are read: with 3 it is slots 0 to 2, so slot 3 is ignored.
  // Slot 1 is empty and is left out, which makes the list shorter than the count. The old entry of
  // the list is replaced, not added to.
  raw->setInt(u"XLSDwnMRUCount", 3);
  raw->setText(u"XLSDwnMRU0", u"a.dtf");
  raw->setText(u"XLSDwnMRU1", u"");
  raw->setText(u"XLSDwnMRU2", u"c.dtf");
  raw->setText(u"XLSDwnMRU3", u"beyond the count");
  std::vector<std::u16string> list{u"old"};
  config.GetDownloadMRU(list);
  EXPECT_EQ((std::vector<std::u16string>{u"a.dtf", u"c.dtf"}), list);

  config.SetUploadMRU({u"1", u"2", u"3", u"4", u"5"});
  // The shorter list overwrites slots 0 and 1 and sets the count to 2, but slots 2 to 4 stay in
  // the store. Slot 4 therefore still holds 5, and only the count keeps it out of the list that is
  // read back.
  config.SetUploadMRU({u"x", u"y"});
  EXPECT_EQ(2, raw->getInt(u"XLSUplMRUCount", 0));
  std::u16string stale;
  EXPECT_TRUE(raw->getText(u"XLSUplMRU4", &stale));
  EXPECT_EQ(u"5", stale);
  config.GetUploadMRU(list);
  EXPECT_EQ((std::vector<std::u16string>{u"x", u"y"}), list);
  config.GetDownloadMRU(list);  // the two lists are apart
  EXPECT_EQ(2u, list.size());

  // A negative count is treated like none: the list is emptied, not left with its two earlier
  // entries.
  raw->setInt(u"XLSUplMRUCount", -4);
  config.GetUploadMRU(list);
  EXPECT_TRUE(list.empty());
}

TEST_F(AddinSettingsTest, ValuesLastInTheStoreFile) {
  config.SetAutoSize(5);
  config.SetDownloadMRU({u"r.dtf"});
  // The file is read while config is still alive, so the setters must have written through to it
  // already and not wait for the destructor.
  const std::string file = windowsFile("hcyconfig.ini");
  EXPECT_NE(std::string::npos, file.find("[>>CURUSER\\File Transfer]")) << file;
  EXPECT_NE(std::string::npos, file.find("XLSDwnMRU0=r.dtf")) << file;
  LuTfConfig again;
  EXPECT_EQ(5, again.GetAutoSize(0));
}

TEST_F(AddinSettingsTest, ConstructorWithScopeKeyAndName) {
  // The third argument names a key below the second, so the value ends up under File
  // Transfer\Extra, as the direct read further down confirms. The scope differs too, and config
  // therefore still sees no auto size.
  LuTfConfig other(u">>ALLUSERS", u"File Transfer", u"Extra");
  other.SetAutoSize(9);
  EXPECT_EQ(9, other.GetAutoSize(0));
  EXPECT_EQ(0, config.GetAutoSize(0));
  EXPECT_EQ(9, core.openConfig(u">>ALLUSERS", u"File Transfer\\Extra")->getInt(u"AutoSize", 0));
  // Null arguments are accepted, and a read on such an object returns the caller's default.
  LuTfConfig nulls(nullptr, nullptr, nullptr);
  EXPECT_EQ(1, nulls.GetAutoSize(1));
}

TEST_F(AddinSettingsTest, CharsetsAreListedAndReadInOnePlace) {
  // The charsets lie in a key below the settings. The selection stays in force for raw until it is
  // changed, so it is reset before auto size is written; otherwise that value would land among the
  // charsets.
  raw->selectSubKey(u"Charsets");
  raw->setText(u"943", u"shift_jis");
  raw->setText(u"37", u"ebcdic-us");
  raw->selectSubKey(u"");
  raw->setInt(u"AutoSize", 3);

  std::vector<std::u16string> names;
  config.ListCharsets(names);
  // Names come back in the order they were stored, not sorted by number: 943 is before 37.
  EXPECT_EQ((std::vector<std::u16string>{u"943", u"37"}), names);
  std::u16string text;
  EXPECT_EQ(u"shift_jis", config.GetCharset(text, u"943"));
  EXPECT_EQ(u"ebcdic-us", config.GetCharset(text, u"37"));
  // An unknown name gives an empty text, although the same string held ebcdic-us from the call
  // before.
  EXPECT_EQ(u"", config.GetCharset(text, u"1252"));
  // The object's own key is in use again afterwards.
  EXPECT_EQ(3, config.GetAutoSize(0));
}

}  // namespace
}  // namespace hcy::test
