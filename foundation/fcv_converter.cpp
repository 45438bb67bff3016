#include "foundation/fcv_converter.hpp"

#include <cstring>
#include <new>

#include "foundation/fcv_functions.hpp"
#include "foundation/fcv_internal.hpp"
#include "foundation/fcv_loaders.hpp"
#include "foundation/fcv_report.hpp"
#include "foundation/message_reporter.hpp"

namespace {

bool isVarying(const LuTfFieldDesc& f) {
  return (f.flags & kLuTfFieldVarying) != 0;
}

// Bytes of the caller's value that a load copies into the data buffer.
uint64_t sourceBytes(const LuTfFieldDesc& f, uint8_t raw) {
  // Text and decimal floats count by the length of the value itself, fixed-form numbers by the
  // declared field length. The result is what luTfFcvLoad checks against the buffer, so a new type
  // must be placed in the group that matches how its callers deliver it.
  switch (f.type) {
    case kLuTfFieldChar:
    case kLuTfFieldNumericText:
    case kLuTfFieldUtf16:
      return f.valueLength;
    case kLuTfFieldDecFloat:
    case kLuTfFieldDecFloatWide:
      return f.valueLength;
    case kLuTfFieldBinary:
    case kLuTfFieldShort:
    case kLuTfFieldZoned:
    case kLuTfFieldHostZoned:
    case kLuTfFieldPacked:
    case kLuTfFieldHostPacked:
    case kLuTfFieldBasicFloat4:
    case kLuTfFieldBasicFloat8:
    case kLuTfFieldFloat4:
    case kLuTfFieldFloat8:
      return f.length;
    default:
      (void)raw;
      // Types not named above go by the varying flag: a varying field declared with 50 bytes that
      // holds 12 copies 12, a fixed one copies all 50.
      return isVarying(f) ? f.valueLength : f.length;
  }
}

// The code page of the transfer's narrow text, by its code-page option.
uint32_t narrowCodePage(uint32_t charWidth) {
  // The results 0 and 1 are the Windows pseudo code pages for the system's ANSI and OEM pages, and
  // 65001 is UTF-8. Both UTF-16 and narrow options pass through here, because the double-byte
  // table is wanted in either case.
  switch (charWidth) {
    case 1:
    case 3:
    case 5:
    case 6:
      return 0;  // ANSI
    case hcy::kFcvWidthUtf8:
      return 65001;
    default:
      return 1;  // OEM
  }
}

}  // namespace

LuTfFcvConverter* luTfFcvAlloc(LuTfMessageReporter* reporter, uint16_t sourcePcType, uint16_t targetPcType,
                               uint32_t fieldLength, const char* decimalPoint, uint32_t fileOps,
                               bool setFlags, uint32_t charWidth, uint8_t upload) {
  LuTfFcvConverter* c = new (std::nothrow) LuTfFcvConverter;
  if (c) {
    // Room for the value, the terminating zero bytes after a value of full length, and the slack that
    // lets the number writers store whole words.
    c->data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(fieldLength) + LuTfFcvConverter::kSlack]());
    c->work.reset(new (std::nothrow) uint8_t[static_cast<size_t>(fieldLength) + LuTfFcvConverter::kSlack]());
  }
  if (!c || !c->data || !c->work) {
    delete c;
    hcy::reportOutOfMemory(reporter);
    return nullptr;
  }
  if (setFlags) {
    c->keepBlanks = targetPcType == hcy::kFcvPcTabText && (fileOps & hcy::kFileOpsKeepBlanksTab);
    c->zeroFill = (targetPcType == hcy::kFcvPcUtf16Text && (fileOps & hcy::kFileOpsZeroFillUtf16)) ||
                  (targetPcType == hcy::kFcvPcText && (fileOps & hcy::kFileOpsZeroFillText));
  }
  c->targetPcType = targetPcType;
  c->sourcePcType = sourcePcType;
  c->fieldLength = fieldLength;
  c->fieldLength32 = fieldLength;
  c->decimalPoint = (decimalPoint && *decimalPoint) ? static_cast<uint8_t>(*decimalPoint) : '.';
  c->charWidth = charWidth;
  c->upload = upload;
  c->dbcs = hcy::dbcsInfoForCodePage(narrowCodePage(charWidth));
  return c;
}

