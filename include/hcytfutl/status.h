#ifndef HCYTFUTL_STATUS_H
#define HCYTFUTL_STATUS_H
/* LuTfTransferStatus: the caller's status block of a transfer, allocated by the caller and filled by the
   library. 112 bytes, little-endian. */
#include <stddef.h>
#include <stdint.h>

/* Kinds of run (byte 0). */
#define LUTF_RUN_DOWNLOAD_FILE 0
#define LUTF_RUN_PRINTER 1
#define LUTF_RUN_HTML 2
#define LUTF_RUN_DISPLAY 3
#define LUTF_RUN_UPLOAD 4

/* Index of a row/column pair in the position blocks. */
#define LUTF_POS_CONVERSION 0
#define LUTF_POS_TRUNCATION 1
#define LUTF_POS_MISSING_DATA 2
#define LUTF_POS_ROUNDING 3

typedef struct LuTfPosition {
  uint32_t row;    /* from 1 */
  uint32_t column; /* from 1 */
} LuTfPosition;

typedef struct LuTfTransferStatus {
  uint8_t runKind;              /* 0: kind of run (LUTF_RUN_...) */
  uint8_t padding[3];           /* 1: never written by the library */
  uint32_t rows;                /* 4: rows transferred or records sent */
  int32_t untranslated;         /* 8: untranslatable-character conversions, or -1 when not counted */
  uint32_t reserved;            /* 12: 0 */
  uint32_t fileOpened;          /* 16: 1 once the PC file was created or opened */
  uint32_t userStopped;         /* 20: display window: 1 when the user stopped the download */
  uint32_t success;             /* 24: 1 at the start of every run, 0 on a failure path */
  uint32_t resultCode;          /* 28: result code of the run (LuTfReturnCode) */
  uint32_t dataErrors;          /* 32: 1 when a data error was reported */
  uint32_t dataWarnings;        /* 36: 1 when a data error was reported as a warning */
  uint16_t endYear;             /* 40: end time */
  uint8_t endMonth;             /* 42 */
  uint8_t endDay;               /* 43 */
  uint8_t endHour;              /* 44 */
  uint8_t endMinute;            /* 45 */
  uint8_t endSecond;            /* 46 */
  uint8_t endMillisecond;       /* 47: low byte of the milliseconds */
  LuTfPosition firstWarning[4]; /* 48: first warning of each kind (LUTF_POS_...) */
  LuTfPosition lastError[4];    /* 80: errors; the last one of each kind */
} LuTfTransferStatus;

#ifdef __cplusplus
#define HCYTFUTL_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define HCYTFUTL_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
HCYTFUTL_STATIC_ASSERT(sizeof(LuTfTransferStatus) == 112, "status block is 112 bytes");
HCYTFUTL_STATIC_ASSERT(offsetof(LuTfTransferStatus, rows) == 4, "rows at 4");
HCYTFUTL_STATIC_ASSERT(offsetof(LuTfTransferStatus, untranslated) == 8, "untranslated at 8");
HCYTFUTL_STATIC_ASSERT(offsetof(LuTfTransferStatus, reserved) == 12, "reserved at 12");
HCYTFUTL_STATIC_ASSERT(offsetof(LuTfTransferStatus, fileOpened) == 16, "file flag at 16");
HCYTFUTL_STATIC_ASSERT(offsetof(LuTfTransferStatus, userStopped) == 20, "stop flag at 20");
HCYTFUTL_STATIC_ASSERT(offsetof(LuTfTransferStatus, success) == 24, "success at 24");
HCYTFUTL_STATIC_ASSERT(offsetof(LuTfTransferStatus, resultCode) == 28, "result code at 28");
HCYTFUTL_STATIC_ASSERT(offsetof(LuTfTransferStatus, dataErrors) == 32, "errors word at 32");
HCYTFUTL_STATIC_ASSERT(offsetof(LuTfTransferStatus, dataWarnings) == 36, "warnings word at 36");
HCYTFUTL_STATIC_ASSERT(offsetof(LuTfTransferStatus, endYear) == 40, "end time at 40");
HCYTFUTL_STATIC_ASSERT(offsetof(LuTfTransferStatus, endMillisecond) == 47, "milliseconds at 47");
HCYTFUTL_STATIC_ASSERT(offsetof(LuTfTransferStatus, firstWarning) == 48, "warning positions at 48");
HCYTFUTL_STATIC_ASSERT(offsetof(LuTfTransferStatus, lastError) == 80, "error positions at 80");
#undef HCYTFUTL_STATIC_ASSERT

#endif
