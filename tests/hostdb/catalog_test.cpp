// The host catalog queries against the embedded host: libraries, files, members, objects, columns and
// long names, with a communication failure injected in the middle of a list.
#include "hcytfutl/catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcytfutl/db_info.h"
#include "hostdb/catalog.hpp"
#include "tests/support/forwarding_host.hpp"
#include "tests/hostdb/host_access_fixture.hpp"

namespace hcy::test {
namespace {

// Builds a small set of host libraries by SQL and runs the catalog queries over a real session
// against it. SetUp creates the objects, a test calls connect() to open the session with the
// library list it needs, and the query's entries are then compared by name, text and type. The
// objects are chosen for their names: long ones that get a system name, one with quotes inside,
// and one file name present in two libraries. Messages are read from reported() in API mode and
// from ui_.console otherwise. The last test swaps the host service to make a list fail halfway.
class CatalogTest : public HostAccessTest {
 protected:
  // A failed ASSERT in here makes GoogleTest skip the test body, so a test never runs on
  // half-built libraries. The expected lists below name these objects exactly: a file added to
  // MYLIB changes the counts in FilesOfALibrary.
  void SetUp() override {
    HostAccessTest::SetUp();
    run("CREATE SCHEMA MYLIB");
    run("CREATE SCHEMA LIBB");
    run("CREATE SCHEMA LIBC");
    run("CREATE SCHEMA MY_LONG_LIBRARY_NAME");
    run("CREATE TABLE MYLIB/EMP (EMPNO INTEGER NOT NULL, NAME CHAR(10), \"Mixed Case\" INTEGER)");
    run("LABEL ON TABLE MYLIB/EMP IS 'Employees'");
    run("LABEL ON COLUMN MYLIB/EMP (NAME TEXT IS 'Employee name')");
    run("CREATE TABLE MYLIB/EMPLOYEE_MASTER (ID INTEGER)");
    // In SQL a quote inside a delimited name is doubled, so this table is called my "odd" file.
    run("CREATE TABLE MYLIB/\"my \"\"odd\"\" file\" (ID INTEGER)");
    run("CREATE VIEW MYLIB/EMPV AS SELECT EMPNO FROM MYLIB/EMP");
    run("CREATE INDEX MYLIB/EMPIX ON MYLIB/EMP (EMPNO)");
    run("CREATE TABLE MY_LONG_LIBRARY_NAME/T1 (A INTEGER)");
    // SHARED exists in LIBB and in LIBC, so the order of the library list alone decides which one
    // an unqualified name means.
    run("CREATE TABLE LIBB/SHARED (B INTEGER)");
    run("CREATE TABLE LIBC/SHARED (C INTEGER)");
    // QGPL is not created here and stands on no list a test passes. A file in it can be found only
    // through the system part of the library list.
    run("CREATE TABLE QGPL/INQGPL (Q INTEGER)");
    // The source file and the extra member are made through a catalog request on the
    // administrator's connection, not through SQL. EMP then has two members, EMP and SECOND.
    auto request = hostDatabase().createCatalogRequest();
    request->attach(*admin_);
    ASSERT_EQ(
        request->createSourceFile(0, u"MYLIB", u"QSRC", u"MBR1", 92, 37, 0, u"Sources", u"First member"), 0);
    ASSERT_EQ(request->addMember(0, u"MYLIB", u"EMP", u"SECOND", u"The second member"), 0);
  }

  // The list must be in properties_ before the session connects. The reference belongs to
  // session_, so it is good only until that is reset or connected anew. The check is an EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  LuTfDBConnection& connect(std::vector<LuTfLibraryEntry> list = {}) {
    properties_.libraryList = std::move(list);
    EXPECT_TRUE(session_.ConnectOrReuse(kSystem, options_, properties_, *apiReporter()));
    return session_.Connection();
  }

  // Keeps the order of the entries, so comparisons with the result also check the sorting or the
  // list order of the query.
  static std::vector<std::string> names(const std::vector<LuTfCatalogEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(toUtf8(e.Name));
    return out;
  }

