#pragma once
// Message boxes of the library's message texts, and the database message texts.
#include <cstdint>
#include <string>

#include "hcytfutl/export.h"
#include "hcytfutl/window.h"

class LuTfMessageReporter;

// 13: shows text `textId` of "HCYTFMSG.DLL" with caption `captionId` in a message box of the style on
// the owner window and returns the button; window 0 prints the text on the console and returns 0;
// window -1 shows nothing and returns 1.
HCY_API int32_t luTfShowMessage(LuTfWindowHandle owner, uint32_t textId, uint32_t captionId, uint32_t style);
// 190: as luTfShowMessage on the reporter's window, with "%1" replaced by the insert; in API mode the
// text is queued into the caller's error handle instead (a warning for the exclamation styles 48 and 49,
// else an error) and 0 is returned.
HCY_API int32_t luTfShowMessageInsert(LuTfMessageReporter* reporter, uint32_t textId, uint32_t captionId,
                                      uint32_t style, const char16_t* insert);
// 563: whether a database code carries a message of the host; for other codes *insertFlag tells whether
// the code's message takes the caller's detail as "%1".
HCY_API bool luTfIsHostMessageRc(uint32_t dbCode, uint32_t* insertFlag);
// 564: the text of the message of "HCYDBMSG.DLL" for a database code (empty when the module cannot be
// loaded); returns `out`.
HCY_API std::u16string& luTfGetDbMessageText(std::u16string& out, uint32_t dbCode);
