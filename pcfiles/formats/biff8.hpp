#pragma once
// PC file type 16: a BIFF8 workbook in a compound file (stream "Workbook", and the summary information of
// the BIFF5/7 workbook). The class is the BIFF5/7 workbook with the records of BIFF8: 16-bit character
// counts, texts in 8-bit or UTF-16 form, 32-bit rows in INDEX and DIMENSIONS. Downloads write every text
// as a LABEL; uploads also read the LABELSST cells of the shared string table.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pcfiles/formats/biff5.hpp"
#include "pcfiles/formats/biff8_sst.hpp"

class LuTfBiff8File : public LuTfBiffFile {
 public:
  explicit LuTfBiff8File(LuTfPcFileHandle& handle);
  ~LuTfBiff8File() override;

  bool Open(uint32_t fieldCount) override;
  bool Close(uint32_t endCode) override;
  bool WriteCell(const LuTfFieldDesc& field, const void* value, uint32_t column, uint32_t row,
                 bool decFloatAsText) override;

 protected:
  void GiveNumber(double number, bool empty, uint16_t xf, void* value, LuTfFieldDesc* field) override;
  bool GiveLabel(void* value, LuTfFieldDesc* field, uint32_t* status) override;
  IndexOffsets IndexLayout() const override;
  bool WriteSheetStart(uint32_t index) override;
  bool WriteSheetEnd() override;
  bool TakeCellRecord() override;
  // Its number formats and the shared string table; a CODEPAGE is not read (texts carry their form).
  bool TakeGlobalRecord() override;
  bool LabelIsName(std::u16string_view name) override;

 private:
  bool WriteString(const std::string& records);
  std::u16string WideBaseSheetName();
  bool LabelFromSst();

  std::unique_ptr<LuTfBiffSst> sst_;
  std::string cellBytes_;  // the record of the cell being written, kept from cell to cell
  uint32_t cutShown_ = 0;     // a label cut to the value buffer was reported once
};