void luTfFcvSettle(LuTfFcvConverter* c) {
  if (!c->adoptPending) return;
  // The current field already carries the converted value's length and null indicator while the
  // rest still describes the source, so these two are kept and everything else comes from the
  // target. adoptedFrom stays set, which lets a later luTfFcvGetField still recognise the caller's
  // own description.
  hcy::fcvCopyDescWith(&c->current, c->adoptedFrom, c->current.valueLength, c->current.nullIndicator);
  c->adoptPending = 0;
}

void luTfFcvFree(LuTfFcvConverter* converter) {
  delete converter;
}

namespace {

// A float the transfer wants as digits, read through its text.
[[gnu::noinline]] uint8_t loadFloatDigits(LuTfFcvConverter* c, LuTfFcvWarnings* warnings) {
  if (!luTfFcvSetIEEEFP(c, warnings)) return kLuTfFcvLoadFailed;
  c->bcd.holds = 1;
  // The separate outcome makes luTfFcvLoadEnd go on without reporting, so bits set while reading
  // the float stay in the warning word for the conversion step.
  return kLuTfFcvLoadedUnchecked;
}

// The value is in the data buffer: into the digit form where it is a decimal value. The loaders
// answer as the load does (true is kLuTfFcvLoaded), so that they are called last.
[[gnu::always_inline]] inline uint8_t loadInHand(LuTfFcvConverter* c, const LuTfFieldDesc* source,
                                                 uint8_t raw, LuTfFcvWarnings* warnings) {
  static_assert(kLuTfFcvLoaded == 1 && kLuTfFcvLoadFailed == 0);
  switch (source->type) {
    case kLuTfFieldFloat4:
    case kLuTfFieldFloat8: {
      const uint16_t pc = c->targetPcType;
      // Floats become digits for the fixed-length record types 2, 4 and 8, or when the source has
      // float form 1. Otherwise they stay binary in the data buffer and are converted directly
      // from there.
      if (pc == 2 || pc == 4 || pc == 8 || source->floatForm == 1) return loadFloatDigits(c, warnings);
      break;
    }
    case kLuTfFieldNumericText:
      return luTfFcvSetAnum(c, warnings);
    case kLuTfFieldBinary:
    case kLuTfFieldShort:
      return luTfFcvSetBin(c, warnings);
    case kLuTfFieldZoned:
    case kLuTfFieldHostZoned:
      return luTfFcvSetZoned(c, warnings);
    case kLuTfFieldPacked:
    case kLuTfFieldHostPacked:
      return luTfFcvSetPacked(c, warnings);
    case kLuTfFieldBasicFloat4:
    case kLuTfFieldBasicFloat8:
      return luTfFcvSetBasFloat(c, warnings);
    // The flag set here also stops luTfFcvConvertGeneral from treating the bytes as text and
    // rewriting dots and commas in them.
    case kLuTfFieldDecFloat:
    case kLuTfFieldDecFloatWide:
      // With the raw flag clear the value is the binary form the database or a worksheet delivers;
      // it is passed on as it is.
      c->binaryDecFloat = raw ? 0 : 1;
      break;
    default:
      break;
  }
  // Not a decimal value: the data buffer holds it as it came.
  c->bcd.holds = 0;
  // Clearing holds matters because the converter is reused: a value left over from an earlier
  // packed field would make luTfFcvSelectConverter choose a function that reads old digits.
  return kLuTfFcvLoaded;
}

// Values longer than the block copy takes, and nulls.
[[gnu::noinline]] uint8_t loadLong(LuTfFcvConverter* c, const LuTfFieldDesc* source, const void* data,
                                   uint8_t raw, LuTfFcvWarnings* warnings, uint64_t bytes) {
  // The caller has already checked that the bytes fit. A value of full length, say 100 bytes in a
  // field of 100, puts its zeros at offsets 100 and 101, inside the 32 bytes of slack.
  uint8_t* d = c->data.get();
  if (data)
    std::memcpy(d, data, bytes);
  else
    std::memset(d, 0, bytes);
  d[bytes] = 0;
  d[bytes + 1] = 0;
  return loadInHand(c, source, raw, warnings);
}

}  // namespace

