#pragma once
// What the readers of the older request files share with each other and with the kind detection.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_wrappers.hpp"
#include "hcytfutl/older_requests.h"
#include "hcytfutl/requests.h"

class LuTfMessageReporter;

// Reads one line of a line-form file in the OEM code page into *line: CR LF ends it, 0x1A or the end of
// the file ends the file (*endOfFile when nothing came before it). At most maxLength - 1 bytes are kept;
// the result is the length of the whole line without its CR LF (so a result of maxLength or more means
// the line was too long), or -1 when a read or seek failed (the Windows error is then the last error).
int32_t luTfReadOemLine(LuTfMessageReporter* reporter, LuTfFileRecord& file, uint32_t maxLength,
                        std::u16string* line, bool* endOfFile);

// A line-form file being read: the current line and where it ended.
struct LuTfOemLineCursor {
  LuTfMessageReporter* reporter = nullptr;
  LuTfFileRecord file;
  std::u16string line;
  int32_t length = 0;
  bool endOfFile = false;

  // Reads the next line; 0, or the Windows error of a failed read.
  uint32_t next(uint32_t maxLength);
};

// Parses the keyword section that begins at the cursor's current line into *value (keyword in columns
// 1 to 12, value from column 13). A continued section joins the following lines of the same keyword and
// leaves the cursor on the first line after them; a single one leaves the cursor where it is.
uint32_t luTfParseKeywordSection(LuTfOemLineCursor& cursor, bool continued, std::u16string* value,
                                 std::u16string_view keyword, uint32_t maxLength);

// Turns a blank-separated list of host files into the comma-separated form, in place (double-quoted
// parts are kept as they are).
std::u16string& luTfBlankListToCommaList(std::u16string& text);

// The reader object of the older product's profile files.
class LuTfProfileRequestReader {
 public:
  LuTfProfileRequestReader(const char16_t* path, LuTfReceiveRequest* download, LuTfSendRequest* upload);

  const std::u16string& path() const { return path_; }
  uint32_t mode() const { return mode_; }
  LuTfReceiveRequest* download() const { return download_; }
  LuTfSendRequest* upload() const { return upload_; }

 private:
  std::u16string path_;
  uint32_t numbers_[2] = {0, 1};  // not interpreted
  LuTfSendRequest* upload_;
  LuTfReceiveRequest* download_;
  uint32_t mode_;  // 1 upload only, 2 download only, 0 otherwise
};

uint32_t luTfReadOzrDownloadRequest(LuTfProfileRequestReader& reader);
uint32_t luTfReadOzrUploadRequest(LuTfProfileRequestReader& reader);

namespace hcy {

// Keys of one section of a profile file after another.
class ProfileKeys {
 public:
  explicit ProfileKeys(std::u16string_view path) : path_(path) {}
  void section(const char16_t* name) { section_ = name; }
  // At most capacity - 1 characters; an absent key reads as `defaultValue`.
  std::u16string text(const char16_t* key, uint32_t capacity, const char16_t* defaultValue = u"") const;
  int32_t integer(const char16_t* key, int32_t defaultValue) const;

 private:
  std::u16string path_;
  const char16_t* section_ = u"";
};

// The library list of both profile forms: "Lib1", "Lib2", ... of `section` up to the first absent or
// empty key; the first word of each value (at most 10 characters, upper-cased) with its key's number
// and flag "end"; a repeated library is added once.
void readProfileLibraryList(ProfileKeys& keys, const char16_t* section, std::vector<LuTfLibraryEntry>& list);

// "." for 1, "," for 2, the locale's separator for anything else.
const char16_t* decimalSeparatorFromCode(int32_t code);
// The separator codes of both profile forms: times 1 ":", 2 ".", 3 ",", 4 blank, 5 the locale's, any
// other code keeps the separator; dates 1 "/", 2 "-", 3 ".", 4 ",", 5 blank, any other the locale's.
void setTimeSeparatorFromCode(LuTfFormatOptions& options, int32_t code);
void setDateSeparatorFromCode(LuTfFormatOptions& options, int32_t code);

// Upper case outside double quotes and outside single-quoted literals: an SQL clause keeps the case of
// its string constants.
std::u16string upperSqlOutsideLiterals(std::u16string text);

}  // namespace hcy
