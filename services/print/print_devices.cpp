// Printer names become device contexts that write PDF files into the print folder.
#include <sys/stat.h>

#include <filesystem>

#include "platform/printer.hpp"
#include "platform/win32_error.hpp"
#include "services/print/pdf_printer.hpp"

namespace hcy {
namespace {

class PdfPrinterDevices final : public PrinterDevices {
 public:
  std::unique_ptr<PrinterDc> createDc(const PrinterNames& printer) override {
    if (printer.device.empty()) {
      setLastError(kErrorInvalidParameter);
      return nullptr;
    }
    const std::string folder = printFolder();
    const char* setting = std::getenv("HCY_PRINT_DIR");
    std::error_code ec;
    // The default folder is made on first use; a folder the setting names must exist.
    if (!setting || !*setting) std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
      setLastError(kErrorPathNotFound);
      return nullptr;
    }
    return std::make_unique<PdfPrinterDc>(folder, printer.device);
  }
};

}  // namespace

PrinterDevices& ServiceTraits<PrinterDevices>::defaultInstance() {
  static PdfPrinterDevices instance;
  return instance;
}

}  // namespace hcy
