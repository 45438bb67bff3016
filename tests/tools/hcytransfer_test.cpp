// hcytransfer as its users run it: saved request files of every kind, requests from options, the exit
// statuses and messages of bad input, the progress line only on a terminal, Ctrl-C in the middle of a
// large download and upload, and the display window without a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/commands.hpp"

namespace {

using Outcome = hcy::test::CommandOutcome;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Hcytransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "hcy-transfer-XXXXXX").string();
    dir_ = ::mkdtemp(templ.data());
    std::filesystem::create_directories(dir_ + "/windows");
    ::setenv("HCY_WINDOWS_DIR", (dir_ + "/windows").c_str(), 1);
    ::setenv("HCY_HOST_DIR", (dir_ + "/host").c_str(), 1);
    host("CREATE SCHEMA SHOP\n"
         "CREATE TABLE SHOP/ITEMS (ID INTEGER NOT NULL, NAME CHAR(12), PRICE DECIMAL(7, 2))\n"
         "INSERT INTO SHOP/ITEMS VALUES (1, 'Tea', 3.50), (2, 'Cake', 12.00), (3, 'Scone', -0.75)\n"
         "CREATE TABLE SHOP/COPY LIKE SHOP/ITEMS\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The rows of a query as the host console prints them (CSV with a header line).
  std::string host(const std::string& statements) {
    std::ofstream(dir_ + "/in.sql") << statements;
    return hcy::test::commandOutput(std::string(HCYHOST_PATH) + " SAMPLE < " + dir_ + "/in.sql 2>&1");
  }
  std::string count(const std::string& file) {
    return host("SELECT COUNT(*) AS N FROM " + file + "\n");
  }

  // Runs hcytransfer in the test's folder with standard input empty and both outputs in files.
  Outcome run(const std::string& args) { return hcy::test::runInFolder(dir_, std::string(HCYTRANSFER_PATH) + " " + args); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name, std::ios::binary) << text; }
  std::string file(const std::string& name) { return readFile(dir_ + "/" + name); }
  // A request file is UTF-16: its ASCII text without the zero bytes.
  std::string asciiText(const std::string& name) {
    std::string text = file(name);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
  }

  // A host file of 2^doublings rows.
  void bigTable(int doublings) {
    std::string sql = "CREATE TABLE SHOP/BIG (ID INTEGER NOT NULL, NAME CHAR(20), PRICE DECIMAL(9, 2))\n"
                      "INSERT INTO SHOP/BIG VALUES (1, 'a row of a big file', 1234.50)\n";
    for (int i = 0; i < doublings; ++i) sql += "INSERT INTO SHOP/BIG (ID, NAME, PRICE) SELECT ID + 1, NAME, PRICE FROM SHOP/BIG\n";
    sql += "CREATE TABLE SHOP/BIGCOPY LIKE SHOP/BIG\n";
    host(sql);
  }

  // Starts hcytransfer in the background; its pid.
  pid_t spawn(const std::string& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string cmd = "cd " + dir_ + " && exec " + HCYTRANSFER_PATH + " " + args + " < /dev/null > out.txt 2> err.txt";
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }
  // Waits until the program catches SIGINT, so that the signal is its stop and not the default end of a
  // process that is still starting.
  static void waitForStopHandler(pid_t pid) {
    for (int i = 0; i < 3000; ++i) {
      std::ifstream status("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  static int waitFor(pid_t pid) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // The count in "stopped after N rows" (or records), -1 without one.
  static long stoppedAfter(const std::string& err) {
    std::smatch m;
    return std::regex_search(err, m, std::regex("stopped after ([0-9]+)")) ? std::stol(m[1]) : -1;
  }

  std::string dir_;
};

// The comma text of the items: numbers without their trailing zeros, and the end-of-file mark.
const std::string kItemsCsv = "1,\"Tea\",3.5\r\n2,\"Cake\",12.\r\n3,\"Scone\",-0.75\r\n\x1a";

// Every kind of request file the library reads, run as "hcytransfer run FILE": the downloads write
// the three rows, the uploads replace the copy's rows with them.
TEST_F(Hcytransfer, RunsSavedRequestFilesOfEveryKind) {
  // The request files of this library, written by the command itself; the upload's PC file is the
  // download's comma text with its file description.
  Outcome r = run("download SAMPLE SHOP/ITEMS ITEMS.CSV --type 3 --order-by ID --save items.dtf --no-run");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ITEMS.CSV")) << "--no-run only saves";
  r = run("upload SAMPLE ITEMS.CSV SHOP/COPY --type 3 --create 2 --save items.dtt --no-run");
  ASSERT_EQ(r.status, 0) << r.err;
  r = run("run items.dtf");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(file("ITEMS.CSV"), kItemsCsv);
  ASSERT_TRUE(std::filesystem::exists(dir_ + "/ITEMS.FDF"));

  const struct {
    const char* name;
    std::string text;
    const char* pcFile;  // a download's file; null for an upload into SHOP/COPY
  } cases[] = {
      {"items.dtt", "", nullptr},
      {"old.tto",
       "TRTOPC\r\nsaved\r\nFROM        SHOP/ITEMS\r\nSELECT      *\r\nWHERE\r\nORDER BY    ID\r\n3\r\nTTO.CSV\r\n"
       "3012\r\n080120660\r\n\r\n12\r\nJOIN BY\r\nGROUP BY\r\nHAVING\r\nSYSTEM      SAMPLE\r\nOPTIONS\r\n",
       "TTO.CSV"},
      {"old.tfr",
       "TRFRPC\r\nsaved\r\nTO          SHOP/COPY\r\nITEMS.CSV\r\n13\r\nITEMS.FDF\r\n3100921\r\n\r\n\r\n\r\n"
       "SYSTEM      SAMPLE\r\n",
       nullptr},
      {"emulator.rto",
       "[RUMBAFIL]\r\nType=Recv\r\nSysName=SAMPLE\r\nASName=SHOP/ITEMS\r\nPCName=RTO.CSV\r\n[ToPC]\r\nFType=1\r\n"
       "Std=0\r\nFilb=1\r\nApp=2\r\n[FrAS]\r\nOrd=ID\r\n",
       "RTO.CSV"},
      {"profile.dt",
       "[OZRDTApp]\r\nType=R\r\nSysName=SAMPLE\r\nDevice=3\r\nASName=SHOP/ITEMS\r\nPCName=DT.CSV\r\n[SQL]\r\n"
       "Ord=ID\r\n[PCFile]\r\nFType=3\r\nReplace=1\r\n",
       "DT.CSV"},
      {"profile-up.dt",
       "[OZRDTApp]\r\nType=S\r\nSysName=SAMPLE\r\nASName=SHOP/COPY\r\nPCName=ITEMS.CSV\r\n[PCFile]\r\nFType=3\r\n"
       "[Kelvo]\r\nCrtFile=4\r\nUseFDF=1\r\nFDF=ITEMS.FDF\r\n",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.text.empty()) write(c.name, c.text);
    if (!c.pcFile) host("DELETE FROM SHOP/COPY\n");
    r = run(std::string("run ") + c.name);
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.pcFile) {
      const std::string got = file(c.pcFile);
      EXPECT_NE(got.find("Scone"), std::string::npos) << got;
      EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 3) << got;
    } else {
      EXPECT_EQ(host("SELECT * FROM SHOP/COPY ORDER BY ID\n"), "ID,NAME,PRICE\n1,Tea,3.50\n2,Cake,12.00\n3,Scone,-0.75\n");
    }
  }

  // An emulator upload: the text file and its description of a download.
  ASSERT_EQ(run("download SAMPLE SHOP/ITEMS ITEMS.TXT --order-by ID --fdf-file TXT.FDF").status, 0);
  write("emulator-up.rto",
        "[RUMBAFIL]\r\nType=Send\r\nSysName=SAMPLE\r\nASName=SHOP/COPY\r\nPCName=ITEMS.TXT\r\n[FrPC]\r\nPCFd=2\r\n"
        "FType2=1\r\nFnm=TXT.FDF\r\n[ToAS]\r\nObj=3\r\n");
  host("DELETE FROM SHOP/COPY\n");
  r = run("run emulator-up.rto");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count("SHOP/COPY"), "N\n3\n");

  // Several files run in order; the first that fails ends the run.
  host("DELETE FROM SHOP/COPY\n");
  r = run("run items.dtf missing.dtf items.dtt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(count("SHOP/COPY"), "N\n0\n") << "nothing after the failed file";
}

