/*
 * Parses XML with expat and passes elements and text on to a SaxContentHandler. Each parse builds
 * a Run, which owns the expat parser and is the user data its callbacks get back; parseText feeds
 * it from memory and parseFile from a file in blocks. A non-zero result from the content handler
 * stops the parse, and a document type declaration ends it as an error. Failures go through fail,
 * which tells the error handler, if there is one, and hands back the result code.
 */
#include "services/xml/expat_reader.hpp"

#include <expat.h>

#include <algorithm>
#include <new>
#include <string>

#include "platform/codepages.hpp"
#include "platform/files.hpp"
#include "platform/win32_error.hpp"

namespace hcy {

namespace {

// Between namespace name and local name in the names expat gives; no XML name or namespace name holds it.
constexpr char kSeparator = '\x01';

// The step through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9 becomes
// 0x00E9, not 0xFFE9.
std::u16string widenAscii(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

// With the name "urn:a", 0x01, "item" the uri is "urn:a" and the local name "item"; without a
// separator the uri is empty. Both views point into expat's string and are valid only during the
// callback.
void split(const XML_Char* name, std::string_view* uri, std::string_view* local) {
  const std::string_view whole(name);
  const size_t at = whole.find(kSeparator);
  if (at == std::string_view::npos) {
    *uri = {};
    *local = whole;
  } else {
    *uri = whole.substr(0, at);
    *local = whole.substr(at + 1);
  }
}

// The code page an encoding name stands for ("windows-1252", "cp850", "ibm437", "iso-8859-2"), or 0.
uint32_t codePageOfEncoding(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  auto number = [](std::string_view digits) -> uint32_t {
    // At most five digits, so n stays below 100000 and can't overflow; 0 means no number.
    if (digits.empty() || digits.size() > 5) return 0;
    uint32_t n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n;
  };
  // The first prefix that fits decides: "cp1252" gives 1252, while "cp12x" gives 0 and no other
  // prefix is tried.
  for (std::string_view prefix : {"windows-", "cp", "ibm", "x-cp"}) {
    if (lower.rfind(prefix, 0) == 0) return number(std::string_view(lower).substr(prefix.size()));
  }
  if (lower.rfind("iso-8859-", 0) == 0) {
    const uint32_t part = number(std::string_view(lower).substr(9));
    // iso-8859-2 gives 28592. A part that isn't a number arrives as 0 and falls out through the
    // same range check.
    return part >= 1 && part <= 16 ? 28590 + part : 0;
  }
  return 0;
}

// Encodings expat does not know itself: the single-byte code pages, through the code-page service.
int XMLCALL unknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
  const uint32_t page = name ? codePageOfEncoding(name) : 0;
  CodePages& pages = codePages();
  // Only single-byte pages fit, because the table below has one entry for each byte and no convert
  // function for longer sequences. The error return makes expat fail the parse with an unknown
  // encoding.
  if (page == 0 || !pages.isValid(page) || pages.maxCharSize(page) != 1) return XML_STATUS_ERROR;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    std::u16string wide;
    if (b < 0x80) {
      // ASCII is mapped to itself without asking the page, since expat rejects a table that moves
      // the characters markup is made of.
      info->map[b] = b;
    } else if (pages.toUtf16(page, std::string_view(&byte, 1), &wide, true) && wide.size() == 1 &&
               (wide[0] < 0xD800 || wide[0] >= 0xE000)) {
      info->map[b] = wide[0];
    } else {
      info->map[b] = -1;  // no character: the byte is malformed in this page
    }
  }
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

}  // namespace

// One parse: the expat parser and what its callbacks need.
struct ExpatSaxReader::Run {
  XML_Parser parser = nullptr;
  SaxContentHandler* content = nullptr;
  // Expat reports the same aborted error for both kinds of stop, so these two flags are what tells
  // them apart afterwards.
  bool stopped = false;   // a handler asked to stop
  bool refused = false;   // a document type declaration was met
  std::vector<SaxAttribute> attributes;

  explicit Run(SaxContentHandler* handler) : content(handler) {
    parser = XML_ParserCreateNS(nullptr, kSeparator);
    // A failed allocation leaves parser null; both parse methods test for that before they use the
    // Run.
    if (parser == nullptr) return;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Run::onStart, &Run::onEnd);
    XML_SetCharacterDataHandler(parser, &Run::onText);
    XML_SetStartDoctypeDeclHandler(parser, &Run::onDoctype);
    XML_SetUnknownEncodingHandler(parser, &unknownEncoding, nullptr);
    // Parameter entities and external entities are never read: no handler for them is installed.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~Run() {
    if (parser) XML_ParserFree(parser);
  }
  // A copy would free the same parser twice, and the parser's user data would still point to the
  // first Run.
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  void stop() {
    // Set before anything else because expat may still make a callback or two after
    // XML_StopParser; the callbacks test the flag and return.
    stopped = true;
    XML_StopParser(parser, XML_FALSE);
  }

