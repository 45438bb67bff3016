// The library list of a request through the transfer API, and the status block's initial state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/transfer/api_fixture.hpp"

namespace hcy::test {
namespace {

using LibraryApiTest = ApiTest;

// Turns each entry into one string of name, side and position, so a whole list compares in one
// assertion: a name B with kFront and position 0 reads "B front 0". A flag other than kFront reads
// as "end".
std::vector<std::string> entries(const LuTfRequestProperties& p) {
  std::vector<std::string> out;
  for (const LuTfLibraryEntry& e : p.libraryList)
    out.push_back(toUtf8(e.name) + (e.flag == LuTfLibraryEntry::kFront ? " front" : " end") + " " +
                  std::to_string(e.position));
  return out;
}

// Each case starts from a fresh list, makes one call, then compares the code, the whole list and
// the whole message queue, so a refused call must also leave the list as it was.
TEST_F(LibraryApiTest, Add) {
  struct Case {
    const char* name;
    std::vector<std::u16string> before;
    const char16_t* library;
    int32_t position;
    uint32_t code;
    std::vector<std::string> after;
    std::vector<std::string> queued;
  };
  // Only position 1 selects the front; 0 and 2 both append, and the stored position is 0 either
  // way. Names are folded to upper case before they are stored or compared, yet the duplicate
  // message quotes the caller's spelling, qGpl.
  const Case cases[] = {
      {"position 1 into an empty list", {}, u"qgpl", 1, 0, {"QGPL front 0"}, {}},
      {"position 1 goes in front", {u"A"}, u"b", 1, 0, {"B front 0", "A end 0"}, {}},
      {"any other position appends", {u"A"}, u"b", 0, 0, {"A end 0", "B end 0"}, {}},
      {"position 2 appends", {u"A"}, u"b", 2, 0, {"A end 0", "B end 0"}, {}},
      {"a lower-case duplicate",
       {u"QGPL"},
       u"qGpl",
       1,
       7463,
       {"QGPL end 0"},
       {"463:The library qGpl is in the library list already."}},
      {"no name", {u"A"}, nullptr, 1, 7465, {"A end 0"}, {"465:No library name was given."}},
      {"an empty name", {u"A"}, u"", 1, 7465, {"A end 0"}, {"465:No library name was given."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handle is shared by the cases and the queue is compared as a whole, so a message left
    // from the case before would fail this one.
    core().clearErrorHandle(handle_);
    LuTfRequestProperties p;
    // Fills the list directly, past the API, so the starting names are stored as written and carry
    // the "end" flag.
    for (const std::u16string& name : c.before) p.libraryList.emplace_back(0, name, LuTfLibraryEntry::kEnd);
    EXPECT_EQ(luTfApiAddLibrary(c.library, c.position, &p, handle_), c.code);
    EXPECT_EQ(entries(p), c.after);
    EXPECT_EQ(held(handle_), c.queued);
  }
  core().clearErrorHandle(handle_);
  // Without properties there is no list to add to: the call is refused with 7012 and queues
  // message 12.
  EXPECT_EQ(luTfApiAddLibrary(u"A", 1, nullptr, handle_), 7012u);
  EXPECT_EQ(queuedIds(), std::vector<uint32_t>{12});
}

TEST_F(LibraryApiTest, Remove) {
  struct Case {
    const char* name;
    std::vector<std::u16string> before;
    const char16_t* library;
    uint32_t code;
    std::vector<std::string> after;
    std::vector<std::string> queued;
  };
  // Removal ignores case and takes the first match only: {A, B, A} without "a" leaves {B, A}. A
  // null name searches for the empty text, hence the two spaces in its message.
  const Case cases[] = {
      {"the first of two is removed", {u"A", u"B", u"A"}, u"a", 0, {"B end 0", "A end 0"}, {}},
      {"not in the list", {u"A"}, u"b", 7464, {"A end 0"}, {"464:The library b is not in the library list."}},
      {"an empty list", {}, u"a", 7464, {}, {"464:The library a is not in the library list."}},
      {"no name counts as the empty text",
       {u"A"},
       nullptr,
       7464,
       {"A end 0"},
       {"464:The library  is not in the library list."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core().clearErrorHandle(handle_);
    LuTfRequestProperties p;
    for (const std::u16string& name : c.before) p.libraryList.emplace_back(0, name, LuTfLibraryEntry::kEnd);
    EXPECT_EQ(luTfApiRemoveLibrary(c.library, &p, handle_), c.code);
    EXPECT_EQ(entries(p), c.after);
    EXPECT_EQ(held(handle_), c.queued);
  }
  // Missing properties give the same code as a name that is not in the list, where adding has a
  // code of its own for them.
  EXPECT_EQ(luTfApiRemoveLibrary(u"A", nullptr, handle_), 7464u);
}

TEST_F(LibraryApiTest, CountAndGet) {
  LuTfRequestProperties p;
  // Starts at 99 so that the 0 below must have been written by the call; null properties count as
  // an empty list.
  uint32_t count = 99;
  EXPECT_EQ(luTfApiGetLibraryCount(&count, nullptr), 0u);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(luTfApiAddLibrary(u"first", 0, &p, handle_), 0u);
  ASSERT_EQ(luTfApiAddLibrary(u"second", 0, &p, handle_), 0u);
  EXPECT_EQ(luTfApiGetLibraryCount(&count, &p), 0u);
  EXPECT_EQ(count, 2u);

  // Must be null before the first call, because each successful call gives back the text the
  // pointer holds before it stores a new one.
  char16_t* text = nullptr;
  ASSERT_EQ(luTfApiGetLibrary(0, &text, &p, handle_), 0u);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"FIRST");
  // The text of an earlier call is given back and replaced.
  ASSERT_EQ(luTfApiGetLibrary(1, &text, &p, handle_), 0u);
  EXPECT_EQ(std::u16string(text), u"SECOND");

  // A failed call must leave both the pointer and its text alone, since the caller still has to
  // free it. With two entries the valid indexes are 0 and 1.
  char16_t* const kept = text;
  EXPECT_EQ(luTfApiGetLibrary(2, &text, &p, handle_), 7410u) << "index equal to the count";
  EXPECT_EQ(text, kept);
  LuTfRequestProperties empty;
  EXPECT_EQ(luTfApiGetLibrary(0, &text, &empty, handle_), 7410u);
  EXPECT_EQ(luTfApiGetLibrary(0, &text, nullptr, handle_), 7410u);
  EXPECT_EQ(text, kept);
  EXPECT_TRUE(queuedIds().empty()) << "no such entry is not reported";
  // The last text belongs to the caller and goes back through the C allocator.
  std::free(text);
}

TEST_F(LibraryApiTest, InitStatus) {
  EXPECT_EQ(luTfApiInitStatus(nullptr), 0u);
  LuTfTransferStatus s;
  // The 0xAB fill makes a member the call forgets show up in the byte comparison; a zeroed block
  // would hide it.
  std::memset(&s, 0xAB, sizeof s);
  EXPECT_EQ(luTfApiInitStatus(&s), 0u);
  LuTfTransferStatus expected{};
  expected.success = 1;
  EXPECT_EQ(std::memcmp(&s, &expected, sizeof s), 0);
}

}  // namespace
}  // namespace hcy::test
