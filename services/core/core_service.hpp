/*
 * Declares the service that keeps error handles, log entries and trace output for its callers. An
 * error message travels from resolveErrorHandle through the setters to postMessage, which moves it
 * into the list read by messageCount and errorMessage. A log entry is opened, given a class,
 * written to and closed. Handles are numbers looked up in maps, so a stale one is refused instead
 * of being followed as a pointer. Error, log and trace state each have their own mutex.
 */
#pragma once
// The Linux core library service.
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/core.hpp"

namespace hcy {

class CoreService : public Core {
 public:
  CoreService();
  ~CoreService() override;

  uint32_t installDirectory(char16_t* buffer, uint32_t capacity) override;
  std::u16string installPath() override;
  void reportLoadFailure(WindowHandle owner, std::u16string_view pathTried,
                         std::u16string_view library) override;
  int32_t messageBox(WindowHandle window, std::u16string_view text, std::u16string_view caption,
                     uint32_t style) override;

  std::u16string coreMessageFile() override;
  std::u16string messageFileOf(std::string_view libraryName) override;
  bool messageText(std::u16string_view messageFile, uint32_t id, std::u16string* out) override;

  uint32_t createErrorHandle(ErrorHandle* out) override;
  uint32_t deleteErrorHandle(ErrorHandle handle) override;
  uint32_t clearErrorHandle(ErrorHandle handle) override;
  bool isValidErrorHandle(ErrorHandle handle) override;
  // Returns 0 on failure. The message handle stays valid after postMessage, until releaseMessage
  // or the deletion of its error handle.
  MessageHandle resolveErrorHandle(ErrorHandle handle) override;
  void releaseMessage(MessageHandle message) override;
  uint32_t setMessageClass(MessageHandle message, uint32_t messageClass) override;
  uint32_t setMessageById(MessageHandle message, std::u16string_view messageFile, uint32_t id) override;
  uint32_t setMessageText(MessageHandle message, std::u16string_view text) override;
  uint32_t setInsert(MessageHandle message, std::u16string_view text) override;
  uint32_t setSubstitution(MessageHandle message, std::string_view name, std::u16string_view value) override;
  uint32_t setMessageAttribute(MessageHandle message, uint32_t attribute) override;
  uint32_t postMessage(MessageHandle message) override;
  uint32_t messageCount(ErrorHandle handle, uint32_t* count) override;
  uint32_t errorMessage(ErrorHandle handle, uint32_t index, ErrorMessage* out) override;
  std::u16string errorMessageText(const ErrorMessage& message) override;

  std::u16string communicationText(SystemHandle system, uint32_t code) override;
  std::u16string systemErrorText(uint32_t code, std::u16string_view insert) override;

  LogHandle openHistoryEntry(std::u16string_view product, std::u16string_view component) override;
  LogHandle openMessageEntry(std::u16string_view product, std::u16string_view component) override;
  bool setLogClass(LogHandle entry, uint32_t messageClass) override;
  bool writeLog(LogHandle entry, std::u16string_view text) override;
  // Text in the ANSI code page; it is converted and passed to the overload above.
  bool writeLog(LogHandle entry, std::string_view ansiText) override;
  void closeLog(LogHandle entry) override;

  std::unique_ptr<TraceObject> createTrace(std::u16string_view product, std::u16string_view component,
                                           uint32_t kind) override;
  void setTraceFile(std::u16string_view nativePath) override;

  uint32_t oemCodePage() override;
  uint32_t ansiCodePage() override;
  bool ccsidOfCodePage(uint32_t codePage, uint32_t* ccsid) override;
  bool codePageOfCcsid(uint32_t ccsid, uint32_t* codePage) override;

  std::unique_ptr<ConfigStore> openConfig(std::u16string_view scope, std::u16string_view key) override;

  // Used by the trace objects.
  bool traceOn();
  void writeTraceLine(std::u16string_view component, uint32_t kind, std::u16string_view text);

 private:
  // A message under construction. owner is the error handle that receives it on posting.
  struct PendingMessage {
    ErrorHandle owner = 0;
    ErrorMessage message;
  };
  // What is remembered between opening and closing a log handle. No file is kept open here;
  // messageLog selects the file at each write.
  struct LogEntry {
    bool messageLog = false;
    std::u16string product;
    std::u16string component;
    uint32_t messageClass = 0;
  };
  // The pointer refers into messages_, so it must not be used after the lock is released: another
  // thread may erase the entry.
  PendingMessage* pending(MessageHandle message);  // under errorMutex_
  LogHandle openEntry(bool messageLog, std::u16string_view product, std::u16string_view component);

  // Guards both maps and both counters below, which must change together when an error handle is
  // deleted.
  std::mutex errorMutex_;
  std::map<ErrorHandle, std::vector<ErrorMessage>> errorHandles_;
  std::map<MessageHandle, PendingMessage> messages_;
  // Counters start at 1 because 0 stands for "no handle".
  ErrorHandle nextErrorHandle_ = 1;
  MessageHandle nextMessage_ = 1;

  // Also held while a log line is written, which keeps the lines of different threads apart.
  std::mutex logMutex_;
  std::map<LogHandle, LogEntry> logEntries_;
  LogHandle nextLog_ = 1;

  // Guards traceFile_, which setTraceFile may close while other threads are tracing.
  std::mutex traceMutex_;
  // Null means tracing is off.
  std::FILE* traceFile_ = nullptr;
};

}  // namespace hcy
