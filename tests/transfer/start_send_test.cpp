// Uploads of real PC files into the embedded host: every built file type with and without a file
// description, the byte-order marks, table, file and member creation, the member overrides, the status
// block, progress, stops, refusals and the host commands that set texts.
#include "hcytfutl/send.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "hcytfutl/receive_to_disk.h"
#include "foundation/globals.hpp"
#include "hostdb/rqs.hpp"
#include "platform/sync.hpp"
#include "tests/transfer/rcs_fixture.hpp"
#include "tests/support/forwarding_host.hpp"
#include "transfer/send.hpp"

namespace hcy::test {
namespace {

// The rows expected in each copy of LIB/EMP, in EMPNO order. The comparison is made on text, so
// names keep the blanks that fill them to eight characters and amounts keep their two decimals.
const std::vector<std::vector<std::string>> kEmpRows = {
    {"1", "ADAMS   ", "10", "1200.50"},
    {"2", "BAKER   ", "20", "99.99"},
    {"3", "ALLEN   ", "10", "100.01"},
    {"4", "CLARK   ", "30", "50.00"},
};

// Widens ASCII only: the second byte is a fixed zero, so "7" becomes 37 00. The two bytes are
// appended as a character list because a string literal would end at the zero.
std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}

// The same widening with the zero byte first, so "7" becomes 00 37.
std::string utf16be(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += {'\0', c};
  return out;
}

// Holds one upload request that the tests adjust and send to LIB/UP unless they name another file.
// The request outlives each run, and a run writes into it (ConvType, OtherCCSID and
// sourceFileSwitch are checked afterwards). A test with several runs must therefore set again
// whatever an earlier run or block changed. The PC file and its description live in pcDir_ as
// in.txt and in.fdf.
class StartSendTest : public RecordSetTest {
 protected:
  // The base SetUp goes first because the rest relies on the inherited session_ and on run().
  void SetUp() override {
    RecordSetTest::SetUp();
    send_.SetDefaults();
    send_.session = &session_;
    send_.HostName = kSystem;
    // Option 3 appends to a file that exists, so LIB/UP is created here. Elsewhere 1 creates the
    // file first, 0 adds the named member first, and 2 replaces the rows of the member.
    send_.CrtOpt = 3;
    send_.PCFile = fromUtf8(file("in.txt"));
    send_.FDFFile = fromUtf8(file("in.fdf"));
    run("CREATE TABLE LIB/UP (K INTEGER, NAME CHAR(8), SAL DECIMAL(9, 2))");
    send_.HostFile = u"LIB/UP";
  }

  std::string file(const std::string& name) const { return pcDir_.file(name); }
  // A file description of the line form.
  void fdf(uint32_t type, const std::vector<std::string>& fields, const std::string& name = "in.fdf") {
    // Type 1 with the field "K 2 11" gives PCFT 1 and PCFL K 2 11. Each field entry is a column
    // name, a number for its PC type and its width, with the decimals after a slash where it has
    // them.
    std::string text = "PCFDF\r\nPCFT " + std::to_string(type) + "\r\nPCFO *,*,*,*,*\r\n";
    for (const std::string& f : fields) text += "PCFL " + f + "\r\n";
    pcDir_.write(name, text);
  }
  // The fields of LIB/UP in a text file of type 1.
  void textFdf() { fdf(1, {"K 2 11", "NAME 1 8", "SAL 2 10/2"}); }

  // Success is preset to 1 so that a failing run has to clear it itself. With a zeroed status, the
  // checks for success 0 would pass even if the upload never touched the block.
  uint32_t send(LuTfMessageReporter& reporter, LuTfSendProgress progress = nullptr) {
    status_ = LuTfTransferStatus{};
    status_.success = 1;
    return luTfStartSend(&reporter, &send_, &status_, progress);
  }
  // Sends in API mode. Each run takes a new handle, so the messages read back through reported()
  // belong to this run and can be compared as a whole list. Progress goes as window messages to
  // the owner; no callback is passed here.
  uint32_t sendApi(LuTfWindowHandle owner = 0, uint32_t interval = 0, uint32_t warningOption = 0) {
    handle_ = newHandle();
    LuTfMessageReporter reporter(kLuTfModeApi, owner, handle_);
    reporter.SetProgressInterval(interval);
    reporter.SetWarningOption(warningOption);
    const uint32_t result = send(reporter);
    // The code must be copied out now, since the reporter ends with this method.
    lastCode_ = reporter.LastCode();
    return result;
  }
  // Sends in interactive mode with handle 0. With an owner window, questions appear as message
  // boxes that a test can answer by script; without one, the tests look for the text on the
  // console.
  uint32_t sendInteractive(LuTfWindowHandle owner = 0, LuTfSendProgress progress = nullptr) {
    LuTfMessageReporter reporter(kLuTfModeInteractive, owner, 0);
    const uint32_t result = send(reporter, progress);
    lastCode_ = reporter.LastCode();
    return result;
  }
  // Takes the part of each message before its first colon, so a message starting "51:" gives "51".
  // A message without a colon is returned whole.
  std::vector<std::string> reportedIds() {
    std::vector<std::string> ids;
    for (const std::string& m : reported()) ids.push_back(m.substr(0, m.find(':')));
    return ids;
  }
  // The default order needs a column K. An empty order leaves the ORDER BY out, which suits
  // results of one row or checks that only count rows.
  std::vector<std::vector<std::string>> table(const std::string& name, const std::string& order = "K") {
    return rows("SELECT * FROM LIB/" + name + (order.empty() ? "" : " ORDER BY " + order));
  }
  // Rows of one member, read through an override on the administrator's connection.
  std::vector<std::vector<std::string>> memberRows(const std::string& fileName, const std::u16string& member) {
    auto catalog = hostDatabase().createCatalogRequest();
    catalog->attach(*admin_);
    // A failed override returns a marker row instead of an empty list. Otherwise a check that a
    // member is empty would also pass when the member could not be reached.
    if (catalog->overrideMember(128, fromUtf8(fileName), u"LIB", fromUtf8(fileName), member) != 0) return {{"<no member>"}};
    auto out = rows("SELECT * FROM LIB/" + fileName);
    // Left in place, the override would steer later queries of this file name on the same
    // connection to this member. The rows are already fetched at this point.
    catalog->removeOverride(0, fromUtf8(fileName));
    return out;
  }
  // Name and text of every member of a file, in order.
  std::vector<std::pair<std::string, std::string>> members(const std::string& fileName) {
    std::vector<std::pair<std::string, std::string>> out;
    auto catalog = hostDatabase().createCatalogRequest();
    catalog->attach(*admin_);
    // A failed listing gives an empty list, so a test that expects members fails on the
    // comparison.
    if (catalog->listMembers(0, u"LIB", fromUtf8(fileName), 0, u"", 0, 0) != 0) return out;
    DcResultSet& rs = catalog->result();
    // Both columns are requested as UTF-16 before the first cell is read, because the loop takes
    // them through text().
    rs.setColumnType(1, kDcKindUtf16);
    rs.setColumnType(2, kDcKindUtf16);
    DcCell cell;
    // Rows and columns of the result count from 1: column 1 is the member name and column 2 its
    // text.
    for (uint32_t r = 1; r <= rs.blockRowCount(); ++r) {
      rs.cell(r, 1, &cell);
      std::string name = toUtf8(cell.text());
      rs.cell(r, 2, &cell);
      std::string text = toUtf8(cell.text());
      while (!name.empty() && name.back() == ' ') name.pop_back();
      while (!text.empty() && text.back() == ' ') text.pop_back();
      out.emplace_back(name, text);
    }
    return out;
  }
  std::string fileText(const std::string& systemName) {
    const auto got = rows("SELECT TABLE_TEXT FROM QSYS2/SYSTABLES WHERE SYSTEM_TABLE_NAME = '" + systemName + "'");
    return got.empty() ? "<none>" : got[0][0];
  }
  // Downloads LIB/EMP into a PC file of the type with its file description beside it.
  void download(uint32_t type, uint32_t codePageOption, uint32_t fileOps) {
    // Writes to the very paths that the upload reads, send_.PCFile and send_.FDFFile, so the round
    // trip needs no copying. The ASSERT at the end leaves this helper only; the calling test
    // carries on after a failed download.
    request_.session = &session_;
    request_.OutputDevice = kRcsPcFile;
    request_.sql.OrderBy = u"EMPNO";
    request_.SaveFDF = 1;
    request_.FDFFormat = 0;
    request_.FDFFile = send_.FDFFile;
    request_.CrtOpt = 1;
    request_.FileOps = fileOps;
    request_.PCFile = send_.PCFile;
    request_.PCFileType = type;
    request_.ConvType = codePageOption;
    LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
    LuTfTransferStatus status{};
    ASSERT_EQ(luTfReceiveToDisk(&reporter, &request_, &status, nullptr), 1u) << ui_.console;
  }
  // Each number is right-aligned in 11 characters to match the field "N 2 11": 7 is written as ten
  // blanks and the digit. The table is created on each call, so a test that calls this twice must
  // drop LIB/MANY in between.
  void manyRecords(int count) {
    run("CREATE TABLE LIB/MANY (N INTEGER NOT NULL)");
    std::string text;
    for (int i = 1; i <= count; ++i) {
      std::string n = std::to_string(i);
      text += std::string(11 - n.size(), ' ') + n + "\r\n";
    }
    pcDir_.write("in.txt", text);
    fdf(1, {"N 2 11"});
    send_.HostFile = u"LIB/MANY";
  }

