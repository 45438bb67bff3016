#include "pcfiles/formats/biff8_sst.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pcfiles/formats/biff8_records.hpp"
#include "platform/storage.hpp"
#include "platform/ui.hpp"
#include "services/ui/headless_ui.hpp"

namespace {

// A workbook stream held in memory.
class MemoryStream : public hcy::StorageStream {
 public:
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
  hcy::HResult read(void* buffer, uint32_t length, uint32_t* got) override {
    const size_t n = pos_ >= bytes_.size() ? 0 : std::min<size_t>(length, bytes_.size() - pos_);
    if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    *got = static_cast<uint32_t>(n);
    return hcy::kSOk;
  }
  hcy::HResult write(const void*, uint32_t, uint32_t*) override { return hcy::kStgAccessDenied; }
  hcy::HResult seek(int64_t distance, uint32_t origin, uint64_t* position) override {
    const int64_t base = origin == hcy::kStreamSeekSet   ? 0
                         : origin == hcy::kStreamSeekCur ? static_cast<int64_t>(pos_)
                                                         : static_cast<int64_t>(bytes_.size());
    if (base + distance < 0) return hcy::kStgInvalidFunction;
    pos_ = static_cast<size_t>(base + distance);
    if (position) *position = pos_;
    return hcy::kSOk;
  }
  hcy::HResult setSize(uint64_t) override { return hcy::kStgAccessDenied; }
  uint64_t size() const override { return bytes_.size(); }
  size_t pos_ = 0;

