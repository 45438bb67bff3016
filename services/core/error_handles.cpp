// The caller's error handles: each holds the messages posted to it; messages are built on a message
// handle resolved from the error handle.
#include "platform/utf.hpp"
#include "services/core/core_service.hpp"

namespace hcy {

// Finds a message under construction, or returns null for an unknown or released handle. It takes
// no lock itself, because its callers already hold errorMutex_ and that mutex is not recursive.
CoreService::PendingMessage* CoreService::pending(MessageHandle message) {
  auto it = messages_.find(message);
  return it == messages_.end() ? nullptr : &it->second;
}

uint32_t CoreService::createErrorHandle(ErrorHandle* out) {
  if (!out) return kCoreInvalidParameter;
  std::lock_guard lock(errorMutex_);
  // Handles are never reused, so a stale handle of a caller cannot reach another caller's messages.
  if (nextErrorHandle_ == 0) return kCoreInvalidHandle;
  *out = nextErrorHandle_++;
  // The subscript alone creates the empty list; without it the new handle would count as invalid.
  errorHandles_[*out];
  return kCoreOk;
}

// Takes along the messages still being built for this handle, so their message handles become
// invalid too and the setters answer kCoreInvalidHandle.
uint32_t CoreService::deleteErrorHandle(ErrorHandle handle) {
  std::lock_guard lock(errorMutex_);
  if (!errorHandles_.erase(handle)) return kCoreInvalidHandle;
  for (auto it = messages_.begin(); it != messages_.end();) {
    // erase returns the next iterator; advancing an erased one would be undefined.
    it = it->second.owner == handle ? messages_.erase(it) : std::next(it);
  }
  return kCoreOk;
}

// Drops only what was posted. The handle stays valid, and messages still being built for it can be
// posted afterwards.
uint32_t CoreService::clearErrorHandle(ErrorHandle handle) {
  std::lock_guard lock(errorMutex_);
  auto it = errorHandles_.find(handle);
  if (it == errorHandles_.end()) return kCoreInvalidHandle;
  it->second.clear();
  return kCoreOk;
}

bool CoreService::isValidErrorHandle(ErrorHandle handle) {
  std::lock_guard lock(errorMutex_);
  return errorHandles_.count(handle) != 0;
}

// Each call starts a separate message, so several can be built for one error handle at the same
// time. 0 means the handle is unknown or the counter has run out.
MessageHandle CoreService::resolveErrorHandle(ErrorHandle handle) {
  std::lock_guard lock(errorMutex_);
  if (!errorHandles_.count(handle) || nextMessage_ == 0) return 0;
  const MessageHandle m = nextMessage_++;
  messages_[m].owner = handle;
  return m;
}

// Discards content that was not posted; messages already posted stay in the error handle's list.
// An unknown handle is ignored.
void CoreService::releaseMessage(MessageHandle message) {
  std::lock_guard lock(errorMutex_);
  messages_.erase(message);
}

uint32_t CoreService::setMessageClass(MessageHandle message, uint32_t messageClass) {
  std::lock_guard lock(errorMutex_);
  auto* p = pending(message);
  if (!p) return kCoreInvalidHandle;
  p->message.messageClass = messageClass;
  return kCoreOk;
}

// Only notes the file and id; whether the message exists shows when errorMessageText looks it up.
// Inserts are kept, so they may be added before or after this call.
uint32_t CoreService::setMessageById(MessageHandle message, std::u16string_view messageFile, uint32_t id) {
  std::lock_guard lock(errorMutex_);
  auto* p = pending(message);
  if (!p) return kCoreInvalidHandle;
  p->message.messageFile = std::u16string(messageFile);
  p->message.messageId = id;
  p->message.text.clear();
  return kCoreOk;
}

uint32_t CoreService::setMessageText(MessageHandle message, std::u16string_view text) {
  std::lock_guard lock(errorMutex_);
  auto* p = pending(message);
  if (!p) return kCoreInvalidHandle;
  p->message.text = std::u16string(text);
  p->message.messageFile.clear();
  p->message.messageId = 0;
  return kCoreOk;
}

// Every insert is stored under the same mark. As substitute fills the first %1 still left, the
// order of calls decides: "A" then "B" turn "%1 in %1" into "A in B".
uint32_t CoreService::setInsert(MessageHandle message, std::u16string_view text) {
  std::lock_guard lock(errorMutex_);
  auto* p = pending(message);
  if (!p) return kCoreInvalidHandle;
  p->message.inserts.emplace_back(u"%1", std::u16string(text));
  return kCoreOk;
}

// name is the whole mark as it stands in the text; no percent sign is added. An empty name is
// refused, since it could match nothing definite.
uint32_t CoreService::setSubstitution(MessageHandle message, std::string_view name,
                                      std::u16string_view value) {
  if (name.empty()) return kCoreInvalidParameter;
  std::lock_guard lock(errorMutex_);
  auto* p = pending(message);
  if (!p) return kCoreInvalidHandle;
  p->message.inserts.emplace_back(fromUtf8(name), std::u16string(value));
  return kCoreOk;
}

uint32_t CoreService::setMessageAttribute(MessageHandle message, uint32_t attribute) {
  std::lock_guard lock(errorMutex_);
  auto* p = pending(message);
  if (!p) return kCoreInvalidHandle;
  // Adds bits to those already set, unlike setMessageClass, which replaces the value.
  p->message.attributes |= attribute;
  return kCoreOk;
}

uint32_t CoreService::postMessage(MessageHandle message) {
  std::lock_guard lock(errorMutex_);
  auto* p = pending(message);
  if (!p) return kCoreInvalidHandle;
  auto owner = errorHandles_.find(p->owner);
  if (owner == errorHandles_.end()) return kCoreInvalidHandle;
  owner->second.push_back(std::move(p->message));
  // Moving leaves plain members such as the class and attributes in place, so the message is reset
  // here. The same handle can then build the next message without inheriting anything.
  p->message = ErrorMessage{};
  return kCoreOk;
}

uint32_t CoreService::messageCount(ErrorHandle handle, uint32_t* count) {
  if (!count) return kCoreInvalidParameter;
  std::lock_guard lock(errorMutex_);
  auto it = errorHandles_.find(handle);
  if (it == errorHandles_.end()) return kCoreInvalidHandle;
  *count = static_cast<uint32_t>(it->second.size());
  return kCoreOk;
}

// index counts from 0: with two messages, 0 and 1 succeed and 2 gives kCoreNoMoreItems. The count
// may change between messageCount and this call, so a loop should also stop on that code. The
// caller gets a copy, which later clearing does not affect.
uint32_t CoreService::errorMessage(ErrorHandle handle, uint32_t index, ErrorMessage* out) {
  if (!out) return kCoreInvalidParameter;
  std::lock_guard lock(errorMutex_);
  auto it = errorHandles_.find(handle);
  if (it == errorHandles_.end()) return kCoreInvalidHandle;
  if (index >= it->second.size()) return kCoreNoMoreItems;
  *out = it->second[index];
  return kCoreOk;
}

}  // namespace hcy
