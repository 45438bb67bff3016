#pragma once
// The administration policy question every engine asks before it runs.
#include <cstdint>

#include "hcytfutl/window.h"

class LuTfMessageReporter;
namespace hcy {
class HostSystem;
}

// The functions a download asks for: from the API, with an owner window, without one.
inline constexpr uint32_t kLuTfDownloadApiFunction = 4202;
inline constexpr uint32_t kLuTfDownloadWindowFunction = 3011;
inline constexpr uint32_t kLuTfDownloadNoWindowFunction = 3021;

// Whether the user may run the function: in API mode the API function is asked, and a refusal's text
// is reported with code 8500; with an owner window the window function, unless `askWithWindow` is false
// (the request skips that question); without one the no-window function.
bool luTfEngineAllowed(LuTfMessageReporter* reporter, bool api, LuTfWindowHandle owner, const hcy::HostSystem* system,
                       uint32_t apiFunction, uint32_t windowFunction, uint32_t noWindowFunction, bool askWithWindow);