uint8_t luTfFcvLoad(LuTfFcvConverter* c, const LuTfFieldDesc* source, const void* data, uint8_t raw,
                    LuTfFcvWarnings* warnings) {
  // The description is replaced and any adoption dropped before the checks, so even a refused load
  // leaves no link to the previous target.
  hcy::fcvCopyDesc(&c->current, source);
  c->adoptedFrom = nullptr;
  c->adoptPending = 0;
  c->binaryDecFloat = 0;
  const uint64_t bytes = sourceBytes(*source, raw);
  if (!c->fits(bytes)) {
    // More than the converter was made to hold.
    warnings->bits |= kLuTfFcvBadData;
    return kLuTfFcvLoadFailed;
  }
  // A null pointer takes the long path whatever its length, because that path fills the value with
  // zeros instead of reading from the caller.
  if (!data || bytes > hcy::kFcvBlockCopyMax) return loadLong(c, source, data, raw, warnings, bytes);
  // Short values (every number) as whole blocks with the zeros after them, so that the loaders' word
  // loads find them in one store each.
  hcy::fcvCopyIn(c->data.get(), static_cast<const uint8_t*>(data), bytes);
  return loadInHand(c, source, raw, warnings);
}

bool luTfFcvLoadEnd(LuTfMessageReporter* reporter, LuTfFcvConverter* c, LuTfFcvWarnings* warnings,
                    uint32_t row, uint32_t column, uint32_t showWarnings, uint8_t* consoleWarning,
                    uint8_t load) {
  if (load == kLuTfFcvLoadFailed) {
    hcy::fcvReportLoadFailure(reporter, c, warnings, row, column);
    return false;
  }
  // Reporting is skipped for an unchecked load or an empty warning word. Otherwise any nonzero
  // answer from the report lets the transfer go on.
  return load == kLuTfFcvLoadedUnchecked || !warnings->bits ||
         luTfFcvReportWarnings(reporter, warnings, &c->warningsReported, showWarnings, consoleWarning) != 0;
}

bool luTfFcvSetEmptyField(LuTfMessageReporter* reporter, LuTfFcvConverter* c, LuTfFieldDesc* source,
                          uint8_t* buffer, size_t capacity, uint32_t row, uint32_t column,
                          LuTfFcvWarnings* warnings, uint32_t showWarnings, const hcy::FcvHostFacts* host,
                          uint8_t* consoleWarning) {
  const uint64_t length = isVarying(*source) ? 0 : source->length;
  if (!buffer || length + 2 > capacity) {
    warnings->bits |= kLuTfFcvBadData;
    hcy::fcvReportLoadFailure(reporter, c, warnings, row, column);
    return false;
  }
  uint8_t fill = 0;
  switch (source->type) {
    case kLuTfFieldChar:
      fill = ' ';
      break;
    case kLuTfFieldNumericText:
    case kLuTfFieldZoned:
      fill = '0';
      break;
    case kLuTfFieldHostChar:
    case kLuTfFieldHostChar13:
    case kLuTfFieldHostChar14:
    case kLuTfFieldHostChar15:
    case kLuTfFieldHostGraphic:
      fill = 0x40;
      break;
    case kLuTfFieldHostZoned:
      fill = 0xF0;
      break;
    default:
      break;
  }
  std::memset(buffer, fill, length);
  if ((source->type == kLuTfFieldPacked || source->type == kLuTfFieldHostPacked) && length)
    buffer[length - 1] = 0x0F;
  if (source->type == kLuTfFieldUtf16) {
    if (c->charWidth == hcy::kFcvWidthUtf8) {
      std::memset(buffer, ' ', length);
    } else {
      // Little-endian under either byte order of the file, as the transfer hands UTF-16 text on.
      for (uint64_t i = 0; i + 1 < length; i += 2) {
        buffer[i] = ' ';
        buffer[i + 1] = 0;
      }
    }
  }
  buffer[length] = 0;
  buffer[length + 1] = 0;
  if (source->flags & kLuTfFieldNullable) source->nullIndicator = 1;
  source->valueLength = length;
  if (host && host->hostRelease() >= hcy::kHostReleaseV5R5M0) source->releaseFlag = 1;
  return luTfFcvSetField(reporter, c, source, buffer, row, column, warnings, showWarnings, consoleWarning, 1);
}