  TempFolder pcDir_;
  LuTfSendRequest send_;
  LuTfTransferStatus status_{};
  // The reporter's last code, copied after each run. It stays 0 when a run gave only a warning
  // without a code.
  uint32_t lastCode_ = 0;
};

// ---------------------------------------------------------------------------------------------------
// The file types.

struct RoundTrip {
  const char* name;
  uint32_t type;
  // Used as ConvType for both the download and the upload. ByteOrderMarks shows the meaning of the
  // higher values: 4 goes with UTF-8, 5 with UTF-16LE and 6 with UTF-16BE.
  uint32_t codePageOption;
  // Goes to the download alone. The cases with 0x800000 produce a file that starts with a
  // byte-order mark, and the upload has to notice that mark by itself.
  uint32_t fileOps;
};

// Files the download engine writes from LIB/EMP, with their descriptions, read back into a copy.
TEST_F(StartSendTest, FilesOfEveryBuiltTypeWithTheirDescriptions) {
  const RoundTrip cases[] = {
      {"text", 1, 1, 0},
      {"fixed-length", 2, 1, 0},
      {"fixed-length with BASIC numbers", 4, 1, 0},
      {"fixed-length of type 8", 8, 1, 0},
      {"untranslated host data", 6, 1, 0},
      {"comma text", 3, 1, 0},
      {"DIF", 5, 1, 0},
      {"delimited", 12, 1, 0},
      {"tab text", 14, 1, 0},
      {"UTF-16 with its byte-order mark", 21, 5, 0x800000},
      {"UTF-16 without a mark", 21, 5, 0},
      {"UTF-8 text with its mark", 1, 4, 0x800000},
      {"UTF-8 written for type 21", 21, 4, 0x800000},
  };
  int n = 0;
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a table of its own, COPY0, COPY1 and so on, so rows from one file type
    // cannot make the next one look right.
    const std::string copy = "COPY" + std::to_string(n++);
    run("CREATE TABLE LIB/" + copy + " LIKE LIB/EMP");
    download(c.type, c.codePageOption, c.fileOps);
    send_.HostFile = fromUtf8("LIB/" + copy);
    send_.PCFileType = c.type;
    send_.ConvType = c.codePageOption;
    ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(table(copy, "EMPNO"), kEmpRows);
    EXPECT_EQ(status_.runKind, LUTF_RUN_UPLOAD);
    EXPECT_EQ(status_.rows, 4u);
    EXPECT_EQ(status_.success, 1u);
    // A clean round trip must not leave even a warning behind.
    EXPECT_TRUE(reported().empty()) << ::testing::PrintToString(reported());
  }
}

// Three spellings of the same two records must give the same rows: 12.5 and 12.50 both read back
// as 12.50 because SAL has a scale of two. The end mark 1A must neither become part of the last
// number nor count as a third record.
TEST_F(StartSendTest, HandWrittenTextAndCommaFiles) {
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<std::string> fields;
    std::string content;
  } cases[] = {
      {"text", 1, {"K 2 11", "NAME 1 8", "SAL 2 10/2"},
       "          7SMITH       12.50\r\n          8JONES      -3.25\r\n"},
      {"text without a last line end, with its end mark", 1, {"K 2 11", "NAME 1 8", "SAL 2 10/2"},
       "          7SMITH       12.50\r\n          8JONES      -3.25\x1A"},
      {"comma text", 3, {"K 2 11", "NAME 1 8", "SAL 2 10/2"}, "7,\"SMITH\",12.5\r\n8,\"JONES\",-3.25\r\n\x1A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Uploads append here, so the rows of the previous case have to go first.
    run("DELETE FROM LIB/UP");
    fdf(c.type, c.fields);
    pcDir_.write("in.txt", c.content);
    send_.PCFileType = c.type;
    ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(table("UP"), (std::vector<std::vector<std::string>>{{"7", "SMITH   ", "12.50"}, {"8", "JONES   ", "-3.25"}}));
    EXPECT_EQ(status_.rows, 2u);
  }
}

// A mark at the start of a text file names its encoding: the mark bytes never reach the host.
TEST_F(StartSendTest, ByteOrderMarks) {
  struct Case {
    const char* name;
    uint32_t requestType;
    uint32_t requestOption;
    std::string content;
    // The option and CCSID expected in the request after the run, not the values sent. The mark
    // decides them: a type 1 request with option 1 whose file starts FF FE ends with option 5 and
    // CCSID 1202.
    uint32_t option;
    uint16_t ccsid;
  } cases[] = {
      {"UTF-8 text", 1, 1, "\xEF\xBB\xBF          7SMITH       12.50\r\n", 4, 1208},
      {"UTF-16LE given as type 21", 21, 5, "\xFF\xFE" + utf16le("          7SMITH       12.50\r\n"), 5, 1202},
      {"UTF-16BE with its mark", 21, 5, "\xFE\xFF" + utf16be("          7SMITH       12.50\r\n"), 6, 1200},
      {"type 21 without a mark stays", 21, 5, utf16le("          7SMITH       12.50\r\n"), 5, 0},
      {"UTF-16LE given as type 1", 1, 1, "\xFF\xFE" + utf16le("          7SMITH       12.50\r\n"), 5, 1202},
      {"UTF-8 given as type 21", 21, 5, "\xEF\xBB\xBF          7SMITH       12.50\r\n", 4, 1208},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM LIB/UP");
    // The description follows the requested type, not the encoding that the mark reveals. In the
    // last two cases the two disagree, and the same row must still arrive.
    if (c.requestType == 21) {
      // Widths here are bytes of UTF-16: 22, 16 and 20 are the 11, 8 and 10 characters of
      // textFdf().
      fdf(21, {"K 21 22", "NAME 20 16", "SAL 21 20/2"});
    } else {
      textFdf();
    }
    pcDir_.write("in.txt", c.content);
    send_.PCFileType = c.requestType;
    // The upload replaces the option when it finds a mark, so it is set again for every case.
    send_.ConvType = c.requestOption;
    // The UTF-16BE case leaves 1200 here and the case after it expects 0, which would fail without
    // this reset.
    send_.OtherCCSID = 0;
    ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(table("UP"), (std::vector<std::vector<std::string>>{{"7", "SMITH   ", "12.50"}}));
    EXPECT_EQ(send_.ConvType, c.option);
    EXPECT_EQ(send_.OtherCCSID, c.ccsid);
  }
}

