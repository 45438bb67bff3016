// Downloads into HTML pages against the embedded host.
#include "hcytfutl/html.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/transfer/rcs_fixture.hpp"
#include "transfer/html_writer.hpp"

namespace hcy::test {
namespace {

class HtmlRunTest : public RecordSetTest {
 protected:
  void SetUp() override {
    RecordSetTest::SetUp();
    request_.session = &session_;
    request_.OutputDevice = kRcsHtml;
    request_.sql.OrderBy = u"EMPNO";
    request_.PCFile = fromUtf8(pcDir_.file("report.htm"));
  }
  uint32_t runApi(LuTfWindowHandle owner = 0, uint32_t interval = 0) {
    handle_ = newHandle();
    LuTfMessageReporter reporter(kLuTfModeApi, owner, handle_);
    reporter.SetProgressInterval(interval);
    status_ = LuTfTransferStatus{};
    return luTfStartReceiveToHTML(&reporter, &request_, &status_, nullptr);
  }
  std::string page(const std::string& name = "report.htm") const { return pcDir_.read(name); }

  TempFolder pcDir_;
  LuTfTransferStatus status_{};
};

TEST_F(HtmlRunTest, Scratch) {
  ASSERT_EQ(runApi(), 1u) << ::testing::PrintToString(reported());
  std::printf("%s\n", page().c_str());
}

}  // namespace
}  // namespace hcy::test
