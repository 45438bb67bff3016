/*
 * Checks the trace lines by pointing the default core at a file in the test's folder, running
 * traced code and reading the file back. Scopes write a line on entry and another on exit, and
 * line objects gather their pieces until they end. The file must therefore be read after the
 * objects concerned are gone or ended. An empty file name turns tracing off.
 */
#include "foundation/trace.hpp"

#include "tests/foundation/fixture.hpp"

namespace hcy::test {
namespace {

// The library's trace objects belong to the default core service; the trace file is its setting.
class TraceTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    path = env.windowsDir.file("trace.txt");
    defaultCore().setTraceFile(fromUtf8(path));
  }
  void TearDown() override {
    // The default core is shared beyond this test, so its trace file is cleared while the fixture
    // is still up.
    defaultCore().setTraceFile(u"");
    FoundationTest::TearDown();
  }
  static Core& defaultCore() { return ServiceTraits<Core>::defaultInstance(); }
  std::string trace() { return env.windowsDir.read("trace.txt"); }
  std::string path;
};

// The scope holds the address of rc and reads it when it is destroyed, so rc is declared first and
// the result must be stored in it before returning.
int32_t traced(int32_t value) {
  int32_t rc = 0;
  LuTfTraceScope scope("tracedFunction", &rc);
  rc = value;
  return rc;
}

bool tracedBool() {
  bool ok = false;
  LuTfTraceScope scope("tracedBool", &ok);
  ok = true;
  return ok;
}

TEST_F(TraceTest, ScopesWriteEntryAndExitWithTheResult) {
  EXPECT_TRUE(luTfTracing());
  EXPECT_TRUE(luTfTracing(luTfSecondTrace));
  traced(-7);
  tracedBool();
  {
    // The largest 32-bit value shows that the result is written by its own type: as a signed
    // number it would read -1.
    uint32_t code = 4294967295u;
    LuTfTraceScope scope("unsignedCode", &code);
  }
  { LuTfTraceScope scope("plain", luTfSecondTrace); }
  const std::string t = trace();
  EXPECT_NE(std::string::npos, t.find("Data Transfer[128] > tracedFunction\n"));
  EXPECT_NE(std::string::npos, t.find("Data Transfer[128] < tracedFunction rc=-7\n"));
  EXPECT_NE(std::string::npos, t.find("Data Transfer[128] < tracedBool rc=true\n"));
  EXPECT_NE(std::string::npos, t.find("< unsignedCode rc=4294967295\n"));
  EXPECT_NE(std::string::npos, t.find("Data Transfer[200] < plain\n"));
}

TEST_F(TraceTest, LinesOfTextNumbersAndDumps) {
  const uint8_t packed[] = {0x45, 0x67, 0x8D};
  // An unnamed line object ends with its statement, and that completes the line in the file.
  LuTfTraceLine() << "CreateFile: " << u"C:\\data\\x.csv" << " rc=" << 2u;
  LuTfTraceLine(luTfSecondTrace) << "value " << int64_t{-5} << ' ' << 1.5 << ' ' << LuTfHex(packed, 3);
  {
    LuTfTraceLine line;
    line << "ended";
    line.End();
    // Whatever is added after End() is dropped, and the destructor does not write the line again.
    line << " ignored";
  }
  const std::string t = trace();
  EXPECT_NE(std::string::npos, t.find("Data Transfer[128] CreateFile: C:\\data\\x.csv rc=2\n"));
  EXPECT_NE(std::string::npos, t.find("Data Transfer[200] value -5 1.5 45 67 8D\n"));
  EXPECT_NE(std::string::npos, t.find("] ended\n"));
  EXPECT_EQ(std::string::npos, t.find("ignored"));
}

TEST_F(TraceTest, NothingIsWrittenWhileTracingIsOff) {
  // Turned off before any scope or line is created, so both kinds are tried with tracing off from
  // their start.
  defaultCore().setTraceFile(u"");
  EXPECT_FALSE(luTfTracing());
  traced(1);
  LuTfTraceLine line;
  EXPECT_FALSE(line.On());
  line << "x";
  line.End();
  EXPECT_EQ("", trace());
}

}  // namespace
}  // namespace hcy::test
