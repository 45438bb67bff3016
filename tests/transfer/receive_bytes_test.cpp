// The bytes of every PC file type a download writes, for one fixed table, against files kept under
// tests/data/receive_bytes. The table has enough rows to cross the write buffers, the blocks of a
// workbook's row index and many sectors of its compound file; a change in the way files are written
// must leave every byte where it was. HCY_WRITE_RECEIVE_BYTES=1 writes the files anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "hcytfutl/receive_to_disk.h"
#include "tests/transfer/rcs_fixture.hpp"

namespace hcy::test {
namespace {

constexpr int kRows = 1000;

class ReceiveBytesTest : public RecordSetTest {
 protected:
  void SetUp() override {
    RecordSetTest::SetUp();
    run("CREATE TABLE LIB/FIXED (I INTEGER, D2 DECIMAL(11, 2), D5 DECIMAL(15, 5), C CHAR(20), V VARCHAR(40), "
        "DT DATE, F DOUBLE)");
    // Values of every sign and length, a quote and a comma in the texts, and a null in every column now
    // and then.
    for (int first = 1; first <= kRows; first += 250) {
      std::string sql = "INSERT INTO LIB/FIXED VALUES ";
      for (int i = first; i < first + 250; ++i) {
        if (i > first) sql += ", ";
        const bool null = i % 97 == 0;
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1990 + i % 40, 1 + i % 12, 1 + i % 28);
        std::ostringstream row;
        row << "(" << (i % 2 ? i * 7919 : -i * 13) << ", " << (null ? "NULL" : std::to_string(i * 37 % 100000) + ".25")
            << ", " << (i % 3 ? "" : "-") << i % 9973 << "." << 10000 + i % 89999 << ", '"
            << (i % 5 ? "NAME" + std::to_string(i) : "O''K, \"Q\"") << "', '"
            << std::string(static_cast<size_t>(i % 40), static_cast<char>('a' + i % 26)) << "', "
            << (null ? std::string("NULL") : "'" + std::string(date) + "'") << ", "
            << (i % 11 ? std::to_string(i / 7.0) : std::string("-1.5E10")) << ")";
        sql += row.str();
      }
      run(sql);
    }
    request_.session = &session_;
    request_.OutputDevice = kRcsPcFile;
    request_.sql.HostFile = u"LIB/FIXED";
    request_.sql.OrderBy = u"I";
    request_.SaveFDF = 0;
    request_.CrtOpt = 1;
    request_.FileOps = 0;
    request_.ConvType = 1;
    request_.PCFile = fromUtf8(pcDir_.file("out"));
  }

  TempFolder pcDir_;
};

std::string kept(uint32_t type, uint32_t convType) {
  return std::string(HCY_TEST_DATA_DIR) + "/receive_bytes/type-" + std::to_string(type) +
         (convType == 1 ? "" : "-" + std::to_string(convType)) + ".bin";
}

// A workbook's summary stream holds the time it was written (a property of type 64, eight bytes): those
// bytes are taken from the new file before the two are compared.
void takeWriteTime(const std::string& got, std::string* expected) {
  const std::string fileTime("\x40\0\0\0", 4);
  size_t at = 0;
  while (at < got.size() && at < expected->size() && got[at] == (*expected)[at]) ++at;
  const size_t property = expected->rfind(fileTime, at);
  if (at >= expected->size() || property == std::string::npos || at >= property + 12 || got.size() < property + 12)
    return;
  expected->replace(property + 4, 8, got, property + 4, 8);
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ReceiveBytesTest, EveryTypeAsItWasWritten) {
  const char* rewrite = std::getenv("HCY_WRITE_RECEIVE_BYTES");
  int compared = 0;
  // Every type in the ANSI page, and UTF-16 text, which needs a page of its own.
  std::vector<std::pair<uint32_t, uint32_t>> cases;
  for (uint32_t type = 1; type <= 22; ++type) cases.emplace_back(type, 1);
  cases.emplace_back(21, 5);
  for (const auto& [type, convType] : cases) {
    SCOPED_TRACE("type " + std::to_string(type) + " page option " + std::to_string(convType));
    request_.PCFileType = type;
    request_.ConvType = convType;
    const std::string path = kept(type, convType);
    handle_ = newHandle();
    LuTfMessageReporter reporter(kLuTfModeApi, 0, handle_);
    LuTfTransferStatus status{};
    const bool written = luTfReceiveToDisk(&reporter, &request_, &status, nullptr) == 1;
    if (rewrite && *rewrite == '1') {
      std::remove(path.c_str());
      if (written) std::ofstream(path, std::ios::binary) << pcDir_.read("out");
      continue;
    }
    EXPECT_EQ(written, exists(path)) << ::testing::PrintToString(reported());
    if (!written) continue;
    std::string expected = readAll(path);
    const std::string got = pcDir_.read("out");
    takeWriteTime(got, &expected);
    ASSERT_EQ(got.size(), expected.size());
    size_t at = 0;
    while (at < got.size() && got[at] == expected[at]) ++at;
    EXPECT_EQ(at, got.size()) << "the first differing byte";
    ++compared;
  }
  if (!rewrite) {
    EXPECT_GT(compared, 0) << "the kept files are missing";
  }
}

// Files on a disk that fills up after a given number of bytes.
class FillingDisk : public PosixFiles {
 public:
  bool write(FileHandle file, const void* buffer, uint32_t length, uint32_t* bytesWritten) override {
    if (length > room) {
      if (bytesWritten) *bytesWritten = 0;
      setLastError(kErrorDiskFull);
      return false;
    }
    room -= length;
    return PosixFiles::write(file, buffer, length, bytesWritten);
  }
  uint64_t room = 0;
};

// A disk that is full from the first byte and one that fills in the middle of the rows or only at the
// close: the download fails in each with the disk's error and the same report, whether the bytes failed
// at a write or at the close.
TEST_F(ReceiveBytesTest, AFullDiskFailsTheDownloadWhereverItFills) {
  FillingDisk disk;
  ScopedService<Files> scope(disk);
  // A workbook is written through its compound file, which names a full medium in its own terms.
  const std::pair<uint32_t, uint32_t> cases[] = {{1, 112},  {3, 112},  {5, 112},  {9, 112},         {12, 112},
                                                 {14, 112}, {18, 112}, {22, 112}, {16, 0x80030070u}};
  for (const auto& [type, code] : cases) {
    SCOPED_TRACE("type " + std::to_string(type));
    request_.PCFileType = type;
    std::vector<std::string> firstReport;
    for (uint64_t room : {uint64_t{0}, uint64_t{70000}, uint64_t{1} << 40}) {
      SCOPED_TRACE("room " + std::to_string(room));
      disk.room = room;
      handle_ = newHandle();
      LuTfMessageReporter reporter(kLuTfModeApi, 0, handle_);
      LuTfTransferStatus status{};
      const uint32_t result = luTfReceiveToDisk(&reporter, &request_, &status, nullptr);
      if (room == uint64_t{1} << 40) {
        EXPECT_EQ(result, 1u) << "a disk with room enough";
        continue;
      }
      EXPECT_EQ(result, 0u);
      EXPECT_EQ(status.resultCode, code);
      // The close may add its own failed write to that of a row: the texts count, not how often.
      std::vector<std::string> report = reported();
      report.erase(std::unique(report.begin(), report.end()), report.end());
      ASSERT_FALSE(report.empty());
      if (room == 0)
        firstReport = report;
      else
        EXPECT_EQ(report, firstReport);
    }
  }
}

}  // namespace
}  // namespace hcy::test
