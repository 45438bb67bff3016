#pragma once
// The field rules of file description files: which field types each PC file type takes, the lengths and
// scales each field type allows, and the tokens of a field line of the line form.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hcy {

// Message ids of "HCYTFMSG.DLL" of the file description files, with their result codes.
inline constexpr uint32_t kFdfMsgCannotOpen = 24;      // 7023
inline constexpr uint32_t kFdfMsgBadHead = 28;         // 7027: PCFT or PCFO line, option codes
inline constexpr uint32_t kFdfMsgBadFieldLine = 29;    // 7028: field line, or no FileType
inline constexpr uint32_t kFdfMsgNoMemory = 33;        // 7032
inline constexpr uint32_t kFdfMsgBadType = 6;          // 7006
inline constexpr uint32_t kFdfMsgBadLength = 26;       // 7025
inline constexpr uint32_t kFdfMsgTypeNotAllowed = 30;  // 7029
inline constexpr uint32_t kFdfMsgNameTooLong = 31;     // 7030
inline constexpr uint32_t kFdfMsgBadScale = 32;        // 7031
uint32_t fdfMessageCode(uint32_t messageId);

// A field as read from a file description, before it is checked. The numbers are kept wide (negative or
// beyond what the record holds) so that the check sees them as read and nothing is cut on the way.
struct FdfField {
  int64_t type = 0;
  int64_t length = 0;
  int64_t scale = 0;
};

// True when the PC file type takes the field type (type 0 is taken by none).
bool fdfTypeAllowed(int64_t fieldType, uint32_t pcFileType);

// Checks a field for a PC file type; 0 when it is valid, else the message id. Float fields of text-like
// files become number text: their type may change.
uint32_t checkFdfField(uint32_t pcFileType, size_t nameLength, FdfField& field);

// The decimal number at the start of a token (an optional sign, then digits; 0 when there are none),
// saturated far beyond every valid value.
int64_t fdfNumber(std::string_view token);

// Splits a field line of the line form into its tokens. False when the line breaks the token rules (a
// quote inside a token other than the name, a quoted name that is not followed by a blank).
bool splitFdfFieldLine(std::string_view line, std::vector<std::string>* tokens);

}  // namespace hcy