  LuTfHostSession session_;
};

TEST_F(CatalogTest, FilesOfALibrary) {
  LuTfDBConnection& c = connect();
  std::vector<LuTfCatalogEntry> files;
  ASSERT_EQ(luTfListLibraryFiles(kSilentWindow, u"MYLIB", &c, &files, &properties_), 0u);
  // The index is not listed; long names that need it are delimited.
  EXPECT_EQ(names(files),
            (std::vector<std::string>{"EMP", "EMPLOYEE_MASTER", "EMPV", "QSRC", "\"my \"\"odd\"\" file\""}));
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(toUtf8(files[0].Text), "Employees");
  EXPECT_EQ(files[0].Attribute, LuTfCatalogEntry::kPhysical);
  EXPECT_EQ(files[0].Type, LuTfCatalogEntry::kDataFile);
  // Index 2 is EMPV: the view counts as a logical file, while the table EMP above is a physical
  // one.
  EXPECT_EQ(files[2].Attribute, LuTfCatalogEntry::kLogical);
  EXPECT_EQ(files[3].Type, LuTfCatalogEntry::kSourceFile);

  // System names; the list is appended to, never cleared.
  properties_.DisSysName = 1;
  ASSERT_EQ(luTfListLibraryFiles(kSilentWindow, u"MYLIB", &c, &files, &properties_), 0u);
  ASSERT_EQ(files.size(), 10u);
  // Five entries of the first call plus five of the second make ten, so index 6 is the second file
  // of the second listing: EMPLOYEE_MASTER, now under its system name.
  EXPECT_EQ(toUtf8(files[6].Name), "EMPLO00001");
}

TEST_F(CatalogTest, FilesOfLibrariesByOtherNames) {
  LuTfDBConnection& c = connect();
  // A library that does not exist gives success and an empty list, as long as its name could be a
  // system name. X' OR '1'='1 has twelve characters, more than the ten of a system name, so it
  // needs a lookup first, and that lookup's end of data becomes the result.
  const struct {
    const char16_t* library;
    uint32_t result;
    std::vector<std::string> files;
  } cases[] = {
      {u"MY_LONG_LIBRARY_NAME", 0, {"T1"}},  // a long name is translated to the system name first
      {u"MY_LO00001", 0, {"T1"}},
      {u"NOSUCHLIB", 0, {}},
      {u"", 0, {}},
      {nullptr, 0, {}},
      {u"A'B", 0, {}},  // a quote stays inside its literal
      // A long name that is no library: its lookup fails and ends the call.
      {u"X' OR '1'='1", uint32_t(kDcEndOfData), {}},
  };
  // The connection is already named c, hence c2. A new vector is needed for each case because the
  // query appends to what it is given.
  for (const auto& c2 : cases) {
    std::vector<LuTfCatalogEntry> files;
    EXPECT_EQ(luTfListLibraryFiles(kSilentWindow, c2.library, &c, &files, &properties_), c2.result)
        << (c2.library ? toUtf8(c2.library) : "null");
    EXPECT_EQ(names(files), c2.files) << (c2.library ? toUtf8(c2.library) : "null");
  }
  // A control character can be no host name: refused before it reaches the SQL.
  std::vector<LuTfCatalogEntry> files;
  EXPECT_EQ(luTfListLibraryFiles(kSilentWindow, u"MY\nLIB", &c, &files, &properties_), uint32_t(kDcNotFound));
}

TEST_F(CatalogTest, MembersOfAFile) {
  LuTfDBConnection& c = connect();
  auto reporter = apiReporter();
  std::vector<LuTfCatalogEntry> members;
  ASSERT_EQ(luTfGetObjectList(reporter.get(), u"MYLIB/EMP", &c, &members, 0, 1), 0u);
  EXPECT_EQ(names(members), (std::vector<std::string>{"EMP", "SECOND"}));
  EXPECT_EQ(toUtf8(members[1].Text), "The second member");
  EXPECT_EQ(members[1].Type, 0);
  // Long names in, when asked.
  members.clear();
  ASSERT_EQ(luTfGetObjectList(reporter.get(), u"MYLIB/EMPLOYEE_MASTER", &c, &members, 1, 1), 0u);
  // The member of a table created by SQL carries the table's system name, not the long one.
  EXPECT_EQ(names(members), std::vector<std::string>{"EMPLO00001"});
  members.clear();
  // The long library name is accepted here although the translation argument is 0, which
  // EMPLOYEE_MASTER above was given as 1.
  ASSERT_EQ(luTfGetObjectList(reporter.get(), u"MY_LONG_LIBRARY_NAME/T1", &c, &members, 0, 1), 0u);
  EXPECT_EQ(names(members).size(), 1u);
  // A missing file is the host's answer.
  EXPECT_EQ(luTfGetObjectList(reporter.get(), u"MYLIB/NOSUCH", &c, &members, 0, 1), uint32_t(kDcNotFound));
  EXPECT_FALSE(reported().empty());

  // A text that is no object name: 8000 after the message, queued in API mode.
  reporter = apiReporter();
  EXPECT_EQ(luTfGetObjectList(reporter.get(), u"MYLIB/", &c, &members, 0, 0), kLuTfCatalogReported);
  EXPECT_EQ(reported(), std::vector<std::string>{"39:The host object name is not valid: use LIBRARY/FILE."});
  // An interactive reporter without a window writes to the console, so the message is looked for
  // there and not in reported(). The unclosed parenthesis gives the message about the file name,
  // not the one about the object name.
  LuTfMessageReporter interactive(kLuTfModeInteractive, kNoWindow, 0);
  EXPECT_EQ(luTfGetObjectList(&interactive, u"MYLIB/EMP(SECOND", &c, &members, 0, 0), kLuTfCatalogReported);
  EXPECT_NE(ui_.console.find("The host file name is not valid"), std::string::npos);
}

TEST_F(CatalogTest, UserLibraryList) {
  LuTfDBConnection& c = connect({library(u"LIBC"), library(u"LIBB", LuTfLibraryEntry::kEnd)});
  DbInfo info(c, 0, 1, 0);
  std::vector<LuTfCatalogEntry> libraries;
  ASSERT_EQ(luTfGetUserLibraryList(apiReporter().get(), &info, &libraries), 0u);
  // LIBC comes before LIBB, so the result follows the library list and is not sorted. Libraries of
  // the system part, such as QGPL, do not appear.
  EXPECT_EQ(names(libraries), (std::vector<std::string>{"LIBC", "LIBB"}));
}

TEST_F(CatalogTest, OneObject) {
  LuTfDBConnection& c = connect();
  LuTfCatalogEntry entry;
  ASSERT_EQ(luTfGetObjectText(kNoWindow, &c, u"MYLIB/EMP", &entry, 1), 0u);
  EXPECT_EQ(toUtf8(entry.Name), "EMP");
  EXPECT_EQ(toUtf8(entry.Text), "Employees");
  // A name without a slash means the library itself, and the entry comes back with its system
  // name.
  ASSERT_EQ(luTfGetObjectText(kNoWindow, &c, u"MY_LONG_LIBRARY_NAME", &entry, 1), 0u);
  EXPECT_EQ(toUtf8(entry.Name), "MY_LO00001");
  EXPECT_EQ(luTfGetObjectText(kNoWindow, &c, u"MYLIB/NOSUCH", &entry, 1), kLuTfCatalogReported);
  EXPECT_NE(ui_.console.find("The host object was not found."), std::string::npos);

  // A missing library, a missing file and a null name give the same answer, and the output name is
  // then empty. On success the output is the name to use: with translate set,
  // MY_LONG_LIBRARY_NAME/T1 becomes MY_LO00001/T1.
  const struct {
    const char16_t* name;
    uint8_t translate;
    uint32_t result;
    const char16_t* out;
  } cases[] = {
      {u"MYLIB/EMP", 0, 0, u"MYLIB/EMP"},
      {u"MYLIB", 0, 0, u"MYLIB"},
      {u"MYLIB/NOSUCH", 0, kLuTfObjectMissing, u""},
      {u"NOSUCHLIB/EMP", 0, kLuTfObjectMissing, u""},
      {u"MY_LONG_LIBRARY_NAME/T1", 1, 0, u"MY_LO00001/T1"},
      {nullptr, 0, kLuTfObjectMissing, u""},
      {u"MYLIB/A'B", 0, kLuTfObjectMissing, u""},
  };
  for (const auto& c2 : cases) {
    std::u16string out;
    EXPECT_EQ(luTfCheckObjectExists(kSilentWindow, &c, c2.name, c2.translate, &out), c2.result)
        << (c2.name ? toUtf8(c2.name) : "null");
    EXPECT_EQ(out, c2.out);
  }
}

TEST_F(CatalogTest, SystemNamesOfLongNames) {
  LuTfDBConnection& c = connect();
  // TENCHARSXX is not created in SetUp, yet it succeeds: a name of ten characters is returned
  // without asking the host.
  const struct {
    const char16_t* schema;
    uint32_t result;
    const char16_t* system;
  } libraries[] = {
      {u"MYLIB", 0, u"MYLIB"},
      {u"TENCHARSXX", 0, u"TENCHARSXX"},  // ten characters are a system name as they stand
      {u"MY_LONG_LIBRARY_NAME", 0, u"MY_LO00001"},
      {u"\"MY_LONG_LIBRARY_NAME\"", 0, u"MY_LO00001"},
      {u"NO_SUCH_LONG_LIBRARY", uint32_t(kDcEndOfData), u""},
  };
  for (const auto& l : libraries) {
    // The old text shows that a failed lookup empties the output and does not leave it as it was.
    std::u16string out = u"stale";
    EXPECT_EQ(luTfGetSystemLibraryName(l.schema, &out, c), l.result) << toUtf8(l.schema);
    EXPECT_EQ(out, l.system) << toUtf8(l.schema);
  }
  // The system names here are the first five usable characters in upper case and a five-digit
  // number: my "odd" file gives MYODD and 00001. The same words in single quotes are another name,
  // which no table has.
  const struct {
    const char16_t* longName;
    uint32_t result;
    const char16_t* system;
  } files[] = {
      {u"EMPLOYEE_MASTER", 0, u"EMPLO00001"},
      {u"\"my \"\"odd\"\" file\"", 0, u"MYODD00001"},
      {u"my 'odd' file", uint32_t(kDcEndOfData), u""},
  };
  for (const auto& f : files) {
    std::u16string out;
    EXPECT_EQ(luTfGetSystemFileName(u"MYLIB", c, f.longName, &out), f.result) << toUtf8(f.longName);
    EXPECT_EQ(out, f.system) << toUtf8(f.longName);
  }

  // The one rule: names that cannot be system names are looked up; a failed lookup keeps the name.
  std::u16string lib = u"MY_LONG_LIBRARY_NAME", file = u"EMPLOYEE_MASTER";
  // The library is resolved first and the file is then looked for in MY_LO00001, which holds just
  // T1. The call fails, but the library keeps its translated name.
  EXPECT_EQ(hcy::resolveSystemNames(c, true, &lib, &file), uint32_t(kDcEndOfData));
  EXPECT_EQ(lib, u"MY_LO00001");
  EXPECT_EQ(file, u"EMPLOYEE_MASTER");  // not in that library: kept
  // Both strings are input and output, so they are set again before the next call.
  lib = u"MYLIB";
  file = u"EMPLOYEE_MASTER";
  EXPECT_EQ(hcy::resolveSystemNames(c, true, &lib, &file), 0u);
  EXPECT_EQ(file, u"EMPLO00001");
  lib = u"NO_SUCH_LONG_LIBRARY";
  // The file may be null when just a library is to be resolved.
  EXPECT_NE(hcy::resolveSystemNames(c, true, &lib, nullptr), 0u);
  EXPECT_EQ(lib, u"NO_SUCH_LONG_LIBRARY");

  // A host before long names: names are used as given.
  ScopedEnvVar older("HCY_HOST_RELEASE", "V6R1M0");
  lib = u"MY_LONG_LIBRARY_NAME";
  file = u"EMPLOYEE_MASTER";
  EXPECT_EQ(hcy::resolveSystemNames(c, true, &lib, &file), 0u);
  // The release is set after the connection was opened and still counts. Success with unchanged
  // names shows that no lookup was made, as both names are longer than ten characters.
  EXPECT_EQ(lib, u"MY_LONG_LIBRARY_NAME");
  EXPECT_EQ(file, u"EMPLOYEE_MASTER");
}

TEST_F(CatalogTest, ColumnNamesAndTexts) {
  LuTfDBConnection& c = connect({library(u"MYLIB")});
  std::vector<std::u16string> names, texts;
  // The library may be given in quotes. Names come back delimited, and texts runs parallel to
  // names, with an empty string for a column that has no label.
  ASSERT_EQ(luTfGetColumnNames(kNoWindow, c, u"\"MYLIB\"", u"EMP", &names, &texts), 0u);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"\"EMPNO\"", u"\"NAME\"", u"\"Mixed Case\""}));
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"", u"Employee name", u""}));
  names.clear();
  texts.clear();
  EXPECT_EQ(luTfGetColumnNames(kNoWindow, c, u"MYLIB", u"NOSUCH", &names, &texts), uint32_t(kDcEndOfData));
  EXPECT_TRUE(names.empty());

  // The describe fallback, with the library found on the library list.
  ASSERT_EQ(luTfGetColumnNamesByDescribe(kNoWindow, c, 0, u"", u"EMP", u"*FIRST", &names, &texts), 0u);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"\"EMPNO\"", u"\"NAME\"", u"\"Mixed Case\""}));
  EXPECT_EQ(texts[1], u"Employee name");
  names.clear();
  // Put into a statement as it stands, this text would name two tables. It is handled as one file
  // name, which does not exist, so the call fails and adds no names.
  EXPECT_NE(luTfGetColumnNamesByDescribe(kNoWindow, c, 0, u"MYLIB", u"EMP, QSYS2/SYSCOLUMNS", u"*FIRST",
                                         &names, &texts),
            0u);
  EXPECT_TRUE(names.empty());
}

