#pragma once
// The SAX reader: an event parser of XML files with namespaces. Element and attribute names arrive split
// into namespace name and local name, all text as UTF-8. Files may be UTF-8, UTF-16, or declare a
// single-byte code page ("windows-1252", "iso-8859-2"). Document type declarations are refused (with
// them any entity declaration and any external entity), so that a file can neither pull other files or
// URLs into its text nor expand entities without bound.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/service.hpp"

namespace hcy {

// Results of a parse, as HRESULT values.
inline constexpr int32_t kSaxOk = 0;
inline constexpr int32_t kSaxStopped = 1;                                    // a handler asked to stop
inline constexpr int32_t kSaxFailed = static_cast<int32_t>(0x80004005u);     // a malformed document
inline constexpr int32_t kSaxOutOfMemory = static_cast<int32_t>(0x8007000Eu);
// A failed open or read: the Windows error number in the low word.
constexpr int32_t saxResultOfWin32(uint32_t error) {
  return static_cast<int32_t>(0x80070000u | (error & 0xFFFFu));
}

struct SaxAttribute {
  std::string_view uri;  // empty without a namespace
  std::string_view localName;
  std::string_view value;
};

class SaxContentHandler {
 public:
  virtual ~SaxContentHandler() = default;
  // A nonzero result stops the parse; the parse then ends with kSaxStopped and no error is reported.
  virtual int32_t startElement(std::string_view uri, std::string_view localName,
                               const std::vector<SaxAttribute>& attributes) = 0;
  virtual int32_t endElement(std::string_view uri, std::string_view localName) = 0;
  // Character data, in pieces of any size.
  virtual int32_t characters(std::string_view text) = 0;
};

class SaxErrorHandler {
 public:
  virtual ~SaxErrorHandler() = default;
  // Every failure of a parse but a stop: line and column (1-based; 0 when not in the text), the result
  // and a text that says what is wrong.
  virtual void fatalError(uint32_t line, uint32_t column, int32_t result, std::u16string_view message) = 0;
};

class SaxReader {
 public:
  virtual ~SaxReader() = default;
  virtual void setContentHandler(SaxContentHandler* handler) = 0;
  virtual void setErrorHandler(SaxErrorHandler* handler) = 0;
  // Parses the file named with a Windows-style path (as hcy::files() resolves it), reading it in blocks.
  virtual int32_t parseFile(std::u16string_view path) = 0;
  // Parses a whole document held in memory.
  virtual int32_t parseText(std::string_view document) = 0;
};

class Xml {
 public:
  virtual ~Xml() = default;
  // A new reader, or null with the failing result in *result.
  virtual std::unique_ptr<SaxReader> createSaxReader(int32_t* result) = 0;
};
HCY_DECLARE_SERVICE(Xml);
inline Xml& xml() { return service<Xml>(); }

}  // namespace hcy
