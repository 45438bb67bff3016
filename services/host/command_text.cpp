// The text of host commands: the command name and its keywords with their values.
#include "services/host/command_text.hpp"

#include "platform/hostdb.hpp"
#include "services/host/store.hpp"

namespace hcy::host {

bool parseCommand(std::string_view text, HostCommand* cmd, SqlError* e) {
  size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  auto bad = [&](const std::string& why) {
    *e = hostError(kDcSqlError, "38501", "CPD0043", "Command not valid: " + why + ".");
    return false;
  };
  skip();
  while (i < text.size() && text[i] != ' ' && text[i] != '(') {
    char c = text[i++];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    cmd->name += c;
  }
  if (const size_t slash = cmd->name.find('/'); slash != std::string::npos) cmd->name.erase(0, slash + 1);
  for (;;) {
    skip();
    if (i >= text.size()) break;
    std::string key;
    while (i < text.size() && text[i] != '(' && text[i] != ' ') {
      char c = text[i++];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      key += c;
    }
    if (i >= text.size() || text[i] != '(') return bad("keyword " + key + " has no value");
    ++i;
    std::string value;
    int depth = 0;
    for (;;) {
      if (i >= text.size()) return bad("value of " + key + " not closed");
      const char c = text[i];
      if (c == '\'') {
        ++i;
        for (;;) {
          if (i >= text.size()) return bad("text of " + key + " not closed");
          if (text[i] == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
              value += '\'';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          value += text[i++];
        }
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')') {
        if (depth == 0) break;
        --depth;
      }
      value += c;
      ++i;
    }
    ++i;
    cmd->params[key] = value;
  }
  return true;
}

std::string HostCommand::text(const char* key) const {
  auto it = params.find(key);
  if (it == params.end() || it->second == "*BLANK") return "";
  return it->second.substr(0, 50);
}

void HostCommand::file(std::string* library, std::string* name) const {
  auto it = params.find("FILE");
  library->clear();
  *name = it == params.end() ? "" : it->second;
  if (const size_t slash = name->find('/'); slash != std::string::npos) *library = name->substr(0, slash), name->erase(0, slash + 1);
}

}  // namespace hcy::host
