// Expressions on a host server that the server would read otherwise than the embedded host: the order
// of nulls, hexadecimal literals and binary data where the embedded host reads them as text, HEX of
// graphic data and of text outside the job's CCSID, and DLVALUE.
#include <gtest/gtest.h>

#include "tests/support/server_fixture.hpp"

namespace hcy::test {
namespace {

class ServerExpressions : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    both("CREATE SCHEMA LIBX");
    both("CREATE TABLE LIBX/T (K INTEGER, C CHAR(4), V VARCHAR(10), B CHAR(4) FOR BIT DATA, VB VARBINARY(8), "
         "G GRAPHIC(3), VG VARGRAPHIC(10))");
    both("INSERT INTO LIBX/T VALUES (1, 'AB', 'ab', X'41424344', X'C3A9', 'xy', 'z'), "
         "(2, NULL, NULL, NULL, NULL, NULL, NULL), (3, 'CD', 'café', X'41FF4220', X'7A', 'é', '€ 1'), "
         "(4, NULL, 'b', X'30303030', X'', NULL, 'Åß')");
  }
  // The same code and rows on both (the descriptions of computed columns are typed elsewhere).
  void sameRows(const std::string& sql) {
    SCOPED_TRACE(sql);
    const QueryResult embedded = query(sql), server = query(sql, kDcNamesLong, server_.get());
    EXPECT_EQ(server.code, embedded.code) << toUtf8(server.record.firstLevelText);
    EXPECT_EQ(server.rows, embedded.rows);
  }
};

TEST_F(ServerExpressions, NullsComeFirstAscendingAndLastDescendingAsOnTheEmbeddedHost) {
  const char* queries[] = {
      "SELECT K, C FROM LIBX/T ORDER BY C, K",
      "SELECT K, C FROM LIBX/T ORDER BY C ASC, K DESC",
      "SELECT K, C FROM LIBX/T ORDER BY C DESC, K",
      "SELECT K, C FROM LIBX/T ORDER BY 2 DESC, 1",
      "SELECT K, C FROM LIBX/T ORDER BY 2, 1 FETCH FIRST 3 ROWS ONLY",
      "SELECT K FROM (SELECT K, C FROM LIBX/T ORDER BY C DESC, K FETCH FIRST 2 ROWS ONLY) AS X ORDER BY K",
      "SELECT DISTINCT C FROM LIBX/T ORDER BY 1",
      "SELECT DISTINCT C, K FROM LIBX/T ORDER BY C DESC, 2",
      "SELECT DISTINCT C, K + 1 FROM LIBX/T ORDER BY 2",
      "SELECT C FROM LIBX/T UNION SELECT V FROM LIBX/T ORDER BY 1",
      "SELECT C FROM LIBX/T UNION ALL SELECT V FROM LIBX/T ORDER BY 1 DESC",
      "SELECT K, C FROM LIBX/T WHERE K IN (SELECT K FROM LIBX/T ORDER BY C FETCH FIRST 2 ROWS ONLY) ORDER BY K",
      "SELECT K, ROW_NUMBER() OVER (ORDER BY G DESC, K) FROM LIBX/T ORDER BY K",
      "SELECT K, ROW_NUMBER() OVER (ORDER BY G, K) FROM LIBX/T ORDER BY K",
      // An order of nulls named in a window stays.
      "SELECT K, ROW_NUMBER() OVER (ORDER BY G NULLS LAST, K) FROM LIBX/T ORDER BY K",
      "SELECT K, ROW_NUMBER() OVER (ORDER BY G DESC NULLS FIRST, K) FROM LIBX/T ORDER BY K",
  };
  for (const char* sql : queries) sameRows(sql);
  const QueryResult q = query("SELECT K FROM LIBX/T ORDER BY C DESC, K", kDcNamesLong, server_.get());
  EXPECT_EQ(q.rows, (std::vector<std::vector<std::string>>{{"3"}, {"1"}, {"2"}, {"4"}}));
}

