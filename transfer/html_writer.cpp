// The HTML page writer: page files and their names, head, body, tables, cells, links, templates.
#include "transfer/html_writer.hpp"

#include <algorithm>
#include <array>

#include "foundation/message_reporter.hpp"
#include "foundation/messages.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/messages.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/transfer_api.h"
#include "hcytfutl/return_codes.h"
#include "platform/codepages.hpp"
#include "platform/locale.hpp"
#include "platform/modules.hpp"
#include "platform/win32_error.hpp"

namespace {

constexpr uint32_t kErrorClass = 2;
constexpr int32_t kButtonOk = 1;

constexpr uint32_t kMsgPageExists = 469;
constexpr uint32_t kMsgReplace = 2;
constexpr uint32_t kMsgTemplateMissing = 53;
constexpr uint32_t kMsgTagMissing = 54;
constexpr uint32_t kMsgTagLength = 55;

// Strings of the HTML strings module.
constexpr uint32_t kStrGenerator = 44;
constexpr uint32_t kStrPrevious = 45;
constexpr uint32_t kStrNext = 46;
constexpr uint32_t kStrTable = 48;
// Longest string taken from the module, without its terminating zero; ResourceText adds one to it
// for the buffer.
constexpr uint32_t kResourceChars = 127;

constexpr uint32_t kBlock = 4096;
// Counted in UTF-16 units before conversion, so in UTF-8 the tag that is searched for can be
// longer than this, and longer than one kBlock read.
constexpr size_t kMaxTagChars = 4096;
constexpr uint32_t kMinPageKb = 2, kMaxPageKb = 64000;
constexpr uint32_t kLocaleTextChars = 31;

bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Blank removal on bytes (values may hold any byte, a zero too).
std::string trimmedEnd(std::string text) {
  // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
std::string trimmedStart(std::string text) {
  // Here npos has to be capped at the size: for a text of blanks only the count becomes the full
  // length and the result is empty.
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

// The words of row alignment (low byte of the option); cell alignment uses the horizontal ones.
const char* horizontalWord(uint32_t option) {
  // Only the low byte decides, so 0x0102 gives the same word as 2. A value outside 1 to 4 gives no
  // attribute and leaves the alignment to the browser.
  switch (option & 0xFF) {
    case 1: return " ALIGN=left";
    case 2: return " ALIGN=center";
    case 3: return " ALIGN=right";
    case 4: return " ALIGN=justify";
    default: return "";
  }
}
const char* verticalWord(uint32_t option) {
  switch (option & 0xFF) {
    case 1: return " VALIGN=top";
    case 2: return " VALIGN=middle";
    case 3: return " VALIGN=bottom";
    case 4: return " VALIGN=baseline";
    default: return "";
  }
}

}  // namespace

// The four pointers are kept and not owned, so their objects must outlive the writer. The status
// block and the request are used right here and must not be null; only the module may be null,
// which ResourceText handles.
LuTfHtmlWriter::LuTfHtmlWriter(LuTfTransferStatus* status, LuTfMessageReporter* reporter,
                               LuTfReceiveRequest* request, hcy::Module* resources)
    : status_(status), reporter_(reporter), request_(request), resources_(resources) {
  template_.reportErrors = 1;
  page_.reportErrors = 1;
  status_->runKind = LUTF_RUN_HTML;
  status_->rows = 0;
  status_->untranslated = 0;
  status_->reserved = 0;
  status_->fileOpened = 0;

  // Folder (drive and directory), name and extension of the PC file.
  const std::u16string& path = request_->PCFile;
  size_t nameAt = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    // The name starts after the last separator, or after a drive colon when no separator follows.
    // "C:\out\report.html" gives the folder "C:\out\", and "C:report.html" gives "C:". The
    // separator stays in the folder, so folder and name are later joined without adding one.
    if (isSeparator(path[i]) || (i == 1 && path[i] == u':')) nameAt = i + 1;
  }
  folder_ = path.substr(0, nameAt);
  const std::u16string file = path.substr(nameAt);
  const size_t dot = file.rfind(u'.');
  const std::u16string name = dot == std::u16string::npos ? file : file.substr(0, dot);
  // The extension keeps its dot, so it can be appended directly to a page name; without a dot in
  // the file name it stays empty.
  extension_ = dot == std::u16string::npos ? std::u16string() : file.substr(dot);
  current_ = name + extension_;
  // Numbered pages keep only the first four characters of the name, so "report" and "reporter"
  // both give "repo" and share their numbered page names.
  stem_ = name.substr(0, 4);
  // All three names start out equal, which is what makes the call of NextPageFileName below work:
  // for "report.html" it leaves previous and current at "report.html" and sets next to
  // "repo0000.html". WritePageLinks takes previous equal to current as the sign of the first page.
  previous_ = next_ = current_;
  // Taken once, so the date/time blocks of all pages of the run show the same moment.
  runTime_ = hcy::clock().localTime();
  NextPageFileName();

  const LuTfHtmlOptions& html = request_->html;
  // The KB value is clamped before 1 is taken off, so the subtraction cannot wrap and the product
  // fits 32 bits. 100 gives 99 * 1024 = 101376 bytes, while 0 is raised to 2 and gives 1024.
  if (html.AutoSize == 1) pageLimit_ = (std::clamp(html.AutoSizeKB, kMinPageKb, kMaxPageKb) - 1) * 1024;
  // ToOutputText converts to this code page, and FindTemplateTag searches for the tag in it too,
  // so a template has to hold its tag in the same encoding.
  codePage_ = html.ConvInd == 1 ? hcy::kCpOemcp : html.ConvInd == 2 ? hcy::kCpUtf8 : hcy::kCpAcp;
}

LuTfHtmlWriter::~LuTfHtmlWriter() {
  // The run methods return at the first failure without closing anything, so an open page or
  // template is closed here. After a complete run both were closed before, and luTfFileClose has
  // to accept that.
  luTfFileClose(template_);
  luTfFileClose(page_);
}

uint32_t LuTfHtmlWriter::GetTotalRows() const { return status_->rows; }
void LuTfHtmlWriter::SetTotalRows(uint32_t rows) { status_->rows = rows; }
// Stores -1, which is no possible count, in the field that otherwise holds the number of
// untranslated characters.
void LuTfHtmlWriter::InvalidateStatusWord() { status_->untranslated = -1; }

std::string LuTfHtmlWriter::ToOutputText(std::u16string_view text) const {
  std::string out;
  // A failed conversion gives an empty text and no error code. FindTemplateTag depends on this and
  // refuses a tag that comes back empty.
  if (!text.empty() && !hcy::codePages().fromUtf16(codePage_, text, &out)) out.clear();
  return out;
}

std::string LuTfHtmlWriter::EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each input byte is looked at once, so the '&' of an entity just added is not escaped again.
  // Escaping a text twice would do that: "&lt;" would become "&amp;lt;". In UTF-8 the four
  // characters never occur inside a longer sequence, so working on bytes is enough.
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string LuTfHtmlWriter::ResourceText(uint32_t id, const char* fallback) const {
  // The fallback is used only when there is no module. With a module, a string that cannot be
  // loaded gives an empty text.
  if (!resources_) return fallback ? fallback : "";
  std::array<char16_t, kResourceChars + 1> buffer{};
  const int n = hcy::modules().loadString(resources_, id, buffer.data(), static_cast<int>(buffer.size()));
  return ToOutputText(std::u16string_view(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0));
}

uint32_t LuTfHtmlWriter::FileFailed() {
  // Reads the last system error, so it must be called straight after the failing call, before
  // anything else can change that value. Checks made by the writer itself set the error first and
  // then come here.
  systemError_ = hcy::lastError();
  return kLuTfHtmlFileError;
}

uint32_t LuTfHtmlWriter::WriteLine() {
  // A piece with nothing in it is no write (and no failure).
  if (line_.empty()) return kLuTfHtmlDone;
  lastWriteCount_ = luTfFileWrite(page_, reporter_, line_.data(), static_cast<uint32_t>(line_.size()));
  // The count behind IsPageFull. It covers all that goes through here, copied template bytes
  // included, and opening a page does not reset it; that is left to SetBytesWritten.
  bytesWritten_ += lastWriteCount_;
  // Cleared even after a failed write, so callers may go on with += after WriteLine and start from
  // an empty line.
  line_.clear();
  if (lastWriteCount_ == 0) return FileFailed();
  return kLuTfHtmlDone;
}

uint32_t LuTfHtmlWriter::ReportRefusal(uint32_t messageId, uint32_t code, const std::u16string& insert) {
  // Always returns the refused result, so callers can report and return in one statement.
  hcy::reportOrShow(reporter_, messageId, code, hcy::kBoxError, insert.c_str());
  return kLuTfHtmlRefused;
}

// ---------------------------------------------------------------------------------------------------
// Page files.

// With OverWrite set no existing page is replaced unasked. Before the first page is written, the first
// numbered page is looked at too: it exists when an earlier download, of this name or of another that
// begins with the same four characters, wrote more than one page. Every later page is looked at when
// it is made. A replacement the user allowed holds for the rest of the run.
uint32_t LuTfHtmlWriter::CreateOutputFile() {
  const std::u16string path = folder_ + current_;
  if (request_->html.OverWrite && !replaceAllowed_) {
    std::u16string existing;
    if (luTfFileExists(nullptr, path.c_str())) {
      // The page about to be written comes first; the numbered page is looked at only when that
      // one is free. For "report.html" the second look is at "repo0000.html".
      existing = path;
    } else if (status_->fileOpened == 0 && next_ != current_ && luTfFileExists(nullptr, (folder_ + next_).c_str())) {
      existing = folder_ + next_;
    }
    if (!existing.empty()) {
      // In API mode nobody is asked: the existing file is reported and the run is refused.
      if (reporter_->IsApiMode()) {
        reporter_->ReportMessage(kErrorClass, kMsgPageExists, kLuTfMessageFile, kLuTfRcFileExists, existing.c_str());
        return kLuTfHtmlRefused;
      }
      if (reporter_->OwnerWindow() != 0 &&
          luTfShowMessageInsert(reporter_, kMsgReplace, hcy::kCaptionDataTransfer, hcy::kBoxOkCancelWarning,
                                existing.c_str()) != kButtonOk) {
        return kLuTfHtmlRefused;
      }
      replaceAllowed_ = true;
    }
  }
  // kCreateAlways empties an existing file, so all checks have to come before this call.
  if (!luTfFileOpen(page_, reporter_, path.c_str(), hcy::kGenericWrite, hcy::kFileShareRead, hcy::kCreateAlways,
                    0)) {
    return FileFailed();
  }
  // Counts only pages that were really opened. While it is 0, the check above also looks at the
  // first numbered page.
  ++status_->fileOpened;
  return kLuTfHtmlDone;
}

uint32_t LuTfHtmlWriter::CloseOutputFile() {
  luTfFileClose(page_);
  return kLuTfHtmlDone;
}

uint32_t LuTfHtmlWriter::NextPageFileName() {
  // The refusal comes before any name is changed, so the three names stay consistent for the page
  // still being written.
  if (pageCounter_ >= kPageCounterLimit) return kLuTfHtmlRefused;
  // The names move up by one place, and the order matters: previous must take current before
  // current is overwritten. After the second call for "report.html" they are "report.html",
  // "repo0000.html" and "repo0001.html".
  previous_ = current_;
  current_ = next_;
  std::u16string number = hcy::wideDecimal(pageCounter_);
  // Pads to four digits: 7 has one digit, gets three zeros and becomes "0007". The min keeps the
  // unsigned subtraction from wrapping for a longer number.
  number.insert(0, 4 - std::min<size_t>(number.size(), 4), u'0');
  next_ = stem_ + number + extension_;
  ++pageCounter_;
  return kLuTfHtmlDone;
}

// ---------------------------------------------------------------------------------------------------
// The document.

uint32_t LuTfHtmlWriter::Run(LuTfReceiveProgress progress) {
  return request_->html.UseTemplate == 1 ? RunTemplate(progress) : RunPlain(progress);
}

uint32_t LuTfHtmlWriter::RunRows(LuTfReceiveProgress progress) {
  const LuTfHtmlOptions& html = request_->html;
  // A limit on columns or rows that is switched on but set to 0 asks for no data, so the row loop
  // is not started. Both run methods treat this result as a success and finish a page with an
  // empty table.
  if ((html.tabMap1to6[1] && html.TabCols == 0) || (html.tabMap1to6[0] && html.TabRows == 0)) {
    return kLuTfHtmlNothing;
  }
  return luTfReceiveToHTML(reporter_, request_, progress, this);
}

uint32_t LuTfHtmlWriter::RunPlain(LuTfReceiveProgress progress) {
  uint32_t rc;
  if ((rc = CreateOutputFile()) != 0) return rc;
  if ((rc = WriteHead()) != 0) return rc;
  if ((rc = WriteBodyStart()) != 0) return rc;
  if ((rc = WriteTableStart()) != 0) return rc;
  // The row loop may change pages through this writer, so the calls after it finish whichever page
  // is open by then, not necessarily the one created above.
  rc = RunRows(progress);
  if (rc != 0 && rc != kLuTfHtmlNothing) return rc;
  if ((rc = WriteTableEnd()) != 0) return rc;
  if (request_->html.tabMapChoice == 2 || request_->html.AutoSize) {
    // This is the last page, so it can only get a link back; when the run has a single page,
    // nothing is written.
    if ((rc = WritePageLinks(true)) != 0) return rc;
  }
  if ((rc = WriteBodyEnd()) != 0) return rc;
  if ((rc = WriteHtmlEnd()) != 0) return rc;
  if (reporter_->IsApiMode()) reporter_->NotifyOwner(kLuTfApiDownloadMessage, kLuTfNotifyAllRows, 0);
  return CloseOutputFile();
}

uint32_t LuTfHtmlWriter::RunTemplate(LuTfReceiveProgress progress) {
  uint32_t rc;
  if ((rc = OpenTemplate()) != 0) return rc;
  // The tag is looked for before the page is created, so a missing template or tag ends the run
  // while an existing page is still untouched.
  if ((rc = FindTemplateTag()) != 0) return rc;
  if ((rc = CreateOutputFile()) != 0) return rc;
  // The table takes the place of the tag: the bytes before it are copied here, and the second copy
  // starts at tagOffset_ + tagBytes_, so the tag itself never reaches the page. Head and body come
  // from the template, and no date/time block or page links are written here.
  if ((rc = CopyTemplate(0, tagOffset_)) != 0) return rc;
  if ((rc = WriteTableStart()) != 0) return rc;
  rc = RunRows(progress);
  if (rc != 0 && rc != kLuTfHtmlNothing) return rc;
  if ((rc = WriteTableEnd()) != 0) return rc;
  if ((rc = CopyTemplate(tagOffset_ + tagBytes_, UINT64_MAX)) != 0) return rc;
  luTfFileClose(template_);
  if (reporter_->IsApiMode()) reporter_->NotifyOwner(kLuTfApiDownloadMessage, kLuTfNotifyAllRows, 0);
  return CloseOutputFile();
}

uint32_t LuTfHtmlWriter::OpenTemplate() {
  const std::u16string& name = request_->html.Template;
  if (!luTfFileExists(nullptr, name.c_str())) return ReportRefusal(kMsgTemplateMissing, kLuTfRcTemplateMissing, name);
  if (!luTfFileOpen(template_, reporter_, name.c_str(), hcy::kGenericRead, hcy::kFileShareRead, hcy::kOpenExisting,
                    0)) {
    return FileFailed();
  }
  return kLuTfHtmlDone;
}

// Finds the first occurrence of the tag's bytes, block by block; the accumulator keeps the bytes a tag
// straddling two blocks could begin with.
uint32_t LuTfHtmlWriter::FindTemplateTag() {
  const std::u16string& wideTag = request_->html.TemplateTag;
  if (wideTag.empty() || wideTag.size() > kMaxTagChars) {
    return ReportRefusal(kMsgTagLength, kLuTfRcTemplateTagLength, request_->html.Template);
  }
  const std::string tag = ToOutputText(wideTag);
  if (tag.empty()) return ReportRefusal(kMsgTagLength, kLuTfRcTemplateTagLength, request_->html.Template);
  // The length in converted bytes, not in characters, since RunTemplate uses it as a distance in
  // the file.
  tagBytes_ = tag.size();
  tagOffset_ = 0;
  std::string accumulator;
  std::string block(kBlock, '\0');
  for (;;) {
    uint32_t got = 0;
    if (!luTfFileRead(template_, reporter_, block.data(), kBlock, &got)) return FileFailed();
    accumulator.append(block.data(), got);
    const size_t at = accumulator.find(tag);
    if (at != std::string::npos) {
      // tagOffset_ is kept as the file position of the accumulator's first byte, so adding the
      // place of the match gives the tag's position in the file.
      tagOffset_ += at;
      return kLuTfHtmlDone;
    }
    // A short block is taken as the end of the template. The test comes after the search, so a tag
    // in the last block is still found.
    if (got < kBlock) return ReportRefusal(kMsgTagMissing, kLuTfRcTemplateTagMissing, request_->html.Template);
    // With a 5-byte tag at 4094, the first block gives no match, 4 bytes are kept and tagOffset_
    // becomes 4092; the next search finds the tag at 2, which gives 4094. The min covers a tag
    // longer than all that was read so far, where everything is kept. The tag is not empty here,
    // so size() - 1 cannot wrap.
    const size_t keep = std::min(accumulator.size(), tag.size() - 1);
    tagOffset_ += accumulator.size() - keep;
    accumulator.erase(0, accumulator.size() - keep);
  }
}

// Copies `count` bytes of the template from `from` (to its end for UINT64_MAX) into the page.
uint32_t LuTfHtmlWriter::CopyTemplate(uint64_t from, uint64_t count) {
  // The seek takes a signed 32-bit position, so a larger offset is refused instead of being cut by
  // the cast. The error is set by hand because no system call has failed, and FileFailed would
  // otherwise pick up an old value.
  if (from > INT32_MAX) {
    hcy::setLastError(hcy::kErrorInvalidParameter);
    return FileFailed();
  }
  if (luTfFileSeek(template_, static_cast<int32_t>(from), hcy::kFileBegin) == kLuTfInvalidFilePosition) {
    return FileFailed();
  }
  const bool toEnd = count == UINT64_MAX;
  std::string block(kBlock, '\0');
  while (toEnd || count > 0) {
    const uint32_t ask = toEnd ? kBlock : static_cast<uint32_t>(std::min<uint64_t>(count, kBlock));
    uint32_t got = 0;
    if (!luTfFileRead(template_, reporter_, block.data(), ask, &got)) return FileFailed();
    if (!toEnd && got != ask) {
      // The template became shorter while it was copied.
      hcy::setLastError(hcy::kErrorHandleEof);
      return FileFailed();
    }
    line_.assign(block.data(), got);
    if (const uint32_t rc = WriteLine(); rc != 0) return rc;
    // When the template ends exactly on a block boundary, one more read returns 0 bytes; WriteLine
    // ignores the empty piece and the loop ends here.
    if (toEnd && got < ask) break;
    if (!toEnd) count -= got;
  }
  return kLuTfHtmlDone;
}

// ---------------------------------------------------------------------------------------------------
// Head, body and the date/time block.

uint32_t LuTfHtmlWriter::WriteHead() {
  const LuTfReceiveRequest& r = *request_;
  line_ = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\r\n";
  line_ += "<HTML>\r\n<HEAD>\r\n<TITLE>";
  if (!r.html.Title.empty()) {
    // Escaping adds no blanks, so trimming afterwards removes just the blanks that ended the
    // title.
    line_ += trimmedEnd(EscapeText(ToOutputText(r.html.Title)));
  } else {
    // Names of the request are outside text like any other.
    line_ += EscapeText(ToOutputText(r.HostName + u" - " + r.sql.HostFile));
  }
  line_ += "</TITLE>\r\n";
  line_ += "   <META http-equiv=\"GENERATOR\" content=\"";
  line_ += ResourceText(kStrGenerator, nullptr);
  line_ += "\">\r\n";
  // The charset is the request's own text and is not derived from codePage_; without it the page
  // declares none.
  if (!r.html.Charset.empty()) {
    line_ += "   <META http-equiv=\"Content-Type\" content=\"text/html; charset=";
    line_ += EscapeText(ToOutputText(r.html.Charset));
    line_ += "\">\r\n";
  }
  line_ += "</HEAD>\r\n";
  return WriteLine();
}

uint32_t LuTfHtmlWriter::WriteBodyStart() {
  line_ = "<BODY>\r\n";
  if (const uint32_t rc = WriteLine(); rc != 0) return rc;
  return WriteDateTime(true);
}

uint32_t LuTfHtmlWriter::WriteBodyEnd() {
  if (const uint32_t rc = WriteDateTime(false); rc != 0) return rc;
  line_ = "</BODY>\r\n";
  return WriteLine();
}

uint32_t LuTfHtmlWriter::WriteHtmlEnd() {
  line_ = "</HTML>";
  return WriteLine();
}

uint32_t LuTfHtmlWriter::WriteLineBreak() {
  line_ = "<BR>\r\n";
  return WriteLine();
}

uint32_t LuTfHtmlWriter::WriteDateTime(bool top) {
  const LuTfHtmlOptions& html = request_->html;
  if (!html.IncDateTime) return kLuTfHtmlDone;
  const uint32_t place = html.DateTimeLoc;
  // Places 0 and 2 belong to the top of the page, 1 and 3 to the bottom; 0 and 1 are on the left,
  // 2 and 3 on the right. WriteBodyStart and WriteBodyEnd both call this, and at most one of the
  // two calls writes the block. Any other value writes none.
  if (top ? (place != 0 && place != 2) : (place != 1 && place != 3)) return kLuTfHtmlDone;
  auto localeText = [](const std::u16string& text) {
    std::string out;
    // The text is cut to kLocaleTextChars UTF-16 units before conversion, so a longer date or time
    // loses its end.
    hcy::codePages().fromUtf16(hcy::kCpAcp, std::u16string_view(text).substr(0, kLocaleTextChars), &out);
    return out;
  };
  line_ = place == 0 || place == 1 ? "<DIV ALIGN=left>\r\n" : "<DIV ALIGN=right>\r\n";
  line_ += localeText(hcy::formatLocalTime(runTime_, hcy::locale().longDateFormat()));
  line_ += "<BR>\r\n";
  line_ += localeText(hcy::formatLocalTime(runTime_, hcy::locale().timeFormat()));
  line_ += top ? "<BR>\r\n<BR>\r\n" : "<BR>\r\n";
  line_ += "</DIV>\r\n";
  return WriteLine();
}

// ---------------------------------------------------------------------------------------------------
// Tables.

std::string LuTfHtmlWriter::FontOpen(uint32_t size) const {
  // Only sizes 5 and 7 open a tag. FontClose must test for the same two, or tags would be left
  // open or closed without an opening.
  return size == 5 ? "<FONT SIZE=-1>" : size == 7 ? "<FONT SIZE=+1>" : "";
}
std::string LuTfHtmlWriter::FontClose(uint32_t size) const { return size == 5 || size == 7 ? "</FONT>" : ""; }

// Bold, italic, underline and teletype tags of a style (plain flag first); nothing for a plain style.
std::string LuTfHtmlWriter::StyleOpen(const uint8_t* flags) const {
  // The plain flag wins over the others, whatever they hold.
  if (flags[0]) return {};
  std::string out;
  if (flags[1]) out += "<B>";
  if (flags[2]) out += "<I>";
  if (flags[3]) out += "<U>";
  if (flags[4]) out += "<TT>";
  return out;
}
std::string LuTfHtmlWriter::StyleClose(const uint8_t* flags) const {
  if (flags[0]) return {};
  std::string out;
  // Closes in the reverse order of StyleOpen so that the tags nest: bold with underline opens as
  // <B><U> and closes as </U></B>.
  if (flags[4]) out += "</TT>";
  if (flags[3]) out += "</U>";
  if (flags[2]) out += "</I>";
  if (flags[1]) out += "</B>";
  return out;
}

uint32_t LuTfHtmlWriter::WriteTableStart() {
  const LuTfHtmlOptions& html = request_->html;
  // Raised before use, so the first table is number 1. WriteCaption prints this number, and it
  // runs on across the pages of a run.
  ++tableNumber_;
  status_->reserved = tableNumber_;
  // For alignment 2 and 3 an element is opened around the table; WriteTableEnd closes it by
  // testing the same option, so both must know the same values.
  line_ = html.TabAlign == 2 ? "<CENTER>\r\n<TABLE" : html.TabAlign == 3 ? "<DIV ALIGN=right>\r\n<TABLE" : "<TABLE";
  // Three cases: without a chosen width the bare BORDER leaves the width to the browser, a chosen
  // width of 0 writes no attribute and so no border, and any other width is written as a number.
  if (!html.tabMap1to6[2]) {
    line_ += " BORDER";
  } else if (html.TabBW != 0) {
    line_ += " BORDER=" + hcy::decimalUnsigned(html.TabBW);
  }
  if (html.tabMap1to6[3] && html.TabCS != 0) line_ += " CELLSPACING=" + hcy::decimalUnsigned(html.TabCS);
  if (html.tabMap1to6[4] && html.TabCP != 0) line_ += " CELLPADDING=" + hcy::decimalUnsigned(html.TabCP);
  if (html.tabMap1to6[5] && html.TabWidth != 0) {
    line_ += " WIDTH=" + hcy::decimalUnsigned(html.TabWidth);
    // A TabWidthP of 1 means pixels and anything else a percentage: 80 gives WIDTH=80 or
    // WIDTH=80%.
    if (html.TabWidthP != 1) line_ += "%";
  }
  line_ += ">\r\n";
  if (const uint32_t rc = WriteLine(); rc != 0) return rc;
  return WriteCaption();
}

uint32_t LuTfHtmlWriter::WriteCaption() {
  const LuTfHtmlOptions& html = request_->html;
  if (html.Caption.empty() && !html.CapIncNum) return kLuTfHtmlDone;
  static const char* const kAlign[] = {"", " ALIGN=top", " ALIGN=bottom", " ALIGN=left", " ALIGN=right"};
  line_ = "<CAPTION";
  // The bound protects the five-entry table; a larger value writes no alignment.
  if (html.CapAlign <= 4) line_ += kAlign[html.CapAlign];
  line_ += ">";
  line_ += FontOpen(html.CapSize);
  line_ += StyleOpen(html.capStyle);
  // The number stands on its own line above the text. Without a module, the second table starts
  // its caption with "Table 2 <BR>".
  if (html.CapIncNum) {
    line_ += ResourceText(kStrTable, "Table");
    line_ += " " + hcy::decimalUnsigned(tableNumber_) + " <BR>";
  }
  if (!html.Caption.empty()) line_ += trimmedEnd(EscapeText(ToOutputText(html.Caption)));
  line_ += StyleClose(html.capStyle);
  line_ += FontClose(html.CapSize);
  line_ += "</CAPTION>\r\n";
  return WriteLine();
}

uint32_t LuTfHtmlWriter::WriteTableEnd() {
  const uint32_t align = request_->html.TabAlign;
  line_ = "</TABLE>\r\n";
  if (align == 2) line_ += "</CENTER>\r\n";
  if (align == 3) line_ += "</DIV>\r\n";
  return WriteLine();
}

uint32_t LuTfHtmlWriter::WritePageLinks(bool lastPage) {
  // The names alone tell where the page stands: previous equals current only until the names move
  // on to a second page. The next name is always filled in advance, even when no such page will
  // follow, so the caller has to say that this is the last one.
  const bool hasPrevious = previous_ != current_;
  const bool hasNext = current_ != next_ && !lastPage;
  if (!hasPrevious && !hasNext) return kLuTfHtmlDone;
  line_ = "<BR>\r\n<CENTER>\r\n<TABLE BORDER=1>\r\n";
  if (hasPrevious) {
    line_ += "<TR>\r\n<TH><A HREF=\"" + EscapeText(ToOutputText(previous_)) + "\"> " +
             ResourceText(kStrPrevious, "Previous") + " </A></TH>\r\n";
  } else {
    line_ += "<TR>\r\n";
  }
  if (hasNext) {
    line_ += "<TH><A HREF=\"" + EscapeText(ToOutputText(next_)) + "\"> " + ResourceText(kStrNext, "Next") +
             " </A></TH>\r\n</TR>\r\n";
  } else {
    line_ += "</TR>\r\n";
  }
  line_ += "</TABLE>\r\n</CENTER>\r\n";
  return WriteLine();
}

uint32_t LuTfHtmlWriter::WriteHeaderRow(const char16_t* name, uint32_t columnClass, uint32_t column, uint32_t row) {
  const LuTfHtmlOptions& html = request_->html;
  // Columns are counted only while row is 0, so header rows repeated for later tables do not add
  // to the count. WriteDataCell needs the count to find the last cell of a row.
  if (row == 0) ++columnCount_;
  // The classes are collected anew with each header and appended in call order. Columns must
  // therefore come in ascending order from 0, since WriteDataCell uses the column number as index.
  if (column == 0) columnClasses_.clear();
  columnClasses_.push_back(columnClass);
  // The count and the classes are recorded before this return, so the method has to be called for
  // each column even when no header row is shown.
  if (!html.tabMap0) return kLuTfHtmlDone;

  const char* nowrap = html.CellWrap == 0 ? " NOWRAP" : "";
  const uint8_t* style = html.rowStyle[0];
  const bool plain = style[0] != 0;
  uint32_t rc;
  if (column == 0) {
    line_ = "<TR";
    // A header row without a chosen alignment is centered, while a data row without one gets no
    // attribute.
    line_ += html.rowAlignH[0] ? horizontalWord(html.rowAlignH[0]) : " ALIGN=center";
    if (html.rowAlignV[0]) line_ += verticalWord(html.rowAlignV[0]);
    line_ += nowrap;
    line_ += ">\r\n";
    if ((rc = WriteLine()) != 0) return rc;
  }
  // A plain style uses TH, which browsers show in their own heading style; any other style uses TD
  // and carries its own tags. The closing tag below tests the same flag.
  line_ = plain ? "<TH" : "<TD";
  line_ += nowrap;
  line_ += ">";
  line_ += FontOpen(html.CellSize);
  line_ += StyleOpen(style);
  if ((rc = WriteLine()) != 0) return rc;

  if (name) {
    line_ = trimmedEnd(EscapeText(ToOutputText(name)));
    if ((rc = WriteLine()) != 0) return rc;
  } else {
    // Not written yet: the closing tags are appended to it. In the other branch WriteLine has
    // emptied line_, so the same appends start a fresh piece.
    line_ = "<PRE> </PRE>";
  }
  line_ += StyleClose(style);
  line_ += FontClose(html.CellSize);
  line_ += plain ? "</TH>\r\n" : "</TD>\r\n";
  return WriteLine();
}

uint32_t LuTfHtmlWriter::WriteDataCell(const char* text, size_t length, uint32_t row, uint32_t column) {
  const LuTfHtmlOptions& html = request_->html;
  uint32_t rc;
  // The first data row closes the header row of the first table, when there is one.
  if (row == 0 && column == 0 && html.tabMap0) {
    line_ = "</TR>\r\n";
    if ((rc = WriteLine()) != 0) return rc;
  }
  if (column == 0) {
    line_ = "<TR";
    if (html.rowAlignH[1]) line_ += horizontalWord(html.rowAlignH[1]);
    if (html.rowAlignV[1]) line_ += verticalWord(html.rowAlignV[1]);
    line_ += ">\r\n";
    if ((rc = WriteLine()) != 0) return rc;
  }
  // A column without a recorded class is treated as text.
  const uint32_t cls = column < columnClasses_.size() ? columnClasses_[column] : kLuTfHtmlText;
  const uint8_t* style = html.rowStyle[1];
  // An empty cell holds no link, whatever its column.
  const bool link = cls == kLuTfHtmlLink && text != nullptr;

  line_ = "<TD";
  if (html.CellWrap == 0) line_ += " NOWRAP";
  // Only numbers use their own alignment option; links are aligned like text.
  const uint32_t align = cls == kLuTfHtmlNumber ? html.CellAlignN : html.CellAlignT;
  if (align) line_ += horizontalWord(align);
  line_ += ">";
  line_ += FontOpen(html.CellSize);
  line_ += StyleOpen(style);
  // The tag is left open inside the attribute; the next piece supplies the target, the closing
  // quote and the visible text.
  if (link) line_ += "<A HREF=\"";
  if ((rc = WriteLine()) != 0) return rc;

  if (text) {
    // Built from the given length, so zero bytes inside the value are kept.
    const std::string value(text, length);
    // Numbers lose their leading blanks and all other values their trailing ones: "   42" becomes
    // "42", and "ab  " becomes "ab".
    const std::string trimmed = cls == kLuTfHtmlNumber ? trimmedStart(value) : trimmedEnd(value);
    const std::string escaped = EscapeText(trimmed);
    // The link target is host data inside an attribute: escaped like the text, so that it cannot end
    // the attribute or the tag.
    line_ = link ? escaped + "\">" + escaped : escaped;
    if ((rc = WriteLine()) != 0) return rc;
    if (link) line_ = "</A>";
  } else {
    line_ = "<PRE> </PRE>";
  }
  line_ += StyleClose(style);
  line_ += FontClose(html.CellSize);
  line_ += "</TD>\r\n";
  if ((rc = WriteLine()) != 0) return rc;
  // The last column closes the row, so cells must arrive in column order. The test for 0 comes
  // first because 0 - 1 would wrap to the largest unsigned value; with no columns counted, no row
  // is closed here.
  if (columnCount_ > 0 && column == columnCount_ - 1) {
    line_ = "</TR>\r\n";
    return WriteLine();
  }
  return kLuTfHtmlDone;
}