bool luTfFcvConverted(LuTfMessageReporter* reporter, LuTfFcvConverter* c, LuTfFcvWarnings* warnings,
                      uint32_t row, uint32_t column, uint32_t showWarnings, uint8_t* consoleWarning,
                      bool done) {
  if (done)
    return !warnings->bits ||
           luTfFcvReportWarnings(reporter, warnings, &c->warningsReported, showWarnings, consoleWarning) == 1;
  hcy::fcvReportConvertFailure(reporter, warnings, row, column);
  return false;
}

bool luTfFcvConvertGeneral(LuTfMessageReporter* reporter, LuTfFcvConverter* c, LuTfFieldDesc* target,
                           uint32_t row, uint32_t column, LuTfFcvWarnings* warnings, uint32_t showWarnings,
                           uint8_t* consoleWarning, const hcy::FcvHostFacts* host) {
  // A second conversion of the same value starts from the first one's result.
  if (c->adoptPending) luTfFcvSettle(c);
  // Decimal floats from a host that writes the decimal comma: "1.234,5" becomes "1234.5". Done for
  // every value of the field, not only the one that chooses the converter; only on downloads, where
  // the text comes from the host.
  if (target->type == kLuTfFieldDecFloat && !c->upload && !c->binaryDecFloat && host &&
      host->hostUsesDecimalComma()) {
    // The text is compacted in place, which works because the write position never passes the read
    // position. "1.234,5" loses its dot and its comma becomes the point, so the length goes from 7
    // to 6. A second comma would be kept as it is.
    uint8_t* d = c->data.get();
    const uint64_t n = c->current.valueLength;
    uint64_t k = 0;
    bool comma = false;
    for (uint64_t i = 0; i < n; ++i) {
      uint8_t ch = d[i];
      if (ch == '.') continue;
      if (ch == ',' && !comma) {
        comma = true;
        ch = '.';
      }
      d[k++] = ch;
    }
    d[k] = 0;
    c->current.valueLength = k;
  }

  // A cached function is used without looking at the source type again, so a target description
  // must stay with one kind of source and one PC file type for as long as its cache is set.
  auto fn = reinterpret_cast<LuTfFcvFunction>(target->converterCache);
  if (!fn) {
    // For text, UTF-16 text and XML files a float target is written as digits, so the function is
    // chosen as if the target were numeric text. The target's own type is left unchanged.
    uint16_t choice = target->type;
    const uint16_t pc = c->targetPcType;
    if ((pc == hcy::kFcvPcText || pc == hcy::kFcvPcUtf16Text || pc == hcy::kFcvPcXml) &&
        (choice == kLuTfFieldFloat4 || choice == kLuTfFieldFloat8))
      choice = kLuTfFieldNumericText;
    fn = luTfFcvSelectConverter(c->current.type, choice, c->bcd.holds != 0);
    // A failed choice is not cached, so the next value tries the selection again, and the bad-data
    // bit goes to the failure report below.
    if (!fn)
      warnings->bits |= kLuTfFcvBadData;
    else
      target->converterCache = reinterpret_cast<void*>(fn);
  }
  const bool done = fn && fn(c, warnings, target);
  return luTfFcvConverted(reporter, c, warnings, row, column, showWarnings, consoleWarning, done);
}

namespace {

// Values of more than 30 bytes into the caller's buffer, and their zeros.
[[gnu::noinline]] bool copyLongValue(uint8_t* out, const uint8_t* from, uint64_t n, size_t capacity,
                                     uint64_t total) {
  // total is already limited to the capacity, so a value that is too long is cut here. With 40
  // bytes of value and room for 41, one zero is written and the result is still true, because only
  // the value itself has to fit.
  std::memcpy(out, from, total);
  if (n < capacity) out[n] = 0;
  if (n + 1 < capacity) out[n + 1] = 0;
  return n <= capacity;
}

}  // namespace