TEST_F(ServerExpressions, HexadecimalLiteralsAndBinaryDataAreTextWhereTheEmbeddedHostReadsThemSo) {
  const char* queries[] = {
      // Joined with text or with bytes, the result is text.
      "SELECT K, 'a' CONCAT X'09' CONCAT 'b' || X'C3A9' FROM LIBX/T ORDER BY K",
      "SELECT K, V || X'41', X'41' || V, X'41' || X'42' FROM LIBX/T ORDER BY K",
      "SELECT K, V || B, T.B || 'x', VB || X'41', CONCAT(V, X'21') FROM LIBX/T T ORDER BY K",
      "SELECT K, HEX(X'41' || X'42'), HEX(VB || V) FROM LIBX/T ORDER BY K",
      // Cast to character data or given to CHAR: the bytes as text, blanks after them in a CHAR.
      "SELECT K, CAST(B AS VARCHAR(4)), CAST(B AS CHAR(6)), CAST(VB AS CHAR(2)), CHAR(B) FROM LIBX/T ORDER BY K",
      "SELECT CAST(X'41FF42' AS VARCHAR(5)), CAST(X'' AS VARCHAR(2)) FROM LIBX/T WHERE K = 1",
      // Binary data alone stays binary.
      "SELECT K, HEX(B), HEX(VB), HEX(X'0A1B'), LENGTH(X'4142') FROM LIBX/T ORDER BY K",
      "SELECT K FROM LIBX/T WHERE B = X'41424344' OR VB = X'80' ORDER BY K",
      "SELECT HEX(UPPER(X'6162')), HEX(LOWER(X'4142')) FROM LIBX/T WHERE K = 1",
  };
  for (const char* sql : queries) sameRows(sql);
  // Written into a character column, a literal is its bytes as text.
  both("CREATE TABLE LIBX/U (K INTEGER, V VARCHAR(10), C CHAR(3), VB VARBINARY(4))");
  both("INSERT INTO LIBX/U VALUES (1, X'4142', X'43', X'4445')");
  both("INSERT INTO LIBX/U (K, V, C) VALUES (2, 'a' CONCAT X'09' CONCAT X'0A', X'C3A9')");
  both("UPDATE LIBX/U SET C = X'5A' WHERE K = 1");
  sameRows("SELECT K, V, C, HEX(V), HEX(C), HEX(VB) FROM LIBX/U ORDER BY K");
  // Compared with a character column, a literal is its text there too: equal to the same text, ordered
  // among texts (not above every one of them).
  const char* compared[] = {
      "SELECT K FROM LIBX/T WHERE V = X'6162' OR X'636166C3A9' = V ORDER BY K",
      "SELECT K FROM LIBX/T WHERE V < X'62' ORDER BY K",
      "SELECT K FROM LIBX/T WHERE X'61' >= T.V OR C <> X'41422020' ORDER BY K",
      "SELECT K FROM LIBX/T WHERE V IN (X'62', 'ab') ORDER BY K",
      "SELECT K FROM LIBX/T WHERE V NOT IN (X'62') ORDER BY K",
      "SELECT K FROM LIBX/T WHERE V BETWEEN X'61' AND X'6163' ORDER BY K",
      "SELECT K FROM LIBX/T WHERE VG = X'C385C39F' ORDER BY K",
  };
  for (const char* sql : compared) sameRows(sql);
  const QueryResult q = query(compared[0]);
  ASSERT_EQ(q.code, 0) << toUtf8(q.record.firstLevelText);
  EXPECT_EQ(q.rows, (std::vector<std::vector<std::string>>{{"1"}, {"3"}}));
  const QueryResult below = query(compared[1]);
  EXPECT_EQ(below.rows, (std::vector<std::vector<std::string>>{{"1"}}));
}