 private:
  std::string bytes_;
};

std::string u16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string u32(uint32_t v) {
  return u16(static_cast<uint16_t>(v)) + u16(static_cast<uint16_t>(v >> 16));
}
std::string rec(uint16_t type, const std::string& body) {
  return u16(type) + u16(static_cast<uint16_t>(body.size())) + body;
}
std::string wide(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += u16(c);
  return out;
}
// A string of the table: 8-bit or UTF-16 characters, with runs and extended data when asked.
std::string sstString(const std::u16string& text, bool sixteen, uint16_t runs = 0, uint32_t extended = 0) {
  std::string out = u16(static_cast<uint16_t>(text.size()));
  out += static_cast<char>((sixteen ? 1 : 0) | (runs ? 8 : 0) | (extended ? 4 : 0));
  if (runs) out += u16(runs);
  if (extended) out += u32(extended);
  if (sixteen) {
    out += wide(text);
  } else {
    for (char16_t c : text) out += static_cast<char>(c);
  }
  return out + std::string(4u * runs + extended, '\x55');
}

struct Table {
  std::string stream;  // SST (and CONTINUE) records, then EOF
  std::string body;    // the SST body
};
// The SST body of `count` strings, split into CONTINUE records at the given offsets of `strings`
// (each CONTINUE begins with `flags` when a string's characters continue, given per split).
Table table(uint32_t count, const std::string& strings,
            std::vector<std::pair<size_t, std::string>> splits = {}) {
  Table t;
  std::string head = u32(count) + u32(count);
  size_t from = 0;
  std::vector<std::string> bodies;
  std::string lead;
  for (const auto& [at, prefix] : splits) {
    bodies.push_back(lead + strings.substr(from, at - from));
    lead = prefix;
    from = at;
  }
  bodies.push_back(lead + strings.substr(from));
  t.body = head + bodies[0];
  t.stream = rec(0x00FC, t.body);
  for (size_t i = 1; i < bodies.size(); ++i) t.stream += rec(0x003C, bodies[i]);
  t.stream += rec(0x000A, "");
  return t;
}

class Sst : public ::testing::Test {
 protected:
  // Loads the table from a stream placed just after the SST record.
  bool load(const Table& t) {
    stream = std::make_unique<MemoryStream>(t.stream);
    stream->pos_ = 4 + t.body.size();
    sst = std::make_unique<LuTfBiffSst>(stream.get());
    return sst->Load(reinterpret_cast<const uint8_t*>(t.body.data()), static_cast<uint32_t>(t.body.size()));
  }
  // The text of string i as UTF-16 (8-bit texts widened here), or "<fail>".
  std::u16string text(uint32_t i, uint32_t capacity = 65536) {
    std::vector<uint8_t> buffer(capacity + 8, 0xEE);
    uint32_t length = capacity;
    uint8_t isWide = 0;
    if (!sst->GetString(i, buffer.data(), &length, &isWide)) return u"<fail>";
    EXPECT_EQ(buffer[capacity], 0xEE) << "written past the capacity";
    std::u16string out;
    for (uint32_t k = 0; k < length; k += isWide ? 2 : 1)
      out +=
          isWide ? static_cast<char16_t>(buffer[k] | (buffer[k + 1] << 8)) : static_cast<char16_t>(buffer[k]);
    return out;
  }
  hcy::HeadlessUi ui;
  hcy::ScopedService<hcy::Ui> uiScope{ui};
  std::unique_ptr<MemoryStream> stream;
  std::unique_ptr<LuTfBiffSst> sst;
};

TEST_F(Sst, StringsOfBothWidthsWithRunsAndExtendedData) {
  const std::string strings = sstString(u"plain", false) + sstString(u"\u20ac uro", true) +
                              sstString(u"rich", false, 2, 0) + sstString(u"ext", true, 0, 6) +
                              sstString(u"", false) + sstString(u"both", false, 1, 3);
  ASSERT_TRUE(load(table(6, strings)));
  const std::u16string expected[] = {u"plain", u"\u20ac uro", u"rich", u"ext", u"", u"both"};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(text(i), expected[i]) << i;
  EXPECT_EQ(text(6), u"<fail>");
  // The stream stays where the caller left it.
  stream->pos_ = 3;
  text(1);
  EXPECT_EQ(stream->pos_, 3u);
}

TEST_F(Sst, StringsRunningIntoContinueRecords) {
  // "abcdef" starts 8-bit in the SST record and goes on 16-bit: one UTF-16 text. A header ending at
  // the record's end: the characters begin after the CONTINUE's flags byte. Rich-text runs whose bytes
  // cross into the next CONTINUE are skipped there.
  const std::string first = sstString(u"abcdef", false);
  const std::string second = sstString(u"xyz", false);
  const std::string third = sstString(u"runs", false, 3);
  std::string strings =
      first.substr(0, 3 + 3) + wide(u"d\u00e9f") + second.substr(0, 3) + second.substr(3) + third;
  const size_t split1 = 6, split2 = 6 + 6 + 3, split3 = split2 + 3 + 3 + 5 + 4 + 5;  // 5 bytes into the runs
  Table t = table(3, strings, {{split1, "\x01"}, {split2, std::string(1, '\0')}, {split3, ""}});
  ASSERT_TRUE(load(t));
  EXPECT_EQ(text(0), u"abcd\u00e9f");
  EXPECT_EQ(text(1), u"xyz");
  EXPECT_EQ(text(2), u"runs");
  ASSERT_EQ(sst->Strings()[0].pieces.size(), 2u);
}

TEST_F(Sst, MalformedTablesFailWithoutOverrun) {
  struct Case {
    const char* what;
    Table t;
    const char* printed;
  };
  std::string longer = sstString(u"abc", false);
  Table tooLong = table(1, longer.substr(0, 4), {{4, std::string(8300, 'x')}});
  const Case cases[] = {
      {"more strings than bytes", table(3, sstString(u"one", false)), "*** 277\n"},
      {"characters missing at the end", table(1, longer.substr(0, 5)), "*** 300\n"},
      {"a CONTINUE above 8,224 bytes", tooLong, "*** 300\n"},
      {"runs cut short", table(1, sstString(u"r", false, 4).substr(0, 8)), "*** 306\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load(c.t));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  }
}

TEST_F(Sst, AStringLongerThanTheBufferFails) {
  ASSERT_TRUE(load(table(1, sstString(std::u16string(100, u'w'), true))));
  testing::internal::CaptureStdout();
  EXPECT_EQ(text(0, 199), u"<fail>");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** 191\n");
  EXPECT_EQ(text(0, 200), std::u16string(100, u'w'));
}

// A LABELSST cell becomes the LABEL of its string, in place; an index past the table fails.
TEST_F(Sst, LabelsOfSharedStrings) {
  ASSERT_TRUE(load(table(2, sstString(u"first", false) + sstString(u"\u00e9t\u00e9", true))));
  struct Case {
    uint32_t index;
    bool ok;
    std::string label;
  };
  for (const Case& c : {Case{1, true, u16(3) + "\x01" + wide(u"\u00e9t\u00e9")},
                        Case{0, true, u16(5) + '\0' + "first"}, Case{2, false, ""}}) {
    std::vector<uint8_t> body(100, 0);
    const std::string cell = u16(4) + u16(2) + u16(15) + u32(c.index);
    std::memcpy(body.data(), cell.data(), cell.size());
    uint16_t type = 0x00FD, length = 10;
    testing::internal::CaptureStdout();
    EXPECT_EQ(hcy::biff8::labelFromSst(*sst, body.data(), &type, &length, body.size()), c.ok);
    testing::internal::GetCapturedStdout();
    if (!c.ok) continue;
    EXPECT_EQ(type, 0x0204);
    EXPECT_EQ(std::string(body.begin(), body.begin() + length), u16(4) + u16(2) + u16(15) + c.label);
  }
}

}  // namespace