bool luTfFcvGetFieldGeneral(const LuTfFcvConverter* c, LuTfFieldDesc* description, void* data,
                            size_t capacity) {
  if (description == c->adoptedFrom && description) {
    // The caller's own target description: only what the conversion changed in the copy.
    description->valueLength = c->current.valueLength;
    description->nullIndicator = c->current.nullIndicator;
  } else if (description && c->adoptPending) {
    // The converter is const here and cannot settle the adoption, so the same merge is made
    // directly into the caller's description and the converter stays pending.
    hcy::fcvCopyDescWith(description, c->adoptedFrom, c->current.valueLength, c->current.nullIndicator);
  } else if (description) {
    hcy::fcvCopyDesc(description, &c->current);
  }
  if (!data) return true;
  // The value, then zero bytes up to value length + 2, never past the caller's buffer.
  const uint64_t n = c->current.valueLength;
  auto* out = static_cast<uint8_t*>(data);
  // This is the value plus two bytes, or the capacity if that is smaller: 20 bytes of value with
  // room for 10 copies 10 and returns false.
  const uint64_t total = n + 2 < capacity ? n + 2 : capacity;
  const uint8_t* from = c->data.get();
  static_assert(LuTfFcvConverter::kSlack >= 32, "the data buffer is read in whole words up to 32 bytes");
  if (total >= 8 && total <= 16) {
    // Two words that overlap in the middle, without a branch on the length's bits.
    hcy::fcvStore8(out, hcy::fcvLoad8(from));
    // The second word is placed to end exactly at total. For a total of 11 the stores cover bytes
    // 0 to 7 and 3 to 10, so nothing past the limit is touched.
    hcy::fcvStore8(out + total - 8, hcy::fcvLoad8(from + total - 8));
  } else if (total <= 32) {
    // Whole words from the data buffer, as the number writers stored them.
    size_t k = 0;
    if (total >= 16) {
      hcy::fcvStore8(out, hcy::fcvLoad8(from));
      hcy::fcvStore8(out + 8, hcy::fcvLoad8(from + 8));
      k = 16;
    }
    if (total - k >= 8) {
      hcy::fcvStore8(out + k, hcy::fcvLoad8(from + k));
      k += 8;
    }
    // What is left is under 8 bytes. A total of 29 copies 16, then 8, then 5 here; the load still
    // reads a whole word, ending at byte 32 at most, which the slack allows.
    if (k < total) hcy::fcvStoreShort(out + k, hcy::fcvLoad8(from + k), total - k);
  } else {
    return copyLongValue(out, from, n, capacity, total);
  }
  // The zeros are written last because the copy also took the two bytes after the value, which
  // need not be zero in the data buffer.
  if (n < capacity) out[n] = 0;
  if (n + 1 < capacity) out[n + 1] = 0;
  return n <= capacity;
}

