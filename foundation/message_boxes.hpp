#pragma once
// The caption and the styles of the library's message boxes, by name.
#include <cstdint>

#include "platform/ui.hpp"

namespace hcy {

// The caption of the boxes of the library's own messages: string 1 of "HCYTFMSG.DLL".
inline constexpr uint32_t kCaptionDataTransfer = 1;

inline constexpr uint32_t kBoxPlain = kMbOk;                                   // 0
inline constexpr uint32_t kBoxError = kMbOk | kMbIconError;                   // 16
inline constexpr uint32_t kBoxOkCancelError = kMbOkCancel | kMbIconError;     // 17
inline constexpr uint32_t kBoxYesNoQuestion = kMbYesNo | kMbIconQuestion;     // 36
inline constexpr uint32_t kBoxWarning = kMbOk | kMbIconWarning;               // 48
inline constexpr uint32_t kBoxOkCancelWarning = kMbOkCancel | kMbIconWarning;  // 49

}  // namespace hcy
