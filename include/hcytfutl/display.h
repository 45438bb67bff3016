#pragma once
// The display window: a download shown in a modal window with a list of its rows, which the user can
// sort by column and copy to the clipboard.
#include <cstdint>

#include "hcytfutl/export.h"
#include "hcytfutl/window.h"

struct LuTfReceiveRequest;

// The caller's dialog procedure of the notification dialog shown after a successful download; its
// WM_INITDIALOG carries the run's LuTfTransferStatus as lParam.
typedef intptr_t (*LuTfNotifyDialogProc)(LuTfWindowHandle dialog, uint32_t message, uintptr_t wParam,
                                         intptr_t lParam);

// 56: runs the display window for the request, owned by `owner`, and returns when the user closed it:
// 0 when the window ran, 1 when the dialog module "HCYTFDR.DLL" could not be loaded.
HCY_API uint32_t luTfDisplayShow(LuTfWindowHandle owner, LuTfReceiveRequest* request,
                                 LuTfNotifyDialogProc notifyProc);
// 57: adds a column (alignment 0 left, 1 right; PC field type of its cells); 1 when there is no window.
HCY_API uint32_t luTfDisplayAddColumn(const char16_t* name, uint32_t alignment, int32_t index, uint32_t pcType);
// 58: hands one cell to the window; the cell of the last column completes the row. 1 when there is no
// window.
HCY_API uint32_t luTfDisplayAddCell(const char16_t* text, uint32_t row, uint32_t column);