// Fixed-length binary data is padded to its length as the embedded host pads it (BINARY with zero
// bytes, CHAR FOR BIT DATA with 40), by every statement that writes it; varying binary data is not. A
// value longer than its binary column is refused.
TEST_F(ServerExpressions, FixedLengthBinaryDataIsPaddedAsOnTheEmbeddedHost) {
  both("CREATE TABLE LIBX/P (K INTEGER, B BINARY(4), F CHAR(3) FOR BIT DATA, VB VARBINARY(4))");
  both("INSERT INTO LIBX/P VALUES (1, X'41', X'41', X'41'), (2, X'', X'', X''), (3, NULL, NULL, NULL)");
  both("INSERT INTO LIBX/P (K, B) VALUES (4, X'41' || X'42')");
  both("INSERT INTO LIBX/P SELECT K + 10, VB, VB, VB FROM LIBX/P WHERE K < 3");
  both("INSERT INTO LIBX/P (K, VB, B) SELECT K + 20, X'41' CONCAT X'FF', T.V || X'21' AS X FROM LIBX/T T WHERE K = 1");
  both("INSERT INTO LIBX/P (VB, K) SELECT DISTINCT VB || X'42', 22 FROM LIBX/P WHERE K = 1");
  both("UPDATE LIBX/P SET B = X'4243', F = VB WHERE K = 2");
  both("CREATE TABLE LIBX/Q LIKE LIBX/P");
  both("INSERT INTO LIBX/Q VALUES (5, X'4142', X'42', X'43')");
  for (DcConnection* on : {connection_.get(), server_.get()}) {
    SCOPED_TRACE(on == server_.get() ? "server" : "embedded");
    auto st = hostDatabase().createStatement();
    st->attach(*on);
    DcSqlText text(u"INSERT INTO LIBX/Q ? ROWS VALUES (?, ?, ?, ?)");
    DcPrepareOptions options;
    options.text = &text;
    ASSERT_EQ(st->prepare(options), 0) << toUtf8(st->messageRecord().firstLevelText);
    auto block = hostDatabase().createParameterBlock();
    ASSERT_EQ(block->setRowsPerBlock(2), 0);
    ASSERT_EQ(block->attach(*st, 4), 0);
    for (uint32_t r = 1; r <= 2; ++r) {
      const uint8_t k[] = {0, 0, 0, static_cast<uint8_t>(5 + r)};  // the host's big-endian integer
      const uint8_t bytes[] = {0x0A, 0x0B};
      EXPECT_EQ(block->setValue(r, 1, k, 4), 0);
      for (uint32_t c = 2; c <= 4; ++c) EXPECT_EQ(block->setValue(r, c, bytes, r), 0);
    }
    block->setRowCount(2);
    EXPECT_EQ(block->execute(), 0) << toUtf8(st->messageRecord().firstLevelText);
  }
  // A further member of a file is padded as its first.
  both("CALL QSYS/QCMDEXC('ADDPFM FILE(LIBX/Q) MBR(M2)', 0000000027.00000)");
  std::vector<std::unique_ptr<DcCatalogRequest>> overrides;
  for (DcConnection* on : {connection_.get(), server_.get()}) {
    overrides.push_back(hostDatabase().createCatalogRequest());
    ASSERT_EQ(overrides.back()->attach(*on), 0);
    ASSERT_EQ(overrides.back()->overrideMember(128, u"Q", u"LIBX", u"Q", u"M2"), 0);
  }
  both("INSERT INTO LIBX/Q VALUES (8, X'41', X'41', X'41')");
  both("UPDATE LIBX/Q SET VB = X'42' || X'43', F = VB || X'44'");
  sameRows("SELECT K, HEX(B), HEX(F), HEX(VB) FROM LIBX/Q");
  for (auto& o : overrides) ASSERT_EQ(o->removeOverride(0, u"Q"), 0);
  for (const char* sql : {"INSERT INTO LIBX/P (K, B) VALUES (30, X'4142434445')", "UPDATE LIBX/P SET F = X'41424344' WHERE K = 1",
                          "INSERT INTO LIBX/P (K, VB) VALUES (31, X'4142434445')"}) {
    SCOPED_TRACE(sql);
    DcMessageRecord embedded, server;
    EXPECT_EQ(exec(sql, &server, server_.get()), exec(sql, &embedded));
    EXPECT_EQ(toUtf8(server.messageId), toUtf8(embedded.messageId));
  }
  for (const char* table : {"LIBX/P", "LIBX/Q"})
    sameRows(std::string("SELECT K, B, F, VB, HEX(B), HEX(F), HEX(VB), LENGTH(B), LENGTH(F), LENGTH(VB) FROM ") + table + " ORDER BY K");
  sameRows("SELECT K FROM LIBX/P WHERE B = X'41000000' OR F = X'414040' ORDER BY K");
  const QueryResult q = query("SELECT HEX(B), HEX(F), HEX(VB) FROM LIBX/P WHERE K = 1", kDcNamesLong, server_.get());
  EXPECT_EQ(q.rows, (std::vector<std::vector<std::string>>{{"41000000", "414040", "41"}}));
}

TEST_F(ServerExpressions, HexOfTextGraphicDataAndDatalinksAsOnTheEmbeddedHost) {
  // Text in the job's CCSID (a character it lacks is its substitute, 3F); graphic data in UTF-16.
  sameRows("SELECT K, HEX(C), HEX(V), HEX(G), HEX(VG), HEX(T.VG) FROM LIBX/T T ORDER BY K");
  sameRows("SELECT HEX('€'), HEX('a€'), HEX('é') FROM LIBX/T WHERE K = 1");
  both("CREATE TABLE LIBX/DL (K INTEGER, D DATALINK(100))");
  both("INSERT INTO LIBX/DL VALUES (1, DLVALUE('http://example.com/café')), (2, DLVALUE('file:///x y'))");
  sameRows("SELECT K, D, HEX(D), HEX(DLVALUE('http://a.example/')) FROM LIBX/DL ORDER BY K");
}

}  // namespace
}  // namespace hcy::test
