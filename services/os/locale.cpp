/*
 * Supplies the separators and date and time pictures of the user's locale from environment
 * variables, and renders a LocalTime through a picture. The EnvLocale getters go through setting
 * and keep no state, so a changed variable shows at the next call. formatLocalTime stands apart
 * from them: its caller passes the picture, and day and month names come from the English tables
 * here whatever the settings say.
 */
#include "services/os/locale.hpp"

#include <stdlib.h>

#include "platform/utf.hpp"

namespace hcy {

namespace {

std::u16string setting(const char* name, std::u16string_view fallback) {
  const char* v = ::getenv(name);
  if (!v || !*v) return std::u16string(fallback);
  return fromUtf8(v);
}

// Takes the first UTF-16 unit of the setting, so a longer one is cut to a single character.
char16_t firstChar(const char* name, char16_t fallback) { return setting(name, std::u16string(1, fallback))[0]; }

}  // namespace

char16_t EnvLocale::decimalSeparator() { return firstChar("HCY_LOCALE_DECIMAL", u'.'); }
char16_t EnvLocale::thousandSeparator() { return firstChar("HCY_LOCALE_THOUSAND", u','); }
char16_t EnvLocale::dateSeparator() { return firstChar("HCY_LOCALE_DATE_SEP", u'/'); }
char16_t EnvLocale::timeSeparator() { return firstChar("HCY_LOCALE_TIME_SEP", u':'); }
std::u16string EnvLocale::shortDateFormat() { return setting("HCY_LOCALE_DATE_FORMAT", u"MM/dd/yyyy"); }
std::u16string EnvLocale::timeFormat() { return setting("HCY_LOCALE_TIME_FORMAT", u"HH:mm:ss"); }

// Never destroyed: threads still running at exit may use it.
Locale& ServiceTraits<Locale>::defaultInstance() {
  static EnvLocale* const instance = new EnvLocale;
  return *instance;
}

}  // namespace hcy

namespace hcy {

namespace {

const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// Pads with zeros up to width but never cuts: 7 in width 2 gives 07, 123 in width 2 gives 123.
void appendNumber(std::u16string& out, unsigned value, size_t width) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value);
  if (digits.size() < width) out.append(width - digits.size(), u'0');
  out += digits;
}

void appendName(std::u16string& out, const char* name, bool whole) {
  const std::u16string n = fromUtf8(name);
  out += whole ? n : n.substr(0, 3);
}

}  // namespace

std::u16string EnvLocale::longDateFormat() {
  return setting("HCY_LOCALE_LONG_DATE_FORMAT", u"dddd, MMMM d, yyyy");
}

// Walks the picture as quoted text and runs of one repeated character. Each run is one field, and
// its length picks the form.
std::u16string formatLocalTime(const LocalTime& t, std::u16string_view picture) {
  std::u16string out;
  for (size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      // Quoted text; '' inside or outside quotes is one quote.
      if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
        out += u'\'';
        i += 2;
        continue;
      }
      // A quote that is never closed takes the rest of the picture as text.
      ++i;
      while (i < picture.size()) {
        if (picture[i] == u'\'') {
          if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
            out += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += picture[i++];
      }
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const unsigned hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    switch (c) {
      case u'd':
        if (run >= 3)
          appendName(out, kDays[t.dayOfWeek % 7], run >= 4);
        else
          appendNumber(out, t.day, run);
        break;
      case u'M':
        // A month outside 1 to 12 is printed as a number, since it has no entry in kMonths.
        if (run >= 3 && t.month >= 1 && t.month <= 12)
          appendName(out, kMonths[t.month - 1], run >= 4);
        else
          appendNumber(out, t.month, std::min<size_t>(run, 2));
        break;
      case u'y':
        // For 2005, y gives 5, yy gives 05 and three or more give 2005.
        if (run <= 2)
          appendNumber(out, t.year % 100, run);
        else
          appendNumber(out, t.year, 4);
        break;
      case u'h': appendNumber(out, hour12, std::min<size_t>(run, 2)); break;
      case u'H': appendNumber(out, t.hour, std::min<size_t>(run, 2)); break;
      case u'm': appendNumber(out, t.minute, std::min<size_t>(run, 2)); break;
      case u's': appendNumber(out, t.second, std::min<size_t>(run, 2)); break;
      case u't': out += run == 1 ? (t.hour < 12 ? u"A" : u"P") : (t.hour < 12 ? u"AM" : u"PM"); break;
      default: out.append(run, c);
    }
    // The whole run is consumed even where the width was capped, so hhh prints two digits once.
    i += run;
  }
  return out;
}

}  // namespace hcy
