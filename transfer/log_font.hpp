/*
 * Turns the font record carried in a request into the font type the platform layer works with,
 * field by field, so a caller can still adjust the copy, such as its height, before creating the
 * font.
 */
#pragma once
// The request's LOGFONT record as the logical font of the platform layers.
#include <algorithm>
#include <iterator>

#include "hcytfutl/requests.h"
#include "platform/printer.hpp"

namespace hcy {

inline LogFont logFontOf(const LuTfLogFont& from) {
  LogFont f;
  f.height = from.lfHeight;
  f.width = from.lfWidth;
  f.escapement = from.lfEscapement;
  f.orientation = from.lfOrientation;
  f.weight = from.lfWeight;
  f.italic = from.lfItalic;
  f.underline = from.lfUnderline;
  f.strikeOut = from.lfStrikeOut;
  f.charSet = from.lfCharSet;
  f.outPrecision = from.lfOutPrecision;
  f.clipPrecision = from.lfClipPrecision;
  f.quality = from.lfQuality;
  f.pitchAndFamily = from.lfPitchAndFamily;
  std::copy(std::begin(from.lfFaceName), std::end(from.lfFaceName), f.faceName);
  // A name that fills all 32 units loses its last one, so that the copy ends in a terminator.
  f.faceName[31] = 0;
  return f;
}

}  // namespace hcy
