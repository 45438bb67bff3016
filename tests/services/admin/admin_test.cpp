// The administration policy read from its file in the Windows directory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/admin.hpp"
#include "platform/signon.hpp"
#include "platform/utf.hpp"

namespace hcy {
namespace {

// Every call but userId() gives a fixed answer, so two instances differ for the policy only in the
// id they were built with.
class User : public HostSystem {
 public:
  explicit User(std::u16string id) : id_(std::move(id)) {}
  std::u16string systemName() const override { return u"SYS"; }
  void setOwnerWindow(void*) override {}
  int32_t setUserId(std::u16string_view) override { return 0; }
  std::u16string userId() const override { return id_; }
  int32_t setSignOnMode(uint32_t) override { return 0; }
  int32_t setPromptMode(uint32_t) override { return 0; }
  void setPassword(std::u16string_view) override {}
  int32_t setSecureSockets(bool) override { return 0; }
  bool secureSockets() const override { return false; }
  int32_t signOn() override { return 0; }
  int32_t connectedFor(uint32_t, bool*) const override { return 0; }
  bool signedOn() const override { return true; }
  DcMessageRecord messageRecord() const override { return {}; }
  std::unique_ptr<HostConversation> conversation() override { return nullptr; }
  std::unique_ptr<HostServerRequest> serverRequest(uint16_t, uint16_t) override { return nullptr; }

 private:
  std::u16string id_;
};

class Policy : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "hcy-admin-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of templ, and dir_
    // takes the finished name.
    dir_ = ::mkdtemp(templ.data());
    ::setenv("HCY_WINDOWS_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("HCY_WINDOWS_DIR");
    std::filesystem::remove_all(dir_);
  }
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before a policy call can read it.
  void write(const std::string& text) { std::ofstream(dir_ + "/HCYADMIN.INI") << text; }
  std::string dir_;
};

TEST_F(Policy, WithoutAPolicyFileEverythingIsAllowed) {
  User u(u"ANYONE");
  for (uint32_t id : {3011u, 3021u, 4201u, 4202u, 3131u, 3211u, 3041u, 3251u}) EXPECT_TRUE(adminPolicy().allowed(id, &u));
}

// Each case asks the three forms of the question and expects one answer from all of them.
TEST_F(Policy, RefusalsForEveryUserAndForOneUser) {
  write("[Restricted]\r\n*ALL=3011, 3021\r\njsmith=4201,3131\r\nOTHER=12x4,3211\r\n");
  User smith(u"JSMITH"), other(u"OTHER");
  struct Case {
    User* user;
    uint32_t id;
    bool allowed;
  };
  // Id 301 is the start of the refused 3011, so this case fails if ids are compared as pieces of
  // text.
  const Case cases[] = {{&smith, 3011, false}, {&other, 3021, false}, {&smith, 4201, false}, {&smith, 3131, false},
                        {&other, 4201, true},  {&smith, 4202, true},  {&other, 3211, false}, {&other, 124, true},
                        {&smith, 301, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(adminPolicy().allowed(c.id, c.user), c.allowed);
    EXPECT_EQ(adminPolicy().allowedWithWindow(nullptr, c.id, c.user), c.allowed);
    std::u16string text;
    EXPECT_EQ(adminPolicy().allowedWithText(c.id, c.user, &text), c.allowed);
    // The text is filled exactly when the answer is a refusal, and it then names the id in decimal
    // digits.
    EXPECT_EQ(text.empty(), c.allowed);
    if (!c.allowed) {
      EXPECT_NE(toUtf8(text).find(std::to_string(c.id)), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace hcy
