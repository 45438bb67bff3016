// The exported interface as a caller sees it: only libhcytfutl.so is linked.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/message_reporter.hpp"
#include "hcytfutl/attach.h"
#include "hcytfutl/error.h"
#include "hcytfutl/error_handle.h"

extern char** environ;

namespace {

struct Entry {
  uint32_t ordinal;
  const char* symbol;
};

// The list is included twice with different macros: this pass keeps the numbered entries and drops
// the others, the next does the reverse.
#define HCY_ORDINAL(n, symbol) {n, symbol},
#define HCY_SYMBOL(symbol)
const Entry kOrdinals[] = {
#include "ordinals_all.inc"
};
#undef HCY_ORDINAL
#undef HCY_SYMBOL

#define HCY_ORDINAL(n, symbol)
#define HCY_SYMBOL(symbol) symbol,
// The closing null ends the loop over the names and keeps the array valid even if the list has no
// unnumbered entry.
const char* const kUnnumbered[] = {
#include "ordinals_all.inc"
    nullptr};
#undef HCY_ORDINAL
#undef HCY_SYMBOL

void* library() {
  static void* handle = [] {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&hcyGetProcByOrdinal), &info);
    // RTLD_NOLOAD gives a handle to the copy already in the process, found through the address of
    // one of its functions, and null rather than loading a second one.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  }();
  return handle;
}

std::u16string text(HcyErrorHandle h, uint32_t index) {
  char16_t buffer[512];
  uint32_t length = 0;
  EXPECT_EQ(0u, hcyErrorHandleText(h, index, buffer, 512, &length));
  // length counts characters without the terminator, so it can be used as the string's size.
  return std::u16string(buffer, length);
}

TEST(Exports, TheLibraryIsAttached) {
  // A null handle must be caught here: on Linux it equals RTLD_DEFAULT, and dlsym would then
  // search the whole process.
  ASSERT_NE(nullptr, library());
  EXPECT_EQ(0u, hcyAttachResult());
}

TEST(Exports, EveryOrdinalResolvesToItsSymbol) {
  for (const auto& e : kOrdinals) {
    void* bySymbol = dlsym(library(), e.symbol);
    ASSERT_NE(nullptr, bySymbol) << e.ordinal << " " << e.symbol;
    EXPECT_EQ(bySymbol, hcyGetProcByOrdinal(e.ordinal)) << e.ordinal << " " << e.symbol;
  }
}

TEST(Exports, NumbersOutsideTheTableGiveNull) {
  std::set<uint32_t> used;
  for (const auto& e : kOrdinals) used.insert(e.ordinal);
  // Pins 22 as a gap. The loop below skips whatever the table lists, so it alone wouldn't notice
  // if 22 were given a function.
  EXPECT_EQ(0u, used.count(22));
  EXPECT_EQ(nullptr, hcyGetProcByOrdinal(22));
  for (uint32_t n = 0; n < 2200; ++n) {
    if (!used.count(n)) {
      EXPECT_EQ(nullptr, hcyGetProcByOrdinal(n)) << n;
    }
  }
  EXPECT_EQ(nullptr, hcyGetProcByOrdinal(65535));
  EXPECT_EQ(nullptr, hcyGetProcByOrdinal(0xFFFFFFFFu));
}

TEST(Exports, UnnumberedSymbolsAreExportedAndOthersHidden) {
  for (const char* const* s = kUnnumbered; *s; ++s) EXPECT_NE(nullptr, dlsym(library(), *s)) << *s;
  // dlsym takes mangled names, which contain the parameter types, so these must be kept in step
  // with the functions' signatures.
  for (const char* hidden : {"_Z19luTfIsNumericColumnj", "_Z17luTfProcessAttachv", "_ZTVN3hcy11CoreServiceE",
                             "_ZN19LuTfMessageReporter5QueueEjjPKDsjS1_S1_", "_Z15luTfDbMessageIdi"}) {
    EXPECT_EQ(nullptr, dlsym(library(), hidden)) << hidden;
  }
}

TEST(Exports, TheErrorRecordIsCaughtByTheCaller) {
  // A catch clause in the caller matches a thrown object by its type information, so the library
  // has to export that symbol.
  auto* info = static_cast<const std::type_info*>(dlsym(library(), "_ZTI9LuTfError"));
  ASSERT_NE(nullptr, info);
  EXPECT_STREQ(typeid(LuTfError).name(), info->name());
}

