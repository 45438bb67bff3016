// hcyhost [--dir DIR] [--user USER --password-file FILE] [connection attributes] SYSTEM
// The host console: reads SQL statements from standard input (one per line, or each ended by ';' when
// the input uses ';'), runs each on the embedded host system SYSTEM with system naming, and prints the
// rows of each query as CSV with a header line. Errors go to standard error with SQLSTATE and message;
// the exit status is 1 when a statement failed, 2 for a usage error. A system that does not exist yet
// is set up first. The connection attributes are those a transfer request gives the host:
//   --date-format JUL|MDY|DMY|YMD|USA|ISO|EUR|JIS   --date-separator C (one of / - . , and blank)
//   --sort-sequence HEX|SHRWT|UNQWT|JOB|LIB/TABLE   --language ID   --ignore-decimal-errors
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/hostdb.hpp"
#include "platform/signon.hpp"
#include "platform/utf.hpp"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: hcyhost [--dir DIR] [--user USER --password-file FILE] [--date-format FMT] [--date-separator C]\n"
               "               [--sort-sequence HEX|SHRWT|UNQWT|JOB|LIB/TABLE] [--language ID] [--ignore-decimal-errors]\n"
               "               SYSTEM < statements\n");
  return 2;
}

// Position of `value` in `names`, or -1.
int indexOf(const std::string& value, std::initializer_list<const char*> names) {
  int i = 0;
  for (const char* n : names) {
    if (value == n) return i;
    ++i;
  }
  return -1;
}

// One connection attribute option with its value; false for a value the host does not know.
bool setAttribute(const std::string& option, const std::string& value, hcy::DcAttributes* a) {
  if (option == "--date-format") {
    const int code = indexOf(value, {"JUL", "MDY", "DMY", "YMD", "USA", "ISO", "EUR", "JIS"});
    if (code < 0) return false;
    a->dateFormat = static_cast<uint32_t>(code);
    // The formats with a fixed separator bring their own.
    if (code >= 4) a->dateSeparator = code == 4 ? 0 : code == 6 ? 2 : 1;
    return true;
  }
  if (option == "--date-separator") {
    const int code = value.size() == 1 ? indexOf(value, {"/", "-", ".", ",", " "}) : -1;
    if (code < 0) return false;
    a->dateSeparator = static_cast<uint32_t>(code);
    return true;
  }
  if (option == "--sort-sequence") {
    const int code = indexOf(value, {"HEX", "SHRWT", "UNQWT"});
    if (code >= 0) a->sortSequence = static_cast<uint32_t>(code);
    else if (value == "JOB") a->sortSequence = 4;
    else {
      const size_t slash = value.find('/');
      if (slash == std::string::npos || slash == 0 || slash + 1 == value.size()) return false;
      a->sortSequence = 3;
      a->sortTableLibrary = hcy::fromUtf8(value.substr(0, slash));
      a->sortTable = hcy::fromUtf8(value.substr(slash + 1));
    }
    return true;
  }
  if (option == "--language") {
    if (value.empty() || value.size() > 3) return false;
    a->languageId = hcy::fromUtf8(value);
    return true;
  }
  return false;
}

// Statements of the input: split at ';' outside literals, names and comments when there is one,
// else one per line.
std::vector<std::string> split(const std::string& in) {
  // A doubled quote inside a literal needs no special case: in 'it''s' the second quote closes the
  // literal and the third opens it again, so a ';' after it still counts as quoted. A ';' inside
  // quotes or a "--" comment neither splits nor sets sawSemicolon.
  std::vector<std::string> parts;
  std::string cur;
  bool sawSemicolon = false;
  char quote = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '-' && i + 1 < in.size() && in[i + 1] == '-') {
      while (i < in.size() && in[i] != '\n') ++i;
      // The scan stops on the newline and the loop's ++i steps over it, so one is added here to
      // keep the tokens on both sides of the comment apart.
      cur += '\n';
      continue;
    } else if (c == ';') {
      sawSemicolon = true;
      parts.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  parts.push_back(cur);
  std::vector<std::string> out;
  // Trims blanks and line ends around a piece and drops it if nothing is left, so the text after a
  // final ';' or an empty line makes no statement.
  auto add = [&](const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b != std::string::npos) out.push_back(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
  };
  if (sawSemicolon) {
    for (const auto& p : parts) add(p);
  } else {
    // With no ';' found, parts is one undivided entry, so the input itself is cut at newlines. The
    // loop runs up to in.size() inclusive to pick up a last line that has no newline.
    size_t start = 0;
    for (size_t i = 0; i <= in.size(); ++i)
      if (i == in.size() || in[i] == '\n') add(in.substr(start, i - start)), start = i + 1;
  }
  return out;
}

