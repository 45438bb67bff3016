#pragma once
// The text of a host command, as QCMDEXC receives it: "NAME KEYWORD(value) KEYWORD('text')".
#include <map>
#include <string>
#include <string_view>

#include "services/host/lexer.hpp"

namespace hcy::host {

struct HostCommand {
  std::string name;                           // upper case, without a library
  std::map<std::string, std::string> params;  // keyword -> value as written (quotes removed)
  // The value of a text keyword: empty for *BLANK or a missing one, cut to the host's 50 characters.
  std::string text(const char* key) const;
  // FILE(lib/file) split; library empty when not named.
  void file(std::string* library, std::string* file) const;
};

// False with *error filled (CPD0043) for a value that is not closed or a keyword without a value.
bool parseCommand(std::string_view text, HostCommand* cmd, SqlError* error);

}  // namespace hcy::host
