#pragma once
// Kind detection of request files, shared by its exports and their tests.
#include <cstdint>
#include <string_view>

#include "hcytfutl/request_files.h"

namespace hcy {

// The kind the extension of the path's file name suggests (".TTO", ".TFR", ".RTO", ".DT", ".DTT",
// ".DTF", in any case); unknown for any other extension, none, or one of more than 4 characters.
LuTfRequestFileKind guessRequestFileKind(std::u16string_view path);

}  // namespace hcy
