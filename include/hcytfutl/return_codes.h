/*
 * Puts results of different origin into one 32-bit number space, so that a single return value or
 * stored last code can carry any of them. Their origin shows only in the value: small system-style
 * numbers, the 7000s, 8000 and 8500, the 0x2000000x group, the 32000s and wrapped negatives do not
 * overlap. The constants are inline constexpr, so many sources can include the header without
 * duplicate definitions and use the values as case labels. The values are compiled into callers,
 * so a renumbered code reaches a calling program only when that program is rebuilt.
 */
#pragma once
// LuTfReturnCode: the library's 32-bit result codes. 0 is success. The library's own codes 7002-7479
// are each reported with the message of "HCYTFMSG.DLL" named beside them; database codes (32000-32600,
// -704, 6107) are reported with messages of "HCYDBMSG.DLL" (luTfDbMessageId).
#include <cstdint>

// Unsigned, so a negative code is held modulo 2^32: -704 becomes 4294966592 (0xFFFFFD40). A test
// such as code < 0 is never true; compare with the cast value instead.
typedef uint32_t LuTfReturnCode;

// Zero means success only where a result code is returned. luTfStartSend returns 1 for success and
// 0 for a reported failure, so its result must not be compared with this constant.
inline constexpr LuTfReturnCode kLuTfRcOk = 0;
// Same number as the Windows error for too little memory. The transfer API also returns the system
// codes 87 and 170, which have no constant here.
inline constexpr LuTfReturnCode kLuTfRcOutOfMemory = 8;  // HCYCOMSG 8
// Host message replaced by the library's own text (an API-mode report of "SQL7959"); the reporter's last
// code then holds kLuTfRcHostMessageReplaced.
inline constexpr LuTfReturnCode kLuTfRcHostMessageReplaced = static_cast<LuTfReturnCode>(-9999);

