#pragma once
// PC file type 5: the Data Interchange Format. A download writes the header at create, one tuple per row
// and the trailer at close (the tuple count is patched into the header then); an upload reads the header
// at open and then the items tuple by tuple.
#include <cstdint>
#include <string>
#include <vector>

#include "pcfiles/pc_file.hpp"

struct LuTfSendRequest;

namespace hcy {
// A value cut by a reader of the text families: message 11 with `code`. In API mode every cut is
// reported, as a warning (and, with `markAccepted`, the request's warning-accepted byte set) when the
// reporter accepts warnings, else as an error; outside API mode only the first cut of a file (*shown) is
// handled. True when the read goes on.
bool handleFormatCut(LuTfMessageReporter* reporter, uint32_t* shown, LuTfSendRequest* request, uint32_t code,
                     bool markAccepted);
}  // namespace hcy

class LuTfDifFile : public hcy::PcFileFormat {
 public:
  // The decimal char, the field count and the PC code page are read from the handle when used.
  explicit LuTfDifFile(const LuTfPcFileHandle& handle);
  ~LuTfDifFile() override;

  bool createFile(LuTfMessageReporter* reporter, const char16_t* name, bool replace) override;
  bool openFile(LuTfMessageReporter* reporter, const char16_t* name) override;
  bool writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value, uint32_t column,
                  uint32_t row, bool decFloatAsText) override;
  bool readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field, uint32_t* status,
                 uint32_t column, uint32_t row, LuTfSendRequest* request, uint32_t mode) override;
  bool checkNamesRow(LuTfMessageReporter* reporter, const char16_t* names, bool skip, bool* namesRow) override;
  bool skipRestOfRecord(LuTfMessageReporter* reporter) override;
  bool closeFile(LuTfMessageReporter* reporter, uint32_t endCode) override;

  // Item codes of the reader.
  enum Item : uint16_t {
    kTable = 0, kVectors = 1, kTuples = 2, kData = 3, kOtherHeader = 32,
    kNumber = 33, kString = 34, kBeginOfTuple = 35, kEndOfData = 36,
  };

 private:
  enum class Line { kRead, kEnd, kError };
  enum class Got { kItem, kEnd, kError };

  bool put(LuTfMessageReporter* reporter, std::string_view text);
  bool refill(LuTfMessageReporter* reporter);
  bool seekTo(LuTfMessageReporter* reporter, uint64_t position);
  uint64_t position() const { return bufferStart_ + readPos_; }
  Line readLine(LuTfMessageReporter* reporter, std::string* line);
  Got readItem(LuTfMessageReporter* reporter);
  bool formatError(LuTfMessageReporter* reporter);
  void readFailed(LuTfMessageReporter* reporter);
  Got skipToTuple(LuTfMessageReporter* reporter);

  const LuTfPcFileHandle& handle_;
  LuTfBufferedFileRecord file_;
  std::u16string name_;
  uint32_t placeholder_ = 0;   // file position of the tuple count
  uint32_t tuples_ = 0;
  uint32_t cutShown_ = 0;
  bool lfLines_ = false;       // reading: the lines end with LF alone
  // The last item read.
  uint16_t item_ = 0;
  std::string value_;          // v of a data item
  uint32_t indicator_ = 0;     // 0 V, 1 ERROR, 2 TRUE, 3 FALSE, 4 NA or other
  std::string text_;           // the string of a string item
  // The read buffer and the file position of its first byte.
  std::vector<uint8_t> buffer_;
  uint64_t bufferStart_ = 0;
  uint32_t bytesInBuffer_ = 0;
  uint32_t readPos_ = 0;
};
