// The converters service: the two converter modules are built in and "loaded" by their names.
#include <string>

#include "platform/converters.hpp"
#include "platform/win32_error.hpp"
#include "services/converters/converters_impl.hpp"

namespace hcy {
namespace {

// Whether the last component of a Windows-style or native path is `module` (ASCII, without case).
bool namesModule(std::u16string_view path, std::u16string_view module) {
  const size_t slash = path.find_last_of(u"\\/");
  const std::u16string_view file = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  if (file.size() != module.size()) return false;
  for (size_t i = 0; i < file.size(); ++i) {
    char16_t a = file[i], b = module[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

class BuiltInConverters : public Converters {
 public:
  std::unique_ptr<SerialDateModule> loadSerialDates(std::u16string_view name) override {
    if (!namesModule(name, u"HCYTFCRT.DLL")) {
      setLastError(kErrorModNotFound);
      return nullptr;
    }
    return makeBuiltInSerialDates();
  }
  std::unique_ptr<StringConverterModule> loadStringConverter(std::u16string_view path) override {
    if (!namesModule(path, u"HCYTFSTR.DLL")) {
      setLastError(kErrorModNotFound);
      return nullptr;
    }
    return makeBuiltInStringConverter();
  }
};

}  // namespace

Converters& ServiceTraits<Converters>::defaultInstance() {
  static BuiltInConverters instance;
  return instance;
}

}  // namespace hcy
