#pragma once
// The wait dialog of the spreadsheet download: a modal dialog with an animation, on a thread of its
// own, owned by the application's main window. The download ends it by setting the process-wide
// completion event; the dialog sees the event when a message next reaches it, posts itself the
// registered message and ends.
#include <cstdint>

#include "platform/ui.hpp"

// Dialog template and the animation control in it.
inline constexpr uint32_t kLuTfWaitDialogTemplate = 243;
inline constexpr int32_t kLuTfWaitAnimationControl = 1339;

// The thread routine: runs the dialog owned by *owner until it ends. `owner` must stay valid until
// the thread has read it (the thread reads it first).
void luTfWaitDlgThread(const hcy::WindowHandle* owner);
// The dialog procedure: 1 for the registered message, else 0.
intptr_t luTfWaitDlgProc(hcy::WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
