// The check of an upload's PC field table against the host field table of its INSERT.
#include <algorithm>

#include "foundation/messages.hpp"
#include "foundation/trace.hpp"
#include "hostdb/rqs_insert.hpp"
#include "hostdb/rqs_report.hpp"

namespace hcy {
namespace {

constexpr uint32_t kMsgBadType = 6;
constexpr uint32_t kMsgBadLength = 26;
constexpr uint32_t kMsgCountMismatch = 42;
// These six high bits belong to the host. The two low bits of a PC field's flags stay its own.
constexpr uint32_t kHostFlagsCopied = 0xFC;

bool oneOf(uint16_t value, std::initializer_list<uint16_t> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// PC file types that share one acceptance rule. Unchecked takes whatever pair of field types it is
// given, Refused takes none.
enum class Group { Text, Fixed, Basic, HostData, Unchecked, Refused };

// A PC file type without a case here, such as 20, is refused, so a new type must be listed before
// an upload with it can pass the check.
Group groupOf(uint16_t pcFileType) {
  switch (pcFileType) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 12:
    case 14:
    case 18:
    case 21:
      return Group::Text;
    case 2:
    case 8:
      return Group::Fixed;
    case 4:
      return Group::Basic;
    case 6:
      return Group::HostData;
    case 9:
    case 10:
    case 11:
    case 13:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
      return Group::Unchecked;
    default:
      return Group::Refused;
  }
}

// Decides on the two type numbers alone. Text is the lenient group: PC type 2 goes with host type
// 5, and PC type 20 with 1, 3 or 20. Fixed and HostData need equal types on both sides.
bool typeAccepted(Group group, uint16_t pc, uint16_t host) {
  const auto numericHost = {uint16_t{4}, uint16_t{5}, uint16_t{6}, uint16_t{17}, uint16_t{18}};
  switch (group) {
    case Group::Text:
      if (pc == 1) return host == 1 || host == 3;
      if (oneOf(pc, {2, 17, 18, 21})) return oneOf(host, numericHost);
      if (pc == 20) return oneOf(host, {1, 3, 20});
      if (pc == 22 || pc == 23) return host == pc;
      return false;
    case Group::Fixed:
      return oneOf(pc, {1, 3, 4, 5, 6}) && pc == host;
    case Group::Basic:
      if (pc == 1 || pc == 3) return pc == host;
      return oneOf(pc, {7, 8, 9}) && oneOf(host, numericHost);
    case Group::HostData:
      return (pc == 3 || pc == 4 || (pc >= 10 && pc <= 18)) && pc == host;
    case Group::Unchecked:
      return true;
    case Group::Refused:
    default:
      return false;
  }
}

// Only HostData compares lengths. One host flag within 0xFC is enough to waive the comparison.
// Otherwise length and scale must both match, or a varying host field must be exactly 2 longer: PC
// length 10 passes against host length 12, whatever the scales.
bool lengthAccepted(Group group, const LuTfFieldDesc& pc, const LuTfFieldDesc& host) {
  if (group != Group::HostData) return true;
  if (host.flags & kHostFlagsCopied) return true;
  if (pc.length == host.length && pc.scale == host.scale) return true;
  return (host.flags & kLuTfFieldVarying) && host.length == pc.length + 2;
}

}  // namespace
}  // namespace hcy

using namespace hcy;

