// Column descriptions of host files against the embedded host: names and texts from the catalog, types,
// lengths, precision and scale from the describe, several files, bad lists, failing files and a
// communication failure injected into the describe.
#include "hcytfutl/column_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/host/host_impl.hpp"
#include "tests/hostdb/host_access_fixture.hpp"
#include "tests/support/forwarding_host.hpp"

namespace hcy::test {
namespace {

// Checks the column descriptions of host files by turning each record into one line of text and
// comparing it with the expected line. SetUp creates a table with a column of each type under test
// and a few small tables for naming and failure cases. Tests open the session through connect(),
// call luTfGetColumnInfo with a list of files and look at the records, the result and the console,
// where messages go when no window is given. For a broken link they replace the host service after
// connecting, so that the describing step fails and not the connection.
class ColumnInfoTest : public HostAccessTest {
 protected:
  void SetUp() override {
    HostAccessTest::SetUp();
    run("CREATE SCHEMA MYLIB");
    // Twenty-one columns, some of them nullable on purpose, so that both values of the nullable
    // field occur. Their order matters: the tests pick records by index, such as 8 for P.
    run("CREATE TABLE MYLIB/ALLTYPES (C1 CHAR(10) NOT NULL, C2 VARCHAR(20), C3 CHAR(4) FOR BIT DATA NOT NULL, "
        "C4 VARCHAR(8) FOR BIT DATA NOT NULL, G1 GRAPHIC(5) NOT NULL, G2 VARGRAPHIC(6), F4 REAL NOT NULL, "
        "F8 DOUBLE NOT NULL, P DECIMAL(9, 2) NOT NULL, Z NUMERIC(7, 3), BI BIGINT NOT NULL, I INTEGER NOT NULL, "
        "S SMALLINT NOT NULL, VB VARBINARY(10) NOT NULL, B BINARY(3), DF DECFLOAT(16) NOT NULL, D DATE NOT NULL, "
        "T TIME NOT NULL, TS TIMESTAMP, DL DATALINK(50) NOT NULL, LOB BLOB(1K) NOT NULL)");
    run("LABEL ON COLUMN MYLIB/ALLTYPES (C1 TEXT IS 'First column', P TEXT IS 'Packed amount')");
    // ORDER_NUMBER_OF_CUSTOMER has 24 characters, too many for a system name of ten, so the host
    // gives it a second name, ORDER00001. The other two names stay valid only in quotes.
    run("CREATE TABLE MYLIB/ORDERS (ORDER_NUMBER_OF_CUSTOMER INTEGER NOT NULL, \"Mixed Case\" CHAR(2), "
        "\"a\"\"b\" SMALLINT)");
    run("CREATE TABLE MYLIB/\"my.file\" (X INTEGER)");
    run("CREATE TABLE MYLIB/KEEP (K INTEGER)");
  }

  // Returns a reference into session_, which must outlive its use. The library list is set before
  // connecting because unqualified file names are resolved through it.
  LuTfDBConnection& connect(std::vector<LuTfLibraryEntry> list = {}) {
    properties_.libraryList = std::move(list);
    EXPECT_TRUE(session_.ConnectOrReuse(kSystem, options_, properties_, *apiReporter()));
    return session_.Connection();
  }

  // One record as "name|text|type|length|nullable|precision|scale".
  static std::vector<std::string> shown(const std::vector<LuTfColumnInfoRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) {
      out.push_back(toUtf8(r.name) + "|" + toUtf8(r.text) + "|" + toUtf8(r.typeName) + "|" + toUtf8(r.length) +
                    "|" + toUtf8(r.nullable) + "|" + toUtf8(r.precision) + "|" + toUtf8(r.scale));
    }
    return out;
  }

