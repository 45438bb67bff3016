#pragma once
// Code pages over glibc iconv. A single-byte page is read once into a table of its 256 characters and a
// reverse table, and converts without iconv; multi-byte pages go through iconv descriptors kept per
// thread. UTF-8 and UTF-16 are converted directly.
#include <string>

#include "platform/codepages.hpp"

namespace hcy {

class IconvCodePages : public CodePages {
 public:
  uint32_t ansiCodePage() override;
  uint32_t oemCodePage() override;
  bool isValid(uint32_t codePage) override;
  uint32_t maxCharSize(uint32_t codePage) override;
  bool isLeadByte(uint32_t codePage, uint8_t byte) override;
  bool toUtf16(uint32_t codePage, std::string_view bytes, std::u16string* out, bool strict = false) override;
  bool fromUtf16(uint32_t codePage, std::u16string_view text, std::string* out, bool* usedDefault = nullptr) override;

  // The iconv name of a Windows code page ("CP037", "ISO-8859-15", ...); empty when iconv has none.
  static std::string iconvName(uint32_t codePage);

 private:
  // 0, 1 and 3 resolved to the settings.
  uint32_t resolve(uint32_t codePage);
};

}  // namespace hcy
