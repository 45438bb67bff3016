/*
 * Checks the text that describes a transferred file: one-character codes for the format options,
 * the name of the description file, its PCFT, PCFO and PCFL lines, and the column names it
 * refuses. Codes are asked from the writer one by one and again through the joined options line,
 * so the two must agree. Free functions give the text of a line, while the writer's own methods
 * are checked for the length they return. Write throws on a bad name, and WriteIfEnabled reaches
 * it unless the writer is disabled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcytfutl/error.h"
#include "hcytfutl/fdf_text_writer.h"
#include "hcytfutl/requests.h"
#include "tests/services/os/os_test_util.hpp"
#include "transfer/fdf_text_writer.hpp"

namespace {

// The time separator is left at its default, which is why its code is 1 in all the cases below.
LuTfFormatOptions options(const char16_t* time, const char16_t* date, const char16_t* dateSep,
                          const char16_t* decimal) {
  LuTfFormatOptions o;
  o.timeFormat = time;
  o.dateFormat = date;
  o.dateSeparator = dateSep;
  o.decimalSeparator = decimal;
  return o;
}

TEST(FdfTextWriter, OptionCodes) {
  LuTfFdfTextWriter w;
  struct Case {
    const char16_t *time, *date, *dateSep, *decimal;
    const char* codes;  // time, time separator, date, date separator, decimal
  };
  // A setting that is not recognised gives an asterisk, and lower case iso counts as such. For the
  // decimal separator the first character decides, so two commas give 2 like one. The third case
  // reads as time 5, time separator 1, date 8, date separator 5 and decimal 3, and its line is
  // PCFO 5,1,8,5,3.
  const Case cases[] = {
      {u"HMS", u"MDY", u"/", u".", "11111"},
      {u"ISO", u"DMY", u"-", u",", "21222"},
      {u"JIS", u"JIS", u" ", u"*", "51853"},
      {u"DFT", u"*", u"*", u";", "*196*"},
      {u"iso", u"", u"", u"", "*1***"},
      {u"EUR", u"JUL", u".x", u",,", "41432"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes);
    const LuTfFormatOptions o = options(c.time, c.date, c.dateSep, c.decimal);
    const std::string got{static_cast<char>(w.TimeFormatCode(o)), static_cast<char>(w.TimeSepCode(o)),
                          static_cast<char>(w.DateFormatCode(o)), static_cast<char>(w.DateSepCode(o)),
                          static_cast<char>(w.DecimalSepCode(o))};
    EXPECT_EQ(got, c.codes);
    EXPECT_EQ(hcy::fdfOptionsLine(w, o), std::string("PCFO ") + c.codes[0] + "," + c.codes[1] + "," + c.codes[2] +
                                             "," + c.codes[3] + "," + c.codes[4]);
  }
}

TEST(FdfTextWriter, DescriptionFileName) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\x\\file.csv", u"C:\\x\\file.FDF"},
      {u"file", u"file.FDF"},
      {u"C:\\dir.x\\file", u"C:\\dir.FDF"},  // the last point wherever it stands
      {u"a.b.c", u"a.b.FDF"},
  };
  for (const auto& [in, want] : cases) {
    std::u16string out = u"old";
    // The result is the caller's own string, whose old content is replaced and not added to.
    EXPECT_EQ(&LuTfFdfTextWriter::FdfFileName(in, out), &out);
    EXPECT_EQ(out, want);
  }
}

TEST(FdfTextWriter, Lines) {
  LuTfFdfTextWriter w;
  w.pcFileType = 12;
  LuTfTextFile file;
  EXPECT_EQ(hcy::fdfFileTypeLine(12), "PCFT 12");
  // The returned length is that of the text alone: PCFT 12 has seven characters, and a line end is
  // not counted.
  EXPECT_EQ(w.WriteFileType(file), 7u);
  hcy::test::ScopedEnv oem("HCY_OEM_CODEPAGE", "850");
  EXPECT_EQ(hcy::fdfFieldLine({0, u"AMOUNT", 10, 2}), "PCFL AMOUNT 10/2");
  EXPECT_EQ(hcy::fdfFieldLine({0, u"CODE", 10, 0}), "PCFL CODE 10");
  EXPECT_EQ(hcy::fdfFieldLine({0, u"CAF\u00C9", 4, 0}), "PCFL CAF\x90 4");  // the OEM page
  EXPECT_EQ(w.WriteField(file, {0, u"CODE", 10, 0}), 12u);
  // A name of 300 characters whose OEM form takes 600 bytes is written whole.
  hcy::test::ScopedEnv dbcs("HCY_OEM_CODEPAGE", "932");
  const std::u16string wide(300, u'\u3042');
  // The five bytes are PCFL and a blank, the two at the end a blank and the digit 1. Each of the
  // 300 characters takes two bytes in this code page.
  EXPECT_EQ(hcy::fdfFieldLine({0, wide, 1, 0}).size(), 5 + 600 + 2u);
}

TEST(FdfTextWriter, BadNamesThrow) {
  LuTfFdfTextWriter w;
  const LuTfFormatOptions o = options(u"ISO", u"ISO", u"-", u".");
  struct Case {
    std::vector<LuTfFdfColumn> columns;
    uint32_t code, message;
  };
  // Columns are checked in order and the first bad one decides, so the blank in B C is reported
  // although a longer name follows. Up to 300 characters are allowed.
  const Case cases[] = {
      {{{0, u"A", 1, 0}, {0, u"B C", 1, 0}, {0, std::u16string(301, u'x'), 1, 0}}, 7477, 477},
      {{{0, std::u16string(300, u'x') + u" ", 1, 0}}, 7478, 478},  // too long before the blank counts
  };
  for (const Case& c : cases) {
    try {
      w.Write(o, c.columns);
      // Without this the test would pass silently when Write accepts a bad name.
      ADD_FAILURE() << "no throw";
    } catch (const LuTfError& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_EQ(e.MessageId(), c.message);
      EXPECT_EQ(e.Library(), u"hcytfmsg.dll");
    }
  }
  EXPECT_NO_THROW(w.Write(o, {{0, std::u16string(300, u'x'), 1, 0}}));
  // Disabled: nothing is formatted, so nothing throws.
  w.disabled = 1;
  EXPECT_NO_THROW(w.WriteIfEnabled(o, cases[0].columns));
  w.disabled = 0;
  EXPECT_THROW(w.WriteIfEnabled(o, cases[0].columns), LuTfError);
  EXPECT_EQ(LuTfFdfTextWriter::Reserved684(), 0u);
}

}  // namespace