  static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* run = static_cast<Run*>(data);
    // Without a content handler the document is still parsed, so errors in it are found.
    if (run->stopped || run->refused || run->content == nullptr) return;
    run->attributes.clear();
    // Expat passes names and values alternately and ends the list with a null name.
    for (const XML_Char** a = attributes; a && a[0]; a += 2) {
      SaxAttribute attribute;
      split(a[0], &attribute.uri, &attribute.localName);
      attribute.value = a[1];
      run->attributes.push_back(attribute);
    }
    std::string_view uri, local;
    split(name, &uri, &local);
    if (run->content->startElement(uri, local, run->attributes) != 0) run->stop();
  }
  static void XMLCALL onEnd(void* data, const XML_Char* name) {
    auto* run = static_cast<Run*>(data);
    if (run->stopped || run->refused || run->content == nullptr) return;
    std::string_view uri, local;
    split(name, &uri, &local);
    if (run->content->endElement(uri, local) != 0) run->stop();
  }
  static void XMLCALL onText(void* data, const XML_Char* text, int length) {
    auto* run = static_cast<Run*>(data);
    // The text has no terminating zero, so its length must go along. One stretch of text may
    // arrive in several calls.
    if (run->stopped || run->refused || run->content == nullptr || length <= 0) return;
    if (run->content->characters(std::string_view(text, static_cast<size_t>(length))) != 0) run->stop();
  }
  static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* run = static_cast<Run*>(data);
    run->refused = true;
    // Doesn't go through stop(), so stopped stays false; parseFailure tests stopped first and
    // would otherwise return without reporting the refusal.
    XML_StopParser(run->parser, XML_FALSE);
  }
};

int32_t ExpatSaxReader::fail(uint32_t line, uint32_t column, int32_t result, std::u16string_view message) {
  if (errors_) errors_->fatalError(line, column, result, message);
  return result;
}

namespace {

// The result of a failed XML_Parse call, reported through `fail`.
template <class Fail>
int32_t parseFailure(XML_Parser parser, bool stopped, bool refused, Fail fail) {
  // A stop the content handler asked for is no parse error, so the error handler isn't called.
  if (stopped) return kSaxStopped;
  const auto line = static_cast<uint32_t>(XML_GetCurrentLineNumber(parser));
  // Expat counts columns from 0 but lines from 1; adding 1 makes both start at 1.
  const auto column = static_cast<uint32_t>(XML_GetCurrentColumnNumber(parser)) + 1;
  if (refused) return fail(line, column, kSaxFailed, u"A document type declaration is not accepted.");
  const XML_Error code = XML_GetErrorCode(parser);
  if (code == XML_ERROR_NO_MEMORY) return fail(line, column, kSaxOutOfMemory, u"Out of memory.");
  const XML_LChar* text = XML_ErrorString(code);
  return fail(line, column, kSaxFailed, widenAscii(text ? text : "not well-formed"));
}

}  // namespace

int32_t ExpatSaxReader::parseText(std::string_view document) {
  Run run(content_);
  if (run.parser == nullptr) return fail(0, 0, kSaxOutOfMemory, u"Out of memory.");
  auto report = [this](uint32_t l, uint32_t c, int32_t r, std::u16string_view m) { return fail(l, c, r, m); };
  // Documents beyond 2 GiB are handed over in parts.
  constexpr size_t kPart = 1u << 30;
  size_t at = 0;
  // The body runs at least once, so an empty document still gets a final call and fails for want
  // of a root element.
  do {
    // XML_Parse takes an int length, which 1 GiB fits. A document of 2.5 GiB takes three calls,
    // and only the third is marked as last.
    const size_t n = std::min(kPart, document.size() - at);
    const bool last = at + n == document.size();
    if (XML_Parse(run.parser, document.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) !=
        XML_STATUS_OK)
      return parseFailure(run.parser, run.stopped, run.refused, report);
    at += n;
  } while (at < document.size());
  return kSaxOk;
}

int32_t ExpatSaxReader::parseFile(std::u16string_view path) {
  Run run(content_);
  if (run.parser == nullptr) return fail(0, 0, kSaxOutOfMemory, u"Out of memory.");
  auto report = [this](uint32_t l, uint32_t c, int32_t r, std::u16string_view m) { return fail(l, c, r, m); };
  Files& fs = files();
  const FileHandle file = fs.open(path, kGenericRead, kFileShareRead, kOpenExisting);
  if (file == kInvalidFileHandle) {
    // Read at once, before another call can replace the error.
    const uint32_t error = lastError();
    return fail(0, 0, saxResultOfWin32(error), u"The file cannot be opened.");
  }
  int32_t result = kSaxOk;
  for (;;) {
    // Reading straight into expat's own buffer saves a copy. The buffer must be fetched again for
    // each block, as XML_ParseBuffer uses it up.
    void* buffer = XML_GetBuffer(run.parser, static_cast<int>(kReadBlock));
    if (buffer == nullptr) {
      result = parseFailure(run.parser, run.stopped, run.refused, report);
      break;
    }
    uint32_t got = 0;
    if (!fs.read(file, buffer, kReadBlock, &got)) {
      const uint32_t error = lastError();
      result = fail(static_cast<uint32_t>(XML_GetCurrentLineNumber(run.parser)), 0, saxResultOfWin32(error),
                    u"The file cannot be read.");
      break;
    }
    // A read of 0 bytes is the end of the file and becomes the final call, which is where a
    // cut-off document is noticed. A file of 70000 bytes can arrive as 65536, 4464 and 0.
    if (XML_ParseBuffer(run.parser, static_cast<int>(got), got == 0 ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      result = parseFailure(run.parser, run.stopped, run.refused, report);
      break;
    }
    if (got == 0) break;
  }
  // Once the file is open, the loop is left by break alone, so each of those outcomes comes
  // through this close.
  fs.close(file);
  return result;
}

std::unique_ptr<SaxReader> ExpatXml::createSaxReader(int32_t* result) {
  std::unique_ptr<SaxReader> reader(new (std::nothrow) ExpatSaxReader);
  // On failed allocation the caller gets a null reader; the code is stored only if it passed a
  // place for it.
  if (result) *result = reader ? kSaxOk : kSaxOutOfMemory;
  return reader;
}

Xml& ServiceTraits<Xml>::defaultInstance() {
  // Built on the first call; C++ makes that initialization happen once even if several threads
  // arrive together.
  static ExpatXml instance;
  return instance;
}

}  // namespace hcy
