#pragma once
// What the statement engine takes from the statement holder of a transfer and from the session and
// connection behind it.
#include <cstdint>
#include <string>
#include <string_view>

#include "hcytfutl/names.h"
#include "foundation/fcv_host_facts.hpp"
#include "hcytfutl/db_info.h"
#include "platform/hostdb.hpp"

class DbInfo;
class LuTfMessageReporter;
struct LuTfRequestProperties;

namespace hcy {


DcStatement& holderStatement(DbInfo& holder);
DcCatalogRequest& holderCatalog(DbInfo& holder);
// The host system object of the connection, as the reporter takes it for communication failures.
uintptr_t holderSystemHandle(DbInfo& holder);
uint32_t holderHostRelease(DbInfo& holder);
// The connection delimits names (the "UseDelimitedNames" switch).
bool holderDelimitedNames(DbInfo& holder);
// What the converter asks of the connection.
class HolderFacts : public FcvHostFacts {
 public:
  explicit HolderFacts(DbInfo& holder) : holder_(holder) {}
  bool hostUsesDecimalComma() const override;
  uint32_t hostRelease() const override;

 private:
  DbInfo& holder_;
};

// Marks the session failed, so that the next request signs on again.
void holderSessionFailed(DbInfo& holder);

// The member overrides of the transfer.
void holderAddOverride(DbInfo& holder, const LuTfObjectName& name);
// Removes every override of the list again; a failed removal is reported as a connection result with
// the system name, and the list is emptied either way.
void holderRollBackOverrides(LuTfMessageReporter* reporter, DbInfo& holder, std::u16string_view systemName);

// The library holding `file` on the job's library list; false (reported) when none does.
bool holderFindLibrary(LuTfMessageReporter* reporter, DbInfo& holder, std::u16string_view file,
                       std::u16string_view member, bool longNames, std::u16string* library);
// The library and file names the override is made with: long names replaced by system names by the
// connection's rule. A failed look-up is reported and leaves the name in hand.
void holderSystemNames(LuTfMessageReporter* reporter, DbInfo& holder, const LuTfRequestProperties* properties,
                       LuTfObjectName* name, std::u16string_view systemName);
// Whether a host file is a source file; 0 or a reported failure code.
uint32_t holderFileKind(LuTfMessageReporter* reporter, DbInfo& holder, std::u16string_view objectText,
                        bool* isSource, const LuTfRequestProperties* properties);
// The data columns of a source file (its columns after the sequence and date columns), joined by ",".
bool holderSourceDataFields(LuTfMessageReporter* reporter, DbInfo& holder, const LuTfObjectName& file,
                            const LuTfRequestProperties* properties, std::u16string* list);

}  // namespace hcy
