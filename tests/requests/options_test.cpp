/*
 * Checks the conversions between option keywords and numeric codes in both directions, including
 * what texts and codes outside the tables give. The date, time and decimal options share one table
 * of function pointers, so the same loops drive all five; a keyword's index in its row is the code
 * expected for it. Codes out of range fall back to values that partly follow the locale, which a
 * test sets through a scoped object. Sort sequence, decimal error and FDF option codes have
 * numberings of their own and are checked against literal tables.
 */
#include "hcytfutl/options.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes.hpp"
#include "requests/options.hpp"

namespace {

using CodeFn = uint32_t (*)(const char16_t*);
using NameFn = const char16_t* (*)(uint32_t);
using CopyFn = void (*)(uint32_t, char16_t*);

// The functions of the five options share their signatures, so another option needs just one more
// row in tables() to run through the keyword loops.
struct OptionTable {
  const char* what;
  CodeFn code;
  CodeFn fromName;
  NameFn name;
  CopyFn copy;
  std::vector<std::u16string> keywords;  // in the order of their codes
};

const std::vector<OptionTable>& tables() {
  static const std::vector<OptionTable> t = {
      {"date format",
       luTfDateFormatCode,
       luTfDateFormatFromName,
       luTfDateFormatName,
       luTfGetDateFormatName,
       {u"JUL", u"MDY", u"DMY", u"YMD", u"USA", u"ISO", u"EUR", u"JIS"}},
      {"date separator",
       luTfDateSepCode,
       luTfDateSepFromName,
       luTfDateSepName,
       luTfGetDateSepName,
       {u"/", u"-", u".", u",", u" "}},
      {"time format",
       luTfTimeFormatCode,
       luTfTimeFormatFromName,
       luTfTimeFormatName,
       luTfGetTimeFormatName,
       {u"HMS", u"USA", u"ISO", u"EUR", u"JIS"}},
      {"time separator",
       luTfTimeSepCode,
       luTfTimeSepFromName,
       luTfTimeSepName,
       luTfGetTimeSepName,
       {u":", u".", u",", u" "}},
      {"decimal separator",
       luTfDecimalSepCode,
       luTfDecimalSepFromName,
       luTfDecimalSepName,
       luTfGetDecimalSepName,
       {u".", u","}},
  };
  return t;
}

TEST(OptionKeywords, RoundTripEveryKeywordBothWays) {
  for (const OptionTable& t : tables()) {
    for (uint32_t c = 0; c < t.keywords.size(); ++c) {
      const std::u16string& k = t.keywords[c];
      EXPECT_EQ(t.code(k.c_str()), c) << t.what << " " << c;
      EXPECT_EQ(t.fromName(k.c_str()), c) << t.what << " " << c;
      EXPECT_EQ(std::u16string(t.name(c)), k) << t.what << " " << c;
      // Four units hold the longest keyword, three characters, and its terminator. The '#' filling
      // exposes a copy that writes "/" without ending it, which a zeroed buffer would hide.
      char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
      t.copy(c, buffer);
      EXPECT_EQ(std::u16string(buffer), k) << t.what << " " << c;
    }
  }
}

TEST(OptionKeywords, OtherTextsGiveTheLastCode) {
  const std::u16string others[] = {u"", u"mdy", u"MDY ", u" MDY", u"hms", u"::", u"//", u"xyz", u".."};
  for (const OptionTable& t : tables()) {
    // An unknown text gives the code one past the last keyword: 8 for date formats, 4 for time
    // separators, 2 for decimal separators.
    const uint32_t other = static_cast<uint32_t>(t.keywords.size());
    for (const std::u16string& text : others) {
      bool isKeyword = false;
      for (const auto& k : t.keywords) isKeyword = isKeyword || k == text;
      if (isKeyword) continue;
      EXPECT_EQ(t.code(text.c_str()), other) << t.what;
    }
    EXPECT_EQ(t.code(nullptr), other) << t.what << ": a null text is no keyword";
  }
  // These literals pin the fallback codes apart from the table sizes, and show that neither case
  // nor a trailing blank is forgiven.
  EXPECT_EQ(luTfDateFormatCode(u"mdy"), 8u);
  EXPECT_EQ(luTfDateFormatCode(u"MDY "), 8u);
  EXPECT_EQ(luTfDateSepCode(u""), 5u);
  EXPECT_EQ(luTfDecimalSepCode(u""), 2u);
}

TEST(OptionKeywords, CodesOutOfRangeGiveTheDefaults) {
  reqtest::ScopedLocale scoped;
  scoped.locale.timeSep = u'.';
  scoped.locale.dateSep = u'.';
  scoped.locale.decimal = u',';
  // The day-first pattern makes date code 8, one past JIS, read as DMY. The time format falls back
  // to HMS, and the two flag functions must agree with those fallbacks.
  scoped.locale.shortDate = u"dd.MM.yyyy";
  EXPECT_EQ(std::u16string(luTfDateFormatName(8)), u"DMY");
  EXPECT_EQ(std::u16string(luTfDateSepName(5)), u".");
  EXPECT_EQ(std::u16string(luTfTimeFormatName(9)), u"HMS");
  EXPECT_EQ(std::u16string(luTfTimeSepName(4)), u".");
  EXPECT_EQ(std::u16string(luTfDecimalSepName(2)), u",");
  EXPECT_TRUE(luTfTimeFormatIsHMS(9));
  EXPECT_TRUE(luTfDateFormatHasSep(8));

  scoped.locale.timeSep = u'h';  // not a separator the host knows
  scoped.locale.dateSep = 0;     // cannot be read
  scoped.locale.decimal = 0;
  scoped.locale.shortDate = u"yyyy-MM-dd";
  EXPECT_EQ(std::u16string(luTfTimeSepName(77)), u":");
  EXPECT_EQ(std::u16string(luTfDateSepName(77)), u"-");
  EXPECT_EQ(std::u16string(luTfDecimalSepName(77)), u".");
  EXPECT_EQ(std::u16string(luTfDateFormatName(77)), u"YMD");
  scoped.locale.shortDate = u"";
  EXPECT_EQ(std::u16string(luTfDateFormatName(77)), u"MDY");
}

TEST(OptionKeywords, FormatFlagsByCode) {
  struct Case {
    uint32_t code;
    bool hasSep;
  };
  // JUL, MDY, DMY and YMD (0 to 3) take a separator; USA, ISO, EUR and JIS (4 to 7) do not.
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, true}, Case{4, false},
                        Case{5, false}, Case{6, false}, Case{7, false}}) {
    EXPECT_EQ(luTfDateFormatHasSep(c.code), c.hasSep) << c.code;
  }
  EXPECT_TRUE(luTfTimeFormatIsHMS(0));
  for (uint32_t c = 1; c <= 4; ++c) EXPECT_FALSE(luTfTimeFormatIsHMS(c)) << c;
}

