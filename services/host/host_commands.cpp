// Host commands: CALL QCMDEXC and the command processor behind it (file and member texts, members,
// libraries, user profiles), also used by the console.
#include "services/host/command_text.hpp"
#include "services/host/forms.hpp"
#include "services/host/password.hpp"
#include "services/host/sql_parser.hpp"

namespace hcy::host {

namespace sql {

// Accepts CALL of QCMDEXC alone, unqualified or in QSYS; any other procedure name fails as not
// found. The command text is not examined here, so a wrong command is reported when the plan's
// action runs.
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
    // The length may be written with decimals, such as 0000000006.00000; at scale 0 it becomes 6,
    // and 'DLTLIB ABC' is cut to DLTLIB.
    fitDecimal(len, 31, 0, &whole);
    // The size check lets resize only shorten: a length of 50 for a 10-byte command leaves it
    // whole instead of padding it with zero bytes.
    if (decimalToInt64(whole, &n) && n >= 0 && static_cast<size_t>(n) < command.size()) command.resize(static_cast<size_t>(n));
  }
  if (!expectOp(")", e)) return false;
  plan_->kind = PlanKind::Action;
  // The command is captured by value because the action runs after this function's local string is
  // gone.
  plan_->action = [command](Context& c, SqlError* err) { return runCommand(c, command, err); };
  return true;
}

}  // namespace sql

namespace {

// Finds the file named by FILE. Libraries are tried in list order and the first one holding the
// file wins; a listed library that does not exist is passed over. *f is written only on success.
bool commandFile(Context& ctx, const HostCommand& cmd, FileInfo* f, SqlError* e) {
  auto it = cmd.params.find("FILE");
  if (it == cmd.params.end()) {
    *e = hostError(kDcSqlError, "38501", "CPD0071", "Parameter FILE required.");
    return false;
  }
  std::string lib, file;
  cmd.file(&lib, &file);
  std::vector<std::string> libs = lib.empty() || lib == "*LIBL" ? ctx.searchList() : std::vector<std::string>{lib};
  // Replaces the list built above, which would otherwise look for a library literally named
  // *CURLIB.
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

}  // namespace

// Dispatches on the command name. Reading a parameter with [] yields an empty string when it was
// not given, so branches that must tell absent from empty use count or find first.
bool runCommand(Context& ctx, std::string_view text, SqlError* e) {
  HostCommand cmd;
  if (!parseCommand(text, &cmd, e)) return false;
  if (cmd.name == "CHGPF") {
    FileInfo f;
    if (!commandFile(ctx, cmd, &f, e)) return false;
    // Without a new text the command succeeds and writes nothing, but the file has already been
    // looked up, so a missing file still fails.
    if (!cmd.params.count("TEXT") || cmd.params["TEXT"] == "*SAME") return true;
    return ctx.store->setFileText(f.id, cmd.text("TEXT"), e);
  }
  if (cmd.name == "CHGPFM" || cmd.name == "ADDPFM" || cmd.name == "RMVM") {
    FileInfo f;
    if (!commandFile(ctx, cmd, &f, e)) return false;
    std::string mbr = cmd.params.count("MBR") ? cmd.params["MBR"] : "*FIRST";
    const auto members = ctx.store->members(f.id);
    if (cmd.name == "ADDPFM") {
      // A new member cannot be found by *FIRST, so an empty or special value takes the file's
      // name: ADDPFM for file ABC without MBR adds member ABC.
      if (mbr.empty() || mbr[0] == '*') mbr = f.name;
      return ctx.store->addMember(f, mbr, cmd.text("TEXT"), e);
    }
    if (mbr == "*FIRST") {
      if (members.empty()) {
        *e = hostError(kDcMemberNotFound, "38501", "CPF3141", "Member *FIRST not found.");
        return false;
      }
      mbr = members.front().name;
    }
    // Looked up before the command is told apart, so RMVM and CHGPFM report a missing member
    // alike.
    auto m = ctx.store->member(f.id, mbr);
    if (!m) {
      *e = hostError(kDcMemberNotFound, "38501", "CPF3141", "Member " + mbr + " not found.");
      return false;
    }
    if (cmd.name == "RMVM") return ctx.store->removeMember(f, mbr, e);
    if (!cmd.params.count("TEXT") || cmd.params["TEXT"] == "*SAME") return true;
    return ctx.store->setMemberText(m->id, cmd.text("TEXT"), e);
  }
  if (cmd.name == "CRTLIB") {
    return ctx.store->createLibrary(cmd.params["LIB"], cmd.text("TEXT"), e);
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
    // The store is handed the hash, not the password; when hashing fails the user is left
    // untouched.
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