// Without a file description the layout comes from the host file, which must be a source file; its
// sequence and date columns are made by the upload.
TEST_F(StartSendTest, SourceMemberWithoutADescription) {
  send_.UseFDF = 0;
  send_.CrtOpt = 1;
  send_.HostFileType = 0;
  // A source record holds 6 bytes of sequence number and 6 of date before its data, so a length of
  // 32 leaves 20 characters for the line.
  send_.RecLen = 32;
  send_.HostFile = u"LIB/SRC(MBR1)";
  send_.MbrText = u"first member";
  send_.FileText = u"sources";
  // The empty third line is a record of its own and arrives as blanks, while the last line end
  // does not start a fifth record.
  pcDir_.write("in.txt", "line one\r\nline two\r\n\r\nline four\r\n");
  ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
  // Set by the upload: 1 when the new file is a source file, and 2 in CreateFromAReferenceFile,
  // where it is modelled on another file.
  EXPECT_EQ(send_.sourceFileSwitch, 1u);
  // The named member must be the only one; no default member may stand beside it.
  EXPECT_EQ(members("SRC"), (std::vector<std::pair<std::string, std::string>>{{"MBR1", "first member"}}));
  EXPECT_EQ(fileText("SRC"), "sources");
  const std::string blank20(20, ' ');
  // The sequence numbers rise by 1.00 from 1.00 and the date is 0, although the PC file holds
  // neither. "line one" is filled with 12 blanks to reach 20.
  EXPECT_EQ(table("SRC", "SRCSEQ"),
            (std::vector<std::vector<std::string>>{{"1.00", "0", "line one" + std::string(12, ' ')},
                                                   {"2.00", "0", "line two" + std::string(12, ' ')},
                                                   {"3.00", "0", blank20},
                                                   {"4.00", "0", "line four" + std::string(11, ' ')}}));
  EXPECT_EQ(status_.rows, 4u);

  SCOPED_TRACE("a UTF-8 mark is not part of the first line");
  send_.CrtOpt = 3;
  send_.HostFile = u"LIB/SRC";
  send_.properties.ShowWarnings = 1;
  run("DELETE FROM LIB/SRC");
  // The letter m ends the last hexadecimal escape. A text starting with a to f would be read as
  // part of it and change the mark.
  pcDir_.write("in.txt", "\xEF\xBB\xBFmarked\r\n");
  ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
  // Numbering starts again at 1.00 for the new upload, and the line is six letters and 14 blanks,
  // with no room taken by the mark.
  EXPECT_EQ(table("SRC", ""), (std::vector<std::vector<std::string>>{{"1.00", "0", "marked" + std::string(14, ' ')}}));
}

// A description that names the data column of a source file: the sequence and date columns are
// still made by the upload, and the data field keeps its own description when they are put before it
// (an empty line is an empty text, as without a description).
TEST_F(StartSendTest, SourceMemberWithADescription) {
  auto catalog = hostDatabase().createCatalogRequest();
  catalog->attach(*admin_);
  // Record length 32 again gives 20 characters of data, the width that the description states for
  // SRCDTA.
  ASSERT_EQ(catalog->createSourceFile(240, u"LIB", u"QSRC", u"", 32, 65535, 2, u"", u""), 0);
  // The description leaves out the sequence and date columns. They must be put before SRCDTA
  // without shifting the field to the wrong description.
  fdf(1, {"SRCDTA 1 20"});
  pcDir_.write("in.txt", "alpha\r\nbeta\r\n\r\ngamma\r\n");
  send_.HostFile = u"LIB/QSRC";
  ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
  EXPECT_EQ(table("QSRC", "SRCSEQ"),
            (std::vector<std::vector<std::string>>{{"1.00", "0", "alpha" + std::string(15, ' ')},
                                                   {"2.00", "0", "beta" + std::string(16, ' ')},
                                                   {"3.00", "0", std::string(20, ' ')},
                                                   {"4.00", "0", "gamma" + std::string(15, ' ')}}));
  EXPECT_EQ(status_.rows, 4u);
}

TEST_F(StartSendTest, ARecordLengthBeyondSixteenBitsIsNotWrapped) {
  send_.UseFDF = 0;
  send_.CrtOpt = 1;
  send_.HostFileType = 0;
  // 65628 cut to 16 bits is 92, a perfectly valid record length. A wrapped value would therefore
  // create a file and succeed, which is what the checks below rule out.
  send_.RecLen = 65536 + 92;
  send_.HostFile = u"LIB/SRCX";
  pcDir_.write("in.txt", "line\r\n");
  EXPECT_NE(sendApi(), 1u);
  EXPECT_EQ(status_.success, 0u);
  EXPECT_EQ(fileText("SRCX"), "<none>") << "no file of record length 92 was made";
}

TEST_F(StartSendTest, WithoutADescriptionOnlyASourceFileReceives) {
  send_.UseFDF = 0;
  send_.properties.ShowWarnings = 1;
  pcDir_.write("in.txt", "          7SMITH       12.50\r\n");
  EXPECT_EQ(sendApi(), 0u);
  // The refusal must stand alone, without the warning 50 that an append with no description gives
  // in the next test.
  EXPECT_EQ(reportedIds(), std::vector<std::string>{"51"});
  EXPECT_EQ(status_.success, 0u);
  EXPECT_TRUE(table("UP").empty());
}

// Appending without a description sends the data in the order of the host file's columns: a warning
// first, which an interactive user may decline.
TEST_F(StartSendTest, AppendingWithoutADescriptionWarnsFirst) {
  send_.UseFDF = 0;
  send_.CrtOpt = 1;
  send_.HostFileType = 0;
  send_.HostFile = u"LIB/SRCW";
  pcDir_.write("in.txt", "one\r\n");
  // The first run creates the source file with one row, so that the runs after it have something
  // to append to.
  ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
  send_.CrtOpt = 3;
  // In API mode nobody can be asked, so the warning is recorded and the row is sent all the same.
  EXPECT_EQ(sendApi(), 1u);
  EXPECT_EQ(reportedIds(), std::vector<std::string>{"50"});
  EXPECT_EQ(lastCode_, 0u) << "a warning without a code";
  EXPECT_EQ(table("SRCW", "").size(), 2u);

  // Without an owner window there would be no message box to answer.
  const WindowHandle owner = ui_.createWindow(u"caller", {});
  ui_.clearShownMessageBoxes();
  // Answer 2 is Cancel: the upload must end after this one box and leave the two earlier rows as
  // they are.
  ui_.scriptMessageBoxAnswers({2});
  EXPECT_EQ(sendInteractive(owner), 0u);
  EXPECT_EQ(ui_.shownMessageBoxes().size(), 1u);
  EXPECT_EQ(table("SRCW", "").size(), 2u);
}

// ---------------------------------------------------------------------------------------------------
// Table, file and member creation.

