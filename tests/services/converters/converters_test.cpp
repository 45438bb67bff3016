/*
 * Checks the two converter modules that converters() hands out by file name: one turns serial day
 * numbers into date and time texts, the other converts strings between a code page and the grouped
 * characters of a sheet. String conversion needs a fixed order of calls: load the module, open a
 * table, turn a CCSID into an id, create a converter for each side, then convert and finish. The
 * fixture does the first two steps, and make() and convert() do the rest for each case. The other
 * tests cover refused names, closed handles, bad ids and damaged tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/converters.hpp"
#include "platform/win32_error.hpp"
#include "tests/services/os/os_test_util.hpp"

namespace {

using hcy::converters;

// The directory part and the letter case of the name do not matter, only the file name itself. An
// unknown name gives a null module and leaves the reason in lastError().
TEST(SerialDates, LoadedByNameOnly) {
  EXPECT_NE(converters().loadSerialDates(u"HCYTFCRT.DLL"), nullptr);
  EXPECT_NE(converters().loadSerialDates(u"some\\dir\\hcytfcrt.dll"), nullptr);
  EXPECT_EQ(converters().loadSerialDates(u"HCYTFCRX.DLL"), nullptr);
  EXPECT_EQ(hcy::lastError(), hcy::kErrorModNotFound);
}

TEST(SerialDates, TextsOfSerialNumbers) {
  auto m = converters().loadSerialDates(u"HCYTFCRT.DLL");
  ASSERT_TRUE(m);
  struct Case {
    double serial;
    const char* date;
    const char* time;
  };
  // The whole part counts days from 1899-12-30 and the fraction is the part of the day gone by:
  // 25569.25 is 1970-01-01 plus a quarter of 24 hours, 06:00:00. 45296 seconds are 12 * 3600 + 34
  // * 60 + 56, and the division by 86400 must not lose the last second. Numbers below 0, numbers
  // past the last day of year 9999 and NaN give empty texts.
  const Case cases[] = {
      {0.0, "1899-12-30", "00:00:00"},
      {61.0, "1900-03-01", "00:00:00"},
      {25569.25, "1970-01-01", "06:00:00"},
      {36950.0, "2001-02-28", "00:00:00"},
      {36951.0, "2001-03-01", "00:00:00"},
      {45000.5, "2023-03-15", "12:00:00"},
      {45351.0, "2024-02-29", "00:00:00"},
      {45000.0 + 45296.0 / 86400.0, "2023-03-15", "12:34:56"},
      {45000.99999999, "2023-03-15", "23:59:59"},  // does not round into the next day
      {2958465.0, "9999-12-31", "00:00:00"},
      {-1.0, "", ""},
      {2958466.0, "", ""},
      {std::numeric_limits<double>::quiet_NaN(), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    EXPECT_EQ(m->dateText(c.serial), c.date);
    EXPECT_EQ(m->timeText(c.serial), c.time);
    // The expected texts are plain ASCII, so widening them character by character gives the right
    // UTF-16.
    EXPECT_EQ(m->dateTextW(c.serial), std::u16string(c.date, c.date + std::char_traits<char>::length(c.date)));
  }
  for (uint32_t ordinal : {20u, 35u, 36u, 38u, 39u, 40u, 41u, 42u}) EXPECT_TRUE(m->hasEntry(ordinal));
  EXPECT_FALSE(m->hasEntry(37));
}

// A run without data returns 0, and so does finish while the handle is open. After close the same
// handle must give an error.
TEST(SerialDates, ConversionRunNeedsAnOpenHandle) {
  auto m = converters().loadSerialDates(u"HCYTFCRT.DLL");
  const hcy::CrtRunHandle h = m->open();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(m->run(h, 0, u"", u"", u"", u"", 0, nullptr, nullptr), 0u);
  EXPECT_EQ(m->finish(h, nullptr), 0u);
  m->close(h);
  EXPECT_NE(m->finish(h, nullptr), 0u);
}

class StringConverter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory in this name does not exist for the test; the module is chosen by its last
    // part, while the table is a real file of the installation.
    module = converters().loadStringConverter(u"/any/where/HCYTFSTR.DLL");
    ASSERT_TRUE(module);
    const char* install = std::getenv("HCY_INSTALL_DIR");
    ASSERT_NE(install, nullptr);
    ASSERT_EQ(module->openTable(&table, std::string(install) + "/HCYTFSTR.TLB"), 0u);
  }
  // The pair of converters for a code page and a group.
  void make(uint32_t ccsid, uint8_t group) {
    uint32_t id = 0;
    // A converter takes the module's own id and not the CCSID, so the number is translated first.
    // An ASSERT that fails here leaves only make(), not the calling test.
    ASSERT_EQ(module->ccsidId(&id, ccsid, 1, table), 0u);
    ASSERT_EQ(module->createConverter(&pc, -1, 0x400, id, group, 0, table), 0u);
    ASSERT_EQ(module->createConverter(&sheet, -1, 0x400, hcy::kStrcvGroupId, group, 0, table), 0u);
  }
  // Converts and gives the text and whether characters were lost.
  std::string convert(uint32_t from, uint32_t to, const std::string& text, bool* lost, uint32_t size = 256,
                      uint32_t* result = nullptr) {
    // The filler bytes show a missing terminator: without a NUL from convert, strlen would run
    // over them and no longer agree with the length from finish.
    std::string out(size, '\xAA');
    uint32_t words[4];
    const uint32_t rc = module->convert(from, to, out.data(), size, text.c_str(), words);
    *lost = (words[0] & hcy::kStrcvLostCharacters) != 0;
    // Lost characters always come with an error code, but not the other way round: output that was
    // cut also returns an error while this flag stays clear.
    if (*lost) {
      EXPECT_NE(rc, 0u);
    }
    if (result) *result = rc;
    uint32_t length = 0;
    module->finish(to, out.data(), &length);
    // The length that finish reports includes the terminating NUL.
    EXPECT_EQ(length, std::strlen(out.c_str()) + 1);
    return out.c_str();
  }
  std::unique_ptr<hcy::StringConverterModule> module;
  uint32_t table = 0, pc = 0, sheet = 0;
};

TEST_F(StringConverter, TextBothWays) {
  struct Case {
    uint32_t ccsid;
    uint8_t group;
    std::string pcText;
    std::string sheetText;
  };
  // A character of the converter's own group is written bare, one of another group has its group
  // byte in front. With group 1, the Cyrillic letter E0 becomes 05 E0, and with group 5 it stays
  // E0. For the double-byte case the group byte is 16, written as 10 in hexadecimal.
  const Case cases[] = {
      {1252, 1, "caf\xE9", "caf\x82"},               // group 1 holds the accented Latin letters
      {1252, 5, "caf\xE9", "caf\x01\x82"},           // from another group: its group byte first
      {1251, 5, "\xE0\xE1", "\xE0\xE1"},             // Cyrillic in its own group
      {1251, 1, "a\xE0", "a\x05\xE0"},
      {1250, 6, "\xB9", "\xA5"},                     // a with ogonek: group 6 is page 852
      {943, 16, "\x82\xA0\xB1", "\x82\xA0\xB1"},     // double-byte and half-width characters
      {943, 1, "x\x82\xA0", "x\x10\x82\xA0"},
      {1252, 1, "a\tb\x01", "a\tb\x0F\x01"},         // a control that is also a group byte is marked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcText);
    make(c.ccsid, c.group);
    bool lost = true;
    EXPECT_EQ(convert(pc, sheet, c.pcText, &lost), c.sheetText);
    EXPECT_FALSE(lost);
    // The way back must restore the exact input, so the group bytes put in above have to be taken
    // out again.
    EXPECT_EQ(convert(sheet, pc, c.sheetText, &lost), c.pcText);
    EXPECT_FALSE(lost);
  }
}

TEST_F(StringConverter, LostCharactersAreFlagged) {
  make(1252, 1);
  bool lost = false;
  // Cyrillic from group 5 has no place in page 1252.
  EXPECT_EQ(convert(sheet, pc, "x\x05\xE0y", &lost), "x?y");
  EXPECT_TRUE(lost);
  // A character that no group holds.
  make(65001, 1);
  // The three UTF-8 bytes are one character and must give one question mark, not three.
  EXPECT_EQ(convert(pc, sheet, "a\xE2\x98\x83", &lost), "a?");
  EXPECT_TRUE(lost);
}

TEST_F(StringConverter, OutputIsCutAtACharacterBoundary) {
  make(1252, 5);
  bool lost = true;
  // Each é needs two bytes; a buffer of 4 holds one of them and the NUL.
  uint32_t rc = 0;
  EXPECT_EQ(convert(pc, sheet, "\xE9\xE9", &lost, 4, &rc), "\x01\x82");
  EXPECT_FALSE(lost);
  // The caller learns of the cut from the result code alone, since nothing was lost in the sense
  // of the flag.
  EXPECT_NE(rc, 0u);
}

TEST_F(StringConverter, BadIdsAndGroups) {
  // Starts at a value other than 0 to show that a failed call clears the output.
  uint32_t c = 7;
  EXPECT_EQ(module->createConverter(&c, -1, 0x400, 0, 1, 0, table), hcy::kStrcvBadId);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(module->createConverter(&c, -1, 0x400, 1252, 7, 0, table), hcy::kStrcvBadGroup);
  EXPECT_EQ(module->createConverter(&c, -1, 0x400, 1252, 1, 0, table + 99), hcy::kStrcvBadId);
  uint32_t id = 9;
  EXPECT_EQ(module->ccsidId(&id, 943, 1, table), 0u);
  // CCSID 943 is answered with the number of the Windows page, 932.
  EXPECT_EQ(id, 932u);
}

TEST(StringConverterTable, ResultCodesOfBadTables) {
  hcy::test::TempDir dir;
  auto module = converters().loadStringConverter(u"HCYTFSTR.DLL");
  ASSERT_TRUE(module);
  EXPECT_EQ(converters().loadStringConverter(u"HCYTFSTR.TLB"), nullptr);
  struct Case {
    const char* content;  // nullptr: no file
    uint32_t rc;
  };
  // A table needs its header line with version 1 and at least one group with a known page. Comment
  // lines before the header and CR LF line ends are accepted.
  const Case cases[] = {
      {nullptr, hcy::kStrcvTableNotFound},
      {"not a table\n", hcy::kStrcvBadTable},
      {"HCYTFSTR-TABLE 2\ngroup 1 850\n", hcy::kStrcvBadTableVersion},
      {"HCYTFSTR-TABLE 1\n", hcy::kStrcvBadTable},
      {"HCYTFSTR-TABLE 1\ngroup 1 99999\n", hcy::kStrcvBadTable},
      {"# comment\r\nHCYTFSTR-TABLE 1\r\ngroup 1 850\r\n", hcy::kStrcvOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(none)");
    const std::string path = dir.native("t.tlb");
    // Each case starts without the file of the case before it, so the case without content really
    // finds nothing.
    std::remove(path.c_str());
    if (c.content) hcy::test::writeFile(path, c.content);
    uint32_t table = 5;
    EXPECT_EQ(module->openTable(&table, path), c.rc);
    // A failed open must set the handle to 0, which is why it starts at 5.
    EXPECT_EQ(table != 0, c.rc == 0);
  }
}

}  // namespace
