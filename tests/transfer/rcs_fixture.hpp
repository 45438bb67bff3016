#pragma once
// Downloads through the receive record set against the embedded host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sync.hpp"
#include "tests/hostdb/rqs_engine_fixture.hpp"
#include "transfer/rcs.hpp"

namespace hcy::test {

struct DownloadedField {
  LuTfFieldDesc pc;
  std::string value;  // text fields as UTF-8 (UTF-16 ones converted), binary forms as hexadecimal
};

struct Download {
  bool opened = false;
  uint8_t noRows = 0;
  bool readToEnd = false;
  std::vector<LuTfFieldDesc> pcTable;
  std::vector<std::vector<DownloadedField>> rows;
};

// A caller's window that sets the stop event when a run posts the progress notice (wParam 8) of a
// given row: download runs post message 1025, uploads 1026.
class StoppingUi : public ConsoleUi {
 public:
  explicit StoppingUi(uint32_t notice = 1025) : notice_(notice) {}
  bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (message == notice_ && wParam == 8 && lParam == stopAt && event) sync().setEvent(event);
    return ConsoleUi::postMessage(window, message, wParam, lParam);
  }
  void* event = nullptr;
  intptr_t stopAt = 0;

 private:
  uint32_t notice_;
};

class RecordSetTest : public RqsEngineTest {
 protected:
  // A table LIB/MANY of one integer column holding 1 to count, as the request's host file.
  void manyRows(int count) {
    run("CREATE TABLE LIB/MANY (N INTEGER)");
    std::string sql = "INSERT INTO LIB/MANY VALUES (1)";
    for (int i = 2; i <= count; ++i) sql += ", (" + std::to_string(i) + ")";
    run(sql);
    request_.sql.HostFile = u"LIB/MANY";
    request_.sql.OrderBy = u"N";
  }

  static bool isWideText(const LuTfFieldDesc& d) {
    return d.type == kLuTfFieldUtf16 || d.type == kLuTfFieldNumericUtf16 || d.type == kLuTfFieldDecFloatWide;
  }
  static bool isNarrowText(const LuTfFieldDesc& d) {
    return d.type == kLuTfFieldChar || d.type == kLuTfFieldNumericText || d.type == kLuTfFieldDecFloat ||
           ((d.type == kLuTfFieldFloat4 || d.type == kLuTfFieldFloat8) && (d.flags & kLuTfFieldNumberAsText));
  }
  static std::string render(const LuTfFieldDesc& d, const uint8_t* value) {
    const size_t n = static_cast<size_t>(d.valueLength);
    if (isWideText(d)) {
      std::u16string wide(n / 2, u'\0');
      for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<char16_t>(value[2 * i] | (value[2 * i + 1] << 8));
      return toUtf8(wide);
    }
    if (isNarrowText(d)) return std::string(reinterpret_cast<const char*>(value), n);
    static const char* digits = "0123456789ABCDEF";
    std::string hex = "0x";
    for (size_t i = 0; i < n; ++i) hex += {digits[value[i] >> 4], digits[value[i] & 15]};
    return hex;
  }

  // Opens the request, reads every field to the end of the data, closes.
  Download download(LuTfMessageReporter& reporter, uint32_t showWarnings = 0) {
    Download d;
    auto* rs = new LuTfRecordSet{};
    d.opened = luTfRcsOpen(&reporter, rs, request_, info_.get(), 1, &d.noRows, request_.properties);
    if (d.opened) {
      uint32_t count = 0;
      LuTfFieldDesc* table = luTfRcsCopyFDT(&reporter, rs, &count);
      d.pcTable.assign(table, table + count);
      std::free(table);
      std::vector<uint8_t> value(rs->ValueBufferSize());
      for (;;) {
        LuTfFieldDesc desc;
        uint8_t endOfData = 0;
        uint32_t written = 0;
        const uint32_t field = rs->currentField;
        if (!luTfRcsGetFieldData(&reporter, rs, value.data(), value.size(), &desc, &endOfData, info_.get(), 0,
                                 rs->rowsDone, &written, field, showWarnings, nullptr,
                                 request_.properties.StoreDecFAsChar)) {
          break;
        }
        if (endOfData) {
          d.readToEnd = true;
          break;
        }
        if (field == 0) d.rows.emplace_back();
        d.rows.back().push_back({desc, render(desc, value.data())});
      }
    }
    luTfRcsClose(rs);
    return d;
  }
};

}  // namespace hcy::test