TEST_F(StartSendTest, CreateFromAReferenceFile) {
  textFdf();
  pcDir_.write("in.txt", "          7SMITH       12.50\r\n");
  send_.CrtOpt = 1;
  send_.FRFFile = u"LIB/UP";
  send_.HostFile = u"LIB/NEWF";
  // The quote checks that the text survives being embedded in a host command.
  send_.FileText = u"A'B";
  send_.ObjAuth = 1;
  ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
  EXPECT_EQ(send_.sourceFileSwitch, 2u);
  EXPECT_EQ(table("NEWF"), (std::vector<std::vector<std::string>>{{"7", "SMITH   ", "12.50"}}));
  EXPECT_EQ(fileText("NEWF"), "A'B");

  SCOPED_TRACE("a long name: CREATE TABLE ... LIKE, then the text under the system name");
  send_.HostFile = u"LIB/LONGFILENAME";
  send_.FileText = u"long one";
  ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
  // The long name has 12 characters and a system name at most 10, so fileText() cannot find it by
  // the name the test knows. The query goes by TABLE_NAME and reads the generated system name.
  const auto system = rows("SELECT SYSTEM_TABLE_NAME, TABLE_TEXT FROM QSYS2/SYSTABLES WHERE TABLE_NAME = 'LONGFILENAME'");
  ASSERT_EQ(system.size(), 1u);
  EXPECT_LE(system[0][0].size(), 10u);
  EXPECT_EQ(system[0][1], "long one");
  EXPECT_EQ(table("LONGFILENAME"), (std::vector<std::vector<std::string>>{{"7", "SMITH   ", "12.50"}}));

  SCOPED_TRACE("a named member replaces the default one");
  send_.HostFile = u"LIB/WITHM(M2)";
  send_.MbrText = u"member two";
  ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
  // Creating the file brings a default member; after the run M2 must be the only one left.
  EXPECT_EQ(members("WITHM"), (std::vector<std::pair<std::string, std::string>>{{"M2", "member two"}}));
  EXPECT_EQ(memberRows("WITHM", u"M2"), (std::vector<std::vector<std::string>>{{"7", "SMITH   ", "12.50"}}));

  SCOPED_TRACE("an existing file is not created again, and keeps its members");
  // The same request is sent again with option 1. The file exists now, so the run must fail
  // without a second member or a second row.
  EXPECT_NE(sendApi(), 1u);
  EXPECT_EQ(status_.success, 0u);
  EXPECT_EQ(members("WITHM").size(), 1u);
  EXPECT_EQ(memberRows("WITHM", u"M2").size(), 1u);

  SCOPED_TRACE("a reference that does not parse");
  send_.HostFile = u"LIB/NEWG";
  // A reference without a library part fails with message 40 and code 7039, which keeps it apart
  // from a bad host file name, reported as 39 with 7038.
  send_.FRFFile = u"NOSLASH";
  EXPECT_EQ(sendApi(), 0u);
  EXPECT_EQ(reportedIds(), std::vector<std::string>{"40"});
  EXPECT_EQ(lastCode_, 7039u);
}

TEST_F(StartSendTest, MembersAndOverrides) {
  // The blocks below build on one another: members, rows and send_.CrtOpt carry over from block to
  // block, so their order matters.
  textFdf();
  pcDir_.write("in.txt", "          7SMITH       12.50\r\n");
  run("CREATE TABLE LIB/MF (K INTEGER NOT NULL, NAME CHAR(8), SAL DECIMAL(9, 2))");
  auto catalog = hostDatabase().createCatalogRequest();
  catalog->attach(*admin_);
  ASSERT_EQ(catalog->addMember(0, u"LIB", u"MF", u"M2", u""), 0);
  const std::vector<std::vector<std::string>> one = {{"7", "SMITH   ", "12.50"}};

  {
    SCOPED_TRACE("into a named member, and the override removed after");
    send_.CrtOpt = 3;
    send_.HostFile = u"LIB/MF(M2)";
    ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(memberRows("MF", u"M2"), one);
    // Must be checked before the next upload, which puts a row into this first member.
    EXPECT_TRUE(memberRows("MF", u"MF").empty());
    send_.HostFile = u"LIB/MF";
    // If the override to M2 were still in force, this upload would land in M2 and the first member
    // would stay empty.
    ASSERT_EQ(sendApi(), 1u) << "the session's next upload reaches the first member again";
    EXPECT_EQ(memberRows("MF", u"MF"), one);
  }
  {
    SCOPED_TRACE("a member added first");
    send_.CrtOpt = 0;
    send_.HostFile = u"LIB/MF(NEW)";
    send_.MbrText = u"added";
    ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(memberRows("MF", u"NEW"), one);
    EXPECT_EQ(members("MF").back(), (std::pair<std::string, std::string>{"NEW", "added"}));
  }
  {
    SCOPED_TRACE("*FIRST cannot be added");
    // The option is still 0 from the block before. A name without a member stands for *FIRST,
    // which selects an existing member and cannot name a new one.
    send_.HostFile = u"LIB/MF";
    EXPECT_EQ(sendApi(), 0u);
    EXPECT_EQ(reportedIds(), std::vector<std::string>{"45"});
    EXPECT_EQ(lastCode_, 7411u);
  }
  {
    SCOPED_TRACE("a member that does not exist");
    send_.CrtOpt = 3;
    send_.HostFile = u"LIB/MF(NOPE)";
    EXPECT_EQ(sendApi(), 0u);
    EXPECT_EQ(reportedIds(), std::vector<std::string>{"474"});
    EXPECT_EQ(lastCode_, 7474u);
    EXPECT_EQ(status_.success, 0u);
  }
  {
    SCOPED_TRACE("the pending override of option 2 replaces the member's rows");
    send_.CrtOpt = 2;
    send_.HostFile = u"LIB/MF(M2)";
    ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
    // Sent twice on purpose. M2 also holds a row from the first block, so appending would leave
    // three rows where replacing leaves one.
    ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(memberRows("MF", u"M2"), one);
  }
  {
    SCOPED_TRACE("the override of option 2 is not left on the session");
    // An override applies to a file name, so the second table has the same name in another
    // library. If the override from LIB/MF were left behind, the upload to LIB2/MF would be sent
    // to LIB/MF.
    run("CREATE SCHEMA LIB2");
    run("CREATE TABLE LIB2/MF (K INTEGER, NAME CHAR(8), SAL DECIMAL(9, 2))");
    send_.CrtOpt = 2;
    send_.HostFile = u"LIB/MF";
    ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
    send_.CrtOpt = 3;
    send_.HostFile = u"LIB2/MF";
    ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(rows("SELECT * FROM LIB2/MF"), one);
    // One row from the replacing run. Two rows here, with LIB2/MF empty, would mean that the
    // second upload followed a leftover override.
    EXPECT_EQ(memberRows("MF", u"MF"), one);
  }
}

// ---------------------------------------------------------------------------------------------------
// Names, refusals and failures.

