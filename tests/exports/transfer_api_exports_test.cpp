// The transfer API as a caller of the shared library reaches it: by ordinal.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "hcytfutl/transfer_api.h"
#include "tests/exports/export_addresses.hpp"

namespace {

using hcy::test::functionAddress;

// Pairs each number with the address of the linked function. Callers bind to the number alone, so
// a renumbered function would send them into another one with different parameters.
TEST(TransferApiExports, OrdinalsResolveToTheirFunctions) {
  const struct {
    uint32_t ordinal;
    const void* function;
  } cases[] = {
      {300, functionAddress(&luTfApiGetRequestFileKind)},
      {301, functionAddress(&luTfApiReadOldDownloadRequest)},
      {302, functionAddress(&luTfApiReadDownloadRequest)},
      {303, functionAddress(&luTfApiReadOldUploadRequest)},
      {304, functionAddress(&luTfApiReadUploadRequest)},
      {305, functionAddress(&luTfApiSetReceiveSystem)},
      {306, functionAddress(&luTfApiSetSendSystem)},
      {307, functionAddress(&luTfApiReceive)},
      {308, functionAddress(&luTfApiSend)},
      {309, functionAddress(&luTfApiReceiveToHTML)},
      {312, functionAddress(&luTfApiResetSendRequest)},
      {313, functionAddress(&luTfApiResetReceiveRequest)},
      {314, functionAddress(&luTfApiWriteDownloadRequest)},
      {315, functionAddress(&luTfApiWriteUploadRequest)},
      {316, functionAddress(&luTfApiEndSession)},
      {317, functionAddress(&luTfApiInitStatus)},
      {318, functionAddress(&luTfApiAddLibrary)},
      {319, functionAddress(&luTfApiGetLibraryCount)},
      {320, functionAddress(&luTfApiRemoveLibrary)},
      {321, functionAddress(&luTfApiGetLibrary)},
      {322, functionAddress(&luTfApiSetHtmlCharset)},
      {323, functionAddress(&luTfApiStartReceiveToHTML)},
      {324, functionAddress(&luTfApiStartReceive)},
      {325, functionAddress(&luTfApiStartSend)},
      {326, functionAddress(&luTfApiStop)},
      {327, functionAddress(&luTfApiLoadSendFdf)},
  };
  // The comparison does not stop at the first mismatch, so one run lists every row that is wrong.
  for (const auto& c : cases) EXPECT_EQ(hcyGetProcByOrdinal(c.ordinal), c.function) << c.ordinal;
  // The numbering has a gap between 309 and 312, and both numbers in it must answer null.
  for (uint32_t unused : {310u, 311u}) EXPECT_EQ(hcyGetProcByOrdinal(unused), nullptr) << unused;
}

TEST(TransferApiExports, StatusAndStopThroughTheOrdinals) {
  auto init = reinterpret_cast<decltype(&luTfApiInitStatus)>(hcyGetProcByOrdinal(317));
  auto stop = reinterpret_cast<decltype(&luTfApiStop)>(hcyGetProcByOrdinal(326));
  auto count = reinterpret_cast<decltype(&luTfApiGetLibraryCount)>(hcyGetProcByOrdinal(319));
  // Checked before use, since the calls below go straight through these pointers.
  ASSERT_TRUE(init && stop && count);
  LuTfTransferStatus status;
  // Filling the structure with a non-zero pattern proves that the initialiser writes the fields:
  // without that, each would still read 0x5A5A5A5A. It sets success to 1 and the counters to 0, so
  // a fresh status counts as successful.
  std::memset(&status, 0x5A, sizeof status);
  EXPECT_EQ(init(&status), 0u);
  EXPECT_EQ(status.success, 1u);
  EXPECT_EQ(status.resultCode, 0u);
  EXPECT_EQ(status.rows, 0u);
  // A null first argument is refused with 87 and does not crash.
  EXPECT_EQ(stop(nullptr, 1, 1), 87u);
  // The start value 7 shows that the count is written: a null list is no error and counts as
  // having 0 libraries.
  uint32_t n = 7;
  EXPECT_EQ(count(&n, nullptr), 0u);
  EXPECT_EQ(n, 0u);
}

}  // namespace