  LuTfHostSession session_;
};

TEST_F(ColumnInfoTest, EveryTypeOfAFileIsDescribed) {
  LuTfDBConnection& c = connect();
  // Counted after connecting, so that the comparison further down covers just the describing call.
  const int opened = env_.modules.openCount;
  std::vector<LuTfColumnInfoRecord> records;
  ASSERT_EQ(luTfGetColumnInfo(kNoWindow, &c, &records, u"MYLIB/ALLTYPES", &properties_), 0u);
  // Lengths are in bytes as stored. A varying type adds two for its length: VARCHAR(20) gives 22.
  // Graphic characters take two each: GRAPHIC(5) gives 10, and VARGRAPHIC(6) gives 6 * 2 + 2 = 14.
  // DECIMAL(9, 2) packs nine digits and a sign into 5 bytes, while NUMERIC(7, 3) takes one byte
  // per digit. Precision counts binary digits for FLOAT and DOUBLE, 24 and 53, but decimal digits
  // for the integers, as 19 for BIGINT.
  EXPECT_EQ(shown(records), (std::vector<std::string>{
                                "\"C1\"|First column|CHAR|10||0|0",
                                "\"C2\"||VCHAR|22|N|0|0",
                                "\"C3\"||HEX|4||0|0",
                                "\"C4\"||VHEX|10||0|0",
                                "\"G1\"||GRAPHIC|10||0|0",
                                "\"G2\"||VGRAPHIC|14|N|0|0",
                                "\"F4\"||FLOAT|4||24|0",
                                "\"F8\"||DOUBLE|8||53|0",
                                "\"P\"|Packed amount|PACK|5||9|2",
                                "\"Z\"||ZONED|7|N|7|3",
                                "\"BI\"||BIGINT|8||19|0",
                                "\"I\"||LONG|4||10|0",
                                "\"S\"||SHORT|2||5|0",
                                "\"VB\"||VBINARY|12||0|0",
                                "\"B\"||BINARY|3|N|0|0",
                                "\"DF\"||DECFLOAT|8||16|0",
                                "\"D\"||DATE|10||0|0",
                                "\"T\"||TIME|8||0|0",
                                "\"TS\"||TIMESTAMP|26|N|0|0",
                                "\"DL\"||DATALINK|52||0|0",
                                "\"LOB\"||UNKNOWN|1024||0|0",
                            }));
  EXPECT_EQ(env_.modules.openCount, opened);  // the resource module is freed again
  EXPECT_TRUE(ui_.console.empty());

  // Without the resource module a type it names has no name; the rest is described as before.
  env_.removeCatalogue("HCYTFDR.DLL");
  records.clear();
  ASSERT_EQ(luTfGetColumnInfo(kNoWindow, &c, &records, u"MYLIB/ALLTYPES", &properties_), 0u);
  ASSERT_EQ(records.size(), 21u);
  // The word UNKNOWN comes from the resource module, so it is the one that goes missing. CHAR is
  // still there, and a missing module does not make the call fail.
  EXPECT_EQ(shown({records.back()}), std::vector<std::string>{"\"LOB\"|||1024||0|0"});
  EXPECT_EQ(toUtf8(records.front().typeName), "CHAR");
}

TEST_F(ColumnInfoTest, NamesOfSeveralFilesAreQualified) {
  LuTfDBConnection& c = connect();
  // One file alone leaves its columns unqualified. With several, SQLStmt 0 qualifies by position,
  // T1 and T2, and 1 qualifies by the file's own name. That name is without library and member, as
  // KEEP(KEEP) shows, and gets quotes when it needs them: the dot in my.file would otherwise read
  // as a separator.
  const struct {
    uint8_t sqlStatement;
    const char16_t* files;
    std::vector<std::string> names;
  } cases[] = {
      {0, u"MYLIB/ORDERS", {"\"ORDER_NUMBER_OF_CUSTOMER\"", "\"Mixed Case\"", "\"a\"\"b\""}},
      {1, u"MYLIB/ORDERS", {"\"ORDER_NUMBER_OF_CUSTOMER\"", "\"Mixed Case\"", "\"a\"\"b\""}},
      {0, u"MYLIB/KEEP,MYLIB/ORDERS",
       {"T1.\"K\"", "T2.\"ORDER_NUMBER_OF_CUSTOMER\"", "T2.\"Mixed Case\"", "T2.\"a\"\"b\""}},
      {1, u"MYLIB/KEEP,MYLIB/ORDERS",
       {"KEEP.\"K\"", "ORDERS.\"ORDER_NUMBER_OF_CUSTOMER\"", "ORDERS.\"Mixed Case\"", "ORDERS.\"a\"\"b\""}},
      {0, u"MYLIB/\"my.file\",MYLIB/KEEP(KEEP)", {"T1.\"X\"", "T2.\"K\""}},
      {1, u"MYLIB/\"my.file\",MYLIB/KEEP(KEEP)", {"\"my.file\".\"X\"", "KEEP.\"K\""}},
  };
  for (const auto& k : cases) {
    // The properties are shared by the cases, so the switch is set anew for each one.
    properties_.SQLStmt = k.sqlStatement;
    std::vector<LuTfColumnInfoRecord> records;
    EXPECT_EQ(luTfGetColumnInfo(kNoWindow, &c, &records, k.files, &properties_), 0u) << toUtf8(k.files);
    std::vector<std::string> names;
    for (const auto& r : records) names.push_back(toUtf8(r.name));
    EXPECT_EQ(names, k.names) << toUtf8(k.files) << " " << int(k.sqlStatement);
  }
  EXPECT_TRUE(ui_.console.empty()) << ui_.console;
}

TEST_F(ColumnInfoTest, SystemNamesWhenTheRequestUsesNoAliases) {
  LuTfDBConnection& c = connect();
  // Returns an empty string when nothing was described, so a failing call shows up as a mismatch
  // and not as an access outside the vector.
  auto firstName = [&](const LuTfRequestProperties* p) {
    std::vector<LuTfColumnInfoRecord> records;
    EXPECT_EQ(luTfGetColumnInfo(kNoWindow, &c, &records, u"MYLIB/ORDERS", p), 0u);
    return records.empty() ? std::string() : toUtf8(records[0].name);
  };
  EXPECT_EQ(firstName(&properties_), "\"ORDER_NUMBER_OF_CUSTOMER\"");
  properties_.UseAlias = 0;
  EXPECT_EQ(firstName(&properties_), "\"ORDER00001\"");
  // Without properties the switch "UseFieldNames" chooses.
  EXPECT_EQ(firstName(nullptr), "\"ORDER_NUMBER_OF_CUSTOMER\"");
  env_.ini("[Halcyra Data Transfer]\nUseFieldNames=1\n");
  // The setting is read at the time of the call: the same connection now answers with the system
  // name.
  EXPECT_EQ(firstName(nullptr), "\"ORDER00001\"");
}

TEST_F(ColumnInfoTest, AFileWithoutCatalogRowsIsDescribedThroughTheLibraryList) {
  LuTfDBConnection& c = connect({library(u"MYLIB")});
  std::vector<LuTfColumnInfoRecord> records;
  ASSERT_EQ(luTfGetColumnInfo(kNoWindow, &c, &records, u"ALLTYPES", &properties_), 0u);
  ASSERT_EQ(records.size(), 21u);
  // Index 0 and index 8 are C1 and P, the two labelled columns, so their texts show that labels
  // are found for a file given without its library too.
  EXPECT_EQ(shown({records[0], records[8]}),
            (std::vector<std::string>{"\"C1\"|First column|CHAR|10||0|0", "\"P\"|Packed amount|PACK|5||9|2"}));
}

TEST_F(ColumnInfoTest, ABadListShowsItsMessageAndDescribesNothing) {
  LuTfDBConnection& c = connect();
  // One bad entry spoils the whole list: MYLIB/KEEP is valid, but it is not described when the
  // entry after it is not. An empty or null list is no error and shows no message.
  const struct {
    const char16_t* files;
    uint32_t result;
    size_t records;
  } cases[] = {
      {u"MYLIB/", kLuTfColumnInfoBadList, 0},
      {u"MYLIB/KEEP,MYLIB/", kLuTfColumnInfoBadList, 0},
      {u"MYLIB/KEEP(", kLuTfColumnInfoBadList, 0},
      {u"", 0, 0},
      {nullptr, 0, 0},
  };
  // A file name longer than any host name makes the list not valid; the longest is looked for.
  const std::u16string tooLong = u"MYLIB/KEEP,MYLIB/" + std::u16string(283, u'F');
  // The limit lies between the two: 282 characters are taken as a name, 283 are refused.
  const std::u16string longest = u"MYLIB/" + std::u16string(282, u'F');
  for (const auto& k : cases) {
    ui_.console.clear();
    std::vector<LuTfColumnInfoRecord> records;
    EXPECT_EQ(luTfGetColumnInfo(kNoWindow, &c, &records, k.files, &properties_), k.result)
        << (k.files ? toUtf8(k.files) : "null");
    EXPECT_EQ(records.size(), k.records);
    // The message must appear exactly when the result is not 0, so the one comparison covers both
    // directions.
    EXPECT_EQ(ui_.console.find("The host file name is not valid") != std::string::npos, k.result != 0)
        << ui_.console;
  }
  std::vector<LuTfColumnInfoRecord> records;
  ui_.console.clear();
  EXPECT_EQ(luTfGetColumnInfo(kNoWindow, &c, &records, tooLong.c_str(), &properties_), kLuTfColumnInfoBadList);
  EXPECT_NE(ui_.console.find("The host file name is not valid"), std::string::npos);
  EXPECT_TRUE(records.empty());
  ui_.console.clear();
  // No such file exists, so success is not expected. What counts is that the failure is not the
  // one for a bad list.
  EXPECT_NE(luTfGetColumnInfo(kNoWindow, &c, &records, longest.c_str(), &properties_), kLuTfColumnInfoBadList);
  EXPECT_EQ(ui_.console.find("The host file name is not valid"), std::string::npos);
  // A null connection or a null output vector is refused with a code of its own, before the file
  // list matters.
  EXPECT_EQ(luTfGetColumnInfo(kNoWindow, nullptr, &records, u"MYLIB/KEEP", &properties_),
            uint32_t(kDcBadArgument));
  EXPECT_EQ(luTfGetColumnInfo(kNoWindow, &c, nullptr, u"MYLIB/KEEP", &properties_), uint32_t(kDcBadArgument));
}

TEST_F(ColumnInfoTest, AFileThatFailsIsReportedAndTheOthersAreDescribed) {
  LuTfDBConnection& c = connect();
  // KEEP is called T2 although the first file gave no records: the number follows the place in the
  // list, not the count of files described.
  const struct {
    const char16_t* files;
    std::vector<std::string> names;
  } cases[] = {
      {u"MYLIB/NOSUCH,MYLIB/KEEP", {"T2.\"K\""}},
      // Names from the list are single names in the statement: none of this text becomes SQL.
      {u"MYLIB/KEEP FOR FETCH ONLY;DROP TABLE MYLIB.KEEP,MYLIB/KEEP", {"T2.\"K\""}},
      {u"MYLIB/KEEP\"\" UNION SELECT 1 FROM MYLIB.ORDERS,MYLIB/KEEP", {"T2.\"K\""}},
  };
  for (const auto& k : cases) {
    ui_.console.clear();
    std::vector<LuTfColumnInfoRecord> records;
    // The result reports the failure even though the records of the second file are there. A
    // caller must not take a nonzero result to mean an empty output.
    EXPECT_NE(luTfGetColumnInfo(kNoWindow, &c, &records, k.files, &properties_), 0u) << toUtf8(k.files);
    std::vector<std::string> names;
    for (const auto& r : records) names.push_back(toUtf8(r.name));
    EXPECT_EQ(names, k.names) << toUtf8(k.files);
    EXPECT_FALSE(ui_.console.empty()) << toUtf8(k.files);
  }
  std::vector<LuTfColumnInfoRecord> records;
  // KEEP can still be described with its one column, so the DROP TABLE in the list above was not
  // carried out.
  EXPECT_EQ(luTfGetColumnInfo(kNoWindow, &c, &records, u"MYLIB/KEEP", &properties_), 0u);
  EXPECT_EQ(records.size(), 1u);
}

// The real host, with the describe of the statement failing as a broken link would, once.
class FailingDescribe : public HostDatabase {
 public:
  // Derives from the real statement, so everything except describe works as usual.
  class Statement : public host::StatementImpl {
   public:
    // The counter belongs to the FailingDescribe object and is shared by the statements it
    // creates. One kept in the statement would start again with each new statement and fail its
    // first describe as well.
    explicit Statement(int* calls) : calls_(calls) {}
    int32_t describe(uint32_t option) override {
      // Counts before it compares: call 1 throws, and call 2 and later ones reach the real host.
      // With two files in the list the first is lost and the second is described.
      if (++*calls_ == 1) throw DcCommException(kCommConnectionEnded);
      return host::StatementImpl::describe(option);
    }

