// Host access as a caller of the shared library reaches it: by ordinal.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hcytfutl/catalog.h"
#include "hcytfutl/codepages.h"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/sql_names.h"

#include "tests/exports/export_addresses.hpp"

namespace {

using hcy::test::functionAddress;
using hcy::test::memberAddress;

// Compares each ordinal's address with that of the function linked under its name, so swapping two
// entries in the table fails here even though both would still resolve. Free functions are cast
// directly; member functions go through memberAddress, which takes the first word of the member
// pointer and so suits non-virtual ones only.
TEST(HostExports, OrdinalsResolveToTheirFunctions) {
  const struct {
    uint32_t ordinal;
    const void* function;
  } cases[] = {
      {20, reinterpret_cast<const void*>(&luTfListLibraryFiles)},
      {21, reinterpret_cast<const void*>(&luTfGetObjectList)},
      {23, reinterpret_cast<const void*>(&luTfGetUserLibraryList)},
      {43, reinterpret_cast<const void*>(&luTfQuoteSqlName)},
      {44, reinterpret_cast<const void*>(&luTfQuoteQualifiedName)},
      {66, reinterpret_cast<const void*>(&luTfGetObjectText)},
      {77, reinterpret_cast<const void*>(&luTfSetCodePages)},
      {167, reinterpret_cast<const void*>(&luTfCheckObjectExists)},
      {172, reinterpret_cast<const void*>(&luTfResetReceiveRequest)},
      {173, reinterpret_cast<const void*>(&luTfResetSendRequest)},
      {943, reinterpret_cast<const void*>(&luTfCopyLibraryList)},
      {652, memberAddress(&LuTfHostSession::ConnectOrReuse)},
      {654, memberAddress(&LuTfHostSession::Reuse)},
      {655, memberAddress(&LuTfHostSession::IsSecured)},
      {656, memberAddress(&LuTfHostSession::SetSystem)},
      {657, memberAddress(&LuTfHostSession::SetThread)},
      {658, memberAddress(&LuTfHostSession::CreateSystem)},
      {659, memberAddress(&LuTfHostSession::Reset)},
      {660, memberAddress(&LuTfHostSession::CheckStop)},
      {661, memberAddress(&LuTfHostSession::WaitDone)},
      {663, memberAddress(&LuTfHostSession::IsReusableFor)},
      {664, memberAddress(&LuTfHostSession::CompareSignOn)},
      {665, memberAddress(&LuTfHostSession::SetSignOnInfo)},
      {667, memberAddress(&LuTfDBConnection::UseDelimitedNames)},
      {926, memberAddress(&LuTfDBConnection::CallHostServer)},
      {927, memberAddress(&LuTfDBConnection::Update)},
      {928, memberAddress(&LuTfDBConnection::Connect)},
      {930, memberAddress(&LuTfDBConnection::CompareOptions)},
      {932, memberAddress(&LuTfDBConnection::CheckNLSSOptions)},
      {933, memberAddress(&LuTfDBConnection::SetNLSSOptions)},
      {934, memberAddress(&LuTfDBConnection::SameSortSequence)},
      {935, memberAddress(&LuTfDBConnection::SameSortTable)},
      {936, memberAddress(&LuTfDBConnection::SameLanguageId)},
      {937, memberAddress(&LuTfDBConnection::SameDateFormat)},
      {938, memberAddress(&LuTfDBConnection::SameDateSeparator)},
      {939, memberAddress(&LuTfDBConnection::SameTimeFormat)},
      {940, memberAddress(&LuTfDBConnection::SameTimeSeparator)},
      {941, memberAddress(&LuTfDBConnection::SameDecimalSeparator)},
      {942, memberAddress(&LuTfDBConnection::CompareLibraryList)},
      {944, memberAddress(&LuTfDBConnection::SetLibraryList)},
      {945, memberAddress(&LuTfDBConnection::AddLibrariesToList)},
      {947, memberAddress(&LuTfDBConnection::ExecuteImmediate)},
      {948, memberAddress(&LuTfDBConnection::SameIgnoreDecimalError)},
      {1006, memberAddress(&DbInfo::RemoveOverrides)},
      {1008, memberAddress(&DbInfo::GetCatalogObject)},
  };
  for (const auto& c : cases) EXPECT_EQ(hcyGetProcByOrdinal(c.ordinal), c.function) << c.ordinal;
  // These are checked only for being present; no address is given to compare them with.
  for (uint32_t ordinal : {1000u, 1003u, 1007u}) EXPECT_NE(hcyGetProcByOrdinal(ordinal), nullptr) << ordinal;
}

TEST(HostExports, TheStatementHolderUsesTheExportedTable) {
  auto* table = static_cast<void**>(hcyGetProcByOrdinal(1001));
  // Without this stop, a null table would go into the pointer arithmetic below.
  ASSERT_NE(table, nullptr);
  DbInfo* info = new DbInfo();
  // An object with virtual functions starts with a pointer to its table, so the first word of the
  // object is read as that pointer.
  void* const* vptr = *reinterpret_cast<void* const* const*>(info);
  // Equality shows that an object created by the caller uses the library's table and not a second
  // copy in the test program. With 8-byte pointers the object points 16 bytes past the exported
  // address.
  EXPECT_EQ(vptr, table + 2);  // behind the offset and the type information
  EXPECT_NE(info->GetCatalogObject(), nullptr);
  // decltype takes the signature from the header, so the cast follows the declaration if that
  // changes.
  auto setCodePages = reinterpret_cast<decltype(&luTfSetCodePages)>(hcyGetProcByOrdinal(77));
  EXPECT_EQ(setCodePages(info, 4, 0, 0), 0u);
  // Code page values of 0 still leave a usable setting: here the PC side ends up as CCSID 1208,
  // which is UTF-8.
  EXPECT_EQ(info->PcCcsid(), 1208);
  delete info;
}

TEST(HostExports, ThroughTheOrdinals) {
  auto quote = reinterpret_cast<decltype(&luTfQuoteQualifiedName)>(hcyGetProcByOrdinal(44));
  ASSERT_NE(quote, nullptr);
  std::u16string out;
  // Each part gets quotes of its own and the slash stays outside them, so LIB/FILE doesn't turn
  // into one quoted name.
  EXPECT_EQ(quote(out, u"LIB/FILE"), u"\"LIB\"/\"FILE\"");

  auto copy = reinterpret_cast<decltype(&luTfCopyLibraryList)>(hcyGetProcByOrdinal(943));
  // The target starts shorter than the source, so the copy has to grow it from one entry to two
  // and not just overwrite what is there.
  std::vector<LuTfLibraryEntry> from(2), to(1);
  from[1].name = u"LIBB";
  copy(to, from);
  // Must stop the test on a mismatch, as the next line reads the second entry.
  ASSERT_EQ(to.size(), 2u);
  EXPECT_EQ(to[1].name, u"LIBB");

  LuTfHostSession* session = new LuTfHostSession();
  // A session that was never given a system must answer both questions without a connection. These
  // calls use the linked symbols and not the ordinals.
  EXPECT_EQ(session->CheckStop(), LuTfHostSession::kNotStopped);
  EXPECT_EQ(session->State(), LuTfHostSession::kDisconnected);
  delete session;
}

}  // namespace
