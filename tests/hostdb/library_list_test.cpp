// The request's library list against the list a connection sent: same, add, or restart.
#include "hostdb/library_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hcy::LibraryList;

// "B:X E:Y" gives a front entry X and an end entry Y.
LibraryList list(std::u16string_view text) {
  LibraryList out;
  uint32_t position = 0;
  while (!text.empty()) {
    const size_t blank = text.find(u' ');
    const std::u16string_view item = text.substr(0, blank);
    LuTfLibraryEntry e;
    e.position = position++;
    e.name = item.substr(2);
    e.flag = item[0] == u'E' ? LuTfLibraryEntry::kEnd : LuTfLibraryEntry::kFront;
    out.push_back(e);
    text = blank == std::u16string_view::npos ? std::u16string_view() : text.substr(blank + 1);
  }
  return out;
}

std::u16string text(const LibraryList& l) {
  std::u16string out;
  for (const auto& e : l) {
    if (!out.empty()) out += u' ';
    out += (e.flag == LuTfLibraryEntry::kEnd ? u"E:" : u"B:") + e.name;
  }
  return out;
}

TEST(LibraryList, Compare) {
  const struct {
    const char16_t* request;
    const char16_t* connection;
    uint32_t result;
    const char16_t* toAdd;
  } cases[] = {
      {u"", u"", hcy::kLibraryListSame, u""},
      {u"B:A E:B", u"B:A E:B", hcy::kLibraryListSame, u""},
      {u"E:B B:A", u"B:A E:B", hcy::kLibraryListSame, u""},  // the host's list is the same
      {u"B:A", u"", hcy::kLibraryListAdd, u"B:A"},
      {u"", u"B:A", hcy::kLibraryListRestart, u""},
      // An end entry added at the end keeps the connection.
      {u"E:A E:B E:C", u"E:A E:B", hcy::kLibraryListAdd, u"E:C"},
      // A front entry added in front of the front entries keeps it too.
      {u"B:Z B:A", u"B:A", hcy::kLibraryListAdd, u"B:Z"},
      {u"B:Z B:A E:Y", u"B:A", hcy::kLibraryListAdd, u"B:Z E:Y"},
      // Removals anywhere restart, the head included.
      {u"B:Z B:W", u"B:X", hcy::kLibraryListRestart, u""},
      {u"B:Y B:Z", u"B:X B:Y", hcy::kLibraryListRestart, u""},
      {u"E:A", u"E:A E:B", hcy::kLibraryListRestart, u""},
      {u"E:B E:C", u"E:A E:B", hcy::kLibraryListRestart, u""},
      // A front entry appended behind the others would land in front of them: restart.
      {u"B:A B:C", u"B:A", hcy::kLibraryListRestart, u""},
      // Reflagged.
      {u"E:A", u"B:A", hcy::kLibraryListRestart, u""},
      // A library twice is refused by the host: a new connection reports it.
      {u"B:X B:X", u"B:X", hcy::kLibraryListRestart, u""},
      {u"B:X E:X", u"", hcy::kLibraryListRestart, u""},
      {u"E:a", u"E:A", hcy::kLibraryListRestart, u""},  // names compare exactly
  };
  for (const auto& c : cases) {
    LibraryList add = list(u"B:STALE");
    EXPECT_EQ(hcy::compareLibraryLists(list(c.request), list(c.connection), &add), c.result)
        << std::string(c.request, c.request + std::char_traits<char16_t>::length(c.request));
    EXPECT_EQ(text(add), c.toAdd);
  }
}

TEST(LibraryList, PositionsAreNotCompared) {
  LibraryList request = list(u"B:A E:B");
  request[0].position = 7;
  LibraryList add;
  EXPECT_EQ(hcy::compareLibraryLists(request, list(u"B:A E:B"), &add), hcy::kLibraryListSame);
}

}  // namespace
