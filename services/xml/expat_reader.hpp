#pragma once
// The SAX reader over expat, with namespaces. A document type declaration stops the parse as an error
// before anything of it is read; no external entity is ever opened, and no entity can be declared.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/xml.hpp"

namespace hcy {

class ExpatSaxReader : public SaxReader {
 public:
  // Bytes handed to the parser at a time when reading a file.
  static constexpr uint32_t kReadBlock = 65536;

  void setContentHandler(SaxContentHandler* handler) override { content_ = handler; }
  void setErrorHandler(SaxErrorHandler* handler) override { errors_ = handler; }
  int32_t parseFile(std::u16string_view path) override;
  int32_t parseText(std::string_view document) override;

 private:
  struct Run;
  int32_t fail(uint32_t line, uint32_t column, int32_t result, std::u16string_view message);

  SaxContentHandler* content_ = nullptr;
  SaxErrorHandler* errors_ = nullptr;
};

class ExpatXml : public Xml {
 public:
  std::unique_ptr<SaxReader> createSaxReader(int32_t* result) override;
};

}  // namespace hcy