   private:
    int* calls_;
  };
  std::unique_ptr<DcConnection> createConnection() override { return real().createConnection(); }
  std::unique_ptr<DcStatement> createStatement() override { return std::make_unique<Statement>(&calls); }
  std::unique_ptr<DcParameterBlock> createParameterBlock() override { return real().createParameterBlock(); }
  std::unique_ptr<DcCatalogRequest> createCatalogRequest() override { return real().createCatalogRequest(); }
  int calls = 0;

 private:
  // Asks for the default instance and not for the service in use, which during the test is this
  // object itself.
  static HostDatabase& real() { return ServiceTraits<HostDatabase>::defaultInstance(); }
};

#ifdef HCY_TEST_HOST_SERVER_MODE
// On a server system the link breaks for real: the server ends the connection's session as the first
// file's columns are described (a server system describes a statement when it is prepared).
class LinkBrokenAtFirstDescription : public ForwardingStatement {
 public:
  explicit LinkBrokenAtFirstDescription(std::unique_ptr<DcStatement> real) : ForwardingStatement(std::move(real)) {}
  int32_t prepare(const DcPrepareOptions& options) override {
    // The link is broken before the real prepare runs, so that call is the first to meet it. Later
    // calls break nothing more but find no connection.
    if (++calls == 1) EXPECT_TRUE(PgCluster::instance().breakLinks());
    return real_->prepare(options);
  }
  // Static because the statements are created by type, with no way to hand them a shared counter.
  // It keeps its value between uses, so the test sets it to 0 first.
  static inline int calls = 0;
};
#endif

TEST_F(ColumnInfoTest, ACommunicationFailureEndsOneFileAndIsReported) {
  LuTfDBConnection& c = connect();
#ifdef HCY_TEST_HOST_SERVER_MODE
  if (onServer()) {
    // The broken link ends the first file (the link lost, 8408) and every later one (no connection
    // left, 8407): each is reported, nothing is described, the run answers the last file's code.
    LinkBrokenAtFirstDescription::calls = 0;
    StatementsOf<LinkBrokenAtFirstDescription> broken;
    ScopedService<HostDatabase> scope(broken);
    std::vector<LuTfColumnInfoRecord> records;
    EXPECT_EQ(luTfGetColumnInfo(kNoWindow, &c, &records, u"MYLIB/ORDERS,MYLIB/KEEP", &properties_),
              uint32_t(kCommNotConnected));
    // GoogleTest evaluates the streamed text only when the check fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(records.empty()) << shown(records).front();
    const size_t lost = ui_.console.find(std::to_string(kCommConnectionLost));
    EXPECT_NE(lost, std::string::npos) << ui_.console;
    // Searching from the position of the first code checks the order too: the lost link is
    // reported before the missing connection.
    EXPECT_NE(ui_.console.find(std::to_string(kCommNotConnected), lost), std::string::npos) << ui_.console;
    ui_.console.clear();
    // The broken link does not heal by itself: a later call on the same connection fails and is
    // reported as well.
    EXPECT_NE(luTfGetColumnInfo(kNoWindow, &c, &records, u"MYLIB/KEEP", &properties_), 0u);
    EXPECT_TRUE(records.empty());
    EXPECT_FALSE(ui_.console.empty());
    return;
  }
#endif
  FailingDescribe failing;
  ScopedService<HostDatabase> scope(failing);
  std::vector<LuTfColumnInfoRecord> records;
  // The second file succeeds, yet the result is the code of the first one's failure: a later
  // success does not clear it.
  EXPECT_EQ(luTfGetColumnInfo(kNoWindow, &c, &records, u"MYLIB/ORDERS,MYLIB/KEEP", &properties_),
            uint32_t(kCommConnectionEnded));
  EXPECT_EQ(shown(records), std::vector<std::string>{"T2.\"K\"||LONG|4|N|10|0"});
  EXPECT_FALSE(ui_.console.empty());
}

TEST_F(ColumnInfoTest, AConnectionNeverOpenedIsReported) {
  LuTfDBConnection closed;
  std::vector<LuTfColumnInfoRecord> records;
  // A connection object that was never opened gives kDcNotOpen and a message, unlike a null
  // pointer, which is a bad argument. The properties are null here, which must not matter.
  EXPECT_EQ(luTfGetColumnInfo(kNoWindow, &closed, &records, u"MYLIB/KEEP", nullptr), uint32_t(kDcNotOpen));
  EXPECT_TRUE(records.empty());
  EXPECT_FALSE(ui_.console.empty());
}

}  // namespace
}  // namespace hcy::test
