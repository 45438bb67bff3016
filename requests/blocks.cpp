// Operations of the download request's target blocks: the SQL clause folding and the default printer.
#include "hcytfutl/requests.h"
#include "platform/printer.hpp"
#include "requests/sql_fold.hpp"

namespace hcy {

std::u16string foldSqlClause(std::u16string_view clause) {
  auto isBreak = [](char16_t c) { return c == u'\r' || c == u'\n'; };
  size_t i = 0;
  while (i < clause.size() && (clause[i] == u' ' || isBreak(clause[i]))) ++i;

  std::u16string out;
  out.reserve(clause.size() - i);
  bool inLiteral = false;
  while (i < clause.size()) {
    if (isBreak(clause[i])) {
      while (i < clause.size() && isBreak(clause[i])) ++i;
      if (i == clause.size()) break;
      if (!inLiteral && (out.empty() || out.back() != u' ')) out += u' ';
      continue;
    }
    if (clause[i] == u'\'') inLiteral = !inLiteral;
    out += clause[i++];
  }
  return out;
}

}  // namespace hcy

HCY_API void luTfFoldSqlClause(char16_t* out, const char16_t* in) {
  if (out == nullptr) return;
  const std::u16string folded = hcy::foldSqlClause(in ? std::u16string_view(in) : std::u16string_view());
  // The folded text is never longer than its input, so it fits the caller's buffer.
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
