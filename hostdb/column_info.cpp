// Column descriptions of host files for the caller: names and texts from the catalog, types, lengths,
// precision and scale from a describe of a SELECT over those columns.
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/names.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/checks.h"
#include "hcytfutl/column_info.h"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/messages.h"
#include "hcytfutl/names.h"
#include "hostdb/catalog.hpp"
#include "hostdb/db_report.hpp"
#include "hostdb/sql_names.hpp"
#include "platform/hostdb.hpp"
#include "platform/modules.hpp"

namespace {

using std::u16string;

constexpr uint32_t kMsgBadObjectName = 36;
// Longest file name taken from the list; a longer one makes Run refuse the whole list.
constexpr size_t kMaxFileName = 282;
constexpr char16_t kDialogModule[] = u"HCYTFDR.DLL";
constexpr uint32_t kStringOtherType = 345;
constexpr uint32_t kStringCapacity = 260;

// The database library reports signed codes while callers get unsigned ones. The cast keeps the
// bits, so comparing a returned code with code(kDcEndOfData) is exact.
uint32_t code(int32_t rc) {
  return static_cast<uint32_t>(rc);
}

// The resource module, loaded when a type needs its text and freed at the end of the call.
class DialogStrings {
 public:
  DialogStrings() = default;
  // The destructor frees the module, so a copy would free the same handle twice.
  DialogStrings(const DialogStrings&) = delete;
  DialogStrings& operator=(const DialogStrings&) = delete;
  ~DialogStrings() {
    if (module_) hcy::modules().free(module_);
  }
  // The load is tried once per object. After a failed load, later calls return an empty text
  // without trying again.
  u16string get(uint32_t id) {
    if (!tried_) {
      tried_ = true;
      module_ = hcy::modules().load(kDialogModule);
    }
    return module_ ? luTfLoadModuleString(module_, id, kStringCapacity) : u16string();
  }

 private:
  hcy::Module* module_ = nullptr;
  bool tried_ = false;
};

u16string typeName(const hcy::DcColumnDescriptor& d, DialogStrings& strings) {
  const bool binary = d.ccsid == hcy::kDcCcsidBinary;
  // The lowest bit of an SQL type only says that the column is nullable. Clearing it lets one case
  // serve both forms: 449 and 448 both arrive as 448.
  switch (d.sqlType & ~1) {
    case hcy::kSqlDate: return u"DATE";
    case hcy::kSqlTime: return u"TIME";
    case hcy::kSqlTimestamp: return u"TIMESTAMP";
    case hcy::kSqlDatalink: return u"DATALINK";
    case hcy::kSqlVarchar:
    case hcy::kSqlLongVarchar: return binary ? u"VHEX" : u"VCHAR";
    case hcy::kSqlChar: return binary ? u"HEX" : u"CHAR";
    case hcy::kSqlVargraphic:
    case hcy::kSqlLongVargraphic: return u"VGRAPHIC";
    case hcy::kSqlGraphic: return u"GRAPHIC";
    // Single and double precision share one SQL type, so the length decides: 4 bytes is FLOAT, any
    // other length DOUBLE.
    case hcy::kSqlFloat: return d.length == 4 ? u"FLOAT" : u"DOUBLE";
    case hcy::kSqlDecimal: return u"PACK";
    case hcy::kSqlNumeric: return u"ZONED";
    case hcy::kSqlBigint: return u"BIGINT";
    case hcy::kSqlInteger: return u"LONG";
    case hcy::kSqlSmallint: return u"SHORT";
    case hcy::kSqlVarbinary: return u"VBINARY";
    case hcy::kSqlBinary: return u"BINARY";
    case hcy::kSqlDecfloat: return u"DECFLOAT";
    // Only a type without a fixed name here reaches the resource module, so it is not loaded for
    // ordinary tables.
    default: return strings.get(kStringOtherType);
  }
}

// Character, graphic, binary and datalink columns show precision and scale 0, nullable or not.
bool withoutDigits(int16_t sqlType) {
  switch (sqlType & ~1) {
    case hcy::kSqlDatalink:
    case hcy::kSqlVarchar:
    case hcy::kSqlChar:
    case hcy::kSqlLongVarchar:
    case hcy::kSqlVargraphic:
    case hcy::kSqlGraphic:
    case hcy::kSqlLongVargraphic:
    case hcy::kSqlVarbinary:
    case hcy::kSqlBinary: return true;
    // Dates, times, numbers and types unknown to this switch keep the precision and scale of their
    // descriptor.
    default: return false;
  }
}

// "SELECT c1,c2 FROM [lib/]file FOR FETCH ONLY": every column one delimited name, library and file
// each one name in table position.
u16string columnSelectSql(const std::vector<u16string>& columns, const u16string& library, const u16string& file) {
  // `columns` must not be empty, or the text would have no select list; DescribeColumns returns
  // before the call in that case.
  u16string sql = u"SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) {
    u16string quoted;
    if (i > 0) sql += u',';
    sql += luTfQuoteSqlName(quoted, columns[i]);
  }
  sql += u" FROM ";
  if (!library.empty()) sql += hcy::tableNamePart(library) + u"/";
  return sql + hcy::tableNamePart(file) + u" FOR FETCH ONLY";
}