TEST_F(CatalogTest, FileKind) {
  // LIBB is searched first but has no QSRC, so the unqualified case must go on to MYLIB.
  LuTfDBConnection& c = connect({library(u"LIBB"), library(u"MYLIB", LuTfLibraryEntry::kEnd)});
  DbInfo info(c, 0, 1, 0);
  const struct {
    const char16_t* object;
    uint32_t result;
    uint8_t source;
    std::vector<std::string> messages;
  } cases[] = {
      {u"MYLIB/EMP", 0, 0, {}},
      {u"MYLIB/QSRC", 0, 1, {}},
      {u"QSRC", 0, 1, {}},  // found through the user library list
      {u"MYLIB/EMPLOYEE_MASTER", 0, 0, {}},
      {u"MYLIB/NOSUCH", uint32_t(kDcEndOfData), 0, {"41:The host file was not found."}},
      {u"NOSUCH", uint32_t(kDcEndOfData), 0, {"41:The host file was not found."}},
      {u"MYLIB/", kLuTfCatalogReported, 0, {"39:The host object name is not valid: use LIBRARY/FILE."}},
  };
  for (const auto& k : cases) {
    auto reporter = apiReporter();
    // 9 is neither answer, so the check on source also proves that the function sets it to 0 when
    // it fails. The messages are compared as a whole list, so none may carry over from the case
    // before.
    uint8_t source = 9;
    EXPECT_EQ(luTfGetFileKind(*reporter, k.object, info, &source, &properties_), k.result)
        << toUtf8(k.object);
    EXPECT_EQ(source, k.source) << toUtf8(k.object);
    EXPECT_EQ(reported(), k.messages) << toUtf8(k.object);
  }
}

