#include "services/host/connection_parts.hpp"

namespace hcy::host {

DcMessageRecord commRecord(int32_t code, const char16_t* sqlState, std::u16string text) {
  DcMessageRecord r;
  r.code = code;
  r.messageId = u"SQL30081";
  r.sqlState = sqlState;
  r.firstLevelText = std::move(text);
  return r;
}

DcMessageRecord interruptRecord() {
  DcMessageRecord r;
  r.code = kCommInterrupted;
  r.messageId = u"SQL0952";
  r.sqlState = u"57014";
  r.firstLevelText = u"Processing of the SQL statement ended by an interrupt.";
  return r;
}

DcMessageRecord endOfDataRecord() {
  DcMessageRecord r;
  r.code = kDcEndOfData;
  r.messageId = u"SQL0100";
  r.sqlState = u"02000";
  r.firstLevelText = u"Row not found.";
  return r;
}

DcMessageRecord substitutionRecord() {
  DcMessageRecord r;
  r.code = kDcSubstituted;
  r.messageId = u"SQL0335";
  r.sqlState = u"01517";
  r.firstLevelText = u"Character conversion has resulted in substitution characters.";
  return r;
}

void checkOpen(bool connected, bool ended) {
  if (!connected) throw DcCommException(kCommNotConnected, commRecord(kCommNotConnected, u"08003", u"The connection is not open."));
  if (ended)
    throw DcCommException(kCommConnectionEnded, commRecord(kCommConnectionEnded, u"08S01", u"The conversation with the host was ended."));
}

}  // namespace hcy::host