// One run serves one call. Run walks the file list, and each file goes through DescribeFile to
// DescribeColumns, which appends to the caller's records. A single statement holder and a single
// last code are shared by all files, so a file that fails does not stop the next.
class ColumnInfoRun {
 public:
  ColumnInfoRun(LuTfWindowHandle owner, LuTfDBConnection& connection, std::vector<LuTfColumnInfoRecord>& records,
                const LuTfRequestProperties* properties)
      : owner_(owner),
        connection_(connection),
        records_(records),
        properties_(properties),
        reporter_(kLuTfModeInteractive, owner, 0),
        info_(connection, 0, 0, 0) {
    if (properties && properties->Convert65535 == 1) {
      // Both sides of the pair get the connection's PC code page.
      const auto word = static_cast<uint16_t>(connection.Attributes().pcCodePage);
      info_.SetCcsids(word, word);
    }
  }

  uint32_t Run(const char16_t* files) {
    uint16_t several = 0;
    if (luTfCheckObjectNameCount(owner_, files, &several) != 0) return BadList();
    several_ = several != 0;
    // The parser needs a writable cursor, so it walks a private copy that has to live as long as
    // the loop. A null list becomes an empty one.
    u16string list = files ? u16string(files) : u16string();
    char16_t* cursor = list.data();
    uint32_t table = 0;
    for (;;) {
      LuTfObjectName name;
      const uint32_t parsed = luTfParseObjectName(cursor, &cursor, &name, 0);
      if (parsed == kLuTfNameEmpty) break;
      // The list was checked above; an item that fails now, or names no file (or one too long to be a
      // host name), makes the list not valid rather than passing for success.
      if (parsed != kLuTfNameParsed || name.file.empty() || name.file.size() > kMaxFileName) return BadList();
      // Counted before the describe, so a file that fails still uses up its number: if the first
      // fails, the second is still T2.
      ++table;
      DescribeFile(name, table);
    }
    // A later success does not clear an earlier failure. If file 1 fails and file 2 succeeds, the
    // code of file 1 is returned; if both fail, that of file 2.
    return lastCode_;
  }

 private:
  uint32_t BadList() {
    luTfShowMessage(owner_, kMsgBadObjectName, hcy::kCaptionDataTransfer, hcy::kBoxError);
    return kLuTfColumnInfoBadList;
  }

  void Report(uint32_t rc, const hcy::DcMessageSource* source) {
    reporter_.ReportStatementRc(rc, source, u"");
    lastCode_ = rc;
  }

  // Database exceptions end the file's description after their report; the next file follows.
  void DescribeFile(const LuTfObjectName& name, uint32_t table) {
    try {
      DescribeColumns(name, table);
    } catch (const DcException& e) {
      // Should Statement() itself throw here, the exception leaves Run, ends the remaining files
      // and is reported by luTfGetColumnInfo.
      hcy::DcStatement& statement = info_.Statement();
      lastCode_ = hcy::reportDbException(reporter_, e, statement, statement.lastCode(),
                                         connection_.DatabaseConnection().system(), true);
    }
  }