// The message number cannot be computed from the code: 7002 goes with 469, 7013 with 13, 7018 with
// 19 and 7048 with 51. A new code needs its own pairing.
inline constexpr LuTfReturnCode kLuTfRcFileExists = 7002;           // 469
inline constexpr LuTfReturnCode kLuTfRcLimitReached = 7003;         // 3
inline constexpr LuTfReturnCode kLuTfRcHostMessageNotShown = 7004;  // host text replaced (API mode)
inline constexpr LuTfReturnCode kLuTfRcInvalidData = 7005;          // 5
inline constexpr LuTfReturnCode kLuTfRcBadData = 7006;              // 6
inline constexpr LuTfReturnCode kLuTfRcDataRounding = 7007;         // 7
inline constexpr LuTfReturnCode kLuTfRcDataOverflow = 7008;         // 8 (counted as rounding)
inline constexpr LuTfReturnCode kLuTfRcDataTruncation = 7009;       // 9
inline constexpr LuTfReturnCode kLuTfRcValueCut = 7011;             // 11
// luTfApiAddLibrary also gives this code for null properties, so outside a transfer it need not
// concern a field.
inline constexpr LuTfReturnCode kLuTfRcFieldTypeNotAllowed = 7012;  // 12
inline constexpr LuTfReturnCode kLuTfRcTooLong = 7013;              // 13
inline constexpr LuTfReturnCode kLuTfRcTableNotNumber = 7014;
inline constexpr LuTfReturnCode kLuTfRcTableNotString = 7015;
inline constexpr LuTfReturnCode kLuTfRcTableBadRow = 7016;
inline constexpr LuTfReturnCode kLuTfRcTableBadColumn = 7017;
inline constexpr LuTfReturnCode kLuTfRcUnexpectedEnd = 7018;          // 19
inline constexpr LuTfReturnCode kLuTfRcMissingData = 7019;            // 20
inline constexpr LuTfReturnCode kLuTfRcTruncation = 7020;             // 21
inline constexpr LuTfReturnCode kLuTfRcPcFileMissing = 7022;          // 23
inline constexpr LuTfReturnCode kLuTfRcFdfCannotOpen = 7023;          // 24
inline constexpr LuTfReturnCode kLuTfRcFdfTooManyFields = 7024;       // 25
inline constexpr LuTfReturnCode kLuTfRcFdfFieldLength = 7025;         // 26
inline constexpr LuTfReturnCode kLuTfRcWrongFileType = 7026;          // 27
inline constexpr LuTfReturnCode kLuTfRcFdfBadFileType = 7027;         // 28
inline constexpr LuTfReturnCode kLuTfRcFdfBadLine = 7028;             // 29
inline constexpr LuTfReturnCode kLuTfRcFdfFieldType = 7029;           // 30
inline constexpr LuTfReturnCode kLuTfRcFdfNameTooLong = 7030;         // 31
inline constexpr LuTfReturnCode kLuTfRcFdfScale = 7031;               // 32
inline constexpr LuTfReturnCode kLuTfRcFdfNoMemory = 7032;            // 33
inline constexpr LuTfReturnCode kLuTfRcNoPcFileName = 7034;           // 35
inline constexpr LuTfReturnCode kLuTfRcMixedSourceFiles = 7037;       // 38
inline constexpr LuTfReturnCode kLuTfRcBadHostName = 7038;            // 39
inline constexpr LuTfReturnCode kLuTfRcBadReferenceFile = 7039;       // 40
inline constexpr LuTfReturnCode kLuTfRcHostFileNotFound = 7040;       // 41
inline constexpr LuTfReturnCode kLuTfRcFieldCountMismatch = 7041;     // 42
inline constexpr LuTfReturnCode kLuTfRcNotSourceFile = 7048;          // 51
inline constexpr LuTfReturnCode kLuTfRcTemplateMissing = 7049;        // 53
inline constexpr LuTfReturnCode kLuTfRcTemplateTagMissing = 7050;     // 54
inline constexpr LuTfReturnCode kLuTfRcTemplateTagLength = 7051;      // 55
inline constexpr LuTfReturnCode kLuTfRcConverterMissing = 7053;       // 59
inline constexpr LuTfReturnCode kLuTfRcSecureSocketsConflict = 7058;  // 70
inline constexpr LuTfReturnCode kLuTfRcSecureSocketsRefused = 7059;   // 71
inline constexpr LuTfReturnCode kLuTfRcMoreThanOneName = 7073;        // 69
inline constexpr LuTfReturnCode kLuTfRcLibraryFailure = 7074;         // 76
inline constexpr LuTfReturnCode kLuTfRcCharactersLost = 7075;         // 77
inline constexpr LuTfReturnCode kLuTfRcUnknownRequestFile = 7400;     // 400
inline constexpr LuTfReturnCode kLuTfRcPcFileIsFdf = 7402;            // 402
inline constexpr LuTfReturnCode kLuTfRcRequestFileRead = 7403;        // 403
inline constexpr LuTfReturnCode kLuTfRcRequestFileExists = 7404;      // 404
inline constexpr LuTfReturnCode kLuTfRcDateConverterMissing = 7405;   // 58
// From here to 7409 the message numbers run backwards, 64 down to 61, so code and message add up
// to 7470.
inline constexpr LuTfReturnCode kLuTfRcStringConverterEntry = 7406;   // 64
inline constexpr LuTfReturnCode kLuTfRcStringConverterFailed = 7407;  // 63
inline constexpr LuTfReturnCode kLuTfRcStringConverterTable = 7408;   // 62
inline constexpr LuTfReturnCode kLuTfRcStringConverterGroup = 7409;   // 61
// Indexes count from 0: with three libraries in the list, 0 to 2 are valid and index 3 gives this
// code.
inline constexpr LuTfReturnCode kLuTfRcNoSuchLibraryIndex = 7410;
inline constexpr LuTfReturnCode kLuTfRcMemberFirst = 7411;          // 45
inline constexpr LuTfReturnCode kLuTfRcHostMessage = 7412;          // host message (API mode)
inline constexpr LuTfReturnCode kLuTfRcNotSourceFileCreate = 7450;  // 522
inline constexpr LuTfReturnCode kLuTfRcLibraryNotAdded = 7463;      // 463
inline constexpr LuTfReturnCode kLuTfRcLibraryNotFound = 7464;      // 464
inline constexpr LuTfReturnCode kLuTfRcLibraryListFull = 7465;      // 465
inline constexpr LuTfReturnCode kLuTfRcNotConnected = 7466;         // 466
inline constexpr LuTfReturnCode kLuTfRcSystemObjectFailed = 7468;   // 468
// After this result from luTfApiStop the worker is still running, so the request, status block and
// session must stay alive.
inline constexpr LuTfReturnCode kLuTfRcStopFailed = 7470;
inline constexpr LuTfReturnCode kLuTfRcStopTimeout = 7471;
// A stop is not reported as a failure: the completion message of a started transfer then carries
// wParam 1, not 2.
inline constexpr LuTfReturnCode kLuTfRcStopped = 7472;            // 472
inline constexpr LuTfReturnCode kLuTfRcMemberOverride = 7474;     // 474
inline constexpr LuTfReturnCode kLuTfRcFieldTypeRefused = 7475;   // 475
inline constexpr LuTfReturnCode kLuTfRcPcFileTypeRefused = 7476;  // 476
inline constexpr LuTfReturnCode kLuTfRcFdfFieldCheck477 = 7477;   // 477
inline constexpr LuTfReturnCode kLuTfRcFdfFieldCheck478 = 7478;   // 478
inline constexpr LuTfReturnCode kLuTfRcCodePageRefused = 7479;    // 521
// This and 8500 lie above 7479, so a range test for 7002 to 7479 misses both.
inline constexpr LuTfReturnCode kLuTfRcNameParse = 8000;
inline constexpr LuTfReturnCode kLuTfRcPolicyRefused = 8500;  // the administration policy's text

// Results of the older request-file readers.
inline constexpr LuTfReturnCode kLuTfRcNotThisKind = 0x20000001;
// The values 0x20000002 to 0x20000004 have no constant here.
inline constexpr LuTfReturnCode kLuTfRcSectionMissing = 0x20000005;
inline constexpr LuTfReturnCode kLuTfRcBadLineOrValue = 0x20000006;
inline constexpr LuTfReturnCode kLuTfRcWrongDirection7 = 0x20000007;
inline constexpr LuTfReturnCode kLuTfRcWrongDirection8 = 0x20000008;

// Database codes the library acts on.
inline constexpr LuTfReturnCode kLuTfDbHostMessageFirst = 32000;
inline constexpr LuTfReturnCode kLuTfDbNotFound = 32002;
// Easily confused with 32321 on the next line, which has the same digits in another order; they
// are separate codes.
inline constexpr LuTfReturnCode kLuTfDbNoData = 32312;  // end of data / no rows
inline constexpr LuTfReturnCode kLuTfDbEndOfData = 32321;
inline constexpr LuTfReturnCode kLuTfDbDataError = 32400;
// Outside 32000 to 32600, so a range test for database codes needs this value as an extra case.
inline constexpr LuTfReturnCode kLuTfDbConversion = 6107;
