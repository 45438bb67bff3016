#pragma once
// The lines the file-description text writer formats.
#include <string>

#include "hcytfutl/fdf_text_writer.h"

namespace hcy {
std::string fdfFileTypeLine(int32_t pcFileType);
std::string fdfOptionsLine(LuTfFdfTextWriter& writer, const LuTfFormatOptions& options);
// Throws LuTfError for a name that a line cannot hold.
std::string fdfFieldLine(const LuTfFdfColumn& column);
}  // namespace hcy