  void DescribeColumns(const LuTfObjectName& name, uint32_t table) {
    std::vector<u16string> columns, texts;
    uint32_t rc = luTfGetColumnNames(owner_, connection_, name.library, name.file, &columns, &texts);
    // Only "no row in the catalog" leads to the describe; any other failure is reported below
    // without a second attempt.
    if (rc == code(hcy::kDcEndOfData)) {
      columns.clear();
      texts.clear();
      const uint8_t disSysName = properties_ ? properties_->DisSysName : 0;
      rc = luTfGetColumnNamesByDescribe(owner_, connection_, disSysName, name.library, name.file, name.member,
                                        &columns, &texts);
    }
    // A failure is reported but does not end the file by itself: if names were delivered all the
    // same, they are still described.
    if (rc != 0) Report(rc, nullptr);
    // Nothing found: no statement to describe.
    if (columns.empty()) return;

    hcy::DcStatement& statement = info_.Statement();
    // The statement is shared by all files, so the previous file's use is reset before the next
    // prepare. The flag is set ahead of the prepare, so a failed one is reset too.
    if (described_) statement.reset();
    described_ = true;
    // `prepare` holds only a pointer to this text, which must therefore outlive the prepare call.
    const hcy::DcSqlText text(columnSelectSql(columns, name.library, name.file));
    hcy::DcPrepareOptions prepare;
    prepare.text = &text;
    // Without request properties the ini setting decides, in the opposite sense: using field names
    // means system names.
    const bool longNames = properties_ ? properties_->UseAlias == 1 : !luTfIniUseFieldNames();
    if (!longNames) prepare.nameOption = hcy::kDcNamesSystem;
    int32_t result = statement.prepare(prepare);
    if (result == hcy::kDcOk) result = statement.describe(hcy::kDcDescribeResult);
    if (result != hcy::kDcOk) {
      Report(code(result), &statement);
      return;
    }

    hcy::DcResultSet& described = statement.result();
    const bool sqlStatement = properties_ && properties_->SQLStmt == 1;
    // Descriptor columns count from 1 and `texts` from 0. A column that cannot be read is skipped
    // without shifting the texts of those after it.
    for (uint32_t i = 1; i <= described.columnCount(); ++i) {
      hcy::DcColumnDescriptor d;
      if (!described.column(i, &d)) continue;
      u16string column = d.name, quoted;
      // Trailing blanks go before the quoting; afterwards they would be inside the delimiters and
      // part of the name.
      luTfTrimChar(column, kLuTfTrimEnd, u' ');
      luTfQuoteSqlName(quoted, column);
      LuTfColumnInfoRecord record;
      if (!several_) {
        record.name = quoted;
      } else if (sqlStatement) {
        record.name = hcy::tableNamePart(name.file) + u"." + quoted;
      } else {
        // With several files the prefix tells equal column names apart: a column of the second
        // file starts with "T2.".
        record.name = u"T" + hcy::wideDecimal(table) + u"." + quoted;
      }
      // The catalog may have listed fewer texts than the describe gives columns.
      if (i <= texts.size()) record.text = texts[i - 1];
      record.typeName = typeName(d, strings_);
      record.length = hcy::wideDecimal(d.length);
      if (d.nullable()) record.nullable = u"N";
      const bool digits = !withoutDigits(d.sqlType);
      record.precision = digits ? hcy::wideDecimal(d.precision) : u"0";
      record.scale = digits ? hcy::wideDecimal(d.scale) : u"0";
      records_.push_back(std::move(record));
    }
  }

  LuTfWindowHandle owner_;
  LuTfDBConnection& connection_;
  std::vector<LuTfColumnInfoRecord>& records_;
  const LuTfRequestProperties* properties_;
  LuTfMessageReporter reporter_;
  DbInfo info_;
  // Shared by all files of the run, so the module is loaded at most once.
  DialogStrings strings_;
  bool several_ = false;
  bool described_ = false;
  uint32_t lastCode_ = 0;
};

}  // namespace

HCY_API uint32_t luTfGetColumnInfo(LuTfWindowHandle ownerWindow, LuTfDBConnection* connection,
                                   std::vector<LuTfColumnInfoRecord>* records, const char16_t* files,
                                   const LuTfRequestProperties* properties) {
  // Checked first because the run keeps both as references. Records are appended, so entries
  // already in the vector stay.
  if (!connection || !records) return code(hcy::kDcBadArgument);
  try {
    ColumnInfoRun run(ownerWindow, *connection, *records, properties);
    return run.Run(files);
  } catch (const DcException& e) {
    // The statement holder could not be attached (a connection never opened, or one that ended).
    LuTfMessageReporter reporter(kLuTfModeInteractive, ownerWindow, 0);
    return hcy::reportDbException(reporter, e, e, 0, connection->DatabaseConnection().system(), false);
  }
}
