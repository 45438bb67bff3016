// The INSERT of an upload against the embedded host: its text, the source-file column lists, the host
// field table, the DATALINK form, refused types and the PC field checks.
#include "hostdb/rqs_insert.hpp"

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "hostdb/rqs_types.hpp"
#include "tests/hostdb/rqs_engine_fixture.hpp"

namespace hcy::test {
namespace {

// Both lengths get the same value and the members not set here start at zero, so a nonzero flags
// or sqlType seen later in a PC field was put there by the code under test.
LuTfFieldDesc pcField(uint16_t type, uint64_t length = 10, uint16_t scale = 0) {
  LuTfFieldDesc f{};
  f.type = type;
  f.length = f.valueLength = length;
  f.scale = scale;
  return f;
}

// Each test gets its own send request, record and count on top of the signed-on session. The
// record comes from luTfRqsInit and is released by luTfRqsFree, so reset() is enough when a case
// needs a new one.
class RqsInsertTest : public RqsEngineTest {
 protected:
  void SetUp() override {
    RqsEngineTest::SetUp();
    send_.SetDefaults();
    send_.sourceFileSwitch = 2;  // the explicit list unless a case says otherwise
    record_.reset(luTfRqsInit(nullptr, kSystem, 1, 0));
  }
  // Runs on the administrator's connection, not on the session under test. A failed ASSERT here
  // leaves only this helper; the calling test goes on and fails later on the absent file.
  void createSourceFile() {
    auto catalog = hostDatabase().createCatalogRequest();
    catalog->attach(*admin_);
    ASSERT_EQ(catalog->createSourceFile(0, u"LIB", u"QSRC", u"", 92, 37, 0, u"", u""), 0);
  }
  // Runs one whole INSERT build and prepare. The results land in record_, count_ and info_; only
  // count_ is cleared first, so a test that depends on a fresh record or holder has to renew it
  // before the call. A null names means no column list. The PC type is passed apart from the type
  // inside pc, and the two may differ.
  bool replace(LuTfMessageReporter& reporter, const std::u16string& hostFile,
               const std::vector<std::u16string>* names, PcFieldTable* pc, uint16_t pcType = 9) {
    send_.HostFile = hostFile;
    count_ = 0;
    return luTfRqsReplace(&reporter, record_.get(), &send_, names, pc, &count_, info_.get(), pcType,
                          &properties_);
  }

