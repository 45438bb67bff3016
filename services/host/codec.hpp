#pragma once
// Cells of row blocks and values of parameter blocks in every conversion kind. Text passes through
// hcy::codePages(); single-byte pages are asked once for their 256 characters and then read from that
// answer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostdb.hpp"
#include "services/host/store.hpp"

namespace hcy::host {

// A value as SQLite holds it.
struct RawValue {
  int type = 5;  // SQLITE_INTEGER 1, SQLITE_FLOAT 2, SQLITE_TEXT 3, SQLITE_BLOB 4, SQLITE_NULL 5
  int64_t i = 0;
  double d = 0;
  std::string_view s;  // text (UTF-8) or blob bytes
};

// The code page of a CCSID for codePages(); 0 for CCSID 65535 (no conversion).
uint32_t codePageOfCcsid(uint32_t ccsid);

// UTF-8 text to the bytes of a code page and back (1201: UTF-16BE, 1200: UTF-16LE, 65001: UTF-8).
// *substituted (when given) grows by the characters the page lacks, written as its substitute.
bool utf8ToPage(uint32_t codePage, std::string_view utf8, std::string* out, size_t* substituted = nullptr);
bool pageToUtf8(uint32_t codePage, std::string_view bytes, std::string* out);
// Blank of a code page: 0x40 in EBCDIC pages, else 0x20.
char blankOf(uint32_t codePage);

struct CellContext {
  const DcAttributes* attributes = nullptr;
  uint32_t pcCodePage = 1252;
  bool translated = true;
};

// The cell of `v` for a column of type `t` in conversion kind `kind`: 0; kDcSubstituted with the cell
// written when characters of the text are not in the target page; or 6107 / 6101 with an empty cell.
// A null value gives out->null.
int32_t encodeCell(const RawValue& v, const HostType& t, uint32_t kind, const CellContext& c, DcCell* out);

// Where a cell is written: `bytes` from `base` on, so that a row block takes its cells one after the
// other without a copy. The buffer only grows.
struct CellOut {
  std::vector<uint8_t>& bytes;
  size_t base = 0;
  uint32_t length = 0;  // of the cell written
  bool null = false;
  // Room for n bytes of the cell.
  uint8_t* room(size_t n) {
    if (bytes.size() < base + n) bytes.resize(base + n);
    return bytes.data() + base;
  }
};
int32_t encodeCell(const RawValue& v, const HostType& t, uint32_t kind, const CellContext& c, CellOut* out);

// A parameter value on its way to the store.
struct ParamValue {
  enum Kind { Unset, Null, Default, Int, Real, Text, Blob, Refused } kind = Unset;
  int64_t i = 0;
  double d = 0;
  std::string s;
  int32_t code = 0;  // of a refused value
};

// Reads a parameter in conversion kind `kind` into the stored form of `t`. 0, kDcTruncated,
// kDcRounded, or a refusal code (the value then Refused).
int32_t decodeParam(const uint8_t* bytes, uint32_t length, const HostType& t, uint32_t kind, const CellContext& c,
                    ParamValue* out);

// The stored form of any value for a column of type `t` (the hcy_store function): 0 or a host error.
int32_t storeValue(const RawValue& v, const HostType& t, const DcAttributes& a, ParamValue* out, SqlError* error);

}  // namespace hcy::host