bool luTfPfcCheckPcByHost(LuTfMessageReporter* reporter, uint16_t pcFileType, LuTfFieldDesc* pc,
                          const LuTfFieldDesc* host) {
  // For PC file type 18 the length comes from the host's decimal field: precision 7 with scale 2
  // gives 9, with scale 0 it gives 10. This is written before the type check, so it remains even
  // when the pair is then refused.
  if (pcFileType == 18 && (host->type == kLuTfFieldZoned || host->type == kLuTfFieldPacked)) {
    pc->length = host->precision + 2 + (host->scale == 0 ? 1 : 0);
    pc->scale = host->scale;
  }
  const Group group = groupOf(pcFileType);
  if (!typeAccepted(group, pc->type, host->type)) {
    rqsMessage(reporter, kMsgBadType, kLuTfRcBadData, kMsgBadType);
    return false;
  }
  if (!lengthAccepted(group, *pc, *host)) {
    rqsMessage(reporter, kMsgBadLength, kLuTfRcFdfFieldLength, kMsgBadLength);
    return false;
  }
  // PC flags 0x05 and host flags 0x0A give 0x01 | 0x08 = 0x09.
  pc->flags = (pc->flags & ~kHostFlagsCopied) | (host->flags & kHostFlagsCopied);
  pc->sqlType = host->sqlType;
  return true;
}

void luTfPfcInsertSourceFields(LuTfFieldDesc* fields, uint32_t count) {
  // The two source fields need their two places: a shorter table is left alone.
  if (!fields || count < 2) return;
  // Runs from the last entry down, so that no entry is overwritten before it has moved: with count
  // 5 the moves are 2 to 4, 1 to 3, 0 to 2. The SQL type is not moved, since luTfPfcCheckPcByHost
  // sets it from the host field.
  for (uint32_t k = count - 2; k-- > 0;) {
    const LuTfFieldDesc& from = fields[k];
    LuTfFieldDesc& to = fields[k + 2];
    to.type = from.type;
    to.length = from.length;
    to.valueLength = from.valueLength;
    to.scale = from.scale;
    to.precision = from.precision;
    to.nullIndicator = from.nullIndicator;
    // The flags go with their field: left behind, every moved field carried the flags of the field two
    // places on (a varying text lost its leave to be empty, a fixed one took another's).
    to.flags = from.flags;
    std::copy_n(from.name, kLuTfFieldNameChars, to.name);
  }
  auto sourceField = [](LuTfFieldDesc& f, uint64_t length, uint16_t scale) {
    f.type = kLuTfFieldNumericText;
    f.length = f.valueLength = length;
    f.scale = scale;
    f.precision = 6;
    f.nullIndicator = 0;
    f.flags = 0;
    f.name[0] = 0;
  };
  sourceField(fields[0], 8, 2);  // the sequence number
  sourceField(fields[1], 6, 0);  // the date
}

bool luTfPfcCheckFDTbyHost(LuTfMessageReporter* reporter, PcFieldTable* pcFile, const LuTfFieldDesc* host,
                           uint32_t hostCount, uint32_t* columnCount, uint8_t source, uint8_t resize) {
  bool ok = false;
  LuTfTraceScope scope("luTfPfcCheckFDTbyHost", &ok);
  // Without a PC field table the result is false and nothing is reported here.
  if (!pcFile || !pcFile->fields()) return ok;
  if (source && resize) {
    // The new length already includes the two source fields: three PC fields and a column count of
    // 5 leave two zeroed entries at the end, which the shift then fills.
    if (!pcFile->resize(*columnCount)) {
      reporter->ReportMessage(2, 8, kLuTfCoreMessageFile, kLuTfRcOutOfMemory, nullptr);
      return ok;
    }
    luTfPfcInsertSourceFields(pcFile->fields(), *columnCount);
  }
  // Pairs are checked only when both tables have them all: never past the end of either.
  if (pcFile->fieldCount() != hostCount || !pcFile->fields()) {
    rqsMessage(reporter, kMsgCountMismatch, kLuTfRcFieldCountMismatch, kMsgCountMismatch);
    return ok;
  }
  // Fetched again after the resize, which may have moved the table in memory.
  LuTfFieldDesc* pc = pcFile->fields();
  for (uint32_t i = 0; i < hostCount; ++i) {
    // Stops at the first pair refused. The pairs before it keep the flags and SQL types they have
    // taken over.
    if (!luTfPfcCheckPcByHost(reporter, pcFile->pcFileType(), &pc[i], &host[i])) return ok;
  }
  ok = true;
  return ok;
}