  LuTfSendRequest send_;
  std::unique_ptr<LuTfRqsRecord, void (*)(LuTfRqsRecord*)> record_{nullptr, luTfRqsFree};
  uint32_t count_ = 0;
};

TEST_F(RqsInsertTest, InsertTextQuotesEveryNameAsOneName) {
  struct Case {
    std::u16string hostFile;
    std::vector<std::u16string> names;
    // Plain names go in as given, even in lower case, and names already in quotes are kept. Others
    // are quoted with inner quotes doubled, so A"B becomes "A""B". A dot also forces quotes, or
    // MY.FILE would read as two names. The member in LIB/EMP(MBR1) does not appear in the text.
    std::u16string text;
    bool prepared;
  } cases[] = {
      {u"LIB/EMP(MBR1)",
       {u"EMPNO", u"NAME", u"DEPT"},
       u"INSERT INTO LIB/EMP (EMPNO,NAME,DEPT) ? ROWS VALUES (?,?,?)",
       true},
      {u"LIB/EMP",
       {u"empno", u"\"NAME\""},
       u"INSERT INTO LIB/EMP (empno,\"NAME\") ? ROWS VALUES (?,?)",
       true},
      {u"EMP", {u"EMPNO"}, u"INSERT INTO EMP (EMPNO) ? ROWS VALUES (?)", false},
      {u"LIB/MY.FILE", {u"A"}, u"INSERT INTO LIB/\"MY.FILE\" (A) ? ROWS VALUES (?)", false},
      {u"\"MY.LIB\"/\"F\"", {u"A"}, u"INSERT INTO \"MY.LIB\"/\"F\" (A) ? ROWS VALUES (?)", false},
      // A field name of a file description cannot change the statement: it stays one column name.
      {u"LIB/EMP",
       {u"EMPNO) VALUES(1);--"},
       u"INSERT INTO LIB/EMP (\"EMPNO) VALUES(1);--\") ? ROWS VALUES (?)",
       false},
      {u"LIB/EMP", {u"A\"B"}, u"INSERT INTO LIB/EMP (\"A\"\"B\") ? ROWS VALUES (?)", false},
      {u"LIB/EMP", {u"A.B", u"NAME"}, u"INSERT INTO LIB/EMP (\"A.B\",NAME) ? ROWS VALUES (?,?)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.hostFile));
    auto reporter = apiReporter();
    std::vector<LuTfFieldDesc> pcFields(c.names.size(), pcField(kLuTfFieldChar));
    VectorPcFieldTable pc(9, pcFields);
    // The false cases name a file or column the host does not have, so the prepare fails after the
    // text was built. The PC fields are character even for the INTEGER column EMPNO, which PC type
    // 9 accepts.
    EXPECT_EQ(replace(*reporter, c.hostFile, &c.names, &pc), c.prepared)
        << testing::PrintToString(reported());
    // Compared for refused statements too, since the text stays in the record after a failed
    // prepare. That lets names with no matching column be tested.
    EXPECT_EQ(toUtf8(record_->statement), toUtf8(c.text));
    if (c.prepared) {
      EXPECT_EQ(record_->fieldCount(), c.names.size());
      EXPECT_EQ(count_, c.names.size());
    }
  }
}

TEST_F(RqsInsertTest, HostFieldTableFromTheParameters) {
  // The column order here is the index shared by text, hostTypes and names below; a column added
  // or moved must change in all four places.
  run("CREATE TABLE LIB/ALLT (SI SMALLINT NOT NULL, I INTEGER, BI BIGINT, D DECIMAL(9, 2), N NUMERIC(7, 3), "
      "F DOUBLE, R REAL, C CHAR(8), V VARCHAR(20), DT DATE, TM TIME, TS TIMESTAMP, B BINARY(4), VB "
      "VARBINARY(6), "
      "G GRAPHIC(3))");
  struct Expected {
    uint16_t type;
    // Bytes, not digits: DECIMAL(9, 2) packs 9 digits and a sign into 5 bytes, NUMERIC(7, 3) takes
    // 7, and GRAPHIC(3) takes 6 at two bytes a character. VARCHAR(20) counts 20, without its
    // length prefix.
    uint64_t length;
    // Bit 0x1 marks a nullable column, so only SI, declared NOT NULL, lacks it. 0x2 is added for
    // the varying columns V and VB, 0x4 for date, time and timestamp, and 0x800 for the graphic
    // column.
    uint32_t flags;
    uint16_t sqlType;
    uint16_t scale, precision;
  };
  // PC file type 1 (translated, null markers) and PC file type 6 (host forms).
  const std::vector<Expected> text = {
      {4, 2, 0x0, 500, 0, 5},  {4, 4, 0x1, 496, 0, 10}, {4, 8, 0x1, 492, 0, 19},  {6, 5, 0x1, 484, 2, 9},
      {5, 7, 0x1, 488, 3, 7},  {18, 8, 0x1, 480, 0, 0}, {17, 4, 0x1, 480, 0, 0},  {1, 8, 0x1, 452, 0, 0},
      {1, 20, 0x3, 448, 0, 0}, {1, 10, 0x5, 384, 0, 0}, {1, 8, 0x5, 388, 0, 0},   {1, 26, 0x5, 392, 0, 0},
      {3, 4, 0x1, 912, 0, 0},  {3, 6, 0x3, 908, 0, 0},  {1, 6, 0x801, 468, 0, 0},
  };
  // Only the type code depends on the PC file type. Packed 6 becomes 12, zoned 5 becomes 11, and
  // character, date and time 1 become 10, while lengths, flags and SQL types are expected to be
  // the same in both passes.
  const std::vector<uint16_t> hostTypes = {4, 4, 4, 12, 11, 18, 17, 10, 10, 10, 10, 10, 3, 3, 16};
  for (uint16_t pcType : {uint16_t{1}, uint16_t{6}}) {
    SCOPED_TRACE(pcType);
    // The PC type is fixed when the record is made, so the record from SetUp, made for type 1,
    // cannot serve the pass for type 6.
    record_.reset(luTfRqsInit(nullptr, kSystem, pcType, 0));
    std::vector<std::u16string> names = {u"SI", u"I",  u"BI", u"D",  u"N", u"F",  u"R", u"C",
                                         u"V",  u"DT", u"TM", u"TS", u"B", u"VB", u"G"};
    // The PC side of type 23 is not checked: the host field table is what is looked at here.
    VectorPcFieldTable pc(23, std::vector<LuTfFieldDesc>(names.size(), pcField(1)));
    auto reporter = apiReporter();
    ASSERT_TRUE(replace(*reporter, u"LIB/ALLT", &names, &pc, pcType)) << testing::PrintToString(reported());
    ASSERT_EQ(record_->fieldCount(), text.size());
    EXPECT_EQ(record_->conversionCode, pcType == 6 ? 128 : 129);
    EXPECT_EQ(record_->largestBuffer, 65536u);
    // The value runs opposite to the member's name: 0 for PC type 6 and 1 for PC type 1.
    EXPECT_EQ(info_->pcType6, pcType == 6 ? 0 : 1);
    for (size_t i = 0; i < text.size(); ++i) {
      SCOPED_TRACE(toUtf8(names[i]));
      const LuTfFieldDesc& f = record_->fields[i];
      EXPECT_EQ(f.type, pcType == 6 ? hostTypes[i] : text[i].type);
      EXPECT_EQ(f.length, text[i].length);
      EXPECT_EQ(f.valueLength, text[i].length);
      EXPECT_EQ(f.flags, text[i].flags);
      EXPECT_EQ(f.sqlType, text[i].sqlType);
      const bool scaled = f.type == 4 || f.type == 5 || f.type == 6 || f.type == 11 || f.type == 12;
      EXPECT_EQ(f.scale, scaled ? text[i].scale : 0);
      EXPECT_EQ(f.precision, scaled ? text[i].precision : 0);
    }
  }
}

TEST_F(RqsInsertTest, SourceFileColumnLists) {
  createSourceFile();
  struct Case {
    const char* name;
    std::vector<std::u16string> names;
    bool withList;
    // With no list or a single name, the file's own three columns are used and the given name is
    // dropped. With two names, SRCSEQ and SRCDAT are put in front, so X and Y give 4 columns. A
    // list that already names SRCDAT stays as it is, and source comes back 0.
    std::u16string columns;
    uint32_t count;
    uint8_t source;
  } cases[] = {
      {"no list", {}, false, u" (SRCSEQ,SRCDAT,SRCDTA)", 3, 1},
      {"one name", {u"X"}, true, u" (SRCSEQ,SRCDAT,SRCDTA)", 3, 1},
      {"two names", {u"X", u"Y"}, true, u" (SRCSEQ,SRCDAT,X,Y)", 4, 1},
      {"names the date column", {u"SRCDAT", u"SRCDTA"}, true, u" (SRCDAT,SRCDTA)", 2, 0},
      {"a bad name", {u"X", u"Y)--"}, true, u" (SRCSEQ,SRCDAT,X,\"Y)--\")", 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reporter = apiReporter();
    // luTfDetermineSendFields appends the column list to the text already in the record, so the
    // start of the statement is set again for each case.
    record_->statement = u"INSERT INTO LIB/QSRC";
    uint32_t count = 0;
    // 9 is neither of the expected results 0 and 1, so an output the call fails to write shows up
    // as a mismatch.
    uint8_t resize = 9, source = 9;
    LuTfObjectName name{u"LIB", u"QSRC", u"", u""};
    ASSERT_TRUE(luTfDetermineSendFields(reporter.get(), info_.get(), name, &count, &resize, &source,
                                        c.withList ? &c.names : nullptr, record_.get(), &properties_));
    EXPECT_EQ(toUtf8(record_->statement), "INSERT INTO LIB/QSRC" + toUtf8(c.columns));
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(resize, c.source);
  }
}

TEST_F(RqsInsertTest, SourceFileUploadGrowsThePcTableByTheSourceFields) {
  createSourceFile();
  std::vector<std::u16string> names = {u"LINE"};
  LuTfFieldDesc line = pcField(kLuTfFieldChar, 80);
  // A mark on the only PC field. Finding it at index 2 afterwards proves that the field itself was
  // moved behind the two source fields, not rebuilt there.
  line.name[0] = u'L';
  VectorPcFieldTable pc(1, {line});
  // Replaces the explicit list chosen in SetUp. With 2 the name LINE would go into the statement
  // as a column; with 0 the host file is found to be a source file and its own columns are used.
  send_.sourceFileSwitch = 0;
  auto reporter = apiReporter();
  ASSERT_TRUE(replace(*reporter, u"LIB/QSRC", &names, &pc, 1)) << testing::PrintToString(reported());
  EXPECT_EQ(toUtf8(record_->statement), "INSERT INTO LIB/QSRC (SRCSEQ,SRCDAT,SRCDTA) ? ROWS VALUES (?,?,?)");
  EXPECT_EQ(count_, 3u);
  EXPECT_EQ(info_->sourceUpload, 1);
  ASSERT_EQ(pc.fieldCount(), 3u);
  const auto& t = pc.table();
  EXPECT_EQ(t[0].type, kLuTfFieldNumericText);
  EXPECT_EQ(t[0].length, 8u);
  // The sequence number has 6 digits, 2 of them decimals, in a text field of length 8; the date
  // that follows has length 6 and no decimals.
  EXPECT_EQ(t[0].scale, 2);
  EXPECT_EQ(t[0].precision, 6);
  EXPECT_EQ(t[1].type, kLuTfFieldNumericText);
  EXPECT_EQ(t[1].length, 6u);
  EXPECT_EQ(t[1].scale, 0);
  EXPECT_EQ(t[2].type, kLuTfFieldChar);
  EXPECT_EQ(t[2].length, 80u);
  EXPECT_EQ(t[2].name[0], u'L');
  // The accepted pairs carry the host's SQL types.
  EXPECT_EQ(t[0].sqlType, kSqlNumeric);
  EXPECT_EQ(t[2].sqlType, kSqlChar);
}

TEST_F(RqsInsertTest, FileKindRules) {
  createSourceFile();
  struct Case {
    const char* name;
    std::u16string hostFile;
    bool withList;
    // CrtOpt 1 with HostFileType 0 asks for a source file, so an existing data file and a missing
    // file both end in message 522, and only LIB/QSRC passes. With CrtOpt 2 and HostFileType 1 a
    // data file is accepted, provided a column list is given.
    uint32_t crtOpt, hostFileType, sourceSwitch;
    bool ok;
    std::string message;
    uint32_t code;
  } cases[] = {
      {"no list, data file", u"LIB/EMP", false, 2, 1, 0, false, "51:", 7048},
      {"no list, missing file", u"LIB/NONE", false, 2, 1, 0, false, "", 0},
      {"create as source, data file", u"LIB/EMP", true, 1, 0, 0, false, "522:", 7450},
      {"create as source, missing file", u"LIB/NONE", true, 1, 0, 0, false, "522:", 7450},
      {"create as source, source file", u"LIB/QSRC", true, 1, 0, 0, true, "", 0},
      {"ask, data file", u"LIB/EMP", true, 2, 1, 0, true, "", 0},
      {"treat as source", u"LIB/QSRC", true, 2, 1, 1, true, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_.reset(luTfRqsInit(nullptr, kSystem, 9, 0));
    // sourceUpload lives in the holder, so a new one is needed for the check at the end of the
    // loop to speak about this case and not an earlier one.
    newHolder();
    send_.CrtOpt = c.crtOpt;
    send_.HostFileType = c.hostFileType;
    send_.sourceFileSwitch = c.sourceSwitch;
    const bool source = c.hostFile == u"LIB/QSRC";
    std::vector<std::u16string> names =
        source ? std::vector<std::u16string>{u"LINE"} : std::vector<std::u16string>{u"EMPNO", u"NAME"};
    VectorPcFieldTable pc(9, std::vector<LuTfFieldDesc>(names.size(), pcField(1)));
    auto reporter = apiReporter();
    EXPECT_EQ(replace(*reporter, c.hostFile, c.withList ? &names : nullptr, &pc), c.ok)
        << testing::PrintToString(reported());
    // An empty message means that the text is not checked, not that nothing was reported; the
    // missing file without a list is refused under this rule.
    if (!c.message.empty()) {
      ASSERT_FALSE(reported().empty());
      EXPECT_EQ(reported().back().substr(0, c.message.size()), c.message);
      EXPECT_EQ(reporter->LastCode(), c.code);
    }
    if (!c.ok) {
      // A refused upload must not leave the holder marked as a source upload.
      EXPECT_EQ(info_->sourceUpload, 0);
    }
  }
}

TEST_F(RqsInsertTest, DatalinkColumnsUseTheSingleRowForm) {
  run("CREATE TABLE LIB/DL (A INTEGER, L DATALINK(200), B CHAR(4))");
  std::vector<std::u16string> names = {u"A", u"L", u"B"};
  VectorPcFieldTable pc(9, std::vector<LuTfFieldDesc>(3, pcField(1)));
  auto reporter = apiReporter();
  ASSERT_TRUE(replace(*reporter, u"LIB/DL", &names, &pc)) << testing::PrintToString(reported());
  EXPECT_EQ(toUtf8(record_->statement),
            "INSERT INTO LIB/DL (A,L,B) VALUES( ?,DLVALUE(CAST(? AS VARCHAR(200))),?)");
  EXPECT_EQ(record_->oneRow, 1);
  ASSERT_EQ(record_->fieldCount(), 3u);
  EXPECT_EQ(record_->fields[1].datalink, 1);
  // Two more than the declared 200, unlike the plain VARCHAR(20) column above, whose length stayed
  // 20.
  EXPECT_EQ(record_->fields[1].length, 202u);
  EXPECT_EQ(record_->fields[0].datalink, 0);
  // The second prepare is the statement that stands.
  EXPECT_EQ(info_->Statement().parameterCount(), 3u);
}

TEST_F(RqsInsertTest, LargeObjectColumnsAreRefused) {
  run("CREATE TABLE LIB/LOB (A INTEGER, C CLOB(100))");
  std::vector<std::u16string> names = {u"A", u"C"};
  VectorPcFieldTable pc(9, std::vector<LuTfFieldDesc>(2, pcField(1)));
  auto reporter = apiReporter();
  EXPECT_FALSE(replace(*reporter, u"LIB/LOB", &names, &pc));
  EXPECT_EQ(reporter->LastCode(), 7005u);
  ASSERT_EQ(reported().size(), 1u);
  // The position counts from 1, so the CLOB in second place is column 2.
  EXPECT_NE(reported()[0].find("row 1, column 2"), std::string::npos) << reported()[0];
  // Column A is acceptable and comes first, yet nothing of it may remain: a refusal leaves the
  // field table empty, not half filled.
  EXPECT_TRUE(record_->fields.empty());
  EXPECT_EQ(record_->oneRow, 0);
}

TEST_F(RqsInsertTest, TextLimits) {
  // The number at the front keeps the names distinct and the X padding gives them an exact length.
  // The length must leave room for the number, or resize would cut it off and make duplicates.
  auto names = [](size_t count, size_t length) {
    std::vector<std::u16string> out;
    for (size_t i = 0; i < count; ++i) {
      std::u16string n = u"C" + fromUtf8(std::to_string(i));
      n.resize(length, u'X');
      out.push_back(n);
    }
    return out;
  };
  struct Case {
    const char* name;
    std::u16string hostFile;
    std::vector<std::u16string> names;
    // The sizes sit around the limits: LIB/ and 7985 letters make 7989, one over. 400 names of 99
    // with 399 commas make 39999, over 32768, while 324 names of 100 with 323 commas make 32723,
    // under it. 700 names of 99 with commas make 69999.
    bool tooLong;
    const char* release = nullptr;  // the host's release when it is an older one
  } cases[] = {
      {"host file over 7988", u"LIB/" + std::u16string(7985, u'F'), {u"A"}, true},
      // A long list is allowed from V5R2M0 on, as long as the statement fits its buffer.
      {"list over 32768", u"LIB/EMP", names(400, 99), false},
      {"list over 32768 before V5R2M0", u"LIB/EMP", names(400, 99), true, "V5R1M0"},
      {"list within 32768 before V5R2M0", u"LIB/EMP", names(324, 100), false, "V5R1M0"},
      {"statement over its buffer", u"LIB/EMP", names(700, 99), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the host release for one pass. The destructor removes it even when an ASSERT leaves the
    // test early, so an old release cannot reach the next case or test.
    struct Release {
      explicit Release(const char* r) {
        if (r) ::setenv("HCY_HOST_RELEASE", r, 1);
      }
      ~Release() { ::unsetenv("HCY_HOST_RELEASE"); }
    } release(c.release);
    std::vector<LuTfFieldDesc> fields(c.names.size(), pcField(1));
    VectorPcFieldTable pc(9, fields);
    auto reporter = apiReporter();
    // Each case fails, because the names that fit do not exist on the host. What tells them apart
    // is whether the first message is 13 or another one.
    EXPECT_FALSE(replace(*reporter, c.hostFile, &c.names, &pc));
    ASSERT_FALSE(reported().empty());
    EXPECT_EQ(reported()[0].substr(0, 3) == "13:", c.tooLong) << reported()[0];
  }
}

TEST_F(RqsInsertTest, PcFieldAgainstHostField) {
  // The SQL type is 452 whatever the field type is; it serves as a mark that shows whether the
  // check copied it into the PC field.
  auto host = [](uint16_t type, uint64_t length = 10, uint32_t flags = 0, uint16_t scale = 0) {
    LuTfFieldDesc f = pcField(type, length, scale);
    f.flags = flags;
    f.sqlType = 452;
    return f;
  };
  struct Case {
    const char* name;
    uint16_t pcFileType;
    // Fixed types compare only the type, so 5 against 99 passes. Host data also compares length
    // and scale: a varying host field of 12 includes a 2-byte prefix, so 10 fits and 11 does not.
    // The date flag 0x4 lifts the length rule, and 3 against 10 passes.
    LuTfFieldDesc pc, host;
    int message;  // 0 accepted
  } cases[] = {
      {"text: UTF-16 into character", 1, pcField(20), host(1, 10), 0},
      {"text: character into packed", 1, pcField(1), host(6, 5), 6},
      {"text: number into zoned", 3, pcField(2, 3), host(5, 9), 0},
      {"text: binary data never", 1, pcField(3), host(3, 10), 6},
      {"fixed: equal types", 2, pcField(6, 5), host(6, 99), 0},
      {"fixed: differing types", 8, pcField(5, 5), host(6, 5), 6},
      {"basic: short into binary", 4, pcField(7, 2), host(4, 4), 0},
      {"basic: character into host character", 4, pcField(1), host(10), 6},
      {"host data: varying prefix", 6, pcField(10, 10), host(10, 12, 0x2), 0},
      {"host data: one longer", 6, pcField(10, 11), host(10, 12, 0x2), 26},
      {"host data: scales differ", 6, pcField(12, 5, 1), host(12, 5, 0, 2), 26},
      {"host data: date accepts any length", 6, pcField(10, 3), host(10, 10, 0x4), 0},
      {"host data: type refused", 6, pcField(1, 10), host(1, 10), 6},
      {"worksheet: anything", 16, pcField(1), host(6, 5), 0},
      {"type 20 refused", 20, pcField(1), host(1, 10), 6},
      {"type 0 refused", 0, pcField(1), host(1, 10), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reporter = apiReporter();
    LuTfFieldDesc pc = c.pc;
    pc.flags = 0x1;
    LuTfFieldDesc h = c.host;
    h.flags |= 0x100;  // outside the copied bits
    EXPECT_EQ(luTfPfcCheckPcByHost(reporter.get(), c.pcFileType, &pc, &h), c.message == 0);
    if (c.message == 0) {
      // The PC field keeps its own 0x1 and takes only bits 0x4 to 0x80 from the host. For the date
      // case 0x104 gives 0x4, so the result is 0x5; for the varying case 0x102 gives nothing, and
      // 0x1 remains.
      EXPECT_EQ(pc.flags, 0x1u | (h.flags & 0xFC));
      EXPECT_EQ(pc.sqlType, 452);
      EXPECT_TRUE(reported().empty());
    } else {
      ASSERT_EQ(reported().size(), 1u);
      EXPECT_EQ(reported()[0].substr(0, reported()[0].find(':')), std::to_string(c.message));
      EXPECT_EQ(reporter->LastCode(), c.message == 6 ? 7006u : 7025u);
      // A refused pair leaves the PC field without the host's SQL type.
      EXPECT_EQ(pc.sqlType, 0);
    }
  }
}

TEST_F(RqsInsertTest, WideCsvTakesTheDecimalLengthOfTheHost) {
  auto reporter = apiReporter();
  LuTfFieldDesc pc = pcField(2, 3);
  LuTfFieldDesc host = pcField(5, 7, 2);
  host.precision = 7;
  EXPECT_TRUE(luTfPfcCheckPcByHost(reporter.get(), 18, &pc, &host));
  // The PC length of 3 is replaced, not checked: a zoned host field with 7 digits and scale 2
  // makes it 9, and the scale is taken over as well.
  EXPECT_EQ(pc.length, 9u);
  EXPECT_EQ(pc.scale, 2);
}

TEST_F(RqsInsertTest, FieldTableChecks) {
  std::vector<LuTfFieldDesc> host = {pcField(1), pcField(1)};
  struct Case {
    const char* name;
    std::vector<LuTfFieldDesc> pc;
    // The count is passed by pointer, so the loop hands over a copy. In the last case it is 4: the
    // two PC fields and the two source fields, against a host table of 2.
    uint32_t columns;
    uint8_t source;
    bool ok;
    std::string message;
  } cases[] = {
      {"counts equal", {pcField(1), pcField(20)}, 2, 0, true, ""},
      {"one too few", {pcField(1)}, 2, 0, false, "42:"},
      {"one too many", {pcField(1), pcField(1), pcField(1)}, 3, 0, false, "42:"},
      {"no table", {}, 2, 0, false, ""},
      {"second pair refused", {pcField(1), pcField(6)}, 2, 0, false, "6:"},
      // Grown by the source fields to more than the host has: refused, never read past the host table.
      {"source grown past the host", {pcField(1), pcField(1)}, 4, 1, false, "42:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorPcFieldTable pc(1, c.pc);
    auto reporter = apiReporter();
    uint32_t columns = c.columns;
    // One value serves for both trailing switches, matching luTfDetermineSendFields, which
    // returned resize and source equal in its cases above.
    EXPECT_EQ(luTfPfcCheckFDTbyHost(reporter.get(), &pc, host.data(), 2, &columns, c.source, c.source), c.ok);
    if (c.message.empty()) {
      EXPECT_TRUE(reported().empty());
    } else {
      ASSERT_EQ(reported().size(), 1u);
      EXPECT_EQ(reported()[0].substr(0, c.message.size()), c.message);
    }
  }
}

TEST_F(RqsInsertTest, InsertSourceFieldsMovesTheFieldsOn) {
  // The table already has its final size, with two empty places at the end. The count passed below
  // is this full size of 4, not the 2 fields in use.
  std::vector<LuTfFieldDesc> t(4, LuTfFieldDesc{});
  t[0] = pcField(1, 30);
  t[0].name[0] = u'A';
  t[1] = pcField(6, 5, 2);
  t[1].name[0] = u'B';
  t[1].flags = 0x40;
  luTfPfcInsertSourceFields(t.data(), 4);
  EXPECT_EQ(t[2].type, 1);
  EXPECT_EQ(t[2].length, 30u);
  EXPECT_EQ(t[2].name[0], u'A');
  EXPECT_EQ(t[3].type, 6);
  EXPECT_EQ(t[3].scale, 2);
  EXPECT_EQ(t[3].name[0], u'B');
  EXPECT_EQ(t[3].flags, 0x40u) << "the flags go with their field";
  EXPECT_EQ(t[1].flags, 0u) << "the source fields have none";
  EXPECT_EQ(t[0].length, 8u);
  EXPECT_EQ(t[1].length, 6u);
  // The old name A must be cleared from the first place, or the sequence field would carry the
  // name of the field that moved.
  EXPECT_EQ(t[0].name[0], 0);
  // Too short a table for the two source fields is left alone.
  LuTfFieldDesc one = pcField(1, 30);
  luTfPfcInsertSourceFields(&one, 1);
  EXPECT_EQ(one.length, 30u);
}

}  // namespace
}  // namespace hcy::test
