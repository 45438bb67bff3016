// The library's entry point (attach at load, detach at unload) and the caller's error-handle functions.
#include "foundation/globals.hpp"
#include "hcytfutl/attach.h"
#include "hcytfutl/error_handle.h"
#include "platform/core.hpp"

namespace {

// Runs after the library's static objects (made at a higher priority) and before the caller gets the
// handle of the library.
__attribute__((constructor)) void hcyLibraryLoad() {
  // A load-time constructor has no result to hand to the loader, so a caller learns afterwards how
  // the attach went, through hcyAttachResult.
  luTfProcessAttach();
}
__attribute__((destructor)) void hcyLibraryUnload() {
  luTfProcessDetach();
}

uint32_t messageAt(HcyErrorHandle handle, uint32_t index, hcy::ErrorMessage* out) {
  return hcy::core().errorMessage(handle, index, out);
}

// Copies a text into a caller's buffer: as much as fits, always ended by a zero.
uint32_t copyOut(const std::u16string& text, char16_t* buffer, uint32_t capacity, uint32_t* length) {
  // The full length goes out before the checks that can fail, and it does not count the closing
  // zero. A caller that gets kCoreBufferTooSmall can therefore provide length + 1 units and ask
  // again.
  if (length) *length = static_cast<uint32_t>(text.size());
  if (!buffer || capacity == 0) return hcy::kCoreBufferTooSmall;
  // One unit is kept for the zero. With capacity 5 a text of 4 units fits whole, while a text of 5
  // is cut to 4 and reported as too small.
  const size_t n = text.size() < capacity ? text.size() : capacity - 1;
  text.copy(buffer, n);
  buffer[n] = 0;
  return n == text.size() ? hcy::kCoreOk : hcy::kCoreBufferTooSmall;
}

// One number of the message at index.
template <class Field>
uint32_t numberOf(HcyErrorHandle handle, uint32_t index, uint32_t* out, Field field) {
  if (!out) return hcy::kCoreInvalidParameter;
  hcy::ErrorMessage m;
  const uint32_t rc = messageAt(handle, index, &m);
  // The caller's variable is written only on success and keeps its old value when the lookup
  // fails.
  if (rc == 0) *out = field(m);
  return rc;
}

// One text of the message at index, into the caller's buffer.
template <class Field>
uint32_t textOf(HcyErrorHandle handle, uint32_t index, char16_t* buffer, uint32_t capacity, uint32_t* length,
                Field field) {
  // A null buffer is refused before copyOut can report a length. To ask for the length alone, a
  // caller passes a non-null buffer with capacity 0.
  if (!buffer) return hcy::kCoreInvalidParameter;
  hcy::ErrorMessage m;
  const uint32_t rc = messageAt(handle, index, &m);
  // A failed lookup skips copyOut, so buffer and length stay untouched.
  return rc ? rc : copyOut(field(m), buffer, capacity, length);
}

}  // namespace

uint32_t hcyAttachResult(void) {
  return luTfAttachResult();
}

uint32_t hcyErrorHandleCreate(HcyErrorHandle* handle) {
  return hcy::core().createErrorHandle(handle);
}
uint32_t hcyErrorHandleDelete(HcyErrorHandle handle) {
  return hcy::core().deleteErrorHandle(handle);
}
uint32_t hcyErrorHandleClear(HcyErrorHandle handle) {
  return hcy::core().clearErrorHandle(handle);
}
uint32_t hcyErrorHandleCount(HcyErrorHandle handle, uint32_t* count) {
  return hcy::core().messageCount(handle, count);
}

uint32_t hcyErrorHandleClass(HcyErrorHandle handle, uint32_t index, uint32_t* messageClass) {
  return numberOf(handle, index, messageClass, [](const hcy::ErrorMessage& m) { return m.messageClass; });
}

uint32_t hcyErrorHandleMessageId(HcyErrorHandle handle, uint32_t index, uint32_t* messageId) {
  return numberOf(handle, index, messageId, [](const hcy::ErrorMessage& m) { return m.messageId; });
}

uint32_t hcyErrorHandleAttributes(HcyErrorHandle handle, uint32_t index, uint32_t* attributes) {
  return numberOf(handle, index, attributes, [](const hcy::ErrorMessage& m) { return m.attributes; });
}

uint32_t hcyErrorHandleText(HcyErrorHandle handle, uint32_t index, char16_t* buffer, uint32_t capacity,
                            uint32_t* length) {
  // The core builds this text from the message that was found, whereas the message file below is a
  // field copied as it stands.
  return textOf(handle, index, buffer, capacity, length,
                [](const hcy::ErrorMessage& m) { return hcy::core().errorMessageText(m); });
}

uint32_t hcyErrorHandleMessageFile(HcyErrorHandle handle, uint32_t index, char16_t* buffer, uint32_t capacity,
                                   uint32_t* length) {
  return textOf(handle, index, buffer, capacity, length,
                [](const hcy::ErrorMessage& m) { return m.messageFile; });
}

uint32_t hcyErrorHandleInsertCount(HcyErrorHandle handle, uint32_t index, uint32_t* count) {
  return numberOf(handle, index, count,
                  [](const hcy::ErrorMessage& m) { return static_cast<uint32_t>(m.inserts.size()); });
}

uint32_t hcyErrorHandleInsert(HcyErrorHandle handle, uint32_t index, uint32_t insert, char16_t* mark,
                              uint32_t markCapacity, char16_t* value, uint32_t valueCapacity,
                              uint32_t* valueLength) {
  if (!mark || !value) return hcy::kCoreInvalidParameter;
  hcy::ErrorMessage m;
  const uint32_t rc = messageAt(handle, index, &m);
  if (rc) return rc;
  // Inserts count from 0, so the last valid number is one below the result of
  // hcyErrorHandleInsertCount. Without this test the accesses below would run past the end of the
  // vector.
  if (insert >= m.inserts.size()) return hcy::kCoreNoMoreItems;
  // Both halves of the pair are copied even when the mark is cut, so the value and its length are
  // filled in despite a failing code. The mark's full length is not reported, and its code wins
  // when both are cut.
  const uint32_t markRc = copyOut(m.inserts[insert].first, mark, markCapacity, nullptr);
  const uint32_t valueRc = copyOut(m.inserts[insert].second, value, valueCapacity, valueLength);
  return markRc ? markRc : valueRc;
}
