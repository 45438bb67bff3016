#pragma once
// The package's database library: connections with their attributes, statements and their SQL texts,
// result descriptions, row blocks read cell by cell in the wanted conversion kind, parameter blocks,
// catalog requests (library list, members, objects, files, member overrides) and the exceptions of
// platform/db_errors.hpp.
//
// Conventions of every object:
// - Operations return 0 or a database result code and keep it as lastCode(); messageRecord() gives the
//   host's message of the last failure (SQLSTATE, message id "SQL0204" or "CPF9801", texts).
// - Rows and columns count from 1.
// - A broken or interrupted connection throws DcCommException from every later call; misuse (an
//   object not attached, a column out of range) throws DcException; a connect that cannot reach the
//   host system throws DcHostException with the host's message.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db_errors.hpp"
#include "platform/service.hpp"

namespace hcy {

class HostSystem;
class DcConnection;
class DcStatement;
class DcParameterBlock;

// ---- Result codes --------------------------------------------------------------------------------
inline constexpr int32_t kDcOk = 0;
inline constexpr int32_t kDcOutOfMemory = 8;
inline constexpr int32_t kDcTruncated = 111;          // a parameter value longer than its column (kept cut)
inline constexpr int32_t kDcConversionRange = 6101;   // a value out of the range of its type
inline constexpr int32_t kDcDataError = 6107;         // invalid data (bad packed or zoned digit, bad date)
inline constexpr int32_t kDcRounded = 31020;          // a parameter value rounded to its scale
inline constexpr int32_t kDcDecFloatError = 31005;
// A warning of a cell read: characters the target code page lacks were written as its substitute
// character (the host's SQL0335); the cell holds that text. It carries a host message.
inline constexpr int32_t kDcSubstituted = 32000;
inline constexpr int32_t kDcSqlError = 32001;         // SQL statement refused (syntax, semantics)
inline constexpr int32_t kDcNotFound = 32002;         // object does not exist
inline constexpr int32_t kDcExists = 32003;           // object exists already
inline constexpr int32_t kDcValueError = 32004;       // a value refused on execution (null, key, length)
inline constexpr int32_t kDcNotAuthorized = 32005;
inline constexpr int32_t kDcObjectInUse = 32006;      // locked by another job or process
inline constexpr int32_t kDcHostDamaged = 32007;      // the host system's file is not a database
inline constexpr int32_t kDcLibraryListError = 32008; // library already in the list, list full
inline constexpr int32_t kDcMemberNotFound = 32009;
inline constexpr int32_t kDcNotOpen = 32010;          // no open cursor, nothing prepared
inline constexpr int32_t kDcBadArgument = 32011;      // an option or argument not accepted
inline constexpr int32_t kDcEndOfData = 32312;        // no (more) rows
inline constexpr int32_t kDcNoRow = 32321;
inline constexpr int32_t kDcIaspNotReached = 32600;   // thrown by the connection's caller

// ---- SQL types (even codes; odd = nullable) -------------------------------------------------------
inline constexpr int16_t kSqlDate = 384, kSqlTime = 388, kSqlTimestamp = 392, kSqlDatalink = 396,
                         kSqlBlob = 404, kSqlClob = 408, kSqlDbclob = 412, kSqlVarchar = 448,
                         kSqlChar = 452, kSqlLongVarchar = 456, kSqlVargraphic = 464, kSqlGraphic = 468,
                         kSqlLongVargraphic = 472, kSqlFloat = 480, kSqlDecimal = 484, kSqlNumeric = 488,
                         kSqlBigint = 492, kSqlInteger = 496, kSqlSmallint = 500, kSqlRowid = 904,
                         kSqlVarbinary = 908, kSqlBinary = 912, kSqlDecfloat = 996;

// ---- Conversion kinds of a cell or a parameter ----------------------------------------------------
inline constexpr uint32_t kDcKindPcText = 1;    // narrow text in the PC (ANSI) code page
inline constexpr uint32_t kDcKindUtf16 = 2;     // UTF-16LE text
inline constexpr uint32_t kDcKindInt64 = 11;    // 8-byte little-endian integer
inline constexpr uint32_t kDcKindFloat4 = 13;   // IEEE single, little-endian
inline constexpr uint32_t kDcKindFloat8 = 14;   // IEEE double, little-endian
inline constexpr uint32_t kDcKindHost = 15;     // the host's own form: EBCDIC text in the column's
                                                // CCSID, packed, EBCDIC zoned, big-endian binary and
                                                // floats, raw bytes for CCSID 65535, UTF-16BE graphic
inline constexpr uint32_t kDcKindDefault = 19;  // translated: narrow text for date/time, little-endian
                                                // 2/4/8-byte integers, ASCII zoned for NUMERIC, raw bytes
                                                // for varying CCSID-65535 columns; untranslated: as 15

// ---- Options the callers pass -----------------------------------------------------------------------
inline constexpr uint32_t kDcDescribeResult = 136;
inline constexpr uint32_t kDcDescribeParameters = 32904;
inline constexpr uint32_t kDcNamesLong = 213;     // describe long SQL names (column aliases)
inline constexpr uint32_t kDcNamesSystem = 226;   // describe system field names
inline constexpr uint32_t kDcSetDefault = 0xFFFB;
inline constexpr uint32_t kDcCcsidBinary = 65535;

// Host release word 0x00VVRRMM of the embedded host.
inline constexpr uint32_t kDcHostRelease = 0x070500;

// ---- Attributes of a connection --------------------------------------------------------------------
// Codes as the keyword maps give them: date format JUL 0, MDY 1, DMY 2, YMD 3, USA 4, ISO 5, EUR 6,
// JIS 7; date separator "/" 0, "-" 1, "." 2, "," 3, " " 4; time format HMS 0, USA 1, ISO 2, EUR 3, JIS 4;
// time separator ":" 0, "." 1, "," 2, " " 3; decimal separator "." 0, "," 1; ignore decimal data error
// 0 = ignore, 1 = report; sort sequence hexadecimal 0, shared weight 1, unique weight 2, table 3, job 4.
struct DcAttributes {
  uint32_t dateFormat = 5;
  uint32_t dateSeparator = 1;
  uint32_t timeFormat = 2;
  uint32_t timeSeparator = 1;
  uint32_t decimalSeparator = 0;
  uint32_t ignoreDecimalError = 1;
  uint32_t naming = 1;               // 1 system naming (LIB/FILE), 0 SQL naming (SCHEMA.TABLE)
  uint32_t compression = 0;
  uint8_t reservedByte = 0;
  uint8_t longSchemaNames = 0;
  uint32_t blockingValue = 232;
  std::u16string iasp;               // empty: the system's own database
  uint32_t trailingValue = 0;
  std::u16string productText1, productText2;
  std::u16string applicationName, applicationName2;
  std::u16string clientVersion;
  uint32_t sortSequence = 0;
  std::u16string sortTable, sortTableLibrary, languageId;
  uint32_t pcCodePage = 0;           // code page of kind-1 text; 0 the ANSI code page
};

// ---- Descriptions and cells -------------------------------------------------------------------------
struct DcColumnDescriptor {
  int16_t sqlType = 0;         // odd when nullable
  uint32_t length = 0;         // bytes, with the 2-byte prefix of varying types
  uint16_t precision = 0;
  uint16_t scale = 0;
  uint32_t ccsid = 0;
  std::u16string name;         // long SQL name or system name, as the name option asked
  std::u16string systemName;   // system field name (10 characters at most)
  std::u16string text;         // the column's text, empty for expressions
  bool nullable() const { return (sqlType & 1) != 0; }
};

// The buffer one cell is read into; reused from cell to cell. Read the value through data(): it may
// lie in the row block itself (valid until the next fetch) rather than in bytes.
struct DcCell {
  std::vector<uint8_t> bytes;
  const uint8_t* view = nullptr;  // set when the value stays in the block
  uint32_t length = 0;            // actual length (varying values without their prefix)
  bool null = false;
  const uint8_t* data() const { return view ? view : bytes.data(); }
  std::u16string text() const;  // kind-2 cell as text (declared below)
};

inline std::u16string DcCell::text() const {
  const uint8_t* p = data();
  std::u16string out(length / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return out;
}

// Result data of a statement or of a catalog request.
class DcResultSet {
 public:
  virtual ~DcResultSet() = default;
  virtual uint32_t columnCount() const = 0;
  // false when i is out of range.
  virtual bool column(uint32_t i, DcColumnDescriptor* out) const = 0;
  // The kind (and wanted length, 0 = the column's) cell reads deliver for column i.
  virtual int32_t setColumnType(uint32_t i, uint32_t kind, uint32_t length = 0) = 0;
  // Rows in the current block (0 before the first block and after the end).
  virtual uint32_t blockRowCount() const = 0;
  // The next block: 0, or kDcEndOfData when no rows are left.
  virtual int32_t fetch() = 0;
  virtual int32_t fetchWithOptions(uint32_t options) = 0;
  // Cell (row, column) of the current block in the column's kind. 0, or a conversion code for this
  // cell alone (6107 invalid stored data, 6101 out of range for the kind), the cell then empty.
  virtual int32_t cell(uint32_t row, uint32_t column, DcCell* out) = 0;
  // The returned data of the current block as one record per row: every column in its host form
  // (kind 15) one after the other, varying columns with their 2-byte big-endian prefix at full length.
  virtual std::vector<uint8_t> rowData(uint32_t row) = 0;
};

// ---- SQL text and prepare options ------------------------------------------------------------------
class DcSqlText {
 public:
  DcSqlText() = default;
  explicit DcSqlText(std::u16string_view text) : text_(text) {}
  void assign(std::u16string_view text) { text_ = text; }
  const std::u16string& text() const { return text_; }

 private:
  std::u16string text_;
};

struct DcPrepareOptions {
  const DcSqlText* text = nullptr;
  uint32_t nameOption = kDcNamesLong;   // the default: long SQL names
};

// ---- Connection ---------------------------------------------------------------------------------
class DcConnection : public DcMessageSource {
 public:
  // Opens the connection on a signed-on system. A warning comes back as a non-zero result with the
  // connection open; a system that cannot be reached throws DcHostException (or DcCommException).
  virtual int32_t connect(HostSystem& system, const DcAttributes& attributes) = 0;
  // Applies changed attributes to the open connection.
  virtual int32_t applyAttributes(const DcAttributes& attributes) = 0;
  virtual void disconnect() = 0;
  virtual bool connected() const = 0;
  virtual DcAttributes attributes() const = 0;
  virtual uint32_t hostRelease() const = 0;
  // The database reached: the IASP name asked for when it exists, else "" for the system database.
  virtual std::u16string databaseName() const = 0;
  virtual int32_t lastCode() const = 0;
  virtual HostSystem* system() const = 0;
  virtual void setApiMode(bool on) = 0;
  virtual bool apiMode() const = 0;
  // Length of a text as the host counts it (characters of its SQL text).
  virtual uint32_t sqlLength(std::u16string_view text) const = 0;
  // Interrupts the statement running on this connection from another thread; it fails with
  // DcCommException (kCommInterrupted) and the connection stays usable.
  virtual void interrupt() = 0;
  // The user part of the library list, in order.
  virtual std::vector<std::u16string> libraryList() const = 0;
  // The connection that does the work: a connection that forwards to another answers with that one.
  virtual DcConnection* implementation() { return this; }
};

// ---- Statement ----------------------------------------------------------------------------------
class DcStatement : public DcMessageSource {
 public:
  virtual int32_t attach(DcConnection& connection, uint32_t options = 0) = 0;
  virtual bool attached() const = 0;
  // Whether the statement's character data are translated (kind 19 follows it); on by default.
  virtual void setTranslated(bool on) = 0;
  virtual int32_t prepare(const DcPrepareOptions& options) = 0;
  // kDcDescribeResult or kDcDescribeParameters.
  virtual int32_t describe(uint32_t option) = 0;
  // Prepares, describes and opens a SELECT; the first block is read. kDcEndOfData when it opens on no
  // rows (the cursor is closed then).
  virtual int32_t prepareDescribeOpen(uint32_t option1, uint32_t option2, uint32_t option3,
                                      const DcSqlText& text, uint32_t nameOption) = 0;
  // Runs a prepared statement that is not a query (DDL, DML, CALL of a host command).
  virtual int32_t execute(uint32_t option1 = 128, uint32_t option2 = 241, uint32_t option3 = 0,
                          uint32_t option4 = 6) = 0;
  virtual int32_t reset() = 0;
  virtual int32_t closeCursor() = 0;
  // Commits the work of the connection.
  virtual int32_t endWork(uint32_t option1 = 0, uint32_t option2 = 0) = 0;
  virtual int32_t lastCode() const = 0;
  // Rows changed by the last execute.
  virtual uint64_t rowsAffected() const = 0;

  // The result of the open query (valid after prepareDescribeOpen or describe).
  virtual DcResultSet& result() = 0;
  // Parameter descriptions after describe(kDcDescribeParameters).
  virtual uint32_t parameterCount() const = 0;
  virtual uint32_t parameterRowLength() const = 0;
  virtual bool parameter(uint32_t i, DcColumnDescriptor* out) const = 0;
  // The statement that does the work: a statement that forwards to another answers with that one.
  virtual DcStatement* implementation() { return this; }
};

// ---- Parameter block ---------------------------------------------------------------------------------
// Rows of parameter values for a prepared INSERT; executed as one unit (all rows or none). For a
// prepared query with markers, one row: execute opens the query with those values, its rows read through
// the statement's result() (kDcEndOfData when it opens on no rows).
class DcParameterBlock {
 public:
  virtual ~DcParameterBlock() = default;
  virtual int32_t attach(DcStatement& statement, uint32_t columnCount) = 0;
  virtual int32_t setRowsPerBlock(uint32_t rows) = 0;
  virtual uint32_t rowsPerBlock() const = 0;
  virtual uint32_t parameterCount() const = 0;
  virtual bool parameter(uint32_t i, DcColumnDescriptor* out) const = 0;
  virtual int32_t setParameterType(uint32_t i, uint32_t kind) = 0;
  // 0; kDcTruncated (stored cut); kDcRounded (stored rounded); another code refuses the value, and
  // the row then fails the block's execution rather than carrying a stale value.
  virtual int32_t setValue(uint32_t row, uint32_t column, const void* bytes, uint32_t length) = 0;
  // Nullable columns only; kDcValueError otherwise.
  virtual int32_t setNull(uint32_t row, uint32_t column, uint32_t flag = 1) = 0;
  // The column's default from the catalog.
  virtual int32_t setDefault(uint32_t row, uint32_t column, uint32_t flag = kDcSetDefault) = 0;
  virtual void setRowCount(uint32_t rows) = 0;
  virtual uint32_t rowCount() const = 0;
  // Inserts rows 1..rowCount in one transaction; the first failing row ends it, nothing of the block
  // stays, its code is returned and the statement's message record names the row.
  virtual int32_t execute(uint32_t option = 128) = 0;
  virtual int32_t reset() = 0;
};

// ---- Catalog request -------------------------------------------------------------------------------
// Results of the list requests are read through result() as cells (usually kind 2):
// - listMembers: column 1 member name, 2 member text.
// - objectInformation on "*USRLIBL" (mask 0x80000000): column 1 library names of the user list;
//   on an object (mask 0xC0000000, "LIB" or "LIB/FILE"): column 1 name, column 2 text, one row;
//   kDcNotFound when the object does not exist.
// - filesOfLibrary: column 1 library, 2 file (system name), 3 type ("D" data, "S" source),
//   4 attribute ("PF", "TB", "LF", "VW", "IX"), 5 text, 6 long name; its rowData() record begins with
//   the EBCDIC type byte (0xC4 "D", 0xE2 "S").
class DcCatalogRequest : public DcMessageSource {
 public:
  virtual int32_t attach(DcConnection& connection) = 0;
  virtual int32_t lastCode() const = 0;
  virtual DcResultSet& result() = 0;

  // position 0: the front of the user library list, 1: its end. kDcNotFound for a library that does
  // not exist, kDcLibraryListError for one already in the list.
  virtual int32_t addLibrary(std::u16string_view library, uint32_t position) = 0;
  virtual int32_t listMembers(uint32_t option, std::u16string_view library, std::u16string_view file,
                              uint32_t flag, std::u16string_view member, uint32_t mask, uint32_t flag2) = 0;
  virtual int32_t objectInformation(uint32_t option, std::u16string_view name, uint32_t mask, uint32_t flag) = 0;
  // library may be "*LIBL" (every library of the list holding the file); file may be empty (all).
  virtual int32_t filesOfLibrary(uint32_t option, std::u16string_view library, std::u16string_view file,
                                 bool longNames, uint32_t flag1, uint32_t flag2, uint32_t flag3,
                                 uint32_t mask, uint32_t flag4) = 0;
  // A source file: sequence (zoned 6,2), date (zoned 6,0) and a text column of recordLength - 12.
  virtual int32_t createSourceFile(uint32_t option, std::u16string_view library, std::u16string_view file,
                                   std::u16string_view member, uint16_t recordLength, uint32_t ccsid,
                                   uint32_t authority, std::u16string_view fileText,
                                   std::u16string_view memberText) = 0;
  // Removes the member from the file (the member request that keeps only the named member).
  virtual int32_t memberRequest(uint32_t option, std::u16string_view library, std::u16string_view file,
                                std::u16string_view member) = 0;
  virtual int32_t addMember(uint32_t option, std::u16string_view library, std::u16string_view file,
                            std::u16string_view member, std::u16string_view text) = 0;
  // Every later statement of the connection that names `overrideName` reaches library/file(member).
  virtual int32_t overrideMember(uint32_t option, std::u16string_view overrideName, std::u16string_view library,
                                 std::u16string_view file, std::u16string_view member) = 0;
  virtual int32_t removeOverride(uint32_t option, std::u16string_view overrideName) = 0;
  // The same override, made when the next parameter block of the connection executes.
  virtual int32_t overrideBeforeFirstInsert(uint32_t option, std::u16string_view library, std::u16string_view file,
                                            std::u16string_view member) = 0;
  virtual int32_t createFromReference(uint32_t option, std::u16string_view library, std::u16string_view file,
                                      std::u16string_view refLibrary, std::u16string_view refFile,
                                      uint32_t authority, std::u16string_view text, uint32_t flag) = 0;
};

// ---- The service ------------------------------------------------------------------------------------
class HostDatabase {
 public:
  virtual ~HostDatabase() = default;
  virtual std::unique_ptr<DcConnection> createConnection() = 0;
  virtual std::unique_ptr<DcStatement> createStatement() = 0;
  virtual std::unique_ptr<DcParameterBlock> createParameterBlock() = 0;
  virtual std::unique_ptr<DcCatalogRequest> createCatalogRequest() = 0;
};
HCY_DECLARE_SERVICE(HostDatabase);
inline HostDatabase& hostDatabase() { return service<HostDatabase>(); }

}  // namespace hcy