TEST_F(StartSendTest, NamesAndFilesThatAreRefused) {
  textFdf();
  pcDir_.write("in.txt", "          7SMITH       12.50\r\n");
  struct Case {
    const char* name;
    std::u16string hostFile;
    std::string pcFile;
    std::string message;
    uint32_t code;
  } cases[] = {
      {"host name that does not parse", u"LIB/", "in.txt", "39", 7038},
      {"host name longer than its field", u"LIB/" + std::u16string(300, u'X'), "in.txt", "39", 7038},
      {"missing PC file", u"LIB/UP", "none.txt", "23", 7022},
      {"a folder is not a PC file", u"LIB/UP", "", "23", 7022},
      {"a file on no library of the list", u"NOSUCH", "in.txt", "41", 7040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    send_.HostFile = c.hostFile;
    // An empty name stands for the folder itself, which exists but is not a file.
    send_.PCFile = fromUtf8(c.pcFile.empty() ? pcDir_.path() : file(c.pcFile));
    EXPECT_EQ(sendApi(), 0u);
    EXPECT_EQ(reportedIds(), std::vector<std::string>{c.message});
    EXPECT_EQ(lastCode_, c.code);
    EXPECT_EQ(status_.success, 0u);
  }
  // None of the refused runs may have sent a row to the default file.
  EXPECT_TRUE(table("UP").empty());
  EXPECT_TRUE(ui_.shownMessageBoxes().empty()) << "no box in API mode";
}

TEST_F(StartSendTest, AFileFoundThroughTheLibraryList) {
  textFdf();
  pcDir_.write("in.txt", "          7SMITH       12.50\r\n");
  send_.properties.libraryList = {library(u"LIB")};
  LuTfMessageReporter quiet(kLuTfModeInteractive, kNoWindow, 0);
  // A name without a library is searched for in the library list, so the session is asked to
  // connect with the changed properties before the upload uses it.
  ASSERT_TRUE(session_.ConnectOrReuse(kSystem, options_, send_.properties, quiet)) << ui_.console;
  send_.HostFile = u"UP";
  ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
  EXPECT_EQ(table("UP").size(), 1u);
}

TEST_F(StartSendTest, PolicyRefusal) {
  textFdf();
  pcDir_.write("in.txt", "          7SMITH       12.50\r\n");
  // The stream is a temporary that closes at the end of the statement, so the whole text is on
  // disk before the upload runs. Opening the file again further down replaces the earlier text.
  std::ofstream(env_.windowsDir.file("HCYADMIN.INI")) << "[Restricted]\n*ALL=4201,3231\n";
  EXPECT_EQ(sendApi(), 0u);
  EXPECT_EQ(status_.success, 0u);
  EXPECT_EQ(lastCode_, 8500u);
  EXPECT_EQ(reported().size(), 1u);
  EXPECT_EQ(sendInteractive(), 0u);
  EXPECT_EQ(status_.success, 0u);

  SCOPED_TRACE("creation is a function of its own");
  std::ofstream(env_.windowsDir.file("HCYADMIN.INI")) << "[Restricted]\n*ALL=3131\n";
  send_.CrtOpt = 1;
  send_.FRFFile = u"LIB/UP";
  send_.HostFile = u"LIB/NEWF";
  EXPECT_EQ(sendApi(), 0u);
  EXPECT_EQ(lastCode_, 8500u);
  // The refusal must come before any work on the host, so the new file may not exist.
  EXPECT_EQ(fileText("NEWF"), "<none>");
  EXPECT_TRUE(table("UP").empty());
}

struct RecordCase {
  const char* name;
  std::string content;
  // Becomes properties.ShowWarnings. The case with 2 accepts a missing value as a warning, while
  // the one with 0 fails.
  uint32_t showWarnings;
  // Goes to the reporter instead of the request. With 4 a record that is too long is cut and sent
  // with a warning.
  uint32_t warningOption;
  // Serves twice, as the return value and as the success flag in the status block.
  uint32_t result;
  std::string message;
  size_t rowsInserted;
};

TEST_F(StartSendTest, RecordsThatDoNotFitTheirFields) {
  // A text field at the end of a line may be empty; the numbers before it may not.
  const RecordCase cases[] = {
      {"an empty file", "", 0, 0, 0, "19", 0},
      {"a file of its end mark only", "\x1A", 0, 0, 0, "19", 0},
      {"a short record leaves the last text empty", "          7     12.50\r\n", 0, 0, 1, "", 1},
      {"a value missing where none may be", "\r\n", 0, 0, 0, "20", 0},
      {"a value missing, accepted as a warning", "\r\n          8      1.00\r\n", 2, 0, 1, "20", 2},
      {"a longer record", "          7     12.50SMITH    more\r\n", 0, 0, 0, "21", 0},
      {"a longer record, accepted as a warning", "          7     12.50SMITH    more\r\n          8      1.00\r\n",
       0, 4, 1, "21", 2},
  };
  // The text field is last so that a record can end before it. The numbers take 11 and 10
  // characters, so a line of 21 has no name, while a line beyond 29 is too long.
  fdf(1, {"K 2 11", "SAL 2 10/2", "NAME 1 8"});
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM LIB/UP");
    pcDir_.write("in.txt", c.content);
    send_.properties.ShowWarnings = c.showWarnings;
    EXPECT_EQ(sendApi(0, 0, c.warningOption), c.result) << ::testing::PrintToString(reported());
    // Exactly one message is expected even for the empty line, which lacks both K and SAL.
    EXPECT_EQ(reportedIds(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(table("UP").size(), c.rowsInserted);
    EXPECT_EQ(status_.success, c.result);
    if (c.result == 0) {
      EXPECT_NE(lastCode_, 0u) << "a failure carries its code";
    }
  }
  run("DELETE FROM LIB/UP");
  pcDir_.write("in.txt", "          7     12.50\r\n\r\n          9      3.00NINE\r\n");
  send_.properties.ShowWarnings = 2;
  ASSERT_EQ(sendApi(), 1u);
  // The order is by SAL, and this host puts nulls first. The empty line becomes a row of nulls,
  // and the record that stops after the amount has a null only in NAME.
  EXPECT_EQ(table("UP", "SAL"), (std::vector<std::vector<std::string>>{
                                    {"<null>", "<null>", "<null>"}, {"9", "NINE    ", "3.00"}, {"7", "<null>", "12.50"}}));
}

// A value the conversion refuses is reported at its row and column of the file, counted from 1, with
// the names row counted as the file's first row.
TEST_F(StartSendTest, MessagesNameTheCellOfTheFile) {
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<std::string> fields;
    std::string content;
    // The column is the number of the field, not of the character: the x in the text case is the
    // eleventh character of its line but lies in column 1. In the DIF case the names row is row 1,
    // so the only data record is row 2.
    std::string position;
  } cases[] = {
      {"text", 1, {"K 2 11", "NAME 1 8", "SAL 2 10/2"},
       "          7SMITH       12.50\r\n          xJONES      -3.25\r\n", "row 2, column 1"},
      {"comma text", 3, {"K 2 11", "NAME 1 8", "SAL 2 10/2"}, "7,\"SMITH\",12.5\r\n8,\"JONES\",x\r\n", "row 2, column 3"},
      {"delimited", 12, {"K 2 11", "NAME 1 8", "SAL 2 10/2"}, "7,SMITH,12.5\r\nx,JONES,1\r\n", "row 2, column 1"},
      {"DIF after its names row", 5, {"K 2 11", "NAME 1 8", "SAL 2 10/2"},
       "TABLE\r\n0,1\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n1,0\r\n\"K\"\r\n1,0\r\n\"NAME\"\r\n1,0\r\n\"SAL\"\r\n"
       "-1,0\r\nBOT\r\n0,7\r\nV\r\n1,0\r\n\"SMITH\"\r\n1,0\r\n\"x\"\r\n-1,0\r\nEOD\r\n",
       "row 2, column 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM LIB/UP");
    fdf(c.type, c.fields);
    pcDir_.write("in.txt", c.content);
    send_.PCFileType = c.type;
    EXPECT_EQ(sendApi(), 0u);
    const std::vector<std::string> messages = reported();
    // Stops the test here if nothing was reported, because back() on an empty list is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find(c.position), std::string::npos) << ::testing::PrintToString(messages);
  }
}

// What an upload passes over is said, with the file, row and column where it was met: bytes that are no
// UTF-8, a record of separated fields that ends early, a record with more fields than the description.
TEST_F(StartSendTest, WhatIsPassedOverIsSaidWithItsPlace) {
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t option;
    std::string content;
    uint32_t warningOption;
    std::string message;   // its id
    // For a short record this is the first field it lacks: "8,JONES" has two fields, so column 3
    // is named. For a long record it is the first field beyond the description, column 4 of three.
    std::string place;     // row and column
    size_t rows;
  } cases[] = {
      {"bytes that are no UTF-8", 12, 4, "7,SMITH,1\r\n8,JO\xFF\xFENES,2\r\n", 0, "593", "row 2, column 2", 2},
      {"a short record of separated fields", 12, 1, "7,SMITH,1\r\n8,JONES\r\n", 0, "20", "row 2, column 3", 2},
      {"a short record of comma text", 3, 1, "7,\"SMITH\"\r\n", 0, "20", "row 1, column 3", 1},
      {"a longer record", 12, 1, "7,SMITH,1,more\r\n", 4, "21", "row 1, column 4", 1},
      {"an empty last field is no short record", 12, 1, "7,SMITH,\r\n8,,\n", 0, "", "", 2},
      {"nor in comma text", 3, 1, "7,\"SMITH\",\r\n", 0, "", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM LIB/UP");
    fdf(c.type, {"K 2 11", "NAME 1 8", "SAL 2 10/2"});
    pcDir_.write("in.txt", c.content);
    send_.PCFileType = c.type;
    send_.ConvType = c.option;
    EXPECT_EQ(sendApi(0, 0, c.warningOption), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(table("UP").size(), c.rows);
    if (c.message.empty()) {
      EXPECT_TRUE(reported().empty()) << ::testing::PrintToString(reported());
      // The checks that follow read the first message, and there is none in this case.
      continue;
    }
    ASSERT_EQ(reportedIds(), std::vector<std::string>{c.message});
    const std::string text = reported()[0];
    EXPECT_NE(text.find(c.place), std::string::npos) << text;
    EXPECT_NE(text.find(file("in.txt")), std::string::npos) << text;
  }
}

// Interactively a missing value is asked once; Cancel stops, OK goes on without asking again.
TEST_F(StartSendTest, InteractiveQuestionOnAMissingValue) {
  textFdf();
  // Two empty records and a third without an amount give several occasions to ask, yet one box and
  // one scripted answer must be enough.
  pcDir_.write("in.txt", "\r\n\r\n          9\r\n");
  const WindowHandle owner = ui_.createWindow(u"caller", {});
  for (int32_t answer : {2, 1}) {
    SCOPED_TRACE(answer);
    run("DELETE FROM LIB/UP");
    ui_.clearShownMessageBoxes();
    ui_.scriptMessageBoxAnswers({answer});
    EXPECT_EQ(sendInteractive(owner), answer == 1 ? 1u : 0u);
    EXPECT_EQ(ui_.shownMessageBoxes().size(), 1u);
    // Cancel leaves nothing on the host, while OK sends all three records, including the two empty
    // ones.
    EXPECT_EQ(table("UP").size(), answer == 1 ? 3u : 0u);
    EXPECT_EQ(status_.success, answer == 1 ? 1u : 0u);
  }
}

TEST_F(StartSendTest, WideHostTypesRefusedForFixedLengthFiles) {
  run("CREATE TABLE LIB/BIG (B BIGINT)");
  fdf(2, {"B 4 8"});
  // The count is given to the constructor because a literal of zero bytes would make an empty
  // string. The content fills the field exactly, so the refusal comes from the BIGINT column.
  pcDir_.write("in.txt", std::string(8, '\0'));
  send_.HostFile = u"LIB/BIG";
  send_.PCFileType = 2;
  EXPECT_EQ(sendApi(), 0u);
  EXPECT_EQ(reportedIds(), std::vector<std::string>{"475"});
  EXPECT_EQ(lastCode_, 7475u);
}

TEST_F(StartSendTest, UnicodeTextWithANarrowCodePage) {
  fdf(21, {"K 21 22", "NAME 20 16", "SAL 21 20/2"});
  // There is no byte-order mark here, so nothing replaces the unsuitable option 1 as it is
  // replaced in ByteOrderMarks.
  pcDir_.write("in.txt", utf16le("          7SMITH       12.50\r\n"));
  send_.PCFileType = 21;
  send_.ConvType = 1;
  EXPECT_EQ(sendApi(), 0u);
  EXPECT_EQ(reportedIds(), std::vector<std::string>{"521"});
  EXPECT_EQ(lastCode_, 7479u);
}

// ---------------------------------------------------------------------------------------------------
// Progress and stops.

TEST_F(StartSendTest, ProgressNotices) {
  manyRecords(45);
  const WindowHandle owner = ui_.createWindow(u"caller", {});
  ASSERT_EQ(sendApi(owner, 20), 1u) << ::testing::PrintToString(reported());
  std::vector<intptr_t> notices;
  std::vector<uintptr_t> steps;
  WindowMessage m;
  // Each message is removed as it is read, which is what ends the loop.
  while (ui_.peekMessage(owner, &m, true)) {
    if (m.message != 1026) continue;
    // With wParam 8 the lParam carries the number of records so far; other values of wParam are
    // gathered separately as steps.
    if (m.wParam == 8) notices.push_back(m.lParam);
    else steps.push_back(m.wParam);
  }
  // One notice for each full 20 records and a last one for the total of 45.
  EXPECT_EQ(notices, (std::vector<intptr_t>{20, 40, 45}));
  EXPECT_EQ(steps, (std::vector<uintptr_t>{6, 7}));
  EXPECT_EQ(table("MANY", "N").size(), 45u);
  EXPECT_EQ(status_.rows, 45u);
}

// The final notice comes once: not again when the records are a multiple of the interval.
TEST_F(StartSendTest, FinalProgressNoticeIsNotRepeated) {
  const struct {
    int records;
    uint32_t interval;
    std::vector<intptr_t> notices;
  } cases[] = {{40, 20, {20, 40}}, {3, 1, {1, 2, 3}}, {5, 10, {5}}};
  const WindowHandle owner = ui_.createWindow(u"caller", {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    manyRecords(c.records);
    ASSERT_EQ(sendApi(owner, c.interval), 1u) << ::testing::PrintToString(reported());
    std::vector<intptr_t> notices;
    WindowMessage m;
    while (ui_.peekMessage(owner, &m, true)) {
      if (m.message == 1026 && m.wParam == 8) notices.push_back(m.lParam);
    }
    EXPECT_EQ(notices, c.notices);
    // manyRecords() creates the table anew for the next case.
    run("DROP TABLE LIB/MANY");
  }
}

// recordProgress has no parameter for a context, so the counts it collects and the event it sets
// are globals. Each run has to prepare both before it starts.
std::vector<uint32_t> gCallbacks;
void* gStopOnCallback = nullptr;
void recordProgress(LuTfWindowHandle, uint32_t count) {
  gCallbacks.push_back(count);
  // Setting the event inside the callback makes the stop arrive at a known record, without a
  // second thread.
  if (gStopOnCallback) sync().setEvent(gStopOnCallback);
}

// A stop ends the run at the next progress point: the rows of the unfinished block are not sent, and
// the run is reported as stopped rather than done, with the count of rows the host holds.
TEST_F(StartSendTest, ProgressCallbackAndStop) {
  manyRecords(100);
  void* event = sync().createEvent(true, false);
  LuTfHostSession stopping(event);
  // The stop event is handed over when a session is constructed, so this test needs a session of
  // its own and has to connect it.
  ASSERT_TRUE(stopping.ConnectOrReuse(kSystem, options_, properties_, *apiReporter()));
  send_.session = &stopping;

  gCallbacks.clear();
  gStopOnCallback = nullptr;
  ASSERT_EQ(sendInteractive(0, recordProgress), 1u) << ui_.console;
  // The callback comes after every 19 records, up to 95, and once more for the total of 100.
  EXPECT_EQ(gCallbacks, (std::vector<uint32_t>{19, 38, 57, 76, 95, 100}));
  EXPECT_EQ(table("MANY", "N").size(), 100u);

  run("DELETE FROM LIB/MANY");
  gCallbacks.clear();
  gStopOnCallback = event;
  EXPECT_NE(sendInteractive(0, recordProgress), 1u);
  // The event is set during the first callback, so no second one may follow. The 19 records read
  // by then have not filled a block, and the host has none of them.
  EXPECT_EQ(gCallbacks, std::vector<uint32_t>{19});
  EXPECT_EQ(status_.success, 0u);
  EXPECT_EQ(status_.rows, 0u) << "nothing of the unfinished block reached the host";
  EXPECT_TRUE(table("MANY", "N").empty());
  EXPECT_EQ(lastCode_, 7472u);
  // The session was given the event, so it is closed before the handle is.
  stopping.Close();
  sync().closeHandle(event);
}


TEST_F(StartSendTest, StopInApiModeIsNotSuccess) {
  manyRecords(100);
  StoppingUi ui(1026);
  // Puts this Ui in place of the fixture's for the rest of the test. The owner window must
  // therefore be created through ui and not through ui_.
  ScopedService<Ui> scope(ui);
  void* event = sync().createEvent(true, false);
  LuTfHostSession stopping(event);
  ASSERT_TRUE(stopping.ConnectOrReuse(kSystem, options_, properties_, *apiReporter()));
  send_.session = &stopping;
  ui.event = event;
  // With an interval of 10 the stop falls on the third notice, while the records are still waiting
  // in an unsent block.
  ui.stopAt = 30;
  const WindowHandle owner = ui.createWindow(u"caller", {});
  EXPECT_NE(sendApi(owner, 10), 1u);
  EXPECT_EQ(status_.success, 0u);
  EXPECT_EQ(lastCode_, 7472u) << "the synchronous caller must not read the stop as success";
  EXPECT_EQ(status_.rows, 0u);
  EXPECT_TRUE(table("MANY", "N").empty());
  stopping.Close();
  sync().closeHandle(event);
}

// A block the host refuses: the blocks before it stay, and the count says so.
TEST_F(StartSendTest, ARefusedBlockEndsTheRunWithTheRowsTheHostHolds) {
  run("CREATE TABLE LIB/WIDE (PAD CHAR(1000), D DATE)");
  fdf(1, {"PAD 1 1000", "D 1 10"});
  std::string text;
  // The bad date is as long as a good one, so the record keeps its layout. As record 35 it falls
  // into the second block of 32, and records 33 and 34 are lost with it.
  for (int i = 1; i <= 40; ++i) text += std::string(1000, 'x') + (i == 35 ? "2024-13-45" : "2024-02-29") + "\r\n";
  pcDir_.write("in.txt", text);
  send_.HostFile = u"LIB/WIDE";
  EXPECT_EQ(sendApi(), 0u);
  const std::string inHost = rows("SELECT COUNT(*) FROM LIB/WIDE")[0][0];
  EXPECT_EQ(inHost, "32") << "one block of 32 rows went in before the refused one";
  // The count in the status block must match what the host really holds, not how many records were
  // read.
  EXPECT_EQ(std::to_string(status_.rows), inHost);
  EXPECT_EQ(status_.success, 0u);
  EXPECT_NE(lastCode_, 0u);
}

// A value the upload cannot take, after a block reached the host: the failure comes with a note of the
// rows the host holds, in API mode with the failure's code and on the console outside it.
TEST_F(StartSendTest, AStoppedUploadSaysHowManyRowsTheHostHolds) {
  run("CREATE TABLE LIB/WIDE (PAD CHAR(1000), N INTEGER)");
  fdf(1, {"PAD 1 1000", "N 2 5"});
  std::string text;
  // "  1x2" is as wide as "   12" but cannot be converted to a number. The run fails at record 35,
  // when 32 rows are on the host and two more wait in the next block.
  for (int i = 1; i <= 40; ++i) text += std::string(1000, 'x') + (i == 35 ? "  1x2" : "   12") + "\r\n";
  pcDir_.write("in.txt", text);
  send_.HostFile = u"LIB/WIDE";
  EXPECT_EQ(sendApi(), 0u);
  const std::vector<std::string> held = reported();
  // The note is looked for in the last message, so there must be one for the failure before it.
  ASSERT_GE(held.size(), 2u) << "the failure, then the note";
  EXPECT_NE(held.back().find("after 32 records"), std::string::npos) << held.back();
  EXPECT_EQ(rows("SELECT COUNT(*) FROM LIB/WIDE")[0][0], "32");
  // The code must be that of the failure. The interactive run has to end with the same one,
  // although it shows its note on the console.
  const uint32_t failure = lastCode_;
  EXPECT_NE(failure, 0u);

  run("DELETE FROM LIB/WIDE");
  ui_.console.clear();
  EXPECT_EQ(sendInteractive(), 0u);
  EXPECT_NE(ui_.console.find("after 32 records"), std::string::npos) << ui_.console;
  EXPECT_EQ(lastCode_, failure);

  SCOPED_TRACE("nothing reached the host: no note");
  run("DELETE FROM LIB/WIDE");
  // A single bad record means that no block was sent, and a note about rows held by the host would
  // be untrue.
  text = std::string(1000, 'x') + "  1x2\r\n";
  pcDir_.write("in.txt", text);
  EXPECT_EQ(sendApi(), 0u);
  for (const std::string& m : reported()) EXPECT_EQ(m.find("records had reached"), std::string::npos) << m;
}

// With the request's CCSID-65535 switch a character column tagged 65535 takes the text of the PC file,
// which a download with the switch gives back; without it the field holds binary data written in
// hexadecimal.
TEST_F(StartSendTest, TheCcsid65535SwitchSendsTextToTaggedColumns) {
  run("CREATE TABLE LIB/TAGGED (K SMALLINT, CB CHAR(4) FOR BIT DATA)");
  fdf(1, {"K 2 6", "CB 1 8"});
  send_.HostFile = u"LIB/TAGGED";
  const struct {
    uint8_t convert;
    // Without the switch the eight characters are hexadecimal: 41 42 43 44 become four bytes that
    // read back as ABCD. With it, the same field holds the text itself, and its four trailing
    // blanks do not count against CHAR(4).
    std::string line, stored;
  } cases[] = {{0, "     141424344\r\n", "ABCD"}, {1, "     1ABCD    \r\n", "ABCD"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.convert));
    run("DELETE FROM LIB/TAGGED");
    pcDir_.write("in.txt", c.line);
    send_.properties.Convert65535 = c.convert;
    ASSERT_EQ(sendApi(), 1u) << ::testing::PrintToString(reported());
    EXPECT_EQ(rows("SELECT CAST(CB AS VARCHAR(4)) FROM LIB/TAGGED"), (std::vector<std::vector<std::string>>{{c.stored}}));
  }
}

TEST_F(StartSendTest, WideDelimitedFilesAreNotUploaded) {
  fdf(18, {"K 2 11"});
  pcDir_.write("in.txt", "1\r\n");
  // As type 12 this file would be an ordinary delimited one, so the refusal shows which of the two
  // types was used.
  send_.PCFileType = 12;  // the description's type is the one that counts
  EXPECT_EQ(sendApi(), 0u);
  EXPECT_EQ(reportedIds(), std::vector<std::string>{"476"});
  EXPECT_EQ(lastCode_, 7476u);
}

TEST_F(StartSendTest, WorkbookTypesFailWhileTheirFamiliesAreMissing) {
  pcDir_.write("in.txt", "x");
  for (uint32_t type : {9u, 11u, 13u, 16u, 19u, 22u}) {
    SCOPED_TRACE(type);
    // The description and the request carry the same type, so a mismatch between them cannot be
    // what makes the run fail.
    fdf(type, {"K 2 11"});
    send_.PCFileType = type;
    EXPECT_EQ(sendApi(), 0u);
    EXPECT_FALSE(reported().empty());
    EXPECT_NE(lastCode_, 0u);
    EXPECT_EQ(status_.success, 0u);
  }
  EXPECT_TRUE(table("UP").empty());
}

// A catalog request of the embedded host whose override removal fails, by a code or by an exception.
class FailingRemoval : public ForwardingCatalogRequest {
 public:
  FailingRemoval(std::unique_ptr<DcCatalogRequest> real, int32_t code, bool raise)
      : ForwardingCatalogRequest(std::move(real)), code_(code), raise_(raise) {}
  // The call never reaches the real request, so the override truly stays in force on the
  // connection while the upload is told of a failure.
  int32_t removeOverride(uint32_t, std::u16string_view) override {
    if (raise_) throw DcCommException(code_);
    return code_;
  }

 private:
  int32_t code_;
  bool raise_;
};

// Stands in for the embedded host and passes everything on to it, except that every catalog
// request comes wrapped in FailingRemoval.
class FailingRemovals : public HostDatabase {
 public:
  std::unique_ptr<DcConnection> createConnection() override { return real_.createConnection(); }
  std::unique_ptr<DcStatement> createStatement() override { return real_.createStatement(); }
  std::unique_ptr<DcParameterBlock> createParameterBlock() override { return real_.createParameterBlock(); }
  std::unique_ptr<DcCatalogRequest> createCatalogRequest() override {
    // The two settings are copied when the request is made, so a test must set them before the
    // upload starts.
    return std::make_unique<FailingRemoval>(real_.createCatalogRequest(), code, raise);
  }
  int32_t code = kDcNotFound;
  bool raise = false;

 private:
  // Taken from the default instance and not from the service in force, which is this very object
  // while a test has it installed.
  HostDatabase& real_ = ServiceTraits<HostDatabase>::defaultInstance();
};

// An override that cannot be removed leaves the session failed, so that no later request reuses a
// connection on which it may still stand; with an exception the run ends with its code.
TEST_F(StartSendTest, AnOverrideThatCannotBeRemoved) {
  run("CREATE TABLE LIB/MF (K INTEGER, NAME CHAR(8), SAL DECIMAL(9, 2))");
  // Obtained before the failing host is installed, so the member is added through the real one.
  auto catalog = hostDatabase().createCatalogRequest();
  catalog->attach(*admin_);
  ASSERT_EQ(catalog->addMember(0, u"LIB", u"MF", u"M2", u""), 0);
  textFdf();
  pcDir_.write("in.txt", "          7SMITH       12.50\r\n");
  send_.HostFile = u"LIB/MF(M2)";
  for (bool raise : {false, true}) {
    SCOPED_TRACE(raise);
    FailingRemovals failing;
    failing.raise = raise;
    failing.code = raise ? 32200 : kDcNotFound;
    ScopedService<HostDatabase> scope(failing);
    // The first round leaves the session failed. It is set back so that the second round starts
    // from a connected session too.
    session_.SetState(LuTfHostSession::kConnected);
    const uint32_t result = sendApi();
    EXPECT_NE(result, 1u);
    if (raise) {
      // The code carried by the exception becomes the return value of the upload.
      EXPECT_EQ(result, 32200u);
    }
    EXPECT_EQ(status_.success, 0u);
    EXPECT_EQ(session_.State(), LuTfHostSession::kFailed);
    EXPECT_FALSE(reported().empty());
  }
}

// ---------------------------------------------------------------------------------------------------
// The host commands.

TEST_F(StartSendTest, LocalisedSpecialNumbersBecomeTheHostsWords) {
  struct Case {
    LuTfSpecialNumber which;
    const char* english;
  } cases[] = {{kLuTfInfinity, "Infinity"}, {kLuTfNegativeInfinity, "-Infinity"}, {kLuTfNaN, "NaN"},
               {kLuTfNegativeNaN, "-NaN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    const std::u16string word = luTfSpecialNumberWord(c.which);
    ASSERT_FALSE(word.empty());
    std::string narrow = toUtf8(word);
    // Capitals show that the word is recognised whatever its case. The cast is needed because
    // toupper is undefined for negative character values.
    for (char& ch : narrow) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The replacement is written into the same buffer and may be longer than the localised word,
    // so there is room to spare after it.
    std::vector<uint8_t> value(64, 0);
    std::copy(narrow.begin(), narrow.end(), value.begin());
    LuTfFieldDesc field{};
    field.valueLength = narrow.size();
    luTfSndNormaliseFloatWords(value.data(), &field, kLuTfFieldDecFloat);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.data()), field.valueLength), c.english);

    std::vector<uint8_t> wide(128, 0);
    const std::string utf16 = utf16le(narrow);
    std::copy(utf16.begin(), utf16.end(), wide.begin());
    // The length counts bytes, so a word of three letters has length 6 here and 3 in the narrow
    // form.
    field.valueLength = utf16.size();
    luTfSndNormaliseFloatWords(wide.data(), &field, kLuTfFieldDecFloatWide);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(wide.data()), field.valueLength), utf16le(c.english));
  }
  // An ordinary number must pass through with its bytes and its length unchanged.
  std::vector<uint8_t> number = {'1', '.', '5', 0};
  LuTfFieldDesc field{};
  field.valueLength = 3;
  luTfSndNormaliseFloatWords(number.data(), &field, kLuTfFieldDecFloat);
  EXPECT_EQ(field.valueLength, 3u);
  EXPECT_EQ(number[0], '1');
}

