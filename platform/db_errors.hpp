#pragma once
// The database library's message record and exception classes, as the reporter and every caller of the
// database library see them. Catch them in the order DcCommException, DcHostException, DcException.
#include <cstdint>
#include <string>
#include <utility>

namespace hcy {

// The host's message of a statement, a connection or an exception.
struct DcMessageRecord {
  int32_t code = 0;                // the database result code (32000-32600, -704, 6107, ...)
  std::u16string messageId;        // host message id, such as "SQL0204" or "CPF9801"; empty for none
  std::u16string sqlState;         // five characters, empty for none
  std::u16string firstLevelText;
  std::u16string secondLevelText;
  std::u16string thirdText;        // replacement data of the message
};

// Anything that carries a message record: statements, connections, catalog requests, exceptions.
class DcMessageSource {
 public:
  virtual ~DcMessageSource() = default;
  virtual DcMessageRecord messageRecord() const = 0;
};

}  // namespace hcy

// The database library's own class names, kept at global scope as the callers name them.
class DcException : public hcy::DcMessageSource {
 public:
  explicit DcException(int32_t code, hcy::DcMessageRecord record = {}) : code_(code), record_(std::move(record)) {
    if (record_.code == 0) record_.code = code;
  }
  int32_t code() const { return code_; }
  hcy::DcMessageRecord messageRecord() const override { return record_; }

 private:
  int32_t code_;
  hcy::DcMessageRecord record_;
};

// The link to the host failed or was interrupted.
class DcCommException : public DcException {
 public:
  using DcException::DcException;
};

// The host answered with an SQL or system message.
class DcHostException : public DcException {
 public:
  using DcException::DcException;
};
