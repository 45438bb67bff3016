// The download and upload programs: a host file downloaded into comma text with its description comes
// back into a second host file unchanged; a missing description fails the upload.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/commands.hpp"

namespace {

class TransferTools : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "hcy-tools-XXXXXX").string();
    dir_ = ::mkdtemp(templ.data());
    std::filesystem::create_directories(dir_ + "/windows");
    ::setenv("HCY_WINDOWS_DIR", (dir_ + "/windows").c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs a program with the host folder of the test; standard output is returned, the status kept.
  std::string run(const std::string& program, const std::string& args, const std::string& input = "") {
    std::ofstream(dir_ + "/in.txt") << input;
    const std::string cmd = program + " --dir " + dir_ + "/host " + args + " < " + dir_ + "/in.txt > " + dir_ +
                            "/out.txt 2> " + dir_ + "/err.txt";
    const int st = std::system(cmd.c_str());
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream o(dir_ + "/out.txt");
    return std::string(std::istreambuf_iterator<char>(o), std::istreambuf_iterator<char>());
  }
  std::string dir_;
  int status_ = -1;
};

TEST_F(TransferTools, ADownloadedFileComesBackIntoTheHost) {
  run(HCYHOST_PATH, "SAMPLE",
      "CREATE SCHEMA SHOP\n"
      "CREATE TABLE SHOP/ITEMS (ID INTEGER NOT NULL, NAME CHAR(12), PRICE DECIMAL(7, 2), ADDED DATE)\n"
      "INSERT INTO SHOP/ITEMS VALUES (1, 'Tea', 3.50, '2026-01-02'), (2, 'Cake', 12.00, NULL)\n"
      "CREATE TABLE SHOP/COPY LIKE SHOP/ITEMS\n");
  ASSERT_EQ(status_, 0);
  const std::string csv = dir_ + "/items.csv";
  run(HCYDOWNLOAD_PATH, "--order-by ID --type 3 --fdf 1 SAMPLE SHOP/ITEMS " + csv);
  ASSERT_EQ(status_, 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/items.FDF"));

  run(HCYUPLOAD_PATH, "--type 3 SAMPLE " + csv + " SHOP/COPY");
  ASSERT_EQ(status_, 0);
  EXPECT_EQ(run(HCYHOST_PATH, "SAMPLE", "SELECT * FROM SHOP/COPY ORDER BY ID\n"),
            "ID,NAME,PRICE,ADDED\n1,Tea,3.50,2026-01-02\n2,Cake,12.00,\n");

  std::filesystem::remove(dir_ + "/items.FDF");
  run(HCYUPLOAD_PATH, "--type 3 SAMPLE " + csv + " SHOP/COPY");
  EXPECT_NE(status_, 0) << "no description, no upload";
  run(HCYUPLOAD_PATH, "--type 99 SAMPLE " + csv + " SHOP/COPY");
  EXPECT_EQ(status_, 2) << "a bad option is a usage error";
}

// A workbook another program wrote holds its dates as serial numbers: --dates takes them as dates.
TEST_F(TransferTools, WorkbookDatesOfAnotherProgram) {
  run(HCYHOST_PATH, "SAMPLE",
      "CREATE SCHEMA SHOP\n"
      "CREATE TABLE SHOP/ITEMS (ID INTEGER NOT NULL, ADDED DATE)\n"
      "INSERT INTO SHOP/ITEMS VALUES (1, '2026-01-02')\n"
      "CREATE TABLE SHOP/COPY LIKE SHOP/ITEMS\n");
  ASSERT_EQ(status_, 0);
  const std::string book = dir_ + "/items.xls";
  run(HCYDOWNLOAD_PATH, "--type 16 --fdf 1 SAMPLE SHOP/ITEMS " + book);
  ASSERT_EQ(status_, 0);
  // "ID,ADDED" / "1,2026-01-02" / "2,2024-02-29" as BIFF8, over the download
  hcy::test::copyOtherWritersFile("items_biff8.xls", book);
  run(HCYUPLOAD_PATH, "--type 16 SAMPLE " + book + " SHOP/COPY");
  EXPECT_NE(status_, 0) << "a serial number is no date";
  run(HCYUPLOAD_PATH, "--type 16 --dates 1 SAMPLE " + book + " SHOP/COPY");
  ASSERT_EQ(status_, 0);
  EXPECT_EQ(run(HCYHOST_PATH, "SAMPLE", "SELECT * FROM SHOP/COPY ORDER BY ID\n"),
            "ID,ADDED\n1,2026-01-02\n2,2024-02-29\n");
}

}  // namespace