TEST(Exports, TheCallerReadsBackItsErrorHandle) {
  HcyErrorHandle h = 0;
  ASSERT_EQ(0u, hcyErrorHandleCreate(&h));
  {
    // The reporter is gone before anything is read back, so the records must live in the handle
    // and not in the reporter.
    LuTfMessageReporter r(kLuTfModeApi, 0, h);
    r.ReportMessage(2, 5, u"HCYTFMSG.DLL", 7005, u"7");
    r.ReportText(1, u"a plain warning", 0);
  }
  uint32_t count = 0, value = 0;
  ASSERT_EQ(0u, hcyErrorHandleCount(h, &count));
  ASSERT_EQ(2u, count);
  EXPECT_EQ(0u, hcyErrorHandleClass(h, 0, &value));
  EXPECT_EQ(2u, value);
  EXPECT_EQ(0u, hcyErrorHandleMessageId(h, 0, &value));
  EXPECT_EQ(5u, value);
  EXPECT_EQ(0u, hcyErrorHandleAttributes(h, 0, &value));
  EXPECT_EQ(16u, value);
  // Only one insert was given: %1 became 7 and %2 stays in the text as it is.
  EXPECT_EQ(u"The value in row 7, column %2 is not valid for its field type.", text(h, 0));
  EXPECT_EQ(u"a plain warning", text(h, 1));
  EXPECT_EQ(0u, hcyErrorHandleClass(h, 1, &value));
  EXPECT_EQ(1u, value);

  char16_t file[32];
  uint32_t length = 0;
  EXPECT_EQ(0u, hcyErrorHandleMessageFile(h, 0, file, 32, &length));
  EXPECT_EQ(u"HCYTFMSG.DLL", std::u16string(file));
  // A plain text has no message file; that is a success with length 0, not an error.
  EXPECT_EQ(0u, hcyErrorHandleMessageFile(h, 1, file, 32, &length));
  EXPECT_EQ(0u, length);
  EXPECT_EQ(0u, hcyErrorHandleInsertCount(h, 0, &value));
  EXPECT_EQ(1u, value);
  char16_t mark[4], insert[8];
  EXPECT_EQ(0u, hcyErrorHandleInsert(h, 0, 0, mark, 4, insert, 8, &length));
  EXPECT_EQ(u"%1", std::u16string(mark));
  EXPECT_EQ(u"7", std::u16string(insert));
  // The first record has a single insert, at index 0, so index 1 is past the end and gives 259.
  EXPECT_EQ(259u, hcyErrorHandleInsert(h, 0, 1, mark, 4, insert, 8, &length));

  // A small buffer gets what fits, always ended, with the whole length.
  char16_t small[6];
  // Six units hold five characters and the terminator. The reported 15 is the full length, so a
  // buffer of 16 would do.
  EXPECT_EQ(122u, hcyErrorHandleText(h, 1, small, 6, &length));
  EXPECT_EQ(u"a pla", std::u16string(small));
  EXPECT_EQ(15u, length);

  // With two records the valid indexes are 0 and 1.
  EXPECT_EQ(259u, hcyErrorHandleClass(h, 2, &value));
  EXPECT_EQ(87u, hcyErrorHandleClass(h, 0, nullptr));
  EXPECT_EQ(87u, hcyErrorHandleCreate(nullptr));
  // Clearing empties the handle but leaves it usable, as the count of 0 shows; after the delete
  // the same calls give 6.
  EXPECT_EQ(0u, hcyErrorHandleClear(h));
  EXPECT_EQ(0u, hcyErrorHandleCount(h, &count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(0u, hcyErrorHandleDelete(h));
  EXPECT_EQ(6u, hcyErrorHandleCount(h, &count));
  EXPECT_EQ(6u, hcyErrorHandleDelete(h));
}

// Run in a child process whose install directory holds no modules (see the next test).
TEST(ExportsDetached, EveryOrdinalIsRefusedAfterAFailedAttach) {
  // In an ordinary run the library has attached and the checks below would fail, so they wait for
  // the variable the parent sets.
  if (!getenv("HCY_EXPECT_DETACHED")) GTEST_SKIP() << "runs in the child of FailedAttachClosesTheLibrary";
  EXPECT_EQ(126u, hcyAttachResult());
  for (const auto& e : kOrdinals) EXPECT_EQ(nullptr, hcyGetProcByOrdinal(e.ordinal)) << e.ordinal;
  // A skipped test also exits with 0, so this file is the parent's proof that the checks really
  // ran.
  if (FILE* ran = fopen((std::string(getenv("HCY_WINDOWS_DIR")) + "/ran").c_str(), "w")) fclose(ran);
}

TEST(Exports, FailedAttachClosesTheLibrary) {
  char dirTemplate[] = "/tmp/hcyexports.XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dirTemplate));
  const std::string dir = dirTemplate;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // Both prefixes are 16 characters long. The old settings are dropped because getenv could
    // otherwise find them before the new ones.
    if (std::strncmp(*e, "HCY_INSTALL_DIR=", 16) && std::strncmp(*e, "HCY_WINDOWS_DIR=", 16))
      env.emplace_back(*e);
  }
  env.push_back("HCY_INSTALL_DIR=" + dir);
  env.push_back("HCY_WINDOWS_DIR=" + dir);
  env.push_back("HCY_EXPECT_DETACHED=1");
  std::vector<char*> envp;
  // These pointers lead into the strings of env, which must not grow from here on.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // This process has already attached, so the failure needs a new one; the test starts its own
  // binary again with only the detached test selected.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=ExportsDetached.*";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(0, posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()));
  int status = 0;
  // The wait comes before the files are looked at, so the child has finished writing them.
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_TRUE(std::filesystem::exists(dir + "/ran")) << "the child ran the check";
  // The failed load was reported where the user finds it.
  std::string log;
  if (FILE* f = fopen((dir + "/hcymsg.log").c_str(), "r")) {
    char buf[512];
    // One read of at most 512 bytes, so the message has to appear near the start of the log. If
    // the log is missing, the string stays empty and the check below fails.
    size_t n = fread(buf, 1, sizeof buf, f);
    log.assign(buf, n);
    fclose(f);
  }
  EXPECT_NE(std::string::npos, log.find("HCYTFMSG.DLL could not be loaded"));
  std::filesystem::remove_all(dir);
}

}  // namespace
