// The host's SQL lexer and translator through the host's own statement interface, as the engines
// prepare the statements they build and the ones users type: any text is prepared and described on a
// connection to an embedded host system that holds a small table.
#include <memory>
#include <string>

#include "platform/hostdb.hpp"
#include "platform/signon.hpp"
#include "platform/utf.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace hcy;

namespace {

struct Host {
  std::unique_ptr<HostSystem> system;
  std::unique_ptr<DcConnection> connection;
};

int32_t run(DcConnection& connection, const std::u16string& sql, bool execute) {
  auto st = hostDatabase().createStatement();
  st->attach(connection);
  DcSqlText text(sql);
  DcPrepareOptions options;
  options.text = &text;
  int32_t rc = st->prepare(options);
  if (rc == 0) rc = execute ? st->execute() : st->describe(kDcNamesLong);
  return rc;
}

Host& host() {
  static Host* const h = [] {
    fuzz::setUp();
    auto* made = new Host;
    if (signOn().createHostSystem(u"FUZZSYS") != 0 || signOn().createSystem(u"FUZZSYS", &made->system) != 0 ||
        made->system->signOn() != 0)
      fuzz::broken("no host system");
    made->connection = hostDatabase().createConnection();
    if (made->connection->connect(*made->system, {}) != 0) fuzz::broken("no connection");
    for (const char* sql :
         {"CREATE SCHEMA SHOP", "CREATE TABLE SHOP/ITEMS (ID INTEGER NOT NULL, NAME CHAR(10), PRICE DECIMAL(9, 2), "
                                "ADDED DATE, NOTE VARCHAR(40))",
          "INSERT INTO SHOP/ITEMS VALUES (1, 'PEN', 1.50, '2001-02-03', 'blue'), (2, 'INK', 9.99, '1999-12-31', NULL)"})
      if (run(*made->connection, fromUtf8(sql), true) != 0) fuzz::broken("the host table cannot be made");
    return made;
  }();
  return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Host& h = host();
  run(*h.connection, fromUtf8(std::string(reinterpret_cast<const char*>(data), size)), false);
  return 0;
}

void hcyFuzzWriteSeeds(const std::string& folder) {
  // Statements of the forms the engines build.
  const char* statements[] = {
      "SELECT ID, NAME FROM SHOP/ITEMS WHERE PRICE > 1.00 ORDER BY 1 FOR FETCH ONLY",
      "SELECT SUBSTR(NAME,1,3), DEC(PRICE, 15, 2) + 0.01 FROM SHOP.ITEMS WHERE ADDED < '2000-01-01'",
      "SELECT COUNT(*), MAX(PRICE) FROM SHOP/ITEMS GROUP BY NAME HAVING SUM(PRICE) > 5",
      "INSERT INTO SHOP/ITEMS (ID, NAME, PRICE) VALUES (?, ?, ?)",
      "SELECT \"NAME\", TIMESTAMP(ADDED,'10.00.00') FROM SHOP/ITEMS WHERE NOTE LIKE 'b%' OR NOTE IS NULL",
      "LABEL ON COLUMN SHOP/ITEMS (NAME TEXT IS 'Item name')",
  };
  int n = 0;
  for (const char* s : statements) fuzz::writeNative(folder + "/statement" + std::to_string(++n), s);
}
