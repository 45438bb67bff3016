#pragma once
// The package's core library: install directory, message files and message boxes, the caller's error
// handles, the text of system and communication codes, history and message logs, trace objects, code
// pages and the configuration store. Files it keeps live in the Windows directory (platform/files.hpp):
// "hcyhist.log" (history log), "hcymsg.log" (message log), "hcyconfig.ini" (configuration store). Tracing
// is on while a trace file is set: the setting HCY_TRACE_FILE (a native path), or setTraceFile.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/service.hpp"
#include "platform/ui.hpp"

namespace hcy {

// The caller's error handle, as callers of the library hold it (include/hcytfutl/error_handle.h).
using ErrorHandle = uint32_t;
// A message being built for an error handle (the handle's resolved form); 0 is none.
using MessageHandle = uint32_t;
// An open history-log or message-log entry; 0 is none.
using LogHandle = uint32_t;
// A system object of the host connection (made with the sign-on); 0 is none.
using SystemHandle = uintptr_t;

// Results of the error-handle operations.
inline constexpr uint32_t kCoreOk = 0;
inline constexpr uint32_t kCoreInvalidHandle = 6;  // ERROR_INVALID_HANDLE
inline constexpr uint32_t kCoreInvalidParameter = 87;
inline constexpr uint32_t kCoreBufferTooSmall = 122;  // ERROR_INSUFFICIENT_BUFFER
inline constexpr uint32_t kCoreNoMoreItems = 259;     // ERROR_NO_MORE_ITEMS

// Message classes.
inline constexpr uint32_t kMessageClassWarning = 1;
inline constexpr uint32_t kMessageClassError = 2;

// One message held by an error handle.
struct ErrorMessage {
  uint32_t messageClass = 0;
  std::u16string messageFile;  // the message file of a message by id (coreMessageFile, messageFileOf)
  uint32_t messageId = 0;
  std::u16string text;  // a plain text (then messageFile is empty)
  // Substitutions in the order given: ("%1", text) from setInsert, (name, value) from setSubstitution.
  std::vector<std::pair<std::u16string, std::u16string>> inserts;
  uint32_t attributes = 0;  // the attribute values set, or-ed
};

// A trace object of the core library: made for a product, a component and a trace kind (128 and 200 are
// the library's); usable by every thread at once.
class TraceObject {
 public:
  virtual ~TraceObject() = default;
  virtual uint32_t kind() const = 0;
  // Whether tracing is on for this object now.
  virtual bool isOn() = 0;
  // Entry and exit records of a function scope; the result is already text ("rc=7" or "true").
  virtual void entry(std::string_view function) = 0;
  virtual void exit(std::string_view function, std::string_view result) = 0;
  // One finished trace line.
  virtual void line(std::u16string_view text) = 0;
};

// A configuration store object: the values of one scope and key (">>CURUSER", "File Transfer"), and of
// a sub-key of it once one is selected.
class ConfigStore {
 public:
  virtual ~ConfigStore() = default;
  virtual bool setInt(std::u16string_view name, int32_t value) = 0;
  virtual int32_t getInt(std::u16string_view name, int32_t defaultValue) = 0;
  virtual bool setText(std::u16string_view name, std::u16string_view text) = 0;
  // False when the value is absent.
  virtual bool getText(std::u16string_view name, std::u16string* out) = 0;
  // The value names of the current key, in the order they were first written.
  virtual std::vector<std::u16string> valueNames() = 0;
  // Selects a sub-key of the object's key ("Charsets", "Charsets\\943"); empty selects the key itself.
  virtual void selectSubKey(std::u16string_view subKey) = 0;
};

class Core {
 public:
  virtual ~Core() = default;

  // Install directory, ending with a separator. 0 with the directory in the buffer; otherwise an error
  // number (122 when the directory does not fit the capacity, which counts the terminating zero), and
  // the buffer then holds an empty text.
  virtual uint32_t installDirectory(char16_t* buffer, uint32_t capacity) = 0;
  // The text of the install-path object; empty when the directory cannot be had.
  virtual std::u16string installPath() = 0;

  // Tells the user that a library could not be loaded (message box on the owner, or the console), and
  // writes the same to the message log.
  virtual void reportLoadFailure(WindowHandle owner, std::u16string_view pathTried,
                                 std::u16string_view library) = 0;
  // Message box through the ui service; returns the button.
  virtual int32_t messageBox(WindowHandle window, std::u16string_view text, std::u16string_view caption,
                             uint32_t style) = 0;