TEST_F(CatalogTest, LibraryOfAFileOnTheLibraryList) {
  const struct {
    std::vector<LuTfLibraryEntry> list;
    const char16_t* file;
    bool found;
    const char16_t* library;
  } cases[] = {
      {{library(u"LIBC"), library(u"LIBB")}, u"SHARED", true, u"LIBC"},
      {{library(u"LIBB"), library(u"LIBC")}, u"SHARED", true, u"LIBB"},
      {{library(u"LIBC")}, u"INQGPL", true, u"QGPL"},  // only in the system part of the list
      {{library(u"LIBC")}, u"NOSUCH", false, u""},
  };
  for (const auto& c : cases) {
    // Without the reset ConnectOrReuse could keep the connection of the previous case, and with it
    // that case's library list.
    session_.Reset();
    LuTfDBConnection& connection = connect(c.list);
    DbInfo info(connection, 0, 1, 0);
    std::u16string library = u"stale";
    EXPECT_EQ(luTfRqsFindLibrary(*apiReporter(), info, c.file, u"*FIRST", &library, 0), c.found)
        << toUtf8(c.file);
    EXPECT_EQ(library, c.library) << toUtf8(c.file);
  }
}

TEST_F(CatalogTest, ColumnsOfASourceFile) {
  LuTfDBConnection& c = connect();
  DbInfo info(c, 0, 1, 0);
  LuTfObjectName name;
  name.library = u"MYLIB";
  name.file = u"QSRC";
  std::u16string others, first, second;
  uint32_t count = 0;
  ASSERT_TRUE(luTfRqsGetSrcDataFields(*apiReporter(), info, name, true, &others, &first, &second, &count,
                                      &properties_));
  // With the data-only argument true, the sequence and date columns are left out: first is empty
  // and the count is 1. With false they come back apart from the rest, and the count of 3 includes
  // them. The strings are replaced, not appended to, as the second call still gives a single
  // SRCDTA.
  EXPECT_EQ(others, u"SRCDTA");
  EXPECT_EQ(first, u"");
  EXPECT_EQ(count, 1u);
  ASSERT_TRUE(
      luTfRqsGetSrcDataFields(*apiReporter(), info, name, false, &others, &first, &second, &count, nullptr));
  EXPECT_EQ(first, u"SRCSEQ");
  EXPECT_EQ(second, u"SRCDAT");
  EXPECT_EQ(others, u"SRCDTA");
  EXPECT_EQ(count, 3u);
  // Host names that need quotes get them in the list.
  name.file = u"EMP";
  ASSERT_TRUE(
      luTfRqsGetSrcDataFields(*apiReporter(), info, name, false, &others, &first, &second, &count, nullptr));
  // The split goes by position, not by name: EMPNO and NAME are the first two columns of EMP and
  // so are missing from the list of the others.
  EXPECT_EQ(others, u"\"Mixed Case\"");
  name.file = u"NOSUCH";
  auto reporter = apiReporter();
  EXPECT_FALSE(
      luTfRqsGetSrcDataFields(*reporter, info, name, false, &others, &first, &second, &count, nullptr));
  EXPECT_FALSE(reported().empty());
}

