// The server file of a system: "<SYSTEM>.hcysys" in the host folder, INI form, section [server], one
// libpq key a line.
#include <sys/stat.h>

#include <vector>

#include "platform/profile.hpp"
#include "platform/utf.hpp"
#include "services/host/forms.hpp"
#include "services/host/host_impl.hpp"
#include "services/pghost/pg_impl.hpp"

namespace hcy::pghost {

namespace {

bool serverFilePath(std::u16string_view systemName, std::string* path) {
  std::string name;
  if (!host::systemFile(systemName, &name, nullptr)) return false;
  *path = host::hostFolder() + "/" + name + ".hcysys";
  struct stat st {};
  return ::stat(path->c_str(), &st) == 0;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

}  // namespace

bool isServerSystem(std::u16string_view systemName) {
  std::string path;
  return serverFilePath(systemName, &path);
}

int readServerFile(std::u16string_view systemName, ServerKeys* out, std::string* error) {
  std::string path;
  if (!serverFilePath(systemName, &path)) return 0;
  std::vector<char16_t> buffer(32768);
  const uint32_t n = profile().getSection(u"server", buffer.data(), static_cast<uint32_t>(buffer.size()),
                                          fromUtf8(path));
  if (n >= buffer.size() - 2) {
    *error = "The server file " + path + " is too long.";
    return -1;
  }
  out->clear();
  for (size_t i = 0; i < n && buffer[i];) {
    std::u16string line(buffer.data() + i);
    i += line.size() + 1;
    const size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) continue;
    std::string key = lower(host::trimBlanks(toUtf8(line.substr(0, eq))));
    const std::string value = host::trimBlanks(toUtf8(line.substr(eq + 1)));
    // The password is the user's and is given at sign-on; a file of the host folder never holds one.
    if (key == "password" || key == "passfile") {
      *error = "The server file " + path + " names a password (key " + key + "); passwords are given at sign-on only.";
      return -1;
    }
    if (!key.empty()) out->emplace_back(key, value);
  }
  if (out->empty()) {
    *error = "The server file " + path + " has no section [server] with the server's connection keys.";
    return -1;
  }
  return 1;
}

}  // namespace hcy::pghost
