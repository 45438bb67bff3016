#pragma once
// The printers of the system, as the print dialog finds them, and the device contexts of print jobs.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/service.hpp"

namespace hcy {

struct PrinterNames {
  std::u16string device;  // printer name
  std::u16string driver;
  std::u16string port;
};

class Printers {
 public:
  virtual ~Printers() = default;
  // The default printer without showing a dialog; false when the system has none.
  virtual bool defaultPrinter(PrinterNames* out) = 0;
};
HCY_DECLARE_SERVICE(Printers);
inline Printers& printers() {
  return service<Printers>();
}

}  // namespace hcy

// ---------------------------------------------------------------------------------------------------
// A printer device context: the drawing operations of a print job, in device units (pixels of the
// device, origin at the top left of the printable area, y growing downwards). The caller of a printer
// download makes the device context through printerDevices() and hands it to the engine.
namespace hcy {

class PrinterDc;

// Map modes.
inline constexpr int32_t kMmText = 1;

// Indexes of PrinterDc::deviceCaps.
inline constexpr int32_t kHorzRes = 8;      // printable width in device units
inline constexpr int32_t kVertRes = 10;     // printable height in device units
inline constexpr int32_t kLogPixelsX = 88;  // device units per inch across
inline constexpr int32_t kLogPixelsY = 90;  // device units per inch down

// Text-output option: digits in the user's shapes (drawn as they are here).
inline constexpr uint32_t kEtoNumericsLocal = 0x400;

// Results of the page and document operations besides a job id or 1.
inline constexpr int32_t kSpError = -1;
inline constexpr int32_t kSpAppAbort = -2;  // the abort procedure cancelled the job

// Font weights and pitch bits of a logical font.
inline constexpr int32_t kFwBold = 700;
inline constexpr uint8_t kFixedPitch = 0x01;
inline constexpr uint8_t kFfModern = 0x30;

// A logical font, laid out as the font records of a request hold it.
struct LogFont {
  int32_t height = 0;  // < 0: em height, > 0: cell height, 0: the device's default size (device units)
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;  // 0 normal, 700 bold
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  char16_t faceName[32] = {};  // at most 31 characters, terminated
};
static_assert(sizeof(LogFont) == 92, "the font record's layout");

struct TextMetrics {
  int32_t height = 0;  // ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;
  int32_t externalLeading = 0;
  int32_t aveCharWidth = 0;
  int32_t maxCharWidth = 0;
};

// A font of a device context; 0 is none.
using FontHandle = uint32_t;
// The device's own font, selected while no other is.
inline constexpr FontHandle kStockFont = 1;

// Colours as 0x00BBGGRR; the invalid colour is the failure of setTextColor.
inline constexpr uint32_t kClrInvalid = 0xFFFFFFFF;

// Called while a job is spooled (at least once in every endPage); returning 0 cancels the job.
using AbortProc = int32_t (*)(PrinterDc* dc, int32_t error);

struct DocInfo {
  std::u16string_view name;  // shown as the job's title
};

class PrinterDc {
 public:
  virtual ~PrinterDc() = default;

  virtual int32_t mapMode() = 0;
  // The value of a device capability (kHorzRes, ...); 0 for an unknown index.
  virtual int32_t deviceCaps(int32_t index) = 0;

  // A font matched to the logical font, or 0.
  virtual FontHandle createFont(const LogFont& font) = 0;
  // False for an unknown font, the stock font, or a font that is selected.
  virtual bool deleteFont(FontHandle font) = 0;
  // Selects a font and returns the one selected before; 0 (nothing changed) for an unknown font.
  virtual FontHandle selectFont(FontHandle font) = 0;
  // Returns the colour before, or kClrInvalid.
  virtual uint32_t setTextColor(uint32_t colorRef) = 0;
  // The metrics of the selected font.
  virtual bool textMetrics(TextMetrics* out) = 0;

  // > 0 when the procedure is set.
  virtual int32_t setAbortProc(AbortProc proc) = 0;
  // A job id > 0 when the document was started; <= 0 otherwise.
  virtual int32_t startDoc(const DocInfo& doc) = 0;
  // > 0 when a page was begun.
  virtual int32_t startPage() = 0;
  // Draws the text with the top left of its cell at (x, y); what passes the printable area is cut.
  virtual bool extTextOut(int32_t x, int32_t y, uint32_t options, std::u16string_view text) = 0;
  // > 0 when the page was ended; kSpAppAbort when the abort procedure cancelled the job.
  virtual int32_t endPage() = 0;
  // > 0 when the document was completed.
  virtual int32_t endDoc() = 0;
  // Cancels the document: nothing of it is printed.
  virtual int32_t abortDoc() = 0;
};

// Makes the device context of a printer, as the print dialog's printer names give it.
class PrinterDevices {
 public:
  virtual ~PrinterDevices() = default;
  // Null (with a system error) when the printer cannot be reached.
  virtual std::unique_ptr<PrinterDc> createDc(const PrinterNames& printer) = 0;
};
HCY_DECLARE_SERVICE(PrinterDevices);
inline PrinterDevices& printerDevices() {
  return service<PrinterDevices>();
}

}  // namespace hcy
