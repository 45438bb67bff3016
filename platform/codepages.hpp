#pragma once
// Code pages and conversions between multi-byte text and UTF-16. Code page numbers are Windows' (1252,
// 850, 37, 65001 UTF-8, 1200 UTF-16LE, 1201 UTF-16BE); 0 (CP_ACP) and 1 (CP_OEMCP) stand for the ANSI
// and OEM pages, which are settings (HCY_ANSI_CODEPAGE and HCY_OEM_CODEPAGE, 1252 and 850 by default, read
// at each call); 3 (CP_THREAD_ACP) is the ANSI page too. Other pages are glibc iconv's ("CP037", "CP932",
// ...). A page that is not known fails a conversion with error 87.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/service.hpp"

namespace hcy {

inline constexpr uint32_t kCpAcp = 0;
inline constexpr uint32_t kCpOemcp = 1;
inline constexpr uint32_t kCpThreadAcp = 3;
inline constexpr uint32_t kCpUtf16Le = 1200;
inline constexpr uint32_t kCpUtf16Be = 1201;
inline constexpr uint32_t kCpUtf8 = 65001;

class CodePages {
 public:
  virtual ~CodePages() = default;

  virtual uint32_t ansiCodePage() = 0;
  virtual uint32_t oemCodePage() = 0;
  virtual bool isValid(uint32_t codePage) = 0;
  // Largest number of bytes of one character (GetCPInfo MaxCharSize); 0 for an unknown page.
  virtual uint32_t maxCharSize(uint32_t codePage) = 0;
  virtual bool isLeadByte(uint32_t codePage, uint8_t byte) = 0;

  // MultiByteToWideChar into *out (replaced). strict: an invalid sequence fails with error 1113 instead of
  // becoming U+FFFD.
  virtual bool toUtf16(uint32_t codePage, std::string_view bytes, std::u16string* out, bool strict = false) = 0;
  // WideCharToMultiByte into *out (replaced) with the page's default character ('?' in the page) for each
  // character it lacks; *usedDefault tells whether it was needed.
  virtual bool fromUtf16(uint32_t codePage, std::u16string_view text, std::string* out,
                         bool* usedDefault = nullptr) = 0;
};
HCY_DECLARE_SERVICE(CodePages);
inline CodePages& codePages() { return service<CodePages>(); }

}  // namespace hcy