std::string csvField(std::string v, bool trimRight) {
  // For a value of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // value is erased.
  if (trimRight) v.erase(v.find_last_not_of(' ') + 1);
  // Blanks at either end also force quotes, so a reader that trims fields keeps them. Inner quotes
  // are doubled: a"b becomes "a""b".
  if (v.find_first_of(",\"\r\n") == std::string::npos && (v.empty() || (v.front() != ' ' && v.back() != ' '))) return v;
  std::string q = "\"";
  for (char c : v) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

// The statement as it is echoed with an error: a password in it is never shown.
std::string shown(const std::string& sql) {
  // Only ASCII letters are raised, byte for byte, so an offset found in upper is valid in out as
  // well.
  std::string upper = sql, out = sql;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  for (size_t at = upper.find("PASSWORD("); at != std::string::npos; at = upper.find("PASSWORD(", at + 1)) {
    // The 9 is the length of "PASSWORD(". Depth skips nested parentheses: PASSWORD(F(x)) is shown
    // as PASSWORD(****). Without a closing parenthesis, everything to the end is masked.
    size_t end = at + 9, depth = 0;
    while (end < out.size() && !(out[end] == ')' && depth == 0)) {
      if (out[end] == '(') ++depth;
      if (out[end] == ')') --depth;
      ++end;
    }
    for (size_t k = at + 9; k < end; ++k) out[k] = '*';
  }
  return out;
}

void report(const std::string& sql, const hcy::DcMessageRecord& r, int32_t code) {
  std::fprintf(stderr, "hcyhost: %s %s %s (code %d)\n  in: %s\n", hcy::toUtf8(r.sqlState).c_str(), hcy::toUtf8(r.messageId).c_str(),
               hcy::toUtf8(r.firstLevelText).c_str(), code, shown(sql).c_str());
}

// Prints the header and then the rows block by block. False means that the open failed, which is
// reported here, or that a cell could not be converted; in the second case the other rows are
// still printed.
bool runQuery(hcy::DcStatement& st, const std::string& sql) {
  const int32_t rc = st.prepareDescribeOpen(140, 10, 0, hcy::DcSqlText(hcy::fromUtf8(sql)), hcy::kDcNamesLong);
  if (rc != 0 && rc != hcy::kDcEndOfData) {
    report(sql, st.messageRecord(), rc);
    return false;
  }
  hcy::DcResultSet& rs = st.result();
  std::vector<bool> trim;
  std::string header;
  for (uint32_t c = 1; c <= rs.columnCount(); ++c) {
    hcy::DcColumnDescriptor d;
    rs.column(c, &d);
    header += (c > 1 ? "," : "") + csvField(hcy::toUtf8(d.name), false);
    // The low bit of an SQL type code marks a nullable column, so clearing it lets one test match
    // both forms: 453 becomes 452, fixed-length character. Only the fixed-length types are
    // blank-padded and get trimmed.
    const int16_t t = static_cast<int16_t>(d.sqlType & ~1);
    trim.push_back(t == hcy::kSqlChar || t == hcy::kSqlGraphic);
    rs.setColumnType(c, hcy::kDcKindUtf16);
  }
  std::printf("%s\n", header.c_str());
  // End of data at the open is an empty result, not an error: the header alone is printed.
  if (rc == hcy::kDcEndOfData) return true;
  hcy::DcCell cell;
  bool ok = true;
  // The open has already delivered the first block, so rows are printed before the first fetch.
  do {
    for (uint32_t r = 1; r <= rs.blockRowCount(); ++r) {
      std::string line;
      for (uint32_t c = 1; c <= rs.columnCount(); ++c) {
        if (c > 1) line += ',';
        const int32_t cr = rs.cell(r, c, &cell);
        if (cr != 0) {
          std::fprintf(stderr, "hcyhost: row %u column %u could not be converted (code %d)\n", r, c, cr);
          ok = false;
          // The comma is already written, so the failed cell stays an empty field and later
          // columns keep their places.
          continue;
        }
        // A null prints as an empty field, just as an empty string does.
        if (!cell.null) line += csvField(hcy::toUtf8(cell.text()), trim[c - 1]);
      }
      std::printf("%s\n", line.c_str());
    }
  } while (rs.fetch() == 0);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string system, user, passwordFile;
  hcy::DcAttributes attributes;
  attributes.naming = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) ::setenv("HCY_HOST_DIR", argv[++i], 1);
    else if (a == "--user" && i + 1 < argc) user = argv[++i];
    else if (a == "--password-file" && i + 1 < argc) passwordFile = argv[++i];
    else if (a == "--ignore-decimal-errors") attributes.ignoreDecimalError = 0;
    else if ((a == "--date-format" || a == "--date-separator" || a == "--sort-sequence" || a == "--language") && i + 1 < argc) {
      if (!setAttribute(a, argv[++i], &attributes)) return usage();
    } else if (!a.empty() && a[0] == '-') return usage();
    else if (system.empty()) system = a;
    else return usage();
  }
  if (system.empty()) return usage();
  const std::u16string name = hcy::fromUtf8(system);
  if (hcy::signOn().createHostSystem(name) != 0) {
    std::fprintf(stderr, "hcyhost: %s is not a host system that can be set up (%s)\n", system.c_str(),
                 hcy::toUtf8(hcy::signOn().codeText(hcy::kSignOnBadSystemName)).c_str());
    return 2;
  }
  std::unique_ptr<hcy::HostSystem> sys;
  if (hcy::signOn().createSystem(name, &sys) != 0) return usage();
  if (!user.empty()) {
    sys->setUserId(hcy::fromUtf8(user));
    sys->setSignOnMode(hcy::kSignOnModeUserIdGiven);
  }
  if (!passwordFile.empty()) {
    std::ifstream in(passwordFile);
    std::string password;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    sys->setPassword(hcy::fromUtf8(password));
    std::fill(password.begin(), password.end(), '\0');
  }
  if (const int32_t rc = sys->signOn()) {
    std::fprintf(stderr, "hcyhost: sign-on to %s failed: %s\n", system.c_str(), hcy::toUtf8(sys->messageRecord().firstLevelText).c_str());
    return rc ? 1 : 0;
  }
  auto conn = hcy::hostDatabase().createConnection();
  try {
    conn->connect(*sys, attributes);
  } catch (const DcException& e) {
    std::fprintf(stderr, "hcyhost: cannot connect to %s: %s\n", system.c_str(), hcy::toUtf8(e.messageRecord().firstLevelText).c_str());
    return 1;
  }
  const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  bool failed = false;
  for (const std::string& sql : split(input)) {
    try {
      auto st = hcy::hostDatabase().createStatement();
      st->attach(*conn);
      hcy::DcSqlText text(hcy::fromUtf8(sql));
      hcy::DcPrepareOptions options;
      options.text = &text;
      int32_t rc = st->prepare(options);
      if (rc != 0) {
        report(sql, st->messageRecord(), rc);
        failed = true;
        continue;
      }
      if (st->result().columnCount() > 0) {
        failed |= !runQuery(*st, sql);
        continue;
      }
      rc = st->execute();
      if (rc != 0) {
        report(sql, st->messageRecord(), rc);
        failed = true;
      }
    } catch (const DcException& e) {
      report(sql, e.messageRecord(), e.code());
      failed = true;
    }
  }
  std::fflush(stdout);
  return failed ? 1 : 0;
}
