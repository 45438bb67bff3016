/*
 * Makes salted password hashes through crypt_r, and checks a password by hashing it again with the
 * stored hash as the setting.
 */
#include "services/host/password.hpp"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace hcy::host {

namespace {
// crypt_data is large (about 32 KiB): kept on the heap, wiped after use.
struct CryptArea {
  crypt_data data{};
  ~CryptArea() { explicit_bzero(&data, sizeof data); }
};
}  // namespace

bool hashPassword(std::string_view password, std::string* hash) {
  // crypt_r reads up to the first NUL, so a password holding one would count only up to there.
  if (password.find('\0') != std::string_view::npos) return false;
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // With no random bytes given, the library draws the salt itself; count 0 selects its default
  // cost.
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting)) return false;
  auto area = std::make_unique<CryptArea>();
  std::string pw(password);
  const char* out = crypt_r(pw.c_str(), setting, &area->data);
  explicit_bzero(pw.data(), pw.size());
  // crypt_r can report failure by a string that starts with an asterisk instead of null.
  if (!out || out[0] == '*') return false;
  *hash = out;
  return true;
}

bool verifyPassword(std::string_view password, const std::string& hash) {
  if (hash.empty() || hash[0] != '$' || password.find('\0') != std::string_view::npos) return false;
  auto area = std::make_unique<CryptArea>();
  std::string pw(password);
  const char* out = crypt_r(pw.c_str(), hash.c_str(), &area->data);
  explicit_bzero(pw.data(), pw.size());
  if (!out || out[0] == '*') return false;
  const size_t n = std::strlen(out);
  if (n != hash.size()) return false;
  // Compared without an early exit.
  unsigned char diff = 0;
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(out[i] ^ hash[i]);
  return diff == 0;
}

}  // namespace hcy::host
