// The configuration store: one profile file of the Windows directory, "hcyconfig.ini", with a section per
// scope and key path ("[>>CURUSER\File Transfer\Charsets]"); integers are kept as decimal text.
#include <charconv>

#include "platform/profile.hpp"
#include "platform/utf.hpp"
#include "services/core/core_service.hpp"

namespace hcy {

namespace {

// Keeps settings as text values in one profile file, under a section built from scope and key
// path. Integers travel through the text methods: setInt formats and getInt parses. An object
// holds only section names and no values, so every read and write goes to the profile service, and
// selectSubKey redirects the calls that follow it.
constexpr char16_t kStoreFile[] = u"hcyconfig.ini";

bool sameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

class ProfileConfigStore : public ConfigStore {
 public:
  ProfileConfigStore(std::u16string_view scope, std::u16string_view key)
      : base_(std::u16string(scope) + (key.empty() ? u"" : u"\\" + std::u16string(key))), section_(base_) {}

  bool setInt(std::u16string_view name, int32_t value) override {
    // Room enough for the longest value, "-2147483648", which has 11 characters.
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return setText(name, fromUtf8(std::string_view(buf, static_cast<size_t>(r.ptr - buf))));
  }

  int32_t getInt(std::u16string_view name, int32_t defaultValue) override {
    std::u16string text;
    if (!getText(name, &text)) return defaultValue;
    const std::string digits = toUtf8(text);
    int32_t value = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Text that does not start with a number, or one beyond 32 bits, gives the default. Parsing
    // stops at the first other character, so "12abc" is 12.
    return r.ec == std::errc() ? value : defaultValue;
  }

  bool setText(std::u16string_view name, std::u16string_view text) override {
    if (name.empty()) return false;
    // The copies supply the closing NUL, which a view need not have.
    const std::u16string n(name), t(text);
    return profile().writeString(section_.c_str(), n.c_str(), t.c_str(), kStoreFile);
  }

  bool getText(std::u16string_view name, std::u16string* out) override {
    bool present = false;
    // Presence is looked up in the list of names, because a missing value and an empty one both
    // read as an empty string.
    for (const auto& n : valueNames()) present = present || sameName(n, name);
    if (!present) return false;
    const std::u16string n(name);
    std::u16string buffer(256, u'\0');
    for (;;) {
      const uint32_t got = profile().getString(section_.c_str(), n.c_str(), u"", buffer.data(),
                                               static_cast<uint32_t>(buffer.size()), kStoreFile);
      // A count of size - 1 may mean the text was cut, so 255 units in a buffer of 256 cause
      // another try with 512. A null out only asks whether the value exists.
      if (got + 1 < buffer.size()) {
        if (out) out->assign(buffer.data(), got);
        return true;
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  std::vector<std::u16string> valueNames() override {
    std::u16string buffer(1024, u'\0');
    uint32_t got = 0;
    for (;;) {
      // A null name asks for the names of the section, each ended by a NUL. A cut list is reported
      // as size - 2, hence the + 2 below.
      got = profile().getString(section_.c_str(), nullptr, u"", buffer.data(),
                                static_cast<uint32_t>(buffer.size()), kStoreFile);
      if (got + 2 < buffer.size()) break;
      buffer.resize(buffer.size() * 2);
    }
    std::vector<std::u16string> names;
    for (size_t i = 0; i < got;) {
      const size_t end = buffer.find(u'\0', i);
      if (end == i || end == std::u16string::npos) break;
      names.emplace_back(buffer.substr(i, end - i));
      i = end + 1;
    }
    return names;
  }

  void selectSubKey(std::u16string_view subKey) override {
    // Built from base_ each time, so sub keys do not nest: choosing "B" and then "C" ends in
    // base_\C, and an empty one returns to base_.
    section_ = subKey.empty() ? base_ : base_ + u"\\" + std::u16string(subKey);
  }

 private:
  std::u16string base_;
  std::u16string section_;
};

}  // namespace

std::unique_ptr<ConfigStore> CoreService::openConfig(std::u16string_view scope, std::u16string_view key) {
  return std::make_unique<ProfileConfigStore>(scope, key);
}

}  // namespace hcy