TEST(SortSequence, MapsBothWays) {
  struct Case {
    uint32_t request;
    uint32_t host;
  };
  // request SortSeq 0 *JOB, 1 *HEX, 2 sort table, 3 *LANGIDSHR, 4 *LANGIDUNQ
  for (const Case& c : {Case{0, 4}, Case{1, 0}, Case{2, 3}, Case{3, 1}, Case{4, 2}}) {
    EXPECT_EQ(luTfSortSeqToHostCode(c.request), c.host) << c.request;
    EXPECT_EQ(luTfSortSeqFromHostCode(c.host), c.request) << c.host;
  }
  // Both directions fall back to *JOB, which is 0 in the request but 4 at the host.
  EXPECT_EQ(luTfSortSeqToHostCode(5), 4u);
  EXPECT_EQ(luTfSortSeqToHostCode(0xFFFFFFFF), 4u);
  EXPECT_EQ(luTfSortSeqFromHostCode(5), 0u);
}

TEST(IgnoreDecimalErrors, HostCodeIsInverted) {
  EXPECT_EQ(luTfIgnoreDecErrToHostCode(1), 0u);
  EXPECT_EQ(luTfIgnoreDecErrToHostCode(0), 1u);
}

TEST(FdfOptionCodes, TablesReadByCode) {
  using hcy::FdfOption;
  struct Row {
    FdfOption option;
    std::vector<std::u16string> texts;
  };
  const Row rows[] = {
      {FdfOption::TimeFormat, {u"DFT", u"HMS", u"ISO", u"USA", u"EUR", u"JIS", u"DDS", u"DFT"}},
      {FdfOption::TimeSeparator, {u"DFT", u":", u".", u",", u" ", u"NUL", u"DFT"}},
      {FdfOption::DateFormat,
       {u"DFT", u"MDY", u"DMY", u"YMD", u"JUL", u"ISO", u"USA", u"EUR", u"JIS", u"DDS", u"DFT"}},
      {FdfOption::DateSeparator, {u"DFT", u"/", u"-", u".", u",", u" ", u"NUL", u"DFT"}},
      {FdfOption::DecimalSeparator, {u"DFT", u".", u",", u"DFT"}},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(hcy::fdfOptionCount(r.option), r.texts.size());
    for (uint32_t c = 0; c < r.texts.size(); ++c) {
      EXPECT_EQ(std::u16string(hcy::fdfOptionText(r.option, c)), r.texts[c]);
      // The writer searches from index 1 and takes the first equal text.
      uint16_t first = 0;
      // DFT stands at both ends of a row, so the way back is not symmetric: time format code 0
      // reads as DFT, but DFT is found at index 7. Zero is free to mean "not found" because the
      // search starts at 1.
      for (uint16_t i = 1; i < r.texts.size() && first == 0; ++i) {
        if (r.texts[i] == r.texts[c]) first = i;
      }
      EXPECT_EQ(hcy::fdfOptionCode(r.option, r.texts[c].c_str()), first)
          << static_cast<int>(r.option) << " " << c;
    }
    // One past the last text is null rather than a default, unlike the keyword names above.
    EXPECT_EQ(hcy::fdfOptionText(r.option, static_cast<uint32_t>(r.texts.size())), nullptr);
    EXPECT_EQ(hcy::fdfOptionCode(r.option, u"xyz"), 0);
    EXPECT_EQ(hcy::fdfOptionCode(r.option, nullptr), 0);
  }
}

}  // namespace
