#pragma once
// Pieces shared by the converter's source files; not for other subsystems.
#include <cstddef>
#include <string_view>

namespace hcy {

// A trace line, and a trace line followed by a hexadecimal dump of the value, when tracing is on.
void fcvTrace(std::string_view line);
void fcvTraceDump(std::string_view line, const void* data, size_t length);

}  // namespace hcy
