#pragma once
// PC file type 14: text with one record per line, fields separated by TAB and lines ended by CR LF. A
// whole record is gathered before it is written.
#include <cstdint>
#include <string>
#include <vector>

#include "pcfiles/pc_file.hpp"

struct LuTfReceiveRequest;
struct LuTfSendRequest;

class LuTfTabTextFile : public hcy::PcFileFormat {
 public:
  // The decimal char and the field count are read from the handle when used.
  explicit LuTfTabTextFile(const LuTfPcFileHandle& handle);
  ~LuTfTabTextFile() override;
  // A download reads its number options (FileOps) from its request.
  void takeDownloadRequest(LuTfMessageReporter*, LuTfReceiveRequest* request) override { download_ = request; }

  bool createFile(LuTfMessageReporter* reporter, const char16_t* name, bool replace) override;
  bool openFile(LuTfMessageReporter* reporter, const char16_t* name) override;
  bool writeField(LuTfMessageReporter* reporter, const LuTfFieldDesc& field, const void* value, uint32_t column,
                  uint32_t row, bool decFloatAsText) override;
  bool readField(LuTfMessageReporter* reporter, void* value, LuTfFieldDesc* field, uint32_t* status,
                 uint32_t column, uint32_t row, LuTfSendRequest* request, uint32_t mode) override;
  bool checkNamesRow(LuTfMessageReporter* reporter, const char16_t* names, bool skip, bool* namesRow) override;
  bool skipRestOfRecord(LuTfMessageReporter* reporter) override;
  bool closeFile(LuTfMessageReporter* reporter, uint32_t endCode) override;

  // The most bytes of one written record, its CR LF included.
  static constexpr size_t kRecordLimit = 65536;
  // FileOps: numbers keep their leading zeros and blanks.
  static constexpr uint32_t kFileOpsKeepLeadingZeros = 0x10000;

 private:
  uint8_t getByte(LuTfMessageReporter* reporter);
  uint8_t peekByte(LuTfMessageReporter* reporter);
  bool ensure(LuTfMessageReporter* reporter);

  const LuTfPcFileHandle& handle_;
  const LuTfReceiveRequest* download_ = nullptr;
  LuTfBufferedFileRecord file_;
  std::vector<uint8_t> buffer_;  // made at the first read
  uint32_t bytesInBuffer_ = 0;
  uint32_t readPos_ = 0;
  uint32_t cutShown_ = 0;
  std::string record_;           // the record being gathered
  std::string piece_;            // the text of a field that is not a character field
};