LuTfFcvFunction luTfFcvSelectConverter(uint16_t s, uint16_t t, bool d) {
  // When digits are held the source type no longer matters, and the target type alone decides.
  if (d) {
    switch (t) {
      case kLuTfFieldNumericText:
        return luTfFcvTextFromBCD;
      case kLuTfFieldBinary:
      case kLuTfFieldShort:
        return luTfFcvBinFromBCD;
      case kLuTfFieldZoned:
      case kLuTfFieldHostZoned:
        return luTfFcvZonedFromBCD;
      case kLuTfFieldPacked:
      case kLuTfFieldHostPacked:
        return luTfFcvPackedFromBCD;
      case kLuTfFieldBasicFloat4:
      case kLuTfFieldBasicFloat8:
        return luTfFcvBasFloatFromBCD;
      case kLuTfFieldFloat4:
        return luTfFcvFloatFromBCD;
      case kLuTfFieldFloat8:
        return luTfFcvDoubleFromBCD;
      case kLuTfFieldDecFloat:
        return luTfFcvCopyChar;
      case kLuTfFieldDecFloatWide:
        return luTfFcvCopyWide;
      default:
        return nullptr;
    }
  }
  switch (t) {
    case kLuTfFieldChar:
    case kLuTfFieldDecFloat:
      if (s == kLuTfFieldChar || s == kLuTfFieldDecFloat) return luTfFcvCopyChar;
      if (s == kLuTfFieldBinaryData) return luTfFcvAcharFromHex;
      if (s == kLuTfFieldUtf16) return luTfFcvKeepWide;
      return nullptr;
    // No source type is tested here. Floats that were not turned into digits arrive this way,
    // including those whose target luTfFcvConvertGeneral replaced with numeric text.
    case kLuTfFieldNumericText:
      return luTfFcvTextFromFloat;
    case kLuTfFieldBinaryData:
      if (s == kLuTfFieldChar) return luTfFcvHexFromAchar;
      if (s == kLuTfFieldBinaryData) return luTfFcvCopyChar;
      if (s == kLuTfFieldUtf16) return luTfFcvHexFromWchar;
      return nullptr;
    case kLuTfFieldBasicFloat4:
    case kLuTfFieldBasicFloat8:
      return luTfFcvKeep;
    case kLuTfFieldHostChar:
    case kLuTfFieldHostChar13:
    case kLuTfFieldHostChar14:
    case kLuTfFieldHostChar15:
    case kLuTfFieldHostGraphic:
      // Host character types are only copied to the very same type; any other pairing has no
      // converter.
      return s == t ? luTfFcvCopyChar : nullptr;
    case kLuTfFieldFloat4:
      if (s == kLuTfFieldFloat8) return luTfFcvFloatFromDouble;
      if (s == kLuTfFieldNumericText) return luTfFcvFloatFromText;
      return luTfFcvKeep;
    case kLuTfFieldFloat8:
      if (s == kLuTfFieldFloat4) return luTfFcvDoubleFromFloat;
      if (s == kLuTfFieldNumericText) return luTfFcvFloatFromText;
      return luTfFcvKeep;
    case kLuTfFieldDecFloatWide:
      if (s == kLuTfFieldFloat8) return luTfFcvKeep;
      // Apart from a binary double, which is kept, a wide decimal float is handled like UTF-16
      // text.
      [[fallthrough]];
    case kLuTfFieldUtf16:
      if (s == kLuTfFieldBinaryData) return luTfFcvWcharFromHex;
      if (s == kLuTfFieldUtf16 || s == kLuTfFieldDecFloatWide) return luTfFcvCopyWide;
      return nullptr;
    default:
      return nullptr;
  }
}

int32_t luTfFcvReportWarnings(LuTfMessageReporter* reporter, LuTfFcvWarnings* w, uint32_t* reported,
                              uint32_t showWarnings, uint8_t* consoleWarning) {
  if (!w->bits) return 1;
  struct Kind {
    uint32_t bit;
    uint32_t message;
    uint32_t code;  // 0: not queued in API mode
    uint32_t warningOption;
  };
  static constexpr Kind kKinds[] = {
      {kLuTfFcvRounded, 7, 7007, 8}, {kLuTfFcvOverflow, 8, 7008, 4},       {kLuTfFcvTruncated, 9, 7009, 4},
      {kLuTfFcvPadded, 10, 0, 4},    {kLuTfFcvCharTruncated, 11, 7011, 4},
  };
  const bool api = hcy::fcvApiMode(reporter);
  const Kind* last = nullptr;
  for (const Kind& k : kKinds) {
    // A kind counts once per converter: bits already in the reported mask are passed over, so a
    // thousand rounded values give one message.
    if (!(w->bits & k.bit) || (*reported & k.bit)) continue;
    *reported |= k.bit;
    last = &k;
    if (api && k.code) {
      // The option bit for the kind decides the message class, 1 when the caller asked to see it
      // and 2 otherwise. The message is queued in both cases.
      const uint32_t messageClass = (showWarnings & k.warningOption) ? 1 : 2;
      if (hcy::fcvQueueWarning(reporter, messageClass, k.message, k.code) == 1) return 0;
    }
  }
  // The whole word is cleared, including bits for which the table has no entry, so the next value
  // starts with none.
  w->bits = 0;
  w->errorPosition = 0;
  if (api || !last) return 1;
  // Outside API mode one message is shown per call, for the last new kind in table order. If
  // rounding and truncation are both new, both are marked as reported and message 9 is shown.
  return hcy::fcvShowWarning(reporter, last->message, showWarnings, consoleWarning);
}
