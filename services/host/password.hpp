#pragma once
// Password hashes of the host's user table: crypt(3) with yescrypt, never the password itself.
#include <string>
#include <string_view>

namespace hcy::host {

bool hashPassword(std::string_view password, std::string* hash);
bool verifyPassword(std::string_view password, const std::string& hash);

}  // namespace hcy::host
