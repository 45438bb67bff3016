// The host console as a program: statements in, CSV out, errors with SQLSTATE and a non-zero status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A status of -1 means that the command did not exit normally.
struct Outcome {
  int status = 0;
  std::string out, err;
};

// Runs within one test share a host folder, so a later run sees what an earlier one created. They
// must follow one another, since the input and output files have fixed names.
class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "hcy-console-XXXXXX").string();
    dir_ = ::mkdtemp(templ.data());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  Outcome run(const std::string& input, const std::string& args = "SAMPLE") {
    // The temporary stream is closed before the command starts, so the program reads the complete
    // input.
    std::ofstream(dir_ + "/in.sql") << input;
    // The arguments go to the shell unquoted: several words become several arguments, and an empty
    // string passes none.
    const std::string cmd = std::string(HCYHOST_PATH) + " --dir " + dir_ + "/host " + args + " < " + dir_ + "/in.sql > " + dir_ +
                            "/out.txt 2> " + dir_ + "/err.txt";
    Outcome r;
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream o(dir_ + "/out.txt"), e(dir_ + "/err.txt");
    r.out.assign(std::istreambuf_iterator<char>(o), std::istreambuf_iterator<char>());
    r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    return r;
  }
  std::string dir_;
};

TEST_F(Console, SetsUpAHostAndPrintsQueriesAsCsv) {
  const Outcome a = run(
      "CREATE SCHEMA SHOP\n"
      "CREATE TABLE SHOP/ITEMS (ID INTEGER, NAME CHAR(12), PRICE DECIMAL(7, 2), NOTE VARCHAR(20))\n"
      "INSERT INTO SHOP/ITEMS VALUES (1, 'Tea', 3.50, 'hot, black'), (2, 'Cake \"XL\"', 12.00, NULL)\n"
      "SELECT * FROM SHOP/ITEMS ORDER BY ID\n");
  EXPECT_EQ(a.status, 0) << a.err;
  // Only fields holding a comma or a quote are quoted, with inner quotes doubled. The CHAR(12)
  // names appear without padding, and the null note is an empty last field.
  EXPECT_EQ(a.out, "ID,NAME,PRICE,NOTE\n1,Tea,3.50,\"hot, black\"\n2,\"Cake \"\"XL\"\"\",12.00,\n");
  // The second run finds the host as the first left it; ';' ends multi-line statements.
  const Outcome b = run("SELECT COUNT(*)\n  FROM SHOP/ITEMS;\nSELECT NAME FROM SHOP/ITEMS WHERE ID = 3;");
  EXPECT_EQ(b.status, 0) << b.err;
  // The unnamed count column is headed 00001 and gives 2. No row has ID 3, so the second query
  // prints just its heading.
  EXPECT_EQ(b.out, "00001\n2\nNAME\n");
}

TEST_F(Console, ErrorsGoToStandardErrorWithTheirSqlstate) {
  const Outcome r = run("SELECT * FROM NOLIB/NOFILE\nSELEC 1\nCREATE SCHEMA OK\n");
  // The last statement is valid, yet the status stays 1. Finding the second error as well shows
  // that the console went on after the first.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("42704 SQL0204"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("42601 SQL0104"), std::string::npos) << r.err;
  // A failing statement is echoed without the password it holds.
  const Outcome p = run("CALL QSYS/QCMDEXC('CRTUSRPRF USRPRF(TOOLONGUSERNAME) PASSWORD(''Hidden1'')', 0000000055.00000)\n");
  // The profile name has 15 characters, more than the 10 allowed, so the command fails while
  // carrying a password.
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err.find("Hidden1"), std::string::npos) << p.err;
  // With no statements to run, the status depends on the arguments alone: 0 for a good system
  // name, 2 for a path-like or missing one, distinct from the 1 of a failed statement.
  EXPECT_EQ(run("").status, 0);
  EXPECT_EQ(run("", "../ESCAPE").status, 2);
  EXPECT_EQ(run("", "").status, 2);
}

// The connection attributes a transfer gives the host, from the command line: the console answers as
// a transfer's connection does.
TEST_F(Console, TakesTheConnectionAttributesOfATransfer) {
  ASSERT_EQ(run("CREATE SCHEMA S\nCREATE TABLE S/T (ID INTEGER, W VARCHAR(10), D DATE)\n"
                "INSERT INTO S/T VALUES (1, 'b', '2024-01-15'), (2, 'B', '2099-12-31'), (3, '1', '1999-12-31')\n")
                .status,
            0);
  // A date the two-digit-year format cannot hold fails its cell, reported with its row and column.
  const Outcome mdy = run("SELECT ID, D FROM S/T ORDER BY ID\nSELECT ID FROM S/T WHERE D = '01/15/24'\n",
                          "--date-format MDY --date-separator / SAMPLE");
  EXPECT_EQ(mdy.status, 1);
  EXPECT_EQ(mdy.out, "ID,D\n1,01/15/24\n2,\n3,12/31/99\nID\n1\n");
  EXPECT_NE(mdy.err.find("row 2 column 2"), std::string::npos) << mdy.err;
  // Hexadecimal order by default; shared weight compares without case.
  EXPECT_EQ(run("SELECT ID FROM S/T ORDER BY W\n").out, "ID\n1\n2\n3\n");
  const Outcome shared = run("SELECT COUNT(*) FROM S/T WHERE W = 'b'\n", "--sort-sequence SHRWT --language ENU SAMPLE");
  EXPECT_EQ(shared.status, 0) << shared.err;
  EXPECT_EQ(shared.out, "00001\n2\n");
  EXPECT_EQ(run("", "--date-format XYZ SAMPLE").status, 2);
  EXPECT_EQ(run("", "--sort-sequence S/NOSUCH SAMPLE").status, 1);
}

}  // namespace