// Bad input: a clear message, exit status 2, and nothing lost.
TEST_F(Hcytransfer, BadInputFailsWithAMessageAndLosesNothing) {
  write("keep.csv", "precious\n");
  write("junk.dtf", "not a request\n");
  write("cut.tto", "TRTOPC\r\n");
  write("empty-password", "");
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"run missing.dtf", "does not exist"},
      {"run junk.dtf", "not a request file of a known kind"},
      {"run cut.tto", "cut.tto could not be read (older download request file"},
      {"download SAMPLE SHOP/ITEMS out.csv --type 99", "option --type: \"99\" is not a number from 1 to 23"},
      {"download SAMPLE SHOP/ITEMS out.csv --date-format XYZ", "option --date-format"},
      {"upload SAMPLE keep.csv SHOP/COPY --names 1", "unknown option --names for an upload"},
      {"download SAMPLE SHOP/ITEMS", "a download takes SYSTEM HOSTFILE PCFILE"},
      {"download SAMPLE SHOP/ITEMS out.csv --no-run", "--no-run needs --save"},
      {"download NOSUCH SHOP/ITEMS out.csv", "does not exist"},
      {"download SAMPLE SHOP/ITEMS out.csv --user ME --password-file nowhere", "password file nowhere cannot be read"},
      {"download SAMPLE SHOP/ITEMS out.csv --password-file empty-password", "cannot be read or is empty"},
      {"download SAMPLE SHOP/ITEMS no/such/folder/out.csv", "folder of the PC file no/such/folder/out.csv does not exist"},
      {"download SAMPLE SHOP/NOSUCH out.csv", "error HCY"},
      // An existing file with the create option "new file only" stays as it was.
      {"download SAMPLE SHOP/ITEMS keep.csv --type 3 --create 2", "error HCYTFMSG.DLL 469"},
      {"upload SAMPLE nothere.csv SHOP/COPY --type 3", "the PC file nothere.csv does not exist"},
      {"download SAMPLE SHOP/ITEMS out.html --html --html-caption-size 8", "option --html-caption-size: \"8\" is not a number from 5 to 7"},
      {"download SAMPLE SHOP/ITEMS out.html --html --html-caption-style bold,plain", "plain goes alone"},
      {"download SAMPLE SHOP/ITEMS out.html --html --html-row-style bold,shout", "\"shout\" is not plain"},
      {"download SAMPLE SHOP/ITEMS out.html --html --html-header-align 2,5", "is not a number from 0 to 4"},
      {"download SAMPLE SHOP/ITEMS - --display --display-font Mono,0", "option --display-font: the size"},
      {"download SAMPLE SHOP/ITEMS out.csv --type 3 --new-sheet 1", "has no new-sheet choice"},
      {"download SAMPLE SHOP/ITEMS out.csv --auto-close 2", "option --auto-close: \"2\" is not 0 or 1"},
      {"frobnicate", "unknown command frobnicate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/out.csv"));
  EXPECT_EQ(file("keep.csv"), "precious\n");
  EXPECT_EQ(count("SHOP/COPY"), "N\n0\n");
}

