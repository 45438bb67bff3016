#pragma once
// The INSERT of an upload: its text with the column list, prepared and described on the host, the host
// field table built from the parameter descriptions, the single-row form for DATALINK columns, and the
// check of the PC field table against the host field table.
#include <cstdint>
#include <string>
#include <vector>

#include "hcytfutl/field_desc.h"
#include "hcytfutl/names.h"
#include "hcytfutl/requests.h"
#include "hostdb/rqs.hpp"

class DbInfo;
class LuTfMessageReporter;

namespace hcy {

// What the field check reads and changes of the PC side of an upload: its PC file type and its field
// table. The PC-file handle offers it; VectorPcFieldTable holds a table of its own.
class PcFieldTable {
 public:
  virtual ~PcFieldTable() = default;
  virtual uint16_t pcFileType() const = 0;
  // Null when the handle has no field table.
  virtual LuTfFieldDesc* fields() = 0;
  virtual uint32_t fieldCount() const = 0;
  // Makes the table `count` entries long, new entries zeroed; false when memory fails.
  virtual bool resize(uint32_t count) = 0;
};

class VectorPcFieldTable : public PcFieldTable {
 public:
  VectorPcFieldTable(uint16_t pcFileType, std::vector<LuTfFieldDesc> fields)
      : type_(pcFileType), fields_(std::move(fields)) {}
  uint16_t pcFileType() const override { return type_; }
  LuTfFieldDesc* fields() override { return fields_.empty() ? nullptr : fields_.data(); }
  uint32_t fieldCount() const override { return static_cast<uint32_t>(fields_.size()); }
  bool resize(uint32_t count) override;
  std::vector<LuTfFieldDesc>& table() { return fields_; }

 private:
  uint16_t type_;
  std::vector<LuTfFieldDesc> fields_;
};

// The most characters of HostFile, and of an explicit column list before and from V5R2M0.
inline constexpr size_t kInsertHostFileLimit = 8000;
inline constexpr size_t kInsertColumnListLimit = 32768;
inline constexpr size_t kInsertColumnListLimitV5R2 = 1048575;
inline constexpr uint32_t kInsertLongListRelease = 0x050200;
inline constexpr uint32_t kInsertConversionBuffer = 65536;

}  // namespace hcy

// Builds and prepares the INSERT of the upload into send->HostFile and checks the PC field table
// against the host's. `fieldNames` is the PC field-name list, null without a file description.
bool luTfRqsReplace(LuTfMessageReporter* reporter, LuTfRqsRecord* record, const LuTfSendRequest* send,
                    const std::vector<std::u16string>* fieldNames, hcy::PcFieldTable* pcFile,
                    uint32_t* pcColumnCount, DbInfo* dbInfo, uint16_t pcFileType,
                    const LuTfRequestProperties* properties);
// Appends " (" columns ")" of a source file to the record's statement text.
bool luTfDetermineSendFields(LuTfMessageReporter* reporter, DbInfo* dbInfo, LuTfObjectName name,
                             uint32_t* columnCount, uint8_t* resize, uint8_t* source,
                             const std::vector<std::u16string>* fieldNames, LuTfRqsRecord* record,
                             const LuTfRequestProperties* properties);
bool luTfRqsRedoPrepareForDatalinks(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo,
                                    const LuTfRequestProperties* properties, uint16_t pcFileType);
bool luTfPfcCheckFDTbyHost(LuTfMessageReporter* reporter, hcy::PcFieldTable* pcFile,
                           const LuTfFieldDesc* host, uint32_t hostCount, uint32_t* columnCount,
                           uint8_t source, uint8_t resize);
// On success copies flag bits 0xFC and the SQL type of the host field into the PC field.
bool luTfPfcCheckPcByHost(LuTfMessageReporter* reporter, uint16_t pcFileType, LuTfFieldDesc* pc,
                          const LuTfFieldDesc* host);
// Moves the first count - 2 entries two places on and puts the sequence and date fields in front.
void luTfPfcInsertSourceFields(LuTfFieldDesc* fields, uint32_t count);

// ---- Row blocks ----------------------------------------------------------------------------------
// One field of the current row: the host field at the current field index with the caller's value
// length, null indicator and release flag. The block is sent after the last field of a row when full.
// numberInHand: the value is the double of a worksheet number cell; a decimal-float column bound for
// text (no number stood in its first cell) is given its text.
bool luTfRqsPutField(LuTfMessageReporter* reporter, LuTfRqsRecord* record, const void* value,
                     const LuTfFieldDesc* field, DbInfo* dbInfo, uint8_t mapFileName, uint8_t mapLibrary,
                     bool numberInHand = false);
// First call: the block state and the parameter binding. Later calls: the block executed when full or
// when the record's keepBlock (the last-block flag) is 1.
bool luTfRqsSend(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo, uint8_t mapFileName,
                 uint8_t mapLibrary);
bool luTfRqsBindParameters(LuTfMessageReporter* reporter, LuTfRqsRecord* record, DbInfo* dbInfo,
                           uint32_t columnCount);
bool luTfRqsSetField(LuTfMessageReporter* reporter, LuTfRqsRecord* record, const LuTfFieldDesc* field,
                     const void* value, DbInfo* dbInfo);