// ---------------------------------------------------------------------------------------------------
// A communication failure in the middle of a list: the real host, with the second block's fetch failing.

// Results of one row per block, so that a list needs a second block, whose fetch fails.
class FailingFetchResult : public ForwardingResultSet {
 public:
  using ForwardingResultSet::ForwardingResultSet;
  // One row per block forces a second fetch for any longer list. Zero stays zero, so an empty
  // result still looks empty. The first row arrives without a fetch, which is why EMP is still
  // listed below.
  uint32_t blockRowCount() const override { return real_.blockRowCount() > 0 ? 1 : 0; }
  int32_t fetch() override { throw DcCommException(kCommConnectionEnded); }
  // Both ways of fetching must fail, whichever one the caller uses.
  int32_t fetchWithOptions(uint32_t) override { return fetch(); }
};

using FailingFetch = StatementsOf<ResultsThrough<FailingFetchResult>>;

TEST_F(CatalogTest, ACommunicationFailureInTheMiddleOfAListIsReported) {
  LuTfDBConnection& c = connect();
  // Installed after connect(), so the connection is opened by the real host and the failure can
  // come only from reading results.
  FailingFetch failing;
  ScopedService<HostDatabase> scope(failing);
  std::vector<LuTfCatalogEntry> files;
  EXPECT_EQ(luTfListLibraryFiles(kNoWindow, u"MYLIB", &c, &files, &properties_),
            uint32_t(kCommConnectionEnded));
  EXPECT_EQ(names(files), std::vector<std::string>{"EMP"});  // what came before the failure stays
  EXPECT_FALSE(ui_.console.empty());                         // reported without a window: on the console

  // These vectors hide the fixture's names() from here on, so the check that calls it has to stand
  // above.
  std::vector<std::u16string> names, texts;
  // This query reports nothing itself and lets the exception through, unlike the file list above,
  // which turns it into a result code. EMP has three columns, so a second block is needed here
  // too.
  EXPECT_THROW(luTfGetColumnNames(kNoWindow, c, u"MYLIB", u"EMP", &names, &texts), DcCommException);
}

}  // namespace
}  // namespace hcy::test