TEST_F(Hcytransfer, ExitStatusesOfSuccessAndWarnings) {
  Outcome r = run("download SAMPLE SHOP/ITEMS items.csv --type 3 --order-by ID");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(file("items.csv"), kItemsCsv);
  r = run("upload SAMPLE items.csv SHOP/COPY --type 3 --create 3");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count("SHOP/COPY"), "N\n3\n");

  // A worksheet type that holds 16384 rows: the rest are cut, with the row-limit warning.
  bigTable(15);
  r = run("download SAMPLE SHOP/BIG big.wks --type 9");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("HCYTFMSG.DLL 3:"), std::string::npos) << r.err;

  // A password is used for the sign-on only: never in the request file, never shown (a host without
  // users signs on whoever comes, with or without a password).
  write("pw", "s3cret-Word\n");
  r = run("download SAMPLE SHOP/ITEMS pw.csv --type 3 --user TESTER --password-file pw --save pw.dtf");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(file("pw.dtf").find("s3cret"), std::string::npos);
  EXPECT_EQ(asciiText("pw.dtf").find("s3cret"), std::string::npos);
  EXPECT_EQ((r.err + r.out).find("s3cret"), std::string::npos);
  EXPECT_NE(asciiText("pw.dtf").find("UserID=TESTER"), std::string::npos);
  // An existing request file is replaced only when asked.
  r = run("download SAMPLE SHOP/ITEMS pw.csv --save pw.dtf --no-run");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(run("download SAMPLE SHOP/ITEMS pw.csv --save pw.dtf --replace --no-run").status, 0);
  EXPECT_EQ(asciiText("pw.dtf").find("TESTER"), std::string::npos);
}

