/*
 * Splits both lists by flag and compares them part by part, so how front and end entries
 * interleave in a list does not matter.
 */
#include "hostdb/library_list.hpp"

#include <algorithm>
#include <set>
#include <string>

namespace hcy {
namespace {

struct Split {
  LibraryList front, end;
};

Split split(const LibraryList& list) {
  Split s;
  for (const auto& e : list) {
    if (e.flag == LuTfLibraryEntry::kFront) s.front.push_back(e);
    if (e.flag == LuTfLibraryEntry::kEnd) s.end.push_back(e);
  }
  return s;
}

bool same(const LuTfLibraryEntry& a, const LuTfLibraryEntry& b) {
  return a.flag == b.flag && a.name == b.name;
}

bool hasDuplicate(const Split& s) {
  // One set serves both parts, so a name at the front and again at the end counts as a duplicate.
  std::set<std::u16string> names;
  for (const auto* part : {&s.front, &s.end}) {
    for (const auto& e : *part) {
      if (!names.insert(e.name).second) return true;
    }
  }
  return false;
}

}  // namespace

uint32_t compareLibraryLists(const LibraryList& request, const LibraryList& connection, LibraryList* out) {
  // A caller that only wants the verdict passes no list.
  LibraryList unused;
  LibraryList* toAdd = out ? out : &unused;
  // Cleared before either input is read, so out must not point to request or connection.
  toAdd->clear();
  const Split r = split(request);
  const Split c = split(connection);
  if (r.front.empty() && r.end.empty() && c.front.empty() && c.end.empty()) return kLibraryListSame;
  if (hasDuplicate(r)) return kLibraryListRestart;
  // The connection's front entries must end the request's, its end entries begin the request's.
  if (c.front.size() > r.front.size() || c.end.size() > r.end.size()) return kLibraryListRestart;
  // The size check above keeps this from wrapping and std::equal from overrunning the request.
  // With request front A, B, C and connection front B, C, newFront is 1 and A is added.
  const size_t newFront = r.front.size() - c.front.size();
  if (!std::equal(c.front.begin(), c.front.end(), r.front.begin() + newFront, same) ||
      !std::equal(c.end.begin(), c.end.end(), r.end.begin(), same)) {
    return kLibraryListRestart;
  }
  toAdd->assign(r.front.begin(), r.front.begin() + newFront);
  toAdd->insert(toAdd->end(), r.end.begin() + c.end.size(), r.end.end());
  return toAdd->empty() ? kLibraryListSame : kLibraryListAdd;
}

}  // namespace hcy
