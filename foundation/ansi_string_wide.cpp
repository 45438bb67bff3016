// Kept apart from the rest of LuTfAnsiString: only this constructor needs the code-page service.
#include "foundation/ansi_string.hpp"
#include "platform/codepages.hpp"

LuTfAnsiString::LuTfAnsiString(std::u16string_view wide) {
  if (!hcy::codePages().fromUtf16(hcy::kCpAcp, wide, &text_)) text_.clear();
}
