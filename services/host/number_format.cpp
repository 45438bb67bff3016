// VARCHAR_FORMAT of a number: the host's numeric format elements. '9' a digit whose leading zeros
// are blanks, '0' a digit shown with its zeros, '.' or 'D' the decimal point, ',' or 'G' a group
// separator, '$' the currency sign, 'S' a leading or trailing '+' or '-', 'MI' a trailing '-' (a
// blank when positive), 'PR' angle brackets around a negative value, 'FM' first: no blanks around
// the result. Without S, MI or PR the result starts with a place for the sign: a blank or '-' before
// the first digit. The value is rounded half away from zero to the fraction digits; one that has
// more integer digits than the format is as many '#' as the result would have characters.
#include <string>
#include <string_view>

#include "services/host/functions.hpp"

namespace hcy::host {

namespace {

struct NumberPattern {
  bool fm = false, currency = false, leadingS = false, trailingS = false, mi = false, pr = false, point = false;
  std::string integer;   // '9', '0' and ',' of the integer part
  std::string fraction;  // '9' and '0' after the point
};

bool parseNumberPattern(std::string_view f, NumberPattern* p) {
  std::string u;
  for (char ch : f) u += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  size_t i = 0;
  auto take = [&](std::string_view w) {
    if (u.compare(i, w.size(), w) != 0) return false;
    i += w.size();
    return true;
  };
  p->fm = take("FM");
  p->currency = take("$");
  p->leadingS = take("S");
  if (!p->currency) p->currency = take("$");
  bool digits = false;
  while (i < u.size()) {
    const char ch = u[i];
    if (ch == '9' || ch == '0') {
      (p->point ? p->fraction : p->integer) += ch, digits = true, ++i;
    } else if ((ch == ',' || ch == 'G') && !p->point) {
      p->integer += ',', ++i;
    } else if ((ch == '.' || ch == 'D') && !p->point) {
      p->point = true, ++i;
    } else {
      break;
    }
  }
  if (!p->leadingS) {
    if (take("MI")) p->mi = true;
    else if (take("PR")) p->pr = true;
    else if (take("S")) p->trailingS = true;
  }
  return digits && i == u.size();
}

// Rounds digits (with `scale` of them after the point) half away from zero to `keep` fraction digits.
std::string rounded(const Decimal& d, int keep) {
  std::string digits = d.digits;
  int scale = d.scale;
  if (scale < keep) digits.append(static_cast<size_t>(keep - scale), '0'), scale = keep;
  if (scale > keep) {
    const size_t cut = digits.size() - static_cast<size_t>(scale - keep);
    const bool up = cut < digits.size() && digits[cut] >= '5';
    digits.erase(cut);
    if (digits.empty()) digits = "0";
    if (up) {
      size_t k = digits.size();
      while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
      if (k == 0) digits.insert(0, "1");
      else ++digits[k - 1];
    }
  }
  const size_t fracStart = digits.size() >= static_cast<size_t>(keep) ? digits.size() - static_cast<size_t>(keep) : 0;
  std::string integer = digits.substr(0, fracStart), fraction = digits.substr(fracStart);
  fraction.insert(0, static_cast<size_t>(keep) - fraction.size(), '0');
  const size_t lead = integer.find_first_not_of('0');
  integer = lead == std::string::npos ? "" : integer.substr(lead);
  return integer + "." + fraction;
}

std::string formatNumber(const Decimal& value, const NumberPattern& p) {
  const std::string r = rounded(value, static_cast<int>(p.fraction.size()));
  const std::string integer = r.substr(0, r.find('.')), fraction = r.substr(r.find('.') + 1);
  const bool negative = value.negative && (integer + fraction).find_first_not_of('0') != std::string::npos;
  const bool ownSign = !(p.leadingS || p.trailingS || p.mi || p.pr);
  size_t slots = 0;
  for (char ch : p.integer) slots += ch != ',';
  const size_t width = p.integer.size() + (p.point ? 1 : 0) + p.fraction.size() + (p.currency ? 1 : 0) +
                       (p.leadingS || p.trailingS || p.mi ? 1 : 0) + (p.pr ? 2 : 0) + (ownSign ? 1 : 0);
  if (integer.size() > slots) return std::string(width, '#');
  // The integer part, right to left; shown from the first significant digit or the first '0' slot.
  const size_t zeroSlot = p.integer.find('0');
  std::string body;
  size_t fromRight = 0;
  std::string shown(p.integer.size(), ' ');
  size_t firstShown = p.integer.size();
  for (size_t k = p.integer.size(); k-- > 0;) {
    if (p.integer[k] == ',') {
      shown[k] = ',';
      continue;
    }
    const char digit = fromRight < integer.size() ? integer[integer.size() - 1 - fromRight] : '0';
    ++fromRight;
    shown[k] = digit;
    if (fromRight <= integer.size() || (zeroSlot != std::string::npos && k >= zeroSlot)) firstShown = k;
  }
  // Zero with no fraction places still shows its last digit.
  if (firstShown == p.integer.size() && p.fraction.empty() && !p.integer.empty()) firstShown = p.integer.find_last_not_of(',');
  std::string lead;
  for (size_t k = 0; k < p.integer.size(); ++k) {
    if (k < firstShown) lead += ' ';
    else body += shown[k];
  }
  // A separator before the first digit shown is a blank.
  while (!body.empty() && body[0] == ',') body.erase(0, 1), lead += ' ';
  if (p.point) body += "." + fraction;
  std::string out = lead;
  if (ownSign) out += negative ? '-' : ' ';
  if (p.leadingS) out += negative ? '-' : '+';
  if (p.pr) out += negative ? '<' : ' ';
  if (p.currency) out += '$';
  out += body;
  if (p.trailingS) out += negative ? '-' : '+';
  if (p.mi) out += negative ? '-' : ' ';
  if (p.pr) out += negative ? '>' : ' ';
  if (p.fm) {
    const size_t a = out.find_first_not_of(' '), b = out.find_last_not_of(' ');
    out = a == std::string::npos ? "" : out.substr(a, b - a + 1);
  }
  return out;
}

// hcy_number_format(number, pattern).
void fnNumberFormat(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(c);
  NumberPattern p;
  const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  if (!parseNumberPattern(pattern, &p))
    return resultError(c, hostError(kDcSqlError, "42815", "SQL0171", "Argument 2 of function VARCHAR_FORMAT not valid."));
  Decimal d;
  if (!readDecimal(argv[0], &d))
    return resultError(c, hostError(kDcSqlError, "42815", "SQL0171", "Argument 1 of function VARCHAR_FORMAT not valid."));
  resultText(c, formatNumber(d, p));
}

}  // namespace

bool registerNumberFormat(sqlite3* db, FunctionContext* context) {
  const ScalarFunction fns[] = {{"hcy_number_format", 2, fnNumberFormat, true}};
  return registerScalars(db, context, fns, 1);
}

}  // namespace hcy::host
