#pragma once
// Tokens of the host's SQL: ordinary identifiers (upper-cased), delimited identifiers, string and hex
// literals, graphic literals (G'..', N'..', and GX'..' / UX'..' of UTF-16 code units in hex), numbers,
// parameter markers and operators. Comments are dropped.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hcy::host {

enum class Tok { Ident, Delimited, String, Hex, Graphic, Number, Param, Op, End };

struct Token {
  Tok kind = Tok::End;
  std::string text;   // Ident: upper case; Delimited/String/Graphic: the value (UTF-8) without quotes; Hex: the bytes
  size_t offset = 0;  // in the statement (UTF-8 bytes)
  bool is(Tok k, std::string_view t) const { return kind == k && text == t; }
  bool kw(std::string_view t) const { return kind == Tok::Ident && text == t; }
  bool op(std::string_view t) const { return kind == Tok::Op && text == t; }
  bool name() const { return kind == Tok::Ident || kind == Tok::Delimited; }
};

// A host-style failure of the SQL text: SQLSTATE, message id and text.
struct SqlError {
  int32_t code = 0;
  std::string sqlState, messageId, text, secondText;
};

inline constexpr size_t kMaxNameLength = 128;

// False with *error filled for an unterminated literal or comment, a bad character or a name longer
// than 128 characters.
bool tokenize(std::string_view sql, std::vector<Token>* out, SqlError* error);

// The text of a token as SQLite reads it.
std::string quoteIdent(std::string_view name);
std::string quoteString(std::string_view value);

}  // namespace hcy::host
