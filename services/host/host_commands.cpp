// Host commands: CALL QCMDEXC and the command processor behind it (file and member texts, members,
// libraries, user profiles), also used by the console.
#include "services/host/forms.hpp"
#include "services/host/password.hpp"
#include "services/host/sql_parser.hpp"

namespace hcy::host {

namespace sql {

bool Parser::callStatement(SqlError* e) {
  QName q;
  if (!qualifiedName(&q, e)) return false;
  if (q.file != "QCMDEXC" || (!q.library.empty() && q.library != "QSYS")) {
    *e = hostError(kDcNotFound, "42884", "SQL0204", q.file + " in " + (q.library.empty() ? "*LIBL" : q.library) + " type *N not found.");
    return false;
  }
  std::string command;
  if (!expectOp("(", e) || !stringLit(&command, e)) return false;
  if (acceptOp(",")) {
    if (cur().kind != Tok::Number) return fail(e);
    // The length runs to the command's end or cuts it, as the host's command processor does.
    Decimal len;
    if (!parseDecimal(cur().text, '.', &len)) return fail(e);
    ++p_;
    int64_t n = 0;
    Decimal whole;
    fitDecimal(len, 31, 0, &whole);
    if (decimalToInt64(whole, &n) && n >= 0 && static_cast<size_t>(n) < command.size()) command.resize(static_cast<size_t>(n));
  }
  if (!expectOp(")", e)) return false;
  plan_->kind = PlanKind::Action;
  plan_->action = [command](Context& c, SqlError* err) { return runCommand(c, command, err); };
  return true;
}

}  // namespace sql

namespace {

struct Command {
  std::string name;
  std::map<std::string, std::string> params;  // keyword -> value as written (quotes removed)
};

bool parseCommand(std::string_view text, Command* cmd, SqlError* e) {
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

bool commandFile(Context& ctx, const Command& cmd, FileInfo* f, SqlError* e) {
  auto it = cmd.params.find("FILE");
  if (it == cmd.params.end()) {
    *e = hostError(kDcSqlError, "38501", "CPD0071", "Parameter FILE required.");
    return false;
  }
  std::string lib, file = it->second;
  if (const size_t slash = file.find('/'); slash != std::string::npos) lib = file.substr(0, slash), file = file.substr(slash + 1);
  std::vector<std::string> libs = lib.empty() || lib == "*LIBL" ? ctx.searchList() : std::vector<std::string>{lib};
  if (lib == "*CURLIB") libs = {ctx.currentLibrary};
  for (const auto& l : libs) {
    auto li = ctx.store->library(l);
    if (!li) continue;
    if (auto fi = ctx.store->file(li->id, file)) {
      *f = *fi;
      return true;
    }
  }
  *e = hostError(kDcNotFound, "38501", "CPF9812", "File " + file + " in library " + (lib.empty() ? "*LIBL" : lib) + " not found.");
  return false;
}

std::string commandText(const Command& cmd, const char* key) {
  auto it = cmd.params.find(key);
  if (it == cmd.params.end() || it->second == "*BLANK") return "";
  return it->second.substr(0, 50);
}

}  // namespace

bool runCommand(Context& ctx, std::string_view text, SqlError* e) {
  Command cmd;
  if (!parseCommand(text, &cmd, e)) return false;
  if (cmd.name == "CHGPF") {
    FileInfo f;
    if (!commandFile(ctx, cmd, &f, e)) return false;
    if (!cmd.params.count("TEXT") || cmd.params["TEXT"] == "*SAME") return true;
    return ctx.store->setFileText(f.id, commandText(cmd, "TEXT"), e);
  }
  if (cmd.name == "CHGPFM" || cmd.name == "ADDPFM" || cmd.name == "RMVM") {
    FileInfo f;
    if (!commandFile(ctx, cmd, &f, e)) return false;
    std::string mbr = cmd.params.count("MBR") ? cmd.params["MBR"] : "*FIRST";
    const auto members = ctx.store->members(f.id);
    if (cmd.name == "ADDPFM") {
      if (mbr.empty() || mbr[0] == '*') mbr = f.name;
      return ctx.store->addMember(f, mbr, commandText(cmd, "TEXT"), e);
    }
    if (mbr == "*FIRST") {
      if (members.empty()) {
        *e = hostError(kDcMemberNotFound, "38501", "CPF3141", "Member *FIRST not found.");
        return false;
      }
      mbr = members.front().name;
    }
    auto m = ctx.store->member(f.id, mbr);
    if (!m) {
      *e = hostError(kDcMemberNotFound, "38501", "CPF3141", "Member " + mbr + " not found.");
      return false;
    }
    if (cmd.name == "RMVM") return ctx.store->removeMember(f, mbr, e);
    if (!cmd.params.count("TEXT") || cmd.params["TEXT"] == "*SAME") return true;
    return ctx.store->setMemberText(m->id, commandText(cmd, "TEXT"), e);
  }
  if (cmd.name == "CRTLIB") {
    return ctx.store->createLibrary(cmd.params["LIB"], commandText(cmd, "TEXT"), e);
  }
  if (cmd.name == "DLTLIB") return ctx.store->dropLibrary(cmd.params["LIB"], e);
  if (cmd.name == "CRTUSRPRF" || cmd.name == "CHGUSRPRF") {
    const std::string user = cmd.params["USRPRF"];
    auto pw = cmd.params.find("PASSWORD");
    if (user.empty() || user.size() > 10 || pw == cmd.params.end() || pw->second.empty()) {
      *e = hostError(kDcSqlError, "38501", "CPD0071", "Parameters USRPRF and PASSWORD required.");
      return false;
    }
    const std::string password = pw->second;
    std::string hash;
    if (!hashPassword(password, &hash)) {
      *e = hostError(kDcSqlError, "38501", "CPF2204", "The password could not be stored.");
      return false;
    }
    return ctx.store->setUser(user, hash, e);
  }
  if (cmd.name == "DLTUSRPRF") return ctx.store->dropUser(cmd.params["USRPRF"], e);
  *e = hostError(kDcNotFound, "38501", "CPD0030", "Command " + cmd.name + " in library *LIBL not found.");
  return false;
}

}  // namespace hcy::host
