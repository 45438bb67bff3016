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

extern "C" void* hcyGetProcByOrdinal(uint32_t ordinal);

namespace {

// The code address of a non-virtual member function.
template <class M>
const void* address(M member) {
  const void* code = nullptr;
  static_assert(sizeof(M) >= sizeof(code));
  std::memcpy(&code, &member, sizeof code);
  return code;
}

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
      {652, address(&LuTfHostSession::ConnectOrReuse)},
      {654, address(&LuTfHostSession::Reuse)},
      {655, address(&LuTfHostSession::IsSecured)},
      {656, address(&LuTfHostSession::SetSystem)},
      {657, address(&LuTfHostSession::SetThread)},
      {658, address(&LuTfHostSession::CreateSystem)},
      {659, address(&LuTfHostSession::Reset)},
      {660, address(&LuTfHostSession::CheckStop)},
      {661, address(&LuTfHostSession::WaitDone)},
      {663, address(&LuTfHostSession::IsReusableFor)},
      {664, address(&LuTfHostSession::CompareSignOn)},
      {665, address(&LuTfHostSession::SetSignOnInfo)},
      {667, address(&LuTfDBConnection::UseDelimitedNames)},
      {926, address(&LuTfDBConnection::CallHostServer)},
      {927, address(&LuTfDBConnection::Update)},
      {928, address(&LuTfDBConnection::Connect)},
      {930, address(&LuTfDBConnection::CompareOptions)},
      {932, address(&LuTfDBConnection::CheckNLSSOptions)},
      {933, address(&LuTfDBConnection::SetNLSSOptions)},
      {934, address(&LuTfDBConnection::SameSortSequence)},
      {935, address(&LuTfDBConnection::SameSortTable)},
      {936, address(&LuTfDBConnection::SameLanguageId)},
      {937, address(&LuTfDBConnection::SameDateFormat)},
      {938, address(&LuTfDBConnection::SameDateSeparator)},
      {939, address(&LuTfDBConnection::SameTimeFormat)},
      {940, address(&LuTfDBConnection::SameTimeSeparator)},
      {941, address(&LuTfDBConnection::SameDecimalSeparator)},
      {942, address(&LuTfDBConnection::CompareLibraryList)},
      {944, address(&LuTfDBConnection::SetLibraryList)},
      {945, address(&LuTfDBConnection::AddLibrariesToList)},
      {947, address(&LuTfDBConnection::ExecuteImmediate)},
      {948, address(&LuTfDBConnection::SameIgnoreDecimalError)},
      {1006, address(&DbInfo::RemoveOverrides)},
      {1008, address(&DbInfo::GetCatalogObject)},
  };
  for (const auto& c : cases) EXPECT_EQ(hcyGetProcByOrdinal(c.ordinal), c.function) << c.ordinal;
  for (uint32_t ordinal : {1000u, 1003u, 1007u}) EXPECT_NE(hcyGetProcByOrdinal(ordinal), nullptr) << ordinal;
}

TEST(HostExports, TheStatementHolderUsesTheExportedTable) {
  auto* table = static_cast<void**>(hcyGetProcByOrdinal(1001));
  ASSERT_NE(table, nullptr);
  DbInfo* info = new DbInfo();
  void* const* vptr = *reinterpret_cast<void* const* const*>(info);
  EXPECT_EQ(vptr, table + 2);  // behind the offset and the type information
  EXPECT_NE(info->GetCatalogObject(), nullptr);
  auto setCodePages = reinterpret_cast<decltype(&luTfSetCodePages)>(hcyGetProcByOrdinal(77));
  EXPECT_EQ(setCodePages(info, 4, 0, 0), 0u);
  EXPECT_EQ(info->PcCcsid(), 1208);
  delete info;
}

TEST(HostExports, ThroughTheOrdinals) {
  auto quote = reinterpret_cast<decltype(&luTfQuoteQualifiedName)>(hcyGetProcByOrdinal(44));
  ASSERT_NE(quote, nullptr);
  std::u16string out;
  EXPECT_EQ(quote(out, u"LIB/FILE"), u"\"LIB\"/\"FILE\"");

  auto copy = reinterpret_cast<decltype(&luTfCopyLibraryList)>(hcyGetProcByOrdinal(943));
  std::vector<LuTfLibraryEntry> from(2), to(1);
  from[1].name = u"LIBB";
  copy(to, from);
  ASSERT_EQ(to.size(), 2u);
  EXPECT_EQ(to[1].name, u"LIBB");

  LuTfHostSession* session = new LuTfHostSession();
  EXPECT_EQ(session->CheckStop(), LuTfHostSession::kNotStopped);
  EXPECT_EQ(session->State(), LuTfHostSession::kDisconnected);
  delete session;
}

}  // namespace
