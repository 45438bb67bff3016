#pragma once
// The request's library list against the list an open connection last sent to the host.
#include <cstdint>
#include <vector>

#include "hcytfutl/requests.h"

namespace hcy {

using LibraryList = std::vector<LuTfLibraryEntry>;

// Results of compareLibraryLists.
inline constexpr uint32_t kLibraryListSame = 0;
inline constexpr uint32_t kLibraryListAdd = 1;      // *toAdd holds the entries to add
inline constexpr uint32_t kLibraryListRestart = 2;  // only a new connection gives the request's list

// The host's list is the front entries ('B') in their order, the job's own libraries, then the end
// entries ('E') in their order; the connection can only add entries at the front or at the end. So the
// request's list is reached by adding when the connection's front entries end the request's front
// entries and its end entries begin the request's end entries; anything else (a library removed,
// moved or reflagged, anywhere in the list) needs a restart, as does a library named twice, which the
// host refuses. Entries are equal when flag and name are; the position is not compared. Entries with
// a flag other than front or end are never sent and are not compared. `toAdd` may be null when only
// the result is wanted.
uint32_t compareLibraryLists(const LibraryList& request, const LibraryList& connection, LibraryList* toAdd);

}  // namespace hcy
