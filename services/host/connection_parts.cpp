#include "services/host/connection_parts.hpp"

#include <cstdlib>
#include <cstring>

namespace hcy::host {

namespace {

DcMessageRecord record(int32_t code, const char16_t* messageId, const char16_t* sqlState, std::u16string text) {
  DcMessageRecord r;
  r.code = code;
  r.messageId = messageId;
  r.sqlState = sqlState;
  r.firstLevelText = std::move(text);
  return r;
}

}  // namespace

DcMessageRecord commRecord(int32_t code, const char16_t* sqlState, std::u16string text) {
  return record(code, u"SQL30081", sqlState, std::move(text));
}

DcMessageRecord interruptRecord() {
  return record(kCommInterrupted, u"SQL0952", u"57014", u"Processing of the SQL statement ended by an interrupt.");
}

DcMessageRecord endOfDataRecord() { return record(kDcEndOfData, u"SQL0100", u"02000", u"Row not found."); }

DcMessageRecord substitutionRecord() {
  return record(kDcSubstituted, u"SQL0335", u"01517", u"Character conversion has resulted in substitution characters.");
}

void checkOpen(bool connected, bool ended) {
  if (!connected) throw DcCommException(kCommNotConnected, commRecord(kCommNotConnected, u"08003", u"The connection is not open."));
  if (ended)
    throw DcCommException(kCommConnectionEnded, commRecord(kCommConnectionEnded, u"08S01", u"The conversation with the host was ended."));
}

// The host release callers are answered with: HCY_HOST_RELEASE (VvRrMm) when set and well formed, the
// library's own release otherwise. Both kinds of system answer alike.
uint32_t hostRelease() {
  const char* r = std::getenv("HCY_HOST_RELEASE");
  if (r && std::strlen(r) == 6 && (r[0] == 'V' || r[0] == 'v') && (r[2] == 'R' || r[2] == 'r') && (r[4] == 'M' || r[4] == 'm')) {
    auto digit = [](char c) { return c >= '0' && c <= '9' ? static_cast<uint32_t>(c - '0') : 99u; };
    const uint32_t v = digit(r[1]), rel = digit(r[3]), mod = digit(r[5]);
    if (v < 10 && rel < 10 && mod < 10) return v << 16 | rel << 8 | mod;
  }
  return kDcHostRelease;
}

}  // namespace hcy::host
