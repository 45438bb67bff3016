#pragma once
// The shared string table of a BIFF8 workbook (the SST record and its CONTINUE records), as the reader
// keeps it: where each string's pieces lie in the workbook stream, never the texts themselves. A
// LABELSST cell costs one seek and one read per piece of its string.
#include <cstdint>
#include <vector>

namespace hcy {
class StorageStream;
}

class LuTfBiffSst {
 public:
  // The longest CONTINUE body the table reads.
  static constexpr uint32_t kContinueRoom = 8224;

  struct Piece {
    uint8_t wide = 0;  // 16-bit characters
    uint32_t characters = 0;
    uint64_t position = 0;  // stream position of the piece's first character
  };
  struct Entry {
    uint32_t characters = 0;  // cch
    uint32_t collected = 0;
    uint32_t skipAfter = 0;  // 4 x rich-text runs + extended data size
    std::vector<Piece> pieces;
  };

  explicit LuTfBiffSst(hcy::StorageStream* stream) : stream_(stream) {}

  // `body` is the SST record's body; the stream stands just after it. Reads the CONTINUE records the
  // strings run into. A malformed table fails with its failure code printed.
  bool Load(const uint8_t* body, uint32_t length);
  // String i into buffer: *length holds the capacity in bytes and receives the bytes given; *wide is 1
  // when the text is UTF-16 (8-bit pieces of a UTF-16 text are widened). The stream position stays.
  bool GetString(uint32_t index, uint8_t* buffer, uint32_t* length, uint8_t* wide);

  uint32_t StringCount() const { return stringCount_; }
  const std::vector<Entry>& Strings() const { return strings_; }

 private:
  bool ParseString(Entry* entry);
  bool ReadContinue();
  bool Skip(uint64_t bytes);
  void Advance(uint32_t bytes);
  bool Fail(uint32_t code);

  hcy::StorageStream* stream_;
  uint64_t endPosition_ = 0;   // just after the SST body
  uint64_t nextPosition_ = 0;  // stream position of the next unread byte of the table
  uint32_t bytesLeft_ = 0;     // of the current record
  const uint8_t* cursor_ = nullptr;
  uint32_t stringCount_ = 0;
  std::vector<Entry> strings_;
  std::vector<uint8_t> record_;    // the SST body
  std::vector<uint8_t> continue_;  // the CONTINUE body being parsed
};
