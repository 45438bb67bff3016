#include "services/host/connection_parts.hpp"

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

}  // namespace hcy::host
