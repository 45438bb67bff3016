// hcytransfer as its users run it against a system whose server file names the test cluster: a
// download and the upload of its file back (appended: a server system replaces no member yet) over
// the cluster's socket and over an encrypted link, with the password from a file; a wrong password
// fails at once and is never shown.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "tests/support/commands.hpp"
#include "tests/support/pg_cluster.hpp"

namespace {

using hcy::test::PgCluster;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Outcome = hcy::test::CommandOutcome;

class HcytransferOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    HCY_NEED_PG_CLUSTER();
    std::string templ = (std::filesystem::temp_directory_path() / "hcy-transfer-XXXXXX").string();
    dir_ = ::mkdtemp(templ.data());
    std::filesystem::create_directories(dir_ + "/windows");
    std::filesystem::create_directories(dir_ + "/host");
    ::setenv("HCY_WINDOWS_DIR", (dir_ + "/windows").c_str(), 1);
    ::setenv("HCY_HOST_DIR", (dir_ + "/host").c_str(), 1);
    PgCluster& c = PgCluster::instance();
    const std::string db = c.newDatabase();
    ASSERT_FALSE(db.empty());
    c.useDatabase(db);
    c.writeServerFile(dir_ + "/host", "SAMPLE", false);
    c.writeServerFile(dir_ + "/host", "SAMPLETLS", true, {"sslmode=verify-full", "sslrootcert=" + c.certificate()});
    std::ofstream(dir_ + "/pw") << hcy::toUtf8(PgCluster::kPassword) << "\n";
    std::ofstream(dir_ + "/wrong") << "not the password\n";
    ASSERT_EQ(host("CREATE SCHEMA SHOP\n"
                   "CREATE TABLE SHOP/ITEMS (ID INTEGER NOT NULL, NAME CHAR(12), PRICE DECIMAL(7, 2))\n"
                   "INSERT INTO SHOP/ITEMS VALUES (1, 'Tea', 3.50), (2, 'Café', 12.00), (3, 'Scone', -0.75)\n"
                   "CREATE TABLE SHOP/COPY LIKE SHOP/ITEMS\n"),
              "");
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // The console's output of statements run as the cluster's test user.
  std::string host(const std::string& statements) {
    std::ofstream(dir_ + "/in.sql") << statements;
    return hcy::test::commandOutput(std::string(HCYHOST_PATH) + " --user ALICE --password-file " + dir_ + "/pw SAMPLE < " +
                                    dir_ + "/in.sql 2>&1");
  }

  Outcome run(const std::string& args) { return hcy::test::runInFolder(dir_, std::string(HCYTRANSFER_PATH) + " " + args); }

  std::string dir_;
};

TEST_F(HcytransferOnServer, DownloadsAndUploadsBackWithThePasswordOfAFile) {
  // Over the cluster's socket, and over TCP with the encrypted link asked for.
  const std::pair<std::string, std::string> links[] = {{"SAMPLE", ""}, {"SAMPLETLS", " --secure 1"}};
  for (const auto& [system, secure] : links) {
    SCOPED_TRACE(system);
    const std::string signOn = " --user ALICE --password-file pw" + secure;
    Outcome r = run("download " + system + " SHOP/ITEMS ITEMS.CSV --type 3 --order-by ID" + signOn);
    ASSERT_EQ(r.status, 0) << r.err;
    // Comma text in the OEM code page: numbers without their trailing zeros, and the end-of-file mark.
    EXPECT_EQ(readFile(dir_ + "/ITEMS.CSV"), "1,\"Tea\",3.5\r\n2,\"Caf\x82\",12.\r\n3,\"Scone\",-0.75\r\n\x1a");
    ASSERT_TRUE(std::filesystem::exists(dir_ + "/ITEMS.FDF"));

    r = run("upload " + system + " ITEMS.CSV SHOP/COPY --type 3 --fdf-file ITEMS.FDF --create 3" + signOn);
    ASSERT_EQ(r.status, 0) << r.err;
    // Read back by a download of the copy.
    r = run("download " + system + " SHOP/COPY COPY.CSV --type 3 --order-by ID" + signOn);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir_ + "/COPY.CSV"), readFile(dir_ + "/ITEMS.CSV"));
    host("DELETE FROM SHOP/COPY\n");
  }
}

TEST_F(HcytransferOnServer, AWrongPasswordFailsAtOnceAndIsNeverShown) {
  std::filesystem::remove(dir_ + "/keep.csv");
  std::ofstream(dir_ + "/keep.csv") << "precious\n";
  for (const std::string& args :
       {std::string("download SAMPLE SHOP/ITEMS keep.csv --type 3 --user ALICE --password-file wrong"),
        std::string("upload SAMPLE keep.csv SHOP/COPY --type 3 --user ALICE --password-file wrong"),
        std::string("download SAMPLE SHOP/ITEMS keep.csv --type 3 --user ALICE --password-file missing")}) {
    SCOPED_TRACE(args);
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find("not the password"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir_ + "/keep.csv"), "precious\n");
  }
  // Nothing was uploaded: a download of the copy finds no row, as on the embedded host.
  const Outcome r = run("download SAMPLE SHOP/COPY COPY.CSV --type 3 --user ALICE --password-file pw");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("SQL0100"), std::string::npos) << r.err;
}

}  // namespace
