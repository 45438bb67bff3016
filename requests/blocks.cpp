// Operations of the download request's target blocks: the SQL clause folding and the default printer.
#include "hcytfutl/requests.h"
#include "platform/printer.hpp"
#include "requests/sql_fold.hpp"

namespace hcy {

std::u16string foldSqlClause(std::u16string_view clause, bool keepComments) {
  auto isBreak = [](char16_t c) { return c == u'\r' || c == u'\n'; };
  size_t i = 0;
  while (i < clause.size() && (clause[i] == u' ' || isBreak(clause[i]))) ++i;

  std::u16string out;
  out.reserve(clause.size() - i);
  bool inLiteral = false, inName = false, inBlockComment = false;
  while (i < clause.size()) {
    if (isBreak(clause[i])) {
      while (i < clause.size() && isBreak(clause[i])) ++i;
      if (i == clause.size()) break;
      if (!inLiteral && (out.empty() || out.back() != u' ')) out += u' ';
      continue;
    }
    const char16_t c = clause[i];
    const bool code = !inLiteral && !inName && !inBlockComment;
    if (code && c == u'-' && i + 1 < clause.size() && clause[i + 1] == u'-') {
      // A line comment ends where its line ends; on one line it becomes a comment with an end, so that
      // the text after it (and what a statement adds after the clause) stays SQL.
      size_t end = i + 2;
      while (end < clause.size() && !isBreak(clause[end])) ++end;
      if (keepComments) {
        std::u16string text(clause.substr(i + 2, end - i - 2));
        for (size_t at = text.find(u"*/"); at != std::u16string::npos; at = text.find(u"*/", at + 2))
          text.insert(at + 1, 1, u' ');
        out += u"/*" + text + (text.empty() || text.back() != u' ' ? u" */" : u"*/");
      }
      i = end;
      continue;
    }
    if (inBlockComment) {
      if (c == u'*' && i + 1 < clause.size() && clause[i + 1] == u'/') {
        inBlockComment = false;
        out += u"*/";
        i += 2;
        continue;
      }
    } else if (c == u'\'' && !inName) {
      inLiteral = !inLiteral;
    } else if (c == u'"' && !inLiteral) {
      inName = !inName;
    } else if (code && c == u'/' && i + 1 < clause.size() && clause[i + 1] == u'*') {
      inBlockComment = true;
      out += u"/*";
      i += 2;
      continue;
    }
    out += clause[i++];
  }
  return out;
}

}  // namespace hcy

HCY_API void luTfFoldSqlClause(char16_t* out, const char16_t* in) {
  if (out == nullptr) return;
  const std::u16string_view clause = in ? std::u16string_view(in) : std::u16string_view();
  std::u16string folded = hcy::foldSqlClause(clause);
  // The caller's buffer holds the input's length: a line comment that needs more room as a comment with
  // an end is left out instead. Without comments the folded text is never longer than its input.
  if (folded.size() > clause.size()) folded = hcy::foldSqlClause(clause, false);
  folded.copy(out, folded.size());
  out[folded.size()] = 0;
}

HCY_API void luTfGetDefaultPrinter(LuTfReceiveRequest* request) {
  if (request == nullptr) return;
  hcy::PrinterNames names;
  if (!hcy::printers().defaultPrinter(&names)) names = {};
  request->printer.Device = names.device;
  request->printer.Driver = names.driver;
  request->printer.Output = names.port;
}