  // Message files: the core library's own, and that of a message library by its (narrow) file name
  // ("HCYTFMSG.DLL"); the text of a message of such a file, false when the id or the file is missing.
  virtual std::u16string coreMessageFile() = 0;
  virtual std::u16string messageFileOf(std::string_view libraryName) = 0;
  virtual bool messageText(std::u16string_view messageFile, uint32_t id, std::u16string* out) = 0;

  // The caller's error handles.
  virtual uint32_t createErrorHandle(ErrorHandle* out) = 0;
  virtual uint32_t deleteErrorHandle(ErrorHandle handle) = 0;
  virtual uint32_t clearErrorHandle(ErrorHandle handle) = 0;
  virtual bool isValidErrorHandle(ErrorHandle handle) = 0;
  // A message under construction for the handle; 0 when the handle is not valid. It stays usable after
  // each post (the next message starts empty) until it is released or its handle deleted.
  virtual MessageHandle resolveErrorHandle(ErrorHandle handle) = 0;
  virtual void releaseMessage(MessageHandle message) = 0;
  virtual uint32_t setMessageClass(MessageHandle message, uint32_t messageClass) = 0;
  virtual uint32_t setMessageById(MessageHandle message, std::u16string_view messageFile, uint32_t id) = 0;
  virtual uint32_t setMessageText(MessageHandle message, std::u16string_view text) = 0;
  // Replaces "%1" by the text.
  virtual uint32_t setInsert(MessageHandle message, std::u16string_view text) = 0;
  // Replaces the mark `name` ("%2", ...) by the value.
  virtual uint32_t setSubstitution(MessageHandle message, std::string_view name,
                                   std::u16string_view value) = 0;
  virtual uint32_t setMessageAttribute(MessageHandle message, uint32_t attribute) = 0;
  // Adds the message to its error handle.
  virtual uint32_t postMessage(MessageHandle message) = 0;
  virtual uint32_t messageCount(ErrorHandle handle, uint32_t* count) = 0;
  // The message at index (from 0); 259 past the last.
  virtual uint32_t errorMessage(ErrorHandle handle, uint32_t index, ErrorMessage* out) = 0;
  // The text a message shows: its plain text, or its message file's text with the substitutions made.
  virtual std::u16string errorMessageText(const ErrorMessage& message) = 0;

  // The text of a communication code (at most 1023 characters), and of a system (Windows) error code
  // with "%1" replaced by the insert; empty when there is none.
  virtual std::u16string communicationText(SystemHandle system, uint32_t code) = 0;
  virtual std::u16string systemErrorText(uint32_t code, std::u16string_view insert) = 0;

  // History log and message log: open an entry, write to it (each write is one line of the log),
  // close. Narrow texts are in the ANSI code page.
  virtual LogHandle openHistoryEntry(std::u16string_view product, std::u16string_view component) = 0;
  virtual LogHandle openMessageEntry(std::u16string_view product, std::u16string_view component) = 0;
  virtual bool setLogClass(LogHandle entry, uint32_t messageClass) = 0;
  virtual bool writeLog(LogHandle entry, std::u16string_view text) = 0;
  virtual bool writeLog(LogHandle entry, std::string_view ansiText) = 0;
  virtual void closeLog(LogHandle entry) = 0;

  // Trace objects; the trace file (native path, empty switches tracing off) for every object.
  virtual std::unique_ptr<TraceObject> createTrace(std::u16string_view product, std::u16string_view component,
                                                   uint32_t kind) = 0;
  virtual void setTraceFile(std::u16string_view nativePath) = 0;

  // Code pages: the OEM and ANSI pages, and the CCSID of a code page and back (false for page 0 and pages
  // without a CCSID).
  virtual uint32_t oemCodePage() = 0;
  virtual uint32_t ansiCodePage() = 0;
  virtual bool ccsidOfCodePage(uint32_t codePage, uint32_t* ccsid) = 0;
  virtual bool codePageOfCcsid(uint32_t ccsid, uint32_t* codePage) = 0;

  // The configuration store.
  virtual std::unique_ptr<ConfigStore> openConfig(std::u16string_view scope, std::u16string_view key) = 0;
};
HCY_DECLARE_SERVICE(Core);
inline Core& core() {
  return service<Core>();
}

}  // namespace hcy
