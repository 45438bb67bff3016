// Host object name parsing, blank handling and path name helpers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/names.hpp"
#include "hcytfutl/checks.h"

namespace {

std::u16string repeat(char16_t c, size_t n) { return std::u16string(n, c); }
// The result is two units longer than the number given, for the quotes around it.
std::u16string quoted(size_t inside) { return u"\"" + repeat(u'Q', inside) + u"\""; }

// What a caller sees after luTfParseObjectName: the result, the parts, the rest of the text at the
// cursor and the caller's text.
struct ParseCase {
  std::u16string text;
  bool libraryOnly = false;
  uint32_t result = 0;
  std::u16string library = {}, file = {}, member = {}, fourth = {};
  std::u16string rest = {};       // at the cursor, on success
  std::u16string textAfter = {};  // the caller's text afterwards; empty means unchanged
};

// Values that no parse here produces, so a part that still holds one was not written.
const LuTfObjectName kSentinel{u"lib?", u"file?", u"member?", u"fourth?"};

// Checks one parse against all its promises: on success the parts, the rest at the cursor and the
// caller's text; on failure that neither the cursor nor the name was touched. Callers may
// therefore keep using both after an error.
void checkParse(const ParseCase& c) {
  SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
  // The parser may shorten the text it is given, so it works on a copy and c.text stays as the
  // reference.
  std::u16string buffer = c.text;
  buffer.push_back(0);
  char16_t* cursor = nullptr;
  LuTfObjectName name = kSentinel;
  const uint32_t rc = luTfParseObjectName(buffer.data(), &cursor, &name, c.libraryOnly);
  EXPECT_EQ(rc, c.result);
  // Read up to the first null, so that blanks cut off inside the buffer show as a shorter text.
  EXPECT_EQ(std::u16string(buffer.c_str()), c.textAfter.empty() ? c.text : c.textAfter);
  if (rc != kLuTfNameParsed) {
    EXPECT_EQ(cursor, nullptr) << "cursor written on failure";
    EXPECT_EQ(name.library, kSentinel.library);
    EXPECT_EQ(name.file, kSentinel.file);
    EXPECT_EQ(name.member, kSentinel.member);
    EXPECT_EQ(name.fourth, kSentinel.fourth);
    return;
  }
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(std::u16string(cursor), c.rest);
  EXPECT_EQ(name.library, c.library);
  EXPECT_EQ(name.file, c.file);
  EXPECT_EQ(name.member, c.member);
  EXPECT_EQ(name.fourth, c.fourth);
}

TEST(ParseObjectName, Forms) {
  // A missing member becomes *FIRST and a missing library an empty string. Only the first slash
  // outside quotes divides, so "A/B/C" has the file "B/C". Quotes, doubled ones included, remain
  // part of the name. Blanks in front are skipped without changing the text, whereas blanks at the
  // end are cut from it.
  const std::vector<ParseCase> cases = {
      {u"MYLIB/MYFILE", false, 0, u"MYLIB", u"MYFILE", u"*FIRST", u"", u""},
      {u"MYFILE(MBR1)", false, 0, u"", u"MYFILE", u"MBR1", u"", u""},
      {u"LIB/FILE(MBR,X)", false, 0, u"LIB", u"FILE", u"MBR", u"X", u""},
      {u"A/B,C/D", false, 0, u"A", u"B", u"*FIRST", u"", u"C/D"},
      {u"F(M),G", false, 0, u"", u"F", u"M", u"", u"G"},
      {u"  LIB/F", false, 0, u"LIB", u"F", u"*FIRST", u"", u""},
      {u"LIB/FILE   ", false, 0, u"LIB", u"FILE", u"*FIRST", u"", u"", u"LIB/FILE"},
      {u"A/B, ", false, 0, u"A", u"B", u"*FIRST", u"", u"", u"A/B,"},
      {u"A/B/C", false, 0, u"A", u"B/C", u"*FIRST", u"", u""},
      {u"LIB/\"MY\"\"FILE\"", false, 0, u"LIB", u"\"MY\"\"FILE\"", u"*FIRST", u"", u""},
      {u"\"MY LIB\"/F", false, 0, u"\"MY LIB\"", u"F", u"*FIRST", u"", u""},
      {u"\"MY FILE\"(M)", false, 0, u"", u"\"MY FILE\"", u"M", u"", u""},
      {u"LIB/F(\"M 1\",\"X\")", false, 0, u"LIB", u"F", u"\"M 1\"", u"\"X\"", u""},
      // One stray character after a quoted file is passed over.
      {u"LIB/\"F\"X", false, 0, u"LIB", u"\"F\"", u"*FIRST", u"", u""},
      // Blanks, quotes and ';' in unquoted parts are the callers' to quote before they reach SQL.
      {u"LIB/FILE UNION", false, 0, u"LIB", u"FILE UNION", u"*FIRST", u"", u""},
      {u"LIB/F;DROP", false, 0, u"LIB", u"F;DROP", u"*FIRST", u"", u""},
      {u"LIB/F(M X\")", false, 0, u"LIB", u"F", u"M X\"", u"", u""},
  };
  for (const auto& c : cases) checkParse(c);
}

TEST(ParseObjectName, LibraryOnlyForm) {
  // Without the flag a library with no file is bad syntax, also when a member or another list item
  // follows the slash.
  const std::vector<ParseCase> cases = {
      {u"LIB/", false, 3},
      {u"LIB/(M)", false, 3},
      {u"LIB/,A/B", false, 3},
  };
  for (const auto& c : cases) checkParse(c);

  // With the flag only the library is written; the other parts keep what the caller had.
  std::u16string text = u"LIB/";
  char16_t* cursor = nullptr;
  LuTfObjectName name = kSentinel;
  ASSERT_EQ(luTfParseObjectName(text.data(), &cursor, &name, 1), kLuTfNameParsed);
  EXPECT_EQ(name.library, u"LIB");
  EXPECT_EQ(name.file, kSentinel.file);
  EXPECT_EQ(name.member, kSentinel.member);
  EXPECT_EQ(name.fourth, kSentinel.fourth);
  // After the last item the cursor stands on the terminating null, four units in for "LIB/", and
  // is not null itself.
  EXPECT_EQ(cursor, text.data() + 4);

  // A library in a list moves the cursor over its comma, so that the next item parses.
  std::u16string list = u"L1/,L2/";
  ASSERT_EQ(luTfParseObjectName(list.data(), &cursor, &name, 1), kLuTfNameParsed);
  EXPECT_EQ(std::u16string(cursor), u"L2/");
  // The cursor may serve as both the input and the output of one call, which is how a list is
  // walked.
  ASSERT_EQ(luTfParseObjectName(cursor, &cursor, &name, 1), kLuTfNameParsed);
  EXPECT_EQ(name.library, u"L2");
  // At the end of the list the parser reports an empty text, which tells a finished walk from a
  // bad item.
  EXPECT_EQ(luTfParseObjectName(cursor, &cursor, &name, 1), kLuTfNameEmpty);
}

TEST(ParseObjectName, BadSyntax) {
  // An empty text gives 1, but one of blanks only gives 3 and is not cut. After a closed quoted
  // file two stray characters are an error, though one is let through. Empty quotes, an unclosed
  // quote or parenthesis and an empty member are all refused.
  const std::vector<ParseCase> cases = {
      {u"", false, 1},
      {u"   ", false, 3},
      {u"LIB/FILE(MBR", false, 3},
      {u"LIB/FILE(MBR,X", false, 3},
      {u"LIB/FILE()", false, 3},
      {u"LIB/FILE(M)X", false, 3},
      {u"LIB/\"F\"XY", false, 3},
      {u"LIB/\"\"", false, 3},
      {u"LIB/\"F", false, 3},
      {u"\"\"/F", false, 3},
      {u"\"LIB/F", false, 3},
      {u"(M)", false, 3},
      {u",A/B", false, 3},
      {u"LIB/F   X(", false, 3},
      // Trailing blanks are cut from the caller's text even when the parse then fails.
      {u"LIB/F(M  ", false, 3, u"", u"", u"", u"", u"", u"LIB/F(M"},
  };
  for (const auto& c : cases) checkParse(c);

  // A null text is answered as empty before the other pointers are needed, so they may be null as
  // well.
  EXPECT_EQ(luTfParseObjectName(nullptr, nullptr, nullptr, 0), kLuTfNameEmpty);
}

TEST(ParseObjectName, LengthLimits) {
  // Each part may be 282 units long, quotes included. A quoted name thus has room for 280 inside,
  // and quoted(281), at 283 units, fails.
  const std::u16string u282 = repeat(u'U', 282), u283 = repeat(u'U', 283);
  const std::u16string q280 = quoted(280), q281 = quoted(281);
  // One opening quote, 278 letters, a doubled quote and the closing quote make 1 + 278 + 2 + 1 =
  // 282 units, just at the limit.
  const std::u16string d280 = u"\"" + repeat(u'D', 278) + u"\"\"\"";  // a doubled quote inside counts as two
  const std::vector<ParseCase> cases = {
      {u"L/" + u282, false, 0, u"L", u282, u"*FIRST", u"", u""},
      {u"L/" + u283, false, 3},
      {u282 + u"/F", false, 0, u282, u"F", u"*FIRST", u"", u""},
      {u283 + u"/F", false, 3},
      {u"F(" + u282 + u")", false, 0, u"", u"F", u282, u"", u""},
      {u"F(" + u283 + u")", false, 3},
      {u"F(M," + u282 + u")", false, 0, u"", u"F", u"M", u282, u""},
      {u"F(M," + u283 + u")", false, 3},
      {q280 + u"/F", false, 0, q280, u"F", u"*FIRST", u"", u""},
      {q281 + u"/F", false, 3},
      {u"L/" + q280, false, 0, u"L", q280, u"*FIRST", u"", u""},
      {u"L/" + q281, false, 3},
      {u"L/" + d280, false, 0, u"L", d280, u"*FIRST", u"", u""},
      {u"F(" + q280 + u")", false, 0, u"", u"F", q280, u"", u""},
      {u"F(" + q281 + u")", false, 3},
  };
  for (const auto& c : cases) checkParse(c);
}

TEST(ParseObjectName, WalksAList) {
  std::u16string list = u"A/B, C/D(M) ,E";
  std::vector<std::u16string> files;
  char16_t* p = list.data();
  LuTfObjectName name;
  // Declared outside the loop because the code that ended the walk is needed afterwards: empty
  // means the end was reached, bad means that an item stopped it.
  uint32_t rc;
  while ((rc = luTfParseObjectName(p, &p, &name, 0)) == kLuTfNameParsed) files.push_back(name.file);
  // The blank before the second comma follows the ')' that closed the member.
  EXPECT_EQ(rc, kLuTfNameBad);
  // Only the first item was collected: the walk stops at the faulty one and never gets to "E".
  EXPECT_EQ(files, (std::vector<std::u16string>{u"B"}));

  std::u16string good = u"A/B, C/D(M),E";
  files.clear();
  p = good.data();
  while ((rc = luTfParseObjectName(p, &p, &name, 0)) == kLuTfNameParsed) files.push_back(name.file);
  EXPECT_EQ(rc, kLuTfNameEmpty);
  EXPECT_EQ(files, (std::vector<std::u16string>{u"B", u"D", u"E"}));
}

// Expectations for the second parser, which answers with a bool and sets the cursor to null after
// the last item instead of leaving it on the terminating null.
struct ListItemCase {
  std::u16string text;
  bool result;
  std::u16string library, file, member, fourth;
  std::optional<std::u16string> rest = std::nullopt;  // none: the cursor becomes null
};

TEST(ParseObjectListItem, Forms) {
  // Members and the fourth part are cut to 99 units rather than refused. The fourth text is "X"
  // and 120 letters, so "X" and 98 letters remain.
  const std::u16string m120 = repeat(u'M', 120), m99 = repeat(u'M', 99);
  // Unlike luTfParseObjectName, this parser needs a library in the item itself: "A,B/C" fails
  // because the comma comes before the slash. It also writes to the name when it fails. Library
  // and file are emptied and the member is set to *FIRST, and "LIB/F(M" even leaves "LIB" behind.
  // The fourth part is written only when the item has one, so callers must preset it.
  const std::vector<ListItemCase> cases = {
      {u"LIB/FILE", true, u"LIB", u"FILE", u"*FIRST", u"fourth?", std::nullopt},
      {u"LIB/F(M,X),NEXT", true, u"LIB", u"F", u"M", u"X", u"NEXT"},
      {u"LIB/F(M),NEXT", true, u"LIB", u"F", u"M", u"fourth?", u"NEXT"},
      {u"LIB/F(M)", true, u"LIB", u"F", u"M", u"fourth?", std::nullopt},
      {u"LIB/F,NEXT", true, u"LIB", u"F", u"*FIRST", u"fourth?", u"NEXT"},
      {u"LIB/F(" + m120 + u",X" + m120 + u")", true, u"LIB", u"F", m99, u"X" + repeat(u'M', 98), std::nullopt},
      {u"FILE", false, u"", u"", u"*FIRST", u"fourth?"},
      {u"A,B/C", false, u"", u"", u"*FIRST", u"fourth?"},
      {u"LIB/F(M", false, u"LIB", u"", u"*FIRST", u"fourth?"},
      {u"", false, u"", u"", u"*FIRST", u"fourth?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const std::u16string before = c.text;
    const char16_t* cursor = c.text.c_str();
    LuTfObjectName name = kSentinel;
    EXPECT_EQ(luTfParseObjectListItem(nullptr, &cursor, &name), c.result);
    EXPECT_EQ(name.library, c.library);
    EXPECT_EQ(name.file, c.file);
    EXPECT_EQ(name.member, c.member);
    EXPECT_EQ(name.fourth, c.fourth);
    // This parser leaves the text as it was; no blanks are cut and no nulls are put in.
    EXPECT_EQ(c.text, before);
    // The cases state no cursor for a failed item, so none is compared.
    if (!c.result) continue;
    if (c.rest)
      EXPECT_EQ(cursor ? std::u16string(cursor) : u"<null>", *c.rest);
    else
      EXPECT_EQ(cursor, nullptr);
  }
  // With no text to read, either because the cursor is null or because there is no cursor at all,
  // the answer is false and the name may be null too.
  const char16_t* none = nullptr;
  EXPECT_FALSE(luTfParseObjectListItem(nullptr, &none, nullptr));
  EXPECT_FALSE(luTfParseObjectListItem(nullptr, nullptr, nullptr));
}

TEST(Blanks, TrimBlanks) {
  // Blanks at the end are cut in the buffer, while those in front stay and are skipped by the
  // returned pointer. For three blanks the cut stops at the first character, leaving one blank,
  // and the pointer then moves past it to index 1, an empty string. The ideographic space U+3000
  // counts as a blank, a tab does not.
  struct Case {
    std::u16string text, buffer;
    size_t first;  // index of the result in the buffer
  };
  const std::vector<Case> cases = {
      {u"  ab  ", u"  ab", 2},   {u"ab", u"ab", 0},       {u"", u"", 0},
      {u"   ", u" ", 1},         {u"\u3000", u"\u3000", 1}, {u"\u3000a b\u3000 ", u"\u3000a b", 1},
      {u"a\t", u"a\t", 0},
  };
  for (const auto& c : cases) {
    std::u16string buffer = c.text;
    buffer.push_back(0);
    char16_t* first = luTfTrimBlanks(buffer.data());
    // Compared from the start of the buffer, not from the returned pointer, so the blanks in front
    // are seen to be still there.
    EXPECT_EQ(std::u16string(buffer.c_str()), c.buffer);
    EXPECT_EQ(first - buffer.data(), static_cast<ptrdiff_t>(c.first));
  }
  EXPECT_EQ(luTfTrimBlanks(nullptr), nullptr);
}

TEST(Blanks, IsBlank) {
  // Only the space and U+3000 are blanks. Tab, no-break space and the terminating null are not, so
  // a loop over blanks ends at the end of the text.
  const struct {
    char16_t c;
    bool blank;
  } cases[] = {{u' ', true}, {0x3000, true}, {u'a', false}, {u'\t', false}, {0xA0, false}, {0, false}};
  for (const auto& c : cases) EXPECT_EQ(luTfIsBlank(&c.c), c.blank) << int(c.c);
  EXPECT_FALSE(luTfIsBlank(nullptr));
}

TEST(Blanks, OutsideQuotes) {
  // Text between quotes is left as it is, and a quote that is never closed protects everything
  // after it: "a\"b c" keeps its blank and its lower-case b. Only the letters a to z are raised,
  // so an accented letter stays.
  struct Case {
    std::u16string text, upper, noBlanks;
  };
  const std::vector<Case> cases = {
      {u"abc\"def\"ghi", u"ABC\"def\"GHI", u"abc\"def\"ghi"},
      {u"a1-z_\u00e9", u"A1-Z_\u00e9", u"a1-z_\u00e9"},
      {u" a b \" c d \" e ", u" A B \" c d \" E ", u"ab\" c d \"e"},
      {u"x\u3000y", u"X\u3000Y", u"xy"},
      {u"a\"b c", u"A\"b c", u"a\"b c"},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    // Both functions change their buffer in place, so each gets a copy of its own.
    std::u16string upper = c.text, noBlanks = c.text;
    upper.push_back(0);
    noBlanks.push_back(0);
    luTfUpperOutsideQuotes(upper.data());
    luTfRemoveBlanksOutsideQuotes(noBlanks.data());
    EXPECT_EQ(std::u16string(upper.c_str()), c.upper);
    EXPECT_EQ(std::u16string(noBlanks.c_str()), c.noBlanks);
  }
}

TEST(Blanks, TrimChar) {
  // Mode 1 trims the end and mode 2 both ends; 0 and 3 change nothing. The whole run of the
  // character goes, so two quotes in front and one behind all vanish, but one in the middle stays.
  struct Case {
    std::u16string text;
    uint32_t mode;
    char16_t c;
    std::u16string result;
  };
  const std::vector<Case> cases = {
      {u"  ab  ", 1, u' ', u"  ab"}, {u"  ab  ", 2, u' ', u"ab"},      {u"  ab  ", 0, u' ', u"  ab  "},
      {u"  ab  ", 3, u' ', u"  ab  "}, {u"\"\"ab\"", 2, u'"', u"ab"}, {u"    ", 2, u' ', u""},
      {u"    ", 1, u' ', u""},        {u"", 2, u' ', u""},             {u"a\"b", 2, u'"', u"a\"b"},
  };
  for (const auto& c : cases) {
    std::u16string text = c.text;
    // The function returns the very string it was given, not a copy, so a call can be used inside
    // an expression.
    EXPECT_EQ(&luTfTrimChar(text, c.mode, c.c), &text);
    EXPECT_EQ(text, c.result);
  }
}

TEST(PcFileTypes, WideTypes) {
  // Types 17, 19 and 20 lie between the wide ones and are not wide, so the check cannot be
  // replaced by a range.
  for (int16_t type = -1; type <= 24; ++type)
    EXPECT_EQ(luTfIsWidePcFileType(type), type == 16 || type == 18 || type == 21) << type;
}

TEST(Paths, FileNamePart) {
  // The name starts after the last backslash, slash or colon, whichever comes last, so
  // "C:file.csv" loses its drive. A path that ends in one of them has an empty name.
  struct Case {
    const char16_t* path;
    std::u16string name;
  };
  const std::vector<Case> cases = {
      {u"C:\\dir\\file.txt", u"file.txt"}, {u"dir/sub/name", u"name"}, {u"a\\b/c.d.e", u"c.d.e"},
      {u"C:file.csv", u"file.csv"},        {u"dir\\", u""},            {u"plain", u"plain"},
      {u"C:", u""},                        {u"", u""},                 {nullptr, u""},
  };
  for (const auto& c : cases) {
    // Starts with old text to show that it is replaced, also when the path is null or has no name.
    std::u16string out = u"old";
    EXPECT_EQ(&luTfGetFileNamePart(out, c.path), &out);
    EXPECT_EQ(out, c.name);
  }
}

TEST(Paths, FdfName) {
  // Only a dot in the last part of the path starts an extension: in "C:\\data.dir\\file" the dot
  // belongs to the folder, so .FDF is added. Of several dots the last one counts, so "a.b.c"
  // becomes "a.b.FDF". An empty or null path gives ".FDF" alone.
  struct Case {
    const char16_t* data;
    std::u16string fdf;
  };
  const std::vector<Case> cases = {
      {u"C:\\data.dir\\file", u"C:\\data.dir\\file.FDF"},
      {u"C:\\x\\file.csv", u"C:\\x\\file.FDF"},
      {u"/home/u.v/a.b.c", u"/home/u.v/a.b.FDF"},
      {u"/home/u.v/file", u"/home/u.v/file.FDF"},
      {u"file", u"file.FDF"},
      {u"file.", u"file.FDF"},
      {u"", u".FDF"},
      {nullptr, u".FDF"},
  };
  for (const auto& c : cases) {
    std::u16string out = u"old";
    luTfMakeFdfName(c.data, out);
    EXPECT_EQ(out, c.fdf);
  }
}

}  // namespace
