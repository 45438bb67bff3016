/*
 * Creates, reads and frees the record that carries a transfer's statement and field table, and
 * loads and fills message texts. A record from luTfRqsInit belongs to the caller until
 * luTfRqsFree; in between its field table can be read as a whole copy or entry by entry.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/messages.hpp"
#include "foundation/trace.hpp"
#include "hostdb/rqs.hpp"
#include "hostdb/rqs_report.hpp"
#include "platform/hostdb.hpp"

LuTfRqsRecord::LuTfRqsRecord() = default;
LuTfRqsRecord::~LuTfRqsRecord() = default;

namespace hcy {

// The copy comes from malloc, so the caller must release it with free. Null means an empty table
// or failed memory; only the latter is reported, and the count is 0 in both cases.
LuTfFieldDesc* copyFieldTable(LuTfMessageReporter* reporter, const LuTfFieldDesc* fields, size_t count,
                              uint32_t* outCount) {
  if (outCount) *outCount = 0;
  if (count == 0) return nullptr;
  auto* copy = static_cast<LuTfFieldDesc*>(std::malloc(count * sizeof(LuTfFieldDesc)));
  if (!copy) {
    reportOutOfMemory(reporter);
    return nullptr;
  }
  std::memcpy(static_cast<void*>(copy), fields, count * sizeof(LuTfFieldDesc));
  if (outCount) *outCount = static_cast<uint32_t>(count);
  return copy;
}

}  // namespace hcy

LuTfRqsRecord* luTfRqsInit(LuTfMessageReporter* reporter, const char16_t* systemName, uint32_t pcFileType,
                           uint32_t conversionType) {
  LuTfTraceScope scope("luTfRqsInit");
  try {
    // Held by a unique_ptr until release, so a throw while it is being filled frees it.
    auto record = std::make_unique<LuTfRqsRecord>();
    record->parameterBlock = hcy::hostDatabase().createParameterBlock();
    record->pcFileType = pcFileType;
    record->conversionType = conversionType;
    record->systemName = systemName ? systemName : u"";
    return record.release();
  } catch (const std::bad_alloc&) {
    if (reporter) reporter->ReportMessage(2, 8, kLuTfCoreMessageFile, kLuTfRcOutOfMemory, nullptr);
    return nullptr;
  }
}

LuTfFieldDesc* luTfRqsGetFDT(LuTfMessageReporter* reporter, LuTfRqsRecord* record, uint32_t* count) {
  LuTfTraceScope scope("luTfRqsGetFDT");
  if (!record) {
    if (count) *count = 0;
    return nullptr;
  }
  return hcy::copyFieldTable(reporter, record->fields.data(), record->fields.size(), count);
}

void luTfRqsFree(LuTfRqsRecord* record) {
  LuTfTraceScope scope("luTfRqsFree");
  delete record;
}

// The index counts from 0. A null entry turns the call into a plain test of whether the index
// exists.
bool luTfRqsGetFieldDesc(const void*, const LuTfRqsRecord* record, LuTfFieldDesc* entry, uint32_t index) {
  if (!record || record->fields.empty() || index >= record->fields.size()) return false;
  if (entry) *entry = record->fields[index];
  return true;
}

const char16_t* luTfSkipLeadingBlanks(const char16_t* text) {
  if (!text) return text;
  while (*text == u' ' || *text == u'\r' || *text == u'\n') ++text;
  return text;
}

std::u16string luTfLoadResourceString(uint32_t id) { return luTfLoadMessage(id, 4096); }

std::u16string luTfFormatResourceMessage(uint32_t id, const std::vector<std::u16string>& inserts) {
  std::u16string text = luTfLoadResourceString(id);
  // Unused places stay null, and inserts after the fourth are ignored.
  const char16_t* args[4] = {};
  for (size_t i = 0; i < inserts.size() && i < 4; ++i) args[i] = inserts[i].c_str();
  luTfInsert(text, args[0], args[1], args[2], args[3]);
  return text;
}