// The command is passed with its quotes already doubled for the SQL literal, but QCMDEXC needs the
// length after the literal is read. For the text T that is 29 less the two extra quotes, 27. For
// A'B the 34 characters lose four, which gives 30. The quote in A'B is doubled once for the
// command and once more for the literal, hence four.
TEST(HostCommandText, CommandAndItsLength) {
  EXPECT_EQ(commandCall(textCommand(u"CHGPF FILE(LIB/F)", u"T"), 29, u"T"),
            u"CALL QSYS/QCMDEXC('CHGPF FILE(LIB/F) TEXT(''T'')', 0000000027.00000)");
  const std::u16string command = textCommand(u"CHGPF FILE(LIB/F)", u"A'B");
  EXPECT_EQ(command, u"CHGPF FILE(LIB/F) TEXT(''A''''B'')");
  EXPECT_EQ(commandCall(command, static_cast<uint32_t>(command.size()), u"A'B"),
            u"CALL QSYS/QCMDEXC('CHGPF FILE(LIB/F) TEXT(''A''''B'')', 0000000030.00000)");
}

TEST(HostCommandText, CommandNames) {
  // A name may have up to ten characters and may not start with a digit. Blanks, brackets, quotes
  // and semicolons are refused because they could end the name and begin something else in the
  // command.
  for (const char16_t* good : {u"LIB", u"F1", u"$X#@_.", u"*FIRST", u"ABCDEFGHIJ"}) EXPECT_TRUE(isCommandName(good)) << toUtf8(good);
  for (const char16_t* bad : {u"", u"1F", u"A B", u"F)", u"F'", u"A(B", u"\"Q\"", u"ABCDEFGHIJK", u"F;X"})
    EXPECT_FALSE(isCommandName(bad)) << toUtf8(bad);
}

