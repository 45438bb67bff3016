#pragma once
// Delimited (comma-separated) files of PC file types 12 and 18, and the comma-separated image that the
// display window puts on the clipboard under its format "Csv". Both place every value by row and
// column: skipped cells become empty quoted cells, text is quoted with inner quotes doubled, numbers are
// written with a decimal point.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hcytfutl/window.h"
#include "pcfiles/pc_file.hpp"

namespace hcy {

// The writer's position in rows and columns, shared by the file and the image.
class CsvCursor {
 public:
  explicit CsvCursor(uint32_t fieldCount = 0) : fieldCount_(fieldCount) {}
  // Appends to *out what leads from the current position to (row, column): the rest of earlier rows as
  // empty cells with CR LF, the empty cells before the column, and the separator. False, with nothing
  // appended, for a cell at or before one already taken.
  bool moveTo(uint32_t row, uint32_t column, std::string* out);
  // The cell at the position has been written.
  void taken(uint32_t row);
  // Appends the empty cells up to the last column of the current row.
  void finishRow(std::string* out) const;
  bool anyValue() const { return anyValue_; }
  uint32_t rowsWritten() const { return rowsWritten_; }

 private:
  uint32_t fieldCount_;
  uint32_t rowsWritten_ = 0;  // highest row written + 1
  bool anyValue_ = false;
  uint32_t row_ = 0;
  uint32_t cells_ = 0;  // cells already in the current row
};

// "a""b" for a"b: the text in double quotes with every inner double quote doubled.
void appendCsvQuoted(std::string* out, std::string_view text);

// The delimited family (types 12 and 18). The handle that makes it outlives it: the code-page option
// is read from there when a wide type turns UTF-16 text into bytes.
class DelimitedFile : public PcFileFormat {
 public:
  DelimitedFile(const LuTfPcFileHandle& handle, uint8_t decimalChar);
  ~DelimitedFile() override;

  void setDecimalChar(uint8_t c) { decimalChar_ = c ? c : '.'; }

  bool createFile(LuTfMessageReporter* reporter, const char16_t* name, bool replace) override;
  bool openFile(LuTfMessageReporter* reporter, const char16_t* name) override;
  bool writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value, uint32_t column,
                  uint32_t row, bool decFloatAsText) override;
  bool readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field, uint32_t* status,
                 uint32_t column, uint32_t row, LuTfSendRequest* request, uint32_t mode) override;
  bool checkNamesRow(LuTfMessageReporter* reporter, const char16_t* names, bool skip, bool* namesRow) override;
  bool skipRestOfRecord(LuTfMessageReporter* reporter) override;
  bool closeFile(LuTfMessageReporter* reporter, uint32_t endCode) override;

 private:
  // The next byte of the file, 0x1A at the end. A failed read sets readFailed_ and gives 0x1A.
  uint8_t peekByte(LuTfMessageReporter* reporter) {
    return readPos_ < inBuffer_ ? readBuffer_[readPos_] : nextBlock(reporter);
  }
  // peekByte when the block in hand is used up: the next one read.
  uint8_t nextBlock(LuTfMessageReporter* reporter);
  uint8_t getByte(LuTfMessageReporter* reporter);
  // As peekByte, but outside quotes a CR is dropped: CR LF reads as LF.
  uint8_t peekOutside(LuTfMessageReporter* reporter) {
    const uint8_t c = peekByte(reporter);
    return c == '\r' ? skipCarriageReturns(reporter) : c;
  }
  uint8_t skipCarriageReturns(LuTfMessageReporter* reporter);
  bool cutAccepted(LuTfMessageReporter* reporter, LuTfSendRequest* request);
  // Takes one field from the current position, with its separator or its line end (the end mark stays).
  // A quote as the field's first byte opens a quoted run in which CR, LF and the separator are the
  // value's and a doubled quote stands for one; any other quote, and a CR outside quotes, is dropped.
  // The value's bytes go straight to `out` (room for limit bytes), *length counting them, *cut set when
  // more came; a null out drops them.
  enum class FieldEnd : uint8_t { kSeparator, kRecord };
  FieldEnd scanField(LuTfMessageReporter* reporter, char* out, size_t limit, size_t* length, bool* cut);
  // scanField for the common field that lies whole in the block in hand: false, and nothing taken, for
  // any other.
  bool takeCommonField(char* out, size_t limit, size_t* length, FieldEnd* end);

  const LuTfPcFileHandle& handle_;
  uint8_t decimalChar_;
  CsvCursor cursor_;
  bool writing_ = false;
  std::vector<uint8_t> readBuffer_;  // made at the first read
  uint32_t readPos_ = 0;
  uint32_t inBuffer_ = 0;
  bool atEnd_ = false;
  bool readFailed_ = false;
  bool cutHandled_ = false;  // the cut-value message was handled once for this file
  bool lossReported_ = false;  // characters lost to the ANSI code page were reported once
  std::string out_, number_;   // the bytes of the cell being written and its number text, kept for the next
  std::string value_;          // the bytes of a wide field or a name being read, kept for the next
  LuTfBufferedFileRecord file_;
};

// The image block that stands for the clipboard's movable global memory: the caller owns it, and the
// display window hands bytes [0, size) to the ui service's clipboard under the format "Csv". The
// block is zero-filled beyond the bytes used.
inline constexpr char16_t kCsvClipFormat[] = u"Csv";  // the registered clipboard format of the image
struct CsvClipMemory {
  std::vector<uint8_t> block;
};

// The count of displayed columns that the display window sets; every image begun after takes it.
void setCsvClipDisplayedColumns(uint32_t count);
uint32_t csvClipDisplayedColumns();

}  // namespace hcy

struct LuTfCsvClipState {
  uint64_t size = 0;  // bytes of the block in use
  uint8_t decimalChar = '.';
  hcy::CsvCursor cursor;
};

// Makes the state and a block of 4,096 zero bytes; false (nothing made) when memory runs out.
bool luTfCsvClipBegin(void* ignored, uint64_t lineSize, LuTfCsvClipState** state, hcy::CsvClipMemory* memory);
int32_t luTfCsvClipSetDecimalChar(void* ignored, LuTfCsvClipState* state, char16_t decimalChar);
// A null value adds nothing. Types 1 (text), 20 (UTF-16 text, in the ANSI code page), 2 (number text)
// and 18 (double); any other type shows message 12 on the owner window and fails.
bool luTfCsvClipAddCell(LuTfWindowHandle owner, LuTfCsvClipState* state, hcy::CsvClipMemory* memory,
                        const LuTfFieldDesc& field, const void* value, uint32_t column, uint32_t row);
// Finishes the row, appends CR LF and gives the bytes used.
bool luTfCsvClipEnd(void* ignored, LuTfCsvClipState* state, hcy::CsvClipMemory* memory, uint64_t* size);
// Frees the state; the block stays with its owner.
int32_t luTfCsvClipFree(void* ignored, LuTfCsvClipState** state);
