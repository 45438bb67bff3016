/*
 * Exercises the luTfFdf calls, which write and read descriptions of PC files in two forms: PCFDF
 * keyword lines closed by \x1A, and a UTF-16 INI file. A handle comes from luTfFdfAlloc, goes
 * through luTfFdfCreate and luTfFdfAddField or through luTfFdfOpen and luTfFdfReadField, and ends
 * in luTfFdfFree; the writing side normally calls luTfFdfClose in between. FdfTest wraps both
 * paths in write() and read(), so most tests compare bytes on disk, a vector of F and the message
 * ids left in the shared error handle. Parameterised tables feed hand-made files to the reader,
 * and substituted Files services produce the write and read failures.
 */
#include "hcytfutl/fdf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/text.hpp"
#include "platform/core.hpp"
#include "requests/fdf.hpp"
#include "services/os/files.hpp"
#include "services/ui/headless_ui.hpp"
#include "tests/requests/fakes.hpp"
#include "tests/services/os/os_test_util.hpp"

namespace {

using hcy::test::readFile;
using hcy::test::ScopedEnv;
using hcy::test::TempDir;
using hcy::test::writeFile;

// Collects console output in memory, so a test can search for text that a reporter shows instead
// of queueing it in the error handle.
class ConsoleUi : public hcy::HeadlessUi {
 public:
  void writeConsole(std::string_view bytes) override { console += bytes; }
  std::string console;
};

// A field as the tests write and compare it.
struct F {
  uint16_t type;
  uint64_t length;
  uint16_t scale;
  std::u16string name;
  // Compares all four members, so a vector of F matches only if names agree to the last character,
  // quotes included.
  bool operator==(const F&) const = default;
};

// Lets gtest print a field in a failure message; type 2, length 7, scale 2 named AMOUNT appears as
// "AMOUNT 2 7/2".
std::ostream& operator<<(std::ostream& os, const F& f) {
  return os << hcy::toUtf8(f.name) << " " << f.type << " " << f.length << "/" << f.scale;
}

LuTfFieldDesc desc(const F& f) {
  LuTfFieldDesc d;
  // Members that F does not carry must be zero and not leftover stack bytes, because the writer
  // receives the whole descriptor. The cast to void* tells the compiler that overwriting an object
  // of class type is intended.
  std::memset(static_cast<void*>(&d), 0, sizeof(d));
  d.type = f.type;
  d.length = f.length;
  d.scale = f.scale;
  hcy::copyWide(d.name, kLuTfFieldNameChars, f.name);
  return d;
}

// Builds the bytes of a UTF-16 file: the mark FF FE, then each unit with its low byte first. u"A"
// becomes FF FE 41 00, whatever the byte order of the machine.
std::string utf16le(std::u16string_view text) {
  std::string out("\xFF\xFE");
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// The library attached on the real kernel and core services, with the user locale and code pages
// fixed; messages of an API-mode reporter are read back from its error handle.
class FdfTest : public ::testing::Test {
 protected:
  // The fixture's members are constructed before this runs, so the environment values and the
  // console UI are already in place when the library attaches. A failed ASSERT here keeps the test
  // body from running.
  void SetUp() override {
    ASSERT_TRUE(luTfProcessAttach());
    ASSERT_EQ(hcy::core().createErrorHandle(&errorHandle), 0u);
  }
  // Undoes SetUp in reverse: the error handle is deleted while the library is still attached. The
  // members, among them the temporary folder and the environment values, are destroyed after this.
  void TearDown() override {
    hcy::core().deleteErrorHandle(errorHandle);
    luTfProcessDetach();
  }

  // The message ids the error handle holds, in order.
  std::vector<uint32_t> heldIds() {
    // Reading does not clear the handle, so ids add up over a test. A test that expects an exact
    // list must count the messages of all its earlier calls on this handle.
    std::vector<uint32_t> ids;
    uint32_t count = 0;
    hcy::core().messageCount(errorHandle, &count);
    for (uint32_t i = 0; i < count; ++i) {
      hcy::ErrorMessage m;
      hcy::core().errorMessage(errorHandle, i, &m);
      ids.push_back(m.messageId);
    }
    return ids;
  }

  // Wide form of a name in the temporary folder, for the library calls; the plain file helpers
  // take dir.native() with the same name.
  std::u16string path(const char* name) { return dir.wide(name); }

  // Writes a description through the writer operations and closes it; the close result.
  uint32_t write(const char* name, uint16_t pcType, const LuTfFormatOptions& o, const std::vector<F>& fields,
                 uint32_t form, uint32_t codePageOption = 0) {
    // form 0 writes the keyword lines and form 1 the INI file. The reporter works in API mode, so
    // failures land in errorHandle, where heldIds() finds them.
    LuTfMessageReporter r(kLuTfModeApi, 0, errorHandle);
    LuTfFdfHandle* h = luTfFdfAlloc(&r);
    EXPECT_TRUE(luTfFdfCreate(&r, h, pcType, o, path(name).c_str(), form));
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot stand
    // in a function that returns one.
    for (const F& f : fields) EXPECT_TRUE(luTfFdfAddField(&r, h, desc(f), codePageOption));
    const uint32_t closed = luTfFdfClose(&r, h);
    // After a close there is nothing left to save, so freeing has no failure to report and gives
    // 0. The close result is kept apart for the caller to judge.
    EXPECT_EQ(luTfFdfFree(&r, h), 0u);
    return closed;
  }

  // Outcome of one read(). A failure while reading fields shows as opened 1 with ended false, and
  // the fields read before it are kept.
  struct ReadResult {
    uint32_t opened = 0;
    uint16_t pcType = 0;
    LuTfFormatOptions options;
    std::vector<F> fields;
    // The complete descriptors, index by index the same fields as in `fields`, for tests that
    // check members F leaves out.
    std::vector<LuTfFieldDesc> descs;
    bool ended = false;  // the reader reported the end of the fields
    uint32_t lastCode = 0;
  };

  // Opens a description and reads it to its end or to the first failure. `decimal` is the caller's
  // separator, which the reader falls back on when the file names none; it may be null.
  ReadResult read(const char* name, const char16_t* decimal = u".") {
    LuTfMessageReporter r(kLuTfModeApi, 0, errorHandle);
    ReadResult out;
    LuTfFdfHandle* h = luTfFdfAlloc(&r);
    out.opened = luTfFdfOpen(&r, h, &out.pcType, &out.options, path(name).c_str(), decimal);
    if (out.opened) {
      // The bound keeps a reader that never reports the end from hanging the test. Such a run
      // leaves ended false; the largest file here has 400 fields.
      for (int i = 0; i < 1000; ++i) {
        LuTfFieldDesc d;
        // Starts at a nonzero value so that the reader has to store 0 itself for a field. Left at
        // 7, the field would be taken for the end and be missing from the result.
        uint32_t end = 7;
        if (luTfFdfReadField(&r, h, &d, &end) != 1) break;
        // The end arrives as a successful call with `end` set, unlike a failure, which leaves the
        // loop above. The descriptor of that last call holds no field and is dropped.
        if (end) {
          out.ended = true;
          break;
        }
        out.descs.push_back(d);
        out.fields.push_back(F{d.type, d.length, d.scale, std::u16string(d.name)});
      }
    }
    // Taken before the handle is freed, so it is the code left by the open or the reading.
    out.lastCode = r.LastCode();
    luTfFdfFree(&r, h);
    return out;
  }

  // Must stay the first member: `windows` below is initialised from dir.path(), and members are
  // constructed in the order they are declared.
  TempDir dir;
  ScopedEnv windows{"HCY_WINDOWS_DIR", dir.path()};
  ScopedEnv ansi{"HCY_ANSI_CODEPAGE", "1252"};
  ScopedEnv oem{"HCY_OEM_CODEPAGE", "850"};
  ScopedEnv decimal{"HCY_LOCALE_DECIMAL", "."};
  ScopedEnv dateSep{"HCY_LOCALE_DATE_SEP", "/"};
  ScopedEnv timeSep{"HCY_LOCALE_TIME_SEP", ":"};
  ScopedEnv dateFormat{"HCY_LOCALE_DATE_FORMAT", "MM/dd/yyyy"};
  ConsoleUi ui;
  // Declared after `ui`, so it is destroyed first and the registration ends before the object it
  // refers to.
  hcy::ScopedService<hcy::Ui> uiScope{ui};
  HcyErrorHandle errorHandle = 0;
};

// The smallest complete head of a line-form file: PC file type 1 and code 1 for all five options.
// It is 31 bytes long, and field lines are appended to it.
const std::string kHeadLines = "PCFDF\r\nPCFT 1\r\nPCFO 1,1,1,1,1\r\n";
const std::string& kHead = kHeadLines;

// ---------------------------------------------------------------------------------------------------
// Writing.

TEST_F(FdfTest, LineFormLayout) {
  LuTfFormatOptions o;  // HMS, ":", MDY, "/", "."
  ASSERT_EQ(write("a.fdf", 1, o,
                  {{2, 7, 2, u"AMOUNT"}, {17, 4, 3, u"RATE"}, {1, 10, 0, u"NAME\u00C4"}, {6, 5, 0, u"P"}}, 0),
            1u);
  // Scale 2 is written as 7/2, while RATE loses its scale 3 because type 17 is a float, and the
  // scale 0 of P leaves no slash. The C4 letter appears as byte 8E, and the single byte 1A closes
  // the file.
  EXPECT_EQ(readFile(dir.native("a.fdf")),
            "PCFDF\r\nPCFT 1\r\nPCFO 1,1,1,1,1\r\nPCFL AMOUNT 2 7/2\r\nPCFL RATE 17 4\r\n"
            "PCFL NAME\x8E 1 10\r\nPCFL P 6 5\r\n\x1A");
}

TEST_F(FdfTest, ALineFormNameThatWouldNotReadBackIsRefused) {
  // The INI form holds any name; the line form one token: a name with blanks or quotes is written
  // quoted (and reads back so, quotes included), one with a line break cannot be written.
  const struct {
    const char16_t* name;
    bool written;
    const char16_t* readBack;
  } cases[] = {{u"le Description2", true, u"\"le Description2\""},
               {u"A\"B", true, u"\"A\"\"B\""},
               {u"\"MY NAME\"", true, u"\"MY NAME\""},
               {u"PLAIN", true, u"PLAIN"},
               {u"A\r\nB", false, nullptr}};
  // All cases rewrite the same file, so each read-back sees just the one field added in its own
  // round.
  for (const auto& c : cases) {
    SCOPED_TRACE(hcy::toUtf8(c.name));
    LuTfMessageReporter r(kLuTfModeApi, 0, errorHandle);
    LuTfFdfHandle* h = luTfFdfAlloc(&r);
    ASSERT_TRUE(luTfFdfCreate(&r, h, 1, LuTfFormatOptions(), path("n.fdf").c_str(), 0));
    EXPECT_EQ(luTfFdfAddField(&r, h, desc({1, 10, 0, c.name}), 0), c.written);
    luTfFdfClose(&r, h);
    luTfFdfFree(&r, h);
    if (!c.written) {
      // The refusal leaves message 29 as the newest entry. There is no field to read back, so the
      // loop goes on to the next case.
      EXPECT_EQ(heldIds().back(), 29u);
      continue;
    }
    const ReadResult back = read("n.fdf");
    ASSERT_EQ(back.fields.size(), 1u);
    EXPECT_EQ(back.fields[0].name, c.readBack);
  }
}

TEST_F(FdfTest, OptionCodesFollowTheFormatsSet) {
  struct Case {
    const char16_t* timeFormat;
    const char16_t* dateFormat;
    const char16_t* dateSep;
    const char16_t* decimal;
    const char* pcfo;
  };
  // The codes stand in the order time format, time separator, date format, date separator, decimal
  // separator. USA time has no choice of separator, hence 3,*; ISO dates have none either, hence
  // 5,*. In the third row EUR, JUL, "-" and "," give 4,*,4,2,2.
  const Case cases[] = {
      {u"USA", u"MDY", u"/", u".", "PCFO 3,*,1,1,1"},
      {u"HMS", u"ISO", u"/", u".", "PCFO 1,1,5,*,1"},
      {u"EUR", u"JUL", u"-", u",", "PCFO 4,*,4,2,2"},
      {u"DFT", u"YMD", u" ", u",", "PCFO 7,*,3,5,2"},
  };
  for (const Case& c : cases) {
    LuTfFormatOptions o;
    o.SetTimeFormat(c.timeFormat);
    o.SetDateFormat(c.dateFormat);
    o.SetDateSeparator(c.dateSep);
    o.SetDecimalSeparator(c.decimal);
    ASSERT_EQ(write("o.fdf", 1, o, {}, 0), 1u);
    // Adding 5 skips the characters "PCFO ", leaving the codes: "PCFO 3,*,1,1,1" becomes
    // "3,*,1,1,1".
    EXPECT_EQ(readFile(dir.native("o.fdf")),
              "PCFDF\r\nPCFT 1\r\nPCFO " + std::string(c.pcfo + 5) + "\r\n\x1A")
        << c.pcfo;
  }
}

TEST_F(FdfTest, NumberTextOfUtf16FilesIsWrittenWide) {
  LuTfFormatOptions o;
  // In PC file type 21 a number of type 2 and length 7 is written as type 21 with length 14, two
  // bytes for each character, and its scale 2 is kept. The text field B keeps type 1 and length 5.
  ASSERT_EQ(write("w.fdf", 21, o, {{2, 7, 2, u"A"}, {1, 5, 0, u"B"}}, 0, 0), 1u);
  EXPECT_NE(readFile(dir.native("w.fdf")).find("PCFL A 21 14/2\r\nPCFL B 1 5\r\n"), std::string::npos);
  // With code-page option 4 the same file type leaves the number as type 2 with its length of 7
  // undoubled.
  ASSERT_EQ(write("u.fdf", 21, o, {{2, 7, 0, u"A"}}, 0, 4), 1u);
  EXPECT_NE(readFile(dir.native("u.fdf")).find("PCFL A 2 7\r\n"), std::string::npos) << "code-page option 4";
}

TEST_F(FdfTest, IniFormLayout) {
  LuTfFormatOptions o;
  o.SetTimeFormat(u"USA");
  ASSERT_EQ(write("i.fdf", 12, o, {{2, 7, 2, u"AMOUNT"}, {18, 8, 3, u"RATE"}, {1, 10, 0, u"NAME"}}, 1), 1u);
  const std::string bytes = readFile(dir.native("i.fdf"));
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  LuTfIniFile ini;
  ASSERT_EQ(ini.Load(path("i.fdf")), 0u);
  // Hides the file-level kHead inside this test; here it is the title of the INI head section and
  // not the head of a line-form file.
  const char16_t kHead[] = u"Data Transfer File Description";
  EXPECT_EQ(ini.Get(kHead, u"FieldCount", u""), u"3");
  EXPECT_EQ(ini.Get(kHead, u"FileType", u""), u"12");
  EXPECT_EQ(ini.Get(kHead, u"Version", u""), u"2");
  EXPECT_EQ(ini.Get(u"Options", u"TimeFormat", u""), u"3");
  // USA time takes no separator, so the code is 0 here where the line form writes a star.
  EXPECT_EQ(ini.Get(u"Options", u"TimeSep", u""), u"0");
  EXPECT_EQ(ini.Get(u"Options", u"DateFormat", u""), u"1");
  EXPECT_EQ(ini.Get(u"Options", u"DateSep", u""), u"1");
  EXPECT_EQ(ini.Get(u"Options", u"DcmlSep", u""), u"1");
  EXPECT_EQ(ini.Get(u"F0001", u"Name", u""), u"AMOUNT");
  EXPECT_EQ(ini.Get(u"F0001", u"Type", u""), u"2");
  EXPECT_EQ(ini.Get(u"F0001", u"Length", u""), u"7");
  // The fallback "none" tells a key that is absent from one that is stored, which the next two
  // checks depend on.
  EXPECT_EQ(ini.Get(u"F0001", u"Scale", u"none"), u"2");
  EXPECT_EQ(ini.Get(u"F0002", u"Scale", u"none"), u"none") << "no scale for floats";
  EXPECT_EQ(ini.Get(u"F0003", u"Scale", u"none"), u"none") << "no scale of 0";
  // The head section must come first in the file, although its FieldCount is settled only after
  // the last field has been added.
  EXPECT_EQ(ini.sections.front().name, kHead);
}

// ---------------------------------------------------------------------------------------------------
// Round trips: what one form writes, the reader gives back.

struct RoundTrip {
  // `what` names the case in gtest's output through PrintTo, without which gtest would not know
  // how to show the struct in readable form.
  const char* what;
  uint32_t form;
  uint16_t pcType;
  std::vector<F> fields;
  const char16_t* timeFormat;
  const char16_t* timeSep;
  const char16_t* dateFormat;
  const char16_t* dateSep;
  const char16_t* decimal;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.what;
}

class FdfRoundTrip : public FdfTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(FdfRoundTrip, GivesTheSameFieldsAndOptions) {
  const RoundTrip& c = GetParam();
  LuTfFormatOptions o;
  o.SetTimeFormat(c.timeFormat);
  o.SetTimeSeparator(c.timeSep);
  o.SetDateFormat(c.dateFormat);
  o.SetDateSeparator(c.dateSep);
  o.SetDecimalSeparator(c.decimal);
  ASSERT_EQ(write("rt.fdf", c.pcType, o, c.fields, c.form), 1u);
  if (c.form == 1) {
    EXPECT_EQ(readFile(dir.native("rt.fdf")).substr(0, 2), "\xFF\xFE");
  }

  // The caller's separator is a comma while several cases write a period, so a reader that used
  // the argument instead of the file's own option would fail here.
  ReadResult r = read("rt.fdf", u",");
  ASSERT_EQ(r.opened, 1u);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.pcType, c.pcType);
  EXPECT_EQ(r.fields, c.fields);
  // Both sides are turned into strings because the options hold character arrays, which would
  // otherwise be compared by address.
  EXPECT_EQ(std::u16string(r.options.timeFormat), std::u16string(o.timeFormat));
  EXPECT_EQ(std::u16string(r.options.dateFormat), std::u16string(o.dateFormat));
  EXPECT_EQ(std::u16string(r.options.decimalSeparator), std::u16string(o.decimalSeparator));
  // A separator is stored only for a format that uses one. For ISO time or JUL dates the file says
  // star or 0, so what was set before writing cannot come back and is not compared.
  if (o.timeIsHms) {
    EXPECT_EQ(std::u16string(r.options.timeSeparator), std::u16string(o.timeSeparator));
  }
  if (o.dateHasSeparator) {
    EXPECT_EQ(std::u16string(r.options.dateSeparator), std::u16string(o.dateSeparator));
  }
  EXPECT_TRUE(heldIds().empty());
}

// Length 65536 would come back as 0 if it passed through 16 bits. The last name already carries
// its quotes, so the line form writes it as it is and returns it unchanged.
const std::vector<F> kTextFields = {
    {1, 10, 0, u"NAME"}, {2, 9, 2, u"AMOUNT"}, {1, 65536, 0, u"MEMO\u00E9"}, {2, 65, 0, u"\"QUOTED NAME\""}};
// One field of each fixed-length kind. PACKED has scale 9, the largest that the reader accepts; 10
// is refused with message 32.
const std::vector<F> kBinaryFields = {{1, 10, 0, u"NAME"}, {5, 7, 2, u"ZONED"}, {6, 5, 9, u"PACKED"},
                                      {4, 4, 2, u"INT"},   {3, 16, 0, u"HEX"},  {17, 4, 0, u"F4"},
                                      {18, 8, 0, u"F8"}};

// The cases come in pairs, the same data once in each form, so a difference between the two
// readers shows up by itself. A name of 258 characters is the longest that both forms keep whole.
// The cases without fields prove that a bare head is a complete description.
INSTANTIATE_TEST_SUITE_P(
    Forms, FdfRoundTrip,
    ::testing::Values(
        RoundTrip{"line form, text", 0, 1, kTextFields, u"HMS", u":", u"MDY", u"/", u"."},
        RoundTrip{"INI form, text", 1, 1, kTextFields, u"HMS", u":", u"MDY", u"/", u"."},
        RoundTrip{"line form, delimited, other options", 0, 12, kTextFields, u"HMS", u".", u"DMY", u".",
                  u","},
        RoundTrip{"INI form, delimited, other options", 1, 12, kTextFields, u"HMS", u".", u"DMY", u".", u","},
        RoundTrip{"line form, fixed length", 0, 2, kBinaryFields, u"ISO", u":", u"ISO", u"-", u"."},
        RoundTrip{"INI form, fixed length", 1, 2, kBinaryFields, u"ISO", u":", u"ISO", u"-", u"."},
        RoundTrip{"line form, workbook",
                  0,
                  16,
                  {{20, 20, 0, u"W"}, {23, 16, 0, u"D"}},
                  u"JIS",
                  u":",
                  u"JUL",
                  u",",
                  u","},
        RoundTrip{"INI form, workbook",
                  1,
                  16,
                  {{20, 20, 0, u"W"}, {23, 16, 0, u"D"}},
                  u"JIS",
                  u":",
                  u"JUL",
                  u",",
                  u","},
        RoundTrip{"INI form, name of 258",
                  1,
                  1,
                  {{1, 1, 0, std::u16string(258, u'N')}},
                  u"HMS",
                  u":",
                  u"MDY",
                  u"/",
                  u"."},
        RoundTrip{"line form, name of 258",
                  0,
                  1,
                  {{1, 54321, 0, std::u16string(258, u'N')}},
                  u"HMS",
                  u":",
                  u"MDY",
                  u"/",
                  u"."},
        RoundTrip{"line form, no fields", 0, 3, {}, u"USA", u":", u"EUR", u".", u"."},
        RoundTrip{"INI form, no fields", 1, 3, {}, u"USA", u":", u"EUR", u".", u"."}));

TEST_F(FdfTest, LongLinesOfADoubleByteCodePageKeepTheirLengths) {
  // 258 characters of two bytes each: the field line is far longer than the old reader's line.
  ScopedEnv doubleByte("HCY_OEM_CODEPAGE", "932");
  // In code page 932 this character takes two bytes, so the name fills 516 bytes of its line and
  // the length 12345 stands behind it. A reader with too short a line buffer would cut or lose
  // that length.
  const std::u16string name(258, u'\u65E5');
  LuTfFormatOptions o;
  ASSERT_EQ(write("j.fdf", 1, o, {{1, 12345, 0, name}, {2, 9, 2, u"AMOUNT"}}, 0), 1u);
  // The file should have 582 bytes: 31 of head, 531 for the long line, 19 for AMOUNT and the end
  // mark. With one byte for each character of the name it would have 324, so the test proves the
  // name was written in double bytes.
  EXPECT_GT(readFile(dir.native("j.fdf")).size(), 540u);
  ReadResult r = read("j.fdf");
  EXPECT_EQ(r.fields, (std::vector<F>{{1, 12345, 0, name}, {2, 9, 2, u"AMOUNT"}}));
  EXPECT_TRUE(heldIds().empty());

  // Each pair of 93 bytes is one double-byte character, so the 518 bytes make 259 characters, one
  // above the limit. The limit counts characters, since 516 bytes passed above.
  writeFile(dir.native("k.fdf"), kHeadLines + "PCFL " + std::string(259 * 2, '\x93') + " 1 5\r\n");
  EXPECT_TRUE(read("k.fdf").fields.empty());
  EXPECT_EQ(heldIds(), (std::vector<uint32_t>{31})) << "259 characters";
}

// ---------------------------------------------------------------------------------------------------
// Reading the line form.

struct LineCase {
  const char* what;
  std::string file;
  // Is 1 even when a field line is bad, because the open checks just the head and the fields are
  // checked as they are read.
  uint32_t opened;            // result of the open
  std::vector<F> fields;      // fields read before the end or the failure
  bool ended;                 // the end was reached
  // The exact list in order; a second message for the same fault would fail the case as well.
  std::vector<uint32_t> ids;  // messages reported
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.what;
}

class FdfLineReader : public FdfTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(FdfLineReader, ReadsOrReports) {
  const LineCase& c = GetParam();
  writeFile(dir.native("l.fdf"), c.file);
  ReadResult r = read("l.fdf");
  EXPECT_EQ(r.opened, c.opened);
  EXPECT_EQ(r.fields, c.fields);
  EXPECT_EQ(r.ended, c.ended);
  EXPECT_EQ(heldIds(), c.ids);
  if (!c.ids.empty()) {
    // The last code must belong to the last message held; message 29, for example, goes with code
    // 7028 and message 24 with 7023.
    EXPECT_EQ(r.lastCode, hcy::fdfMessageCode(c.ids.back()));
  }
}

// Faults in the head fail the open, mostly with message 28; faults in a field line leave opened at
// 1, keep earlier fields and never report an end. The end mark is optional, but a line cut short
// is an error and not an end. The oversized numbers guard against cutting: 65537 would become type
// 1 in 16 bits, and 4294967306 would become length 10 in 32 bits. A float read from a text file
// becomes type 2, accepted with length 12 and refused with 13.
INSTANTIATE_TEST_SUITE_P(
    Files, FdfLineReader,
    ::testing::Values(
        LineCase{"fields then the end mark",
                 kHead + "PCFL A 1 10\r\nPCFL B 2 7/2\r\n\x1A",
                 1,
                 {{1, 10, 0, u"A"}, {2, 7, 2, u"B"}},
                 true,
                 {}},
        LineCase{"comments anywhere",
                 "* head\r\nPCFDF\r\n  *x\r\nPCFT 1\r\n*\r\nPCFO 1,1,1,1,1\r\n**\r\nPCFL A 1 3\r\n\x1A",
                 1,
                 {{1, 3, 0, u"A"}},
                 true,
                 {}},
        LineCase{
            "no options line", "PCFDF\r\nPCFT 1\r\nPCFL A 1 10\r\n\x1A", 1, {{1, 10, 0, u"A"}}, true, {}},
        LineCase{"last line without its end", kHead + "PCFL A 1 10", 1, {{1, 10, 0, u"A"}}, true, {}},
        LineCase{"nothing after the end mark is read",
                 kHead + "PCFL A 1 10\r\n\x1APCFL B 1 5\r\n",
                 1,
                 {{1, 10, 0, u"A"}},
                 true,
                 {}},
        LineCase{"quoted name with blanks",
                 kHead + "PCFL \"MY NAME\" 1 10\r\n",
                 1,
                 {{1, 10, 0, u"\"MY NAME\""}},
                 true,
                 {}},
        LineCase{"OEM name", kHead + "PCFL MENGE\x8E 1 10\r\n", 1, {{1, 10, 0, u"MENGE\u00C4"}}, true, {}},
        LineCase{"float as number text", kHead + "PCFL F 17 12\r\n", 1, {{2, 12, 0, u"F"}}, true, {}},
        LineCase{"packed scale 9", "PCFDF\r\nPCFT 2\r\nPCFL P 6 5/9\r\n", 1, {{6, 5, 9, u"P"}}, true, {}},
        LineCase{"a long name keeps its length whole",
                 kHead + "PCFL " + std::string(258, 'N') + " 1 12345\r\n",
                 1,
                 {{1, 12345, 0, std::u16string(258, u'N')}},
                 true,
                 {}},
        LineCase{"quote in an unquoted name", kHead + "PCFL A\"B 1 10\r\n", 1, {}, false, {29}},
        LineCase{"quoted name not followed by a blank", kHead + "PCFL \"A B\"\r\n", 1, {}, false, {29}},
        LineCase{"line cut in the middle",
                 kHead + "PCFL A 1 10\r\nPCFL NAME 1",
                 1,
                 {{1, 10, 0, u"A"}},
                 false,
                 {29}},
        LineCase{"not a field line", kHead + "PCFX A 1 10\r\n", 1, {}, false, {29}},
        LineCase{"lower-case keyword", kHead + "pcfl A 1 10\r\n", 1, {}, false, {29}},
        LineCase{"length 0", kHead + "PCFL A 1 0\r\n", 1, {}, false, {26}},
        LineCase{"length 70000", kHead + "PCFL A 1 70000\r\n", 1, {}, false, {26}},
        LineCase{"float too long for text", kHead + "PCFL F 17 13\r\n", 1, {}, false, {26}},
        LineCase{"packed scale 10", "PCFDF\r\nPCFT 2\r\nPCFL P 6 5/10\r\n", 1, {}, false, {32}},
        LineCase{"unknown type", kHead + "PCFL A 24 10\r\n", 1, {}, false, {6}},
        LineCase{"type 19", kHead + "PCFL A 19 10\r\n", 1, {}, false, {6}},
        LineCase{"type beyond 16 bits is no small type", kHead + "PCFL A 65537 10\r\n", 1, {}, false, {6}},
        LineCase{"length beyond 32 bits", kHead + "PCFL A 1 4294967306\r\n", 1, {}, false, {26}},
        LineCase{"type not allowed", kHead + "PCFL A 5 5\r\n", 1, {}, false, {30}},
        LineCase{"name of 259", kHead + "PCFL " + std::string(259, 'N') + " 1 1\r\n", 1, {}, false, {31}},
        LineCase{"type line among the fields",
                 kHead + "PCFL A 1 1\r\nPCFT 1\r\n",
                 1,
                 {{1, 1, 0, u"A"}},
                 false,
                 {28}},
        LineCase{"no type line", "PCFDF\r\nPCFL A 1 1\r\n", 0, {}, false, {28}},
        LineCase{"cut after the type line", "PCFDF\r\nPCFT 1\r\n", 0, {}, false, {28}},
        LineCase{"type 7", "PCFDF\r\nPCFT 7\r\nPCFO 1,1,1,1,1\r\n", 0, {}, false, {28}},
        LineCase{"type 25", "PCFDF\r\nPCFT 25\r\nPCFO 1,1,1,1,1\r\n", 0, {}, false, {28}},
        LineCase{"type missing", "PCFDF\r\nPCFT\r\nPCFO 1,1,1,1,1\r\n", 0, {}, false, {28}},
        LineCase{"type not a number", "PCFDF\r\nPCFT x\r\n", 0, {}, false, {28}},
        LineCase{"options line short", "PCFDF\r\nPCFT 1\r\nPCFO 1,1\r\n", 0, {}, false, {28}},
        LineCase{"option code out of range", "PCFDF\r\nPCFT 1\r\nPCFO 8,1,1,1,1\r\n", 0, {}, false, {28}},
        LineCase{"decimal code out of range", "PCFDF\r\nPCFT 1\r\nPCFO 1,1,1,1,4\r\n", 0, {}, false, {28}},
        LineCase{"empty file is no INI form either", "", 0, {}, false, {29}}));

TEST_F(FdfTest, OptionLineOfStarsTakesTheDefaults) {
  // A star leaves the choice to the reader: the time format becomes DFT, the date MDY with "/",
  // and the decimal separator is the one the caller passes to the open.
  writeFile(dir.native("s.fdf"), "PCFDF\r\nPCFT 1\r\nPCFO *,*,*,*,*\r\n\x1A");
  ReadResult r = read("s.fdf", u",");
  ASSERT_EQ(r.opened, 1u);
  EXPECT_EQ(std::u16string(r.options.timeFormat), u"DFT");
  EXPECT_EQ(std::u16string(r.options.decimalSeparator), u",") << "the caller's separator";
  EXPECT_EQ(std::u16string(r.options.dateFormat), u"MDY");
  EXPECT_EQ(std::u16string(r.options.dateSeparator), u"/");

  // These codes are accepted but have no setting of their own to give back: time 6 reads as HMS,
  // time separator 5 as ":", date 9 as MDY and date separator 6 as "/". Decimal code 3 takes the
  // caller's separator, and as that is null here, a period.
  writeFile(dir.native("n.fdf"), "PCFDF\r\nPCFT 1\r\nPCFO 6,5,9,6,3\r\n\x1A");
  ReadResult n = read("n.fdf", nullptr);
  ASSERT_EQ(n.opened, 1u);
  EXPECT_EQ(std::u16string(n.options.timeFormat), u"HMS") << "DDS";
  EXPECT_EQ(std::u16string(n.options.timeSeparator), u":") << "NUL";
  EXPECT_EQ(std::u16string(n.options.dateFormat), u"MDY") << "DDS";
  EXPECT_EQ(std::u16string(n.options.dateSeparator), u"/") << "NUL";
  EXPECT_EQ(std::u16string(n.options.decimalSeparator), u".") << "no separator given";
}

TEST_F(FdfTest, FieldsReadCarryNothingButWhatTheFileSays) {
  writeFile(dir.native("d.fdf"), "PCFDF\r\nPCFT 12\r\nPCFL A 1 10\r\nPCFL B 2 7/2\r\nPCFL C 18 10\r\n\x1A");
  ReadResult r = read("d.fdf");
  ASSERT_EQ(r.descs.size(), 3u);
  // read() passes descriptors it has not filled in itself, so these zeros show that a new field
  // carries no stray values into later use, above all no pointer in converterCache.
  for (const LuTfFieldDesc& d : r.descs) {
    EXPECT_EQ(d.valueLength, 0u);
    EXPECT_EQ(d.precision, 0);
    EXPECT_EQ(d.ccsid, 0u);
    EXPECT_EQ(d.nullIndicator, 0u);
    EXPECT_EQ(d.floatForm, 0u);
    EXPECT_EQ(d.targetScale, 0);
    EXPECT_EQ(d.digitCount, 0);
    EXPECT_EQ(d.notation, 0u);
    EXPECT_EQ(d.sqlType, 0);
    EXPECT_EQ(d.converterCache, nullptr);
    EXPECT_EQ(d.releaseFlag, 0u);
  }
  EXPECT_EQ(r.descs[0].isFloat, 0u);
  // The type of a float is rewritten to 2 when the file holds text, so isFloat is what still tells
  // that the line said 18.
  EXPECT_EQ(r.descs[2].isFloat, 1u);
  EXPECT_EQ(r.descs[2].type, 2) << "a float of a delimited file is number text";
}

TEST_F(FdfTest, FlagsByPcFileType) {
  struct Case {
    uint16_t pcType;
    const char* field;
    uint32_t flags;
  };
  // The flags depend on the file type and the field together. In type 12 a text field has 0x3 and
  // a number has 0x1003, which is 0x3 with 0x1000 added; in type 1 the same two fields have 0 and
  // 0x1000. In type 8, types 5 and 6 get 0x100 and text gets 0.
  const Case cases[] = {
      {1, "PCFL A 2 5", 0x1000},  {1, "PCFL A 1 5", 0},     {21, "PCFL A 21 10", 0x1000},
      {12, "PCFL A 2 5", 0x1003}, {12, "PCFL A 1 5", 0x3},  {22, "PCFL A 17 4", 0x1003},
      {8, "PCFL A 5 5", 0x100},   {8, "PCFL A 6 5", 0x100}, {8, "PCFL A 1 5", 0},
      {2, "PCFL A 5 5", 0},       {6, "PCFL A 10 5", 0},    {3, "PCFL A 17 4", 0x1003},
  };
  for (const Case& c : cases) {
    // Written without a PCFO line, which the reader accepts by taking default options.
    writeFile(dir.native("f.fdf"), "PCFDF\r\nPCFT " + std::to_string(c.pcType) + "\r\n" + c.field + "\r\n");
    ReadResult r = read("f.fdf");
    ASSERT_EQ(r.descs.size(), 1u) << c.pcType << " " << c.field;
    EXPECT_EQ(r.descs[0].flags, c.flags) << c.pcType << " " << c.field;
  }
}

// ---------------------------------------------------------------------------------------------------
// Reading the INI form.

struct IniCase {
  const char* what;
  std::u16string text;
  uint32_t opened;
  std::vector<F> fields;
  bool ended;
  std::vector<uint32_t> ids;
};

void PrintTo(const IniCase& c, std::ostream* os) {
  *os << c.what;
}

class FdfIniReader : public FdfTest, public ::testing::WithParamInterface<IniCase> {};

TEST_P(FdfIniReader, ReadsOrReports) {
  const IniCase& c = GetParam();
  // The text goes out as UTF-16 with its mark, since this is the form the library itself writes.
  writeFile(dir.native("i.fdf"), utf16le(c.text));
  ReadResult r = read("i.fdf");
  EXPECT_EQ(r.opened, c.opened);
  EXPECT_EQ(r.fields, c.fields);
  EXPECT_EQ(r.ended, c.ended);
  EXPECT_EQ(heldIds(), c.ids);
}

// FieldCount says 3 although no case supplies exactly three sections in sequence: the reader goes
// by the sections it finds and not by this count.
const std::u16string kIniHead = u"[Data Transfer File Description]\r\nFileType=1\r\nFieldCount=3\r\n";

// Sections are read as F0001, F0002 and so on until one is missing, so F0004 after a gap is not
// reached and no message is given. Names differ from the line form: 300 characters are cut to 258
// without a report. Values too large for 16 bits must be refused, since 65537 would otherwise pass
// as type 1 and 65538 as scale 2. Negative lengths and option codes are refused too.
INSTANTIATE_TEST_SUITE_P(
    Files, FdfIniReader,
    ::testing::Values(
        IniCase{"a missing section ends the fields",
                kIniHead +
                    u"[F0001]\r\nName=A\r\nType=1\r\nLength=5\r\n[F0002]\r\nName=B\r\nType=2\r\nLength=7\r\n"
                    u"Scale=2\r\n[F0004]\r\nName=D\r\nType=1\r\nLength=1\r\n",
                1,
                {{1, 5, 0, u"A"}, {2, 7, 2, u"B"}},
                true,
                {}},
        IniCase{"options absent are code 1", kIniHead, 1, {}, true, {}},
        IniCase{"long name cut to 258",
                kIniHead + u"[F0001]\r\nName=" + std::u16string(300, u'N') + u"\r\nType=1\r\nLength=5\r\n",
                1,
                {{1, 5, 0, std::u16string(258, u'N')}},
                true,
                {}},
        IniCase{"no FileType", u"[Data Transfer File Description]\r\nFieldCount=0\r\n", 0, {}, false, {29}},
        IniCase{"FileType beyond 16 bits",
                u"[Data Transfer File Description]\r\nFileType=65537\r\n",
                0,
                {},
                false,
                {29}},
        IniCase{"mark and no sections", u"FileType=1\r\n", 0, {}, false, {29}},
        IniCase{"option code out of range", kIniHead + u"[Options]\r\nDateFormat=11\r\n", 0, {}, false, {28}},
        IniCase{"negative option code", kIniHead + u"[Options]\r\nDcmlSep=-1\r\n", 0, {}, false, {28}},
        IniCase{"length 0", kIniHead + u"[F0001]\r\nName=A\r\nType=1\r\nLength=0\r\n", 1, {}, false, {26}},
        IniCase{"length 70000",
                kIniHead + u"[F0001]\r\nName=A\r\nType=1\r\nLength=70000\r\n",
                1,
                {},
                false,
                {26}},
        IniCase{"negative length",
                kIniHead + u"[F0001]\r\nName=A\r\nType=1\r\nLength=-1\r\n",
                1,
                {},
                false,
                {26}},
        IniCase{
            "unknown type", kIniHead + u"[F0001]\r\nName=A\r\nType=99\r\nLength=1\r\n", 1, {}, false, {6}},
        IniCase{"type beyond 16 bits",
                kIniHead + u"[F0001]\r\nName=A\r\nType=65537\r\nLength=1\r\n",
                1,
                {},
                false,
                {6}},
        IniCase{"scale beyond 16 bits",
                kIniHead + u"[F0001]\r\nName=A\r\nType=2\r\nLength=10\r\nScale=65538\r\n",
                1,
                {},
                false,
                {32}}));

TEST_F(FdfTest, DamagedUtf16DescriptionIsReported) {
  // The single extra byte leaves half a UTF-16 unit at the end. The sections before it are
  // complete, yet the open fails as a whole instead of using them.
  writeFile(dir.native("odd.fdf"), utf16le(kIniHead) + "x");
  ReadResult r = read("odd.fdf");
  EXPECT_EQ(r.opened, 0u);
  EXPECT_EQ(heldIds(), (std::vector<uint32_t>{29}));
  EXPECT_EQ(r.lastCode, 7028u);
}

// ---------------------------------------------------------------------------------------------------
// Reports and failures.

TEST_F(FdfTest, MissingFileIsReportedWithMessage24) {
  ReadResult r = read("absent.fdf");
  EXPECT_EQ(r.opened, 0u);
  const std::vector<uint32_t> ids = heldIds();
  ASSERT_FALSE(ids.empty());
  // Looks at the newest message alone, so other reports of the failed open may stand before it.
  EXPECT_EQ(ids.back(), 24u);
  EXPECT_EQ(r.lastCode, 7023u);
}

TEST_F(FdfTest, InteractiveReportsGoToTheConsole) {
  writeFile(dir.native("b.fdf"), kHead + "PCFL A 1 0\r\n");
  // Interactive mode with error handle 0: the report has to go to the console, and the fixture's
  // own handle must stay empty.
  LuTfMessageReporter r(kLuTfModeInteractive, 0, 0);
  LuTfFdfHandle* h = luTfFdfAlloc(&r);
  uint16_t type = 0;
  LuTfFormatOptions o;
  // The open succeeds because the zero length is in a field line; the error comes with the first
  // luTfFdfReadField.
  ASSERT_EQ(luTfFdfOpen(&r, h, &type, &o, path("b.fdf").c_str(), u"."), 1u);
  LuTfFieldDesc d;
  uint32_t end = 0;
  EXPECT_EQ(luTfFdfReadField(&r, h, &d, &end), 0u);
  luTfFdfFree(&r, h);
  EXPECT_NE(ui.console.find("length"), std::string::npos) << ui.console;
  EXPECT_TRUE(heldIds().empty());
}

TEST_F(FdfTest, OptionErrorWithACodeHeldIsShownInsteadOfQueued) {
  writeFile(dir.native("o.fdf"), "PCFDF\r\nPCFT 1\r\nPCFO 9,1,1,1,1\r\n");
  LuTfMessageReporter r(kLuTfModeApi, 0, errorHandle);
  // A code already held changes where the option error goes: it is shown on the console instead of
  // queued. Without this line the same kind of file leaves message 28 in the handle, as the
  // out-of-range case of the line reader shows.
  r.SetLastCode(7400);
  LuTfFdfHandle* h = luTfFdfAlloc(&r);
  uint16_t type = 0;
  LuTfFormatOptions o;
  EXPECT_EQ(luTfFdfOpen(&r, h, &type, &o, path("o.fdf").c_str(), u"."), 0u);
  luTfFdfFree(&r, h);
  EXPECT_TRUE(heldIds().empty());
  EXPECT_NE(ui.console.find("PCFO"), std::string::npos) << ui.console;
}

TEST_F(FdfTest, FailedIniSaveFailsTheClose) {
  LuTfMessageReporter r(kLuTfModeApi, 0, errorHandle);
  LuTfFormatOptions o;
  LuTfFdfHandle* h = luTfFdfAlloc(&r);
  // The folder is never created, so saving there must fail with the path-not-found code.
  const std::u16string missing = path("no-such-folder\\x.fdf");
  ASSERT_TRUE(luTfFdfCreate(&r, h, 1, o, missing.c_str(), 1)) << "nothing is written before the close";
  ASSERT_TRUE(luTfFdfAddField(&r, h, desc({1, 5, 0, u"A"}), 0));
  // The INI form is saved as a whole at the close, so this is the first call that can notice the
  // bad path. Closing gives 0 for failure and 1 for success.
  EXPECT_EQ(luTfFdfClose(&r, h), 0u);
  EXPECT_EQ(r.LastCode(), hcy::kErrorPathNotFound);
  EXPECT_EQ(heldIds().size(), 1u);
  // A failed close also ends the pending save: freeing does not try again, returns 0 and adds no
  // second report.
  EXPECT_EQ(luTfFdfFree(&r, h), 0u) << "nothing left to save";
}

TEST_F(FdfTest, FreeSavesAnUnclosedIniFormAndReportsItsFailure) {
  LuTfMessageReporter r(kLuTfModeApi, 0, errorHandle);
  LuTfFormatOptions o;
  LuTfFdfHandle* h = luTfFdfAlloc(&r);
  ASSERT_TRUE(luTfFdfCreate(&r, h, 1, o, path("kept.fdf").c_str(), 1));
  ASSERT_TRUE(luTfFdfAddField(&r, h, desc({1, 5, 0, u"A"}), 0));
  // No close came before, so the free itself has to save the file; the read below proves that it
  // did.
  EXPECT_EQ(luTfFdfFree(&r, h), 0u);
  ReadResult back = read("kept.fdf");
  EXPECT_EQ(back.fields, (std::vector<F>{{1, 5, 0, u"A"}}));

  LuTfFdfHandle* lost = luTfFdfAlloc(&r);
  ASSERT_TRUE(luTfFdfCreate(&r, lost, 1, o, path("none\\x.fdf").c_str(), 1));
  // Freeing returns the error code itself, with 0 for success, the opposite sense to the close,
  // where 0 is the failure.
  EXPECT_EQ(luTfFdfFree(&r, lost), hcy::kErrorPathNotFound);
  EXPECT_FALSE(heldIds().empty());
}

// Files whose one-byte writes fail as on a full disk: the end mark of the line form.
class FullDiskAtTheEnd : public hcy::PosixFiles {
 public:
  bool write(hcy::FileHandle file, const void* buffer, uint32_t length, uint32_t* written) override {
    // Picks out the end mark by its size, since the head and field lines are longer than one byte
    // and go through to the real write.
    if (length == 1) {
      *written = 0;
      hcy::setLastError(hcy::kErrorDiskFull);
      return false;
    }
    return PosixFiles::write(file, buffer, length, written);
  }
};

TEST_F(FdfTest, FailedEndMarkFailsTheClose) {
  FullDiskAtTheEnd files;
  // Declared after `files`, so the replacement is withdrawn before the object is destroyed.
  hcy::ScopedService<hcy::Files> scoped(files);
  LuTfMessageReporter r(kLuTfModeApi, 0, errorHandle);
  LuTfFormatOptions o;
  LuTfFdfHandle* h = luTfFdfAlloc(&r);
  // The head lines are longer than one byte and still get written, so the creation succeeds and
  // the failure is left to the close.
  ASSERT_TRUE(luTfFdfCreate(&r, h, 1, o, path("e.fdf").c_str(), 0));
  EXPECT_EQ(luTfFdfClose(&r, h), 0u);
  EXPECT_EQ(r.LastCode(), hcy::kErrorDiskFull);
  luTfFdfFree(&r, h);
}

TEST_F(FdfTest, FailedReadIsNoEndOfTheFields) {
  std::string file = kHeadLines;
  // The 400 lines have 18 to 20 bytes each, which with the head makes 7921 bytes. The file must be
  // larger than what one read fetches, or the failing second read would leave no fields missing.
  for (int i = 0; i < 400; ++i) file += "PCFL FIELD" + std::to_string(i) + " 1 10\r\n";
  writeFile(dir.native("big.fdf"), file);
  // The one successful read covers the head, so the open works, and some of the fields; the next
  // read fails with kErrorNotReady.
  reqtest::FailingReads files(1);
  hcy::ScopedService<hcy::Files> scoped(files);
  ReadResult r = read("big.fdf");
  EXPECT_EQ(r.opened, 1u);
  EXPECT_FALSE(r.ended) << "the fields after the failed read are not silently missing";
  // The two bounds together show that the failure fell among the fields: some were delivered
  // before it and some were not.
  EXPECT_GT(r.fields.size(), 0u);
  EXPECT_LT(r.fields.size(), 400u);
  EXPECT_EQ(r.lastCode, hcy::kErrorNotReady);
}

TEST_F(FdfTest, FailedLineFormCreateIsReportedByTheFileWrapper) {
  LuTfMessageReporter r(kLuTfModeApi, 0, errorHandle);
  LuTfFormatOptions o;
  LuTfFdfHandle* h = luTfFdfAlloc(&r);
  // The line form creates its file at once, so a bad path fails here, whereas the INI form accepts
  // it and fails when saving.
  EXPECT_FALSE(luTfFdfCreate(&r, h, 1, o, path("none\\x.fdf").c_str(), 0));
  EXPECT_EQ(r.LastCode(), hcy::kErrorPathNotFound);
  // No file was opened by the failed creation, so closing has nothing to do and counts as a
  // success.
  EXPECT_EQ(luTfFdfClose(&r, h), 1u);
  luTfFdfFree(&r, h);
}

TEST_F(FdfTest, NullArgumentsAreRefused) {
  LuTfMessageReporter r(kLuTfModeApi, 0, errorHandle);
  LuTfFormatOptions o;
  uint16_t type = 0;
  LuTfFieldDesc d;
  uint32_t end = 0;
  // A null handle is refused by each call with 0. For the free this is also its success value, so
  // freeing null is no error.
  EXPECT_EQ(luTfFdfOpen(&r, nullptr, &type, &o, u"x", u"."), 0u);
  EXPECT_EQ(luTfFdfReadField(&r, nullptr, &d, &end), 0u);
  EXPECT_EQ(luTfFdfClose(&r, nullptr), 0u);
  EXPECT_EQ(luTfFdfFree(&r, nullptr), 0u);
  LuTfFdfHandle* h = luTfFdfAlloc(nullptr);
  ASSERT_NE(h, nullptr);
  // The file is absent on purpose, so the failure path runs without a reporter and must still
  // return 0 instead of using the null pointer.
  EXPECT_EQ(luTfFdfOpen(nullptr, h, &type, &o, path("absent.fdf").c_str(), u"."), 0u)
      << "no reporter, no report";
  luTfFdfFree(nullptr, h);
}

}  // namespace