// Texts that hold quotes and command syntax stay texts; names that could change the command or the
// statement are refused or stay one name.
TEST_F(StartSendTest, TextsAndNamesCannotChangeTheCommand) {
  // The new handle is also stored in handle_, so that reported() shows the messages of this
  // reporter.
  LuTfMessageReporter api(kLuTfModeApi, 0, handle_ = newHandle());
  LuTfDBConnection* connection = &session_.Connection();
  // Closes the quoted text, adds a command of its own and opens a quote again to keep the syntax
  // whole. It must come back unchanged as the text of the file.
  const std::u16string hostile = u"X'') DLTLIB LIB(LIB) TEXT(''Y";
  ASSERT_TRUE(luTfChgDefaultFileTxt(&api, connection, u"LIB", u"UP", hostile)) << ::testing::PrintToString(reported());
  EXPECT_EQ(fileText("UP"), toUtf8(hostile));
  ASSERT_TRUE(luTfChgDefaultMbrTxt(&api, connection, u"LIB", u"UP", u"it's")) << ::testing::PrintToString(reported());
  EXPECT_EQ(members("UP")[0].second, "it's");

  EXPECT_FALSE(luTfChgDefaultFileTxt(&api, connection, u"LIB", u"UP) TEXT(Z", u"T"));
  EXPECT_FALSE(luTfChgDefaultMbrTxt(&api, connection, u"LIB'", u"UP", u"T"));
  // The refused calls must not have altered the text set before them.
  EXPECT_EQ(fileText("UP"), toUtf8(hostile));

  // The reference's clause is a name of its own: nothing is created from it.
  EXPECT_FALSE(luTfCrtTblBasedOn(&api, connection, u"LIB", u"NEWT", u"LIB", u"UP (X INTEGER)"));
  EXPECT_EQ(fileText("NEWT"), "<none>");
  ASSERT_TRUE(luTfCrtTblBasedOn(&api, connection, u"LIB", u"LIKEUP", u"LIB", u"UP"));
  // The copy takes over the three columns of LIB/UP and none of its rows.
  EXPECT_TRUE(table("LIKEUP").empty());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM QSYS2/SYSCOLUMNS WHERE TABLE_NAME = 'LIKEUP'")[0][0], "3");
}

}  // namespace
}  // namespace hcy::test