// A host with a user table: the command signs on with the user and the password file, and every way of
// the transfer (a file, the display window, an upload) runs as that user; a wrong password, a missing
// one and an unknown user fail before anything is written, and the password shows nowhere.
TEST_F(Hcytransfer, SignsOnToAHostWithUsers) {
  std::ofstream(dir_ + "/guarded.sql")
      << "CREATE SCHEMA SHOP\n"
         "CREATE TABLE SHOP/ITEMS (ID INTEGER NOT NULL, NAME CHAR(12))\n"
         "INSERT INTO SHOP/ITEMS VALUES (1, 'Tea'), (2, 'Cake')\n"
         "CREATE TABLE SHOP/COPY LIKE SHOP/ITEMS\n"
         "CALL QSYS/QCMDEXC('CRTUSRPRF USRPRF(TESTER) PASSWORD(''Right-Pass1'')', 0000000050.00000)\n";
  hcy::test::commandOutput(std::string(HCYHOST_PATH) + " GUARDED < " + dir_ + "/guarded.sql 2>&1");
  write("right", "Right-Pass1\n");
  write("wrong", "Wrong-Pass9\r\n");
  const auto secretsShown = [&](const Outcome& r) {
    const std::string all = r.out + r.err + asciiText("saved.dtf");
    return all.find("Right-Pass1") != std::string::npos || all.find("Wrong-Pass9") != std::string::npos;
  };

  Outcome r = run("download GUARDED SHOP/ITEMS items.csv --type 3 --order-by ID --user tester --password-file right "
                  "--save saved.dtf");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(file("items.csv"), "1,\"Tea\"\r\n2,\"Cake\"\r\n\x1a");
  EXPECT_FALSE(secretsShown(r)) << r.err;
  // The saved request keeps its user, never the password: a run is given the password again.
  std::filesystem::remove(dir_ + "/items.csv");
  r = run("run --password-file right saved.dtf");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/items.csv"));
  r = run("download GUARDED SHOP/ITEMS - --display --order-by ID --user TESTER --password-file right");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Cake"), std::string::npos) << r.out;
  r = run("upload GUARDED items.csv SHOP/COPY --type 3 --create 3 --user TESTER --password-file right");
  EXPECT_EQ(r.status, 0) << r.err;

  const struct {
    const char* args;
    const char* message;
  } refused[] = {
      {"download GUARDED SHOP/ITEMS out.csv --user TESTER --password-file wrong", "CPF2234"},
      {"download GUARDED SHOP/ITEMS out.csv --user NOBODY --password-file right", "CPF2204"},
      {"upload GUARDED items.csv SHOP/COPY --type 3 --create 3 --user TESTER --password-file wrong", "CPF2234"},
      {"download GUARDED SHOP/ITEMS - --display --user TESTER --password-file wrong", "CPF2234"},
      {"run --password-file wrong saved.dtf", "CPF2234"},
      // Without a password the session's own sign-on is refused, with the library's message.
      {"download GUARDED SHOP/ITEMS out.csv --user TESTER", "error"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args);
    r = run(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(secretsShown(r)) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/out.csv"));
  write("count.sql", "SELECT COUNT(*) AS N FROM SHOP/COPY\n");
  EXPECT_EQ(hcy::test::commandOutput(std::string(HCYHOST_PATH) + " --user TESTER --password-file " + dir_ +
                                     "/right GUARDED < " + dir_ + "/count.sql 2>&1"),
            "N\n2\n");
}

// The progress line is for a person at a terminal: with standard error a file there is none, on a
// terminal one line is rewritten in place.
TEST_F(Hcytransfer, ProgressOnlyOnATerminal) {
  bigTable(12);
  Outcome r = run("download SAMPLE SHOP/BIG big.csv --type 3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("rows/s"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("4096 rows received"), std::string::npos) << r.err;

  if (!hcy::test::haveProgram("script")) GTEST_SKIP() << "no script(1) for a terminal";
  const std::string typescript = hcy::test::commandOutput(
      "cd " + dir_ + " && script -qec '" + HCYTRANSFER_PATH + " download SAMPLE SHOP/BIG big.csv --type 3' /dev/null");
  EXPECT_NE(typescript.find("\r4000 rows"), std::string::npos) << typescript;
  EXPECT_NE(typescript.find("rows/s"), std::string::npos) << typescript;
}

// Ctrl-C in the middle of a large transfer: exit status 3, a PC file that holds exactly the rows
// written before the stop and reads as a whole file, a host file that holds the records sent.
TEST_F(Hcytransfer, InterruptStopsALargeDownloadAndALargeUpload) {
  bigTable(18);  // 262144 rows
  const long total = 262144;
  const pid_t down = spawn("download SAMPLE SHOP/BIG big.csv --type 3 --fdf-file BIG.FDF");
  // The stop comes once rows are being written.
  for (int i = 0; i < 400 && !(std::filesystem::exists(dir_ + "/big.csv") && std::filesystem::file_size(dir_ + "/big.csv") > 0);
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  waitForStopHandler(down);
  ::kill(down, SIGINT);
  EXPECT_EQ(waitFor(down), 3) << file("err.txt");
  const std::string err = file("err.txt");
  EXPECT_NE(err.find("HCYTFMSG.DLL 472"), std::string::npos) << "the engine's own stop: " << err;
  const long rows = stoppedAfter(err);
  ASSERT_GE(rows, 0) << err;
  EXPECT_LT(rows, total) << err;
  const std::string csv = hcy::test::commandOutput("python3 -c \"import csv,sys; print(sum(1 for r in csv.reader(open('" +
                                                   dir_ + "/big.csv', newline='')) if len(r) == 3))\"");
  EXPECT_EQ(csv, std::to_string(rows) + "\n") << err;

  // The upload of a complete file of every row, stopped in the middle.
  ASSERT_EQ(run("download SAMPLE SHOP/BIG big.csv --type 3 --fdf-file BIG.FDF").status, 0);
  const pid_t up = spawn("upload SAMPLE big.csv SHOP/BIGCOPY --type 3 --fdf-file BIG.FDF --create 3");
  waitForStopHandler(up);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ::kill(up, SIGINT);
  EXPECT_EQ(waitFor(up), 3) << file("err.txt");
  const std::string upErr = file("err.txt");
  const long records = stoppedAfter(upErr);
  ASSERT_GE(records, 0) << upErr;
  EXPECT_LT(records, total) << upErr;
  EXPECT_EQ(count("SHOP/BIGCOPY"), "N\n" + std::to_string(records) + "\n") << upErr;
}

// The other devices of a download: HTML pages with the options' title and code page, and a printer
// (a folder of PDF files here), each read back by an outside reader.
TEST_F(Hcytransfer, DownloadsIntoHtmlPagesAndOntoAPrinter) {
  Outcome r = run("download SAMPLE SHOP/ITEMS items.html --html --html-title Items --html-charset utf8 --order-by ID");
  ASSERT_EQ(r.status, 0) << r.err;
  if (hcy::test::haveProgram("xmllint")) {
    const std::string page = dir_ + "/items.html";
    const auto text = [&](const std::string& xpath) {
      std::string t = hcy::test::commandOutput("xmllint --html --xpath 'normalize-space(" + xpath + ")' " + page);
      while (!t.empty() && t.back() == '\n') t.pop_back();
      return t;
    };
    EXPECT_EQ(text("//title"), "Items");
    EXPECT_EQ(text("//tr[3]/td[2]"), "Cake");
  }
  EXPECT_NE(file("items.html").find("charset=utf-8"), std::string::npos);

  // The table layout: each option reaches the page, and the saved request holds it for the next run.
  r = run("download SAMPLE SHOP/ITEMS layout.html --html --order-by ID --html-border 3 --html-caption Goods "
          "--html-caption-style bold,italic --html-header-align 3,1 --html-wrap 0 --html-table-rows 2 "
          "--html-table-break 1 --save layout.dtf");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string layout = file("layout.html");
  EXPECT_NE(layout.find("<TABLE BORDER=3>"), std::string::npos) << layout;
  EXPECT_NE(layout.find("<CAPTION><B><I>Goods</I></B></CAPTION>"), std::string::npos) << layout;
  EXPECT_NE(layout.find("<TR ALIGN=right VALIGN=top NOWRAP>"), std::string::npos) << layout;
  EXPECT_EQ(static_cast<int>(std::regex_search(layout, std::regex("</TABLE>[^]*<TABLE"))), 1) << "a second table";
  std::filesystem::remove(dir_ + "/layout.html");
  r = run("run layout.dtf");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(file("layout.html"), layout);

  std::filesystem::create_directories(dir_ + "/print");
  ::setenv("HCY_PRINT_DIR", (dir_ + "/print").c_str(), 1);
  // The font libraries under the PDF printer keep what they load for the life of the process; a leak
  // checker of the program is told so.
  write("fonts.supp", "leak:libfontconfig.so\nleak:libcairo.so\n");
  ::setenv("LSAN_OPTIONS", ("suppressions=" + dir_ + "/fonts.supp").c_str(), 1);
  r = run("download SAMPLE SHOP/ITEMS - --printer DESK --order-by ID");
  ::unsetenv("LSAN_OPTIONS");
  ::unsetenv("HCY_PRINT_DIR");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(std::filesystem::exists(dir_ + "/print/DESK-1.pdf"));
  if (hcy::test::haveProgram("pdftotext")) {
    EXPECT_NE(hcy::test::commandOutput("pdftotext " + dir_ + "/print/DESK-1.pdf -").find("Scone"), std::string::npos);
  }
  // A print whose query fails: its message with the host's id on standard error, nothing printed.
  ::setenv("HCY_PRINT_DIR", (dir_ + "/print").c_str(), 1);
  ::setenv("LSAN_OPTIONS", ("suppressions=" + dir_ + "/fonts.supp").c_str(), 1);
  r = run("download SAMPLE SHOP/ITEMS - --printer LASER --where 'NOSUCH = 1'");
  ::unsetenv("LSAN_OPTIONS");
  ::unsetenv("HCY_PRINT_DIR");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("error: SQL0206"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/print/LASER-1.pdf"));
}

// The display window without a terminal prints its rows and returns as soon as the window says its
// download ended: after every row, or with the failure's messages, ids included, on standard error.
TEST_F(Hcytransfer, DisplayWindowEndsWithItsDownload) {
  Outcome r = run("download SAMPLE SHOP/ITEMS - --display --order-by ID --display-font Mono,12,bold");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ID\tNAME\tPRICE\n"), std::string::npos) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n *3\tScone *\t *-0.75\n"))) << r.out;
  EXPECT_NE(r.err.find("3 rows shown"), std::string::npos) << r.err;

  const struct {
    const char* where;
    const char* message;
  } failed[] = {
      {"NOSUCH = 1", "SQL0206"},  // the query does not run
      {"ID > 5", "SQL0100"},      // no rows
  };
  for (const auto& c : failed) {
    SCOPED_TRACE(c.where);
    r = run(std::string("download SAMPLE SHOP/ITEMS - --display --where '") + c.where + "'");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(std::string("error: ") + c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

}  // namespace
