// The SAX reader over expat: events with namespaces, stops, and the documents it must refuse (document
// types, external entities, entity bombs, malformed and cut files) without reading anything they name.
#include "services/xml/expat_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/utf.hpp"
#include "services/os/files.hpp"
#include "tests/services/os/os_test_util.hpp"

namespace hcy {
namespace {

// Records every event as a line of text.
class Recorder : public SaxContentHandler, public SaxErrorHandler {
 public:
  // Pending text is flushed first, so it stands before the tag that ended it. An element b in
  // urn:b with attribute i=3 of no namespace becomes "<{urn:b}b {}i=3>". The result is 1, a
  // request to stop, when the running count reaches stopAtStart.
  int32_t startElement(std::string_view uri, std::string_view local, const std::vector<SaxAttribute>& attributes) override {
    flushText();
    std::string line = "<{" + std::string(uri) + "}" + std::string(local);
    for (const SaxAttribute& a : attributes)
      line += " {" + std::string(a.uri) + "}" + std::string(a.localName) + "=" + std::string(a.value);
    events.push_back(line + ">");
    return ++starts == stopAtStart ? 1 : 0;
  }
  int32_t endElement(std::string_view uri, std::string_view local) override {
    flushText();
    events.push_back("</{" + std::string(uri) + "}" + std::string(local) + ">");
    return 0;
  }
  // The reader may deliver one run of text in several pieces. They are joined here and become a
  // single event at the next tag, so expected strings don't depend on where the pieces were cut.
  int32_t characters(std::string_view piece) override {
    text += piece;
    ++pieces;
    return 0;
  }
  // Text still pending is not flushed here. It shows up when all() is called, so a test also sees
  // what arrived just before the error.
  void fatalError(uint32_t l, uint32_t c, int32_t r, std::u16string_view m) override {
    ++errors;
    line = l;
    column = c;
    result = r;
    message = toUtf8(m);
  }
  void flushText() {
    if (!text.empty()) events.push_back("'" + text + "'");
    text.clear();
  }
  // Everything the handler saw as one string (text of all elements included).
  std::string all() {
    // Turns trailing text into an event, so it changes the recorder. A second call returns the
    // same string, since the text is empty by then.
    flushText();
    std::string out;
    for (const std::string& e : events) out += e;
    return out;
  }

  std::vector<std::string> events;
  std::string text;
  int pieces = 0;
  int starts = 0;
  // The count is raised before it is compared and so starts at 1, which means that 0 never stops
  // the parse.
  int stopAtStart = 0;
  int errors = 0;
  uint32_t line = 0, column = 0;
  int32_t result = 0;
  std::string message;
};

class SaxReaderTest : public ::testing::Test {
 protected:
  // The handlers are set again before each parse. Tests clear the recorder by assigning to it,
  // which keeps its address, so the pointer given here stays good.
  int32_t parse(std::string_view document) {
    reader.setContentHandler(&recorder);
    reader.setErrorHandler(&recorder);
    return reader.parseText(document);
  }
  int32_t parseFile(const std::string& name) {
    reader.setContentHandler(&recorder);
    reader.setErrorHandler(&recorder);
    return reader.parseFile(dir.wide(name));
  }

  test::TempDir dir;
  ExpatSaxReader reader;
  Recorder recorder;
};

TEST_F(SaxReaderTest, ElementsAttributesAndTextWithNamespaces) {
  const char* doc =
      "<?xml version=\"1.0\"?>\r\n"
      "<W xmlns=\"urn:a\" xmlns:b=\"urn:b\"><b:R b:Index=\"3\" plain=\"x\">a&lt;&amp;&#233;&#x4E2D;</b:R>"
      "<Q><![CDATA[<raw>]]></Q></W>";
  ASSERT_EQ(parse(doc), kSaxOk);
  // The default namespace applies to elements but not to attributes, so plain has an empty one
  // although W is in urn:a. Entities, character references and CDATA arrive as plain text: &#233;
  // becomes the bytes C3 A9.
  EXPECT_EQ(recorder.all(),
            "<{urn:a}W><{urn:b}R {urn:b}Index=3 {}plain=x>'a<&\xC3\xA9\xE4\xB8\xAD'</{urn:b}R>"
            "<{urn:a}Q>'<raw>'</{urn:a}Q></{urn:a}W>");
  EXPECT_EQ(recorder.errors, 0);
}

TEST_F(SaxReaderTest, HandlerStopEndsTheParseWithoutAnError) {
  // Element a is the first start and b the second, where the handler asks to stop. Neither the end
  // of b nor anything of c may follow.
  recorder.stopAtStart = 2;
  EXPECT_EQ(parse("<a><b/><c/><d>text</d></a>"), kSaxStopped);
  EXPECT_EQ(recorder.starts, 2);
  EXPECT_EQ(recorder.all(), "<{}a><{}b>");
  EXPECT_EQ(recorder.errors, 0);
}

// Every document below must fail, and no text of the files or entities it names may reach the handler.
struct Hostile {
  const char* name;
  std::string document;
};

TEST_F(SaxReaderTest, RefusedDocuments) {
  const std::string secretPath = dir.native("secret.txt");
  test::writeFile(secretPath, "TOPSECRET");
  // This file would define leak as the content of the secret file. Two cases below name it, one as
  // external subset and one through a parameter entity.
  test::writeFile(dir.native("evil.dtd"), "<!ENTITY leak SYSTEM \"file://" + secretPath + "\">");
  // Each level repeats the one below ten times.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY l0 \"ha\">";
  // With l0 as "ha" and eleven levels above it, &l11; would expand to 10^11 copies, or 2 * 10^11
  // characters.
  for (int i = 1; i < 12; ++i) {
    std::string body;
    for (int k = 0; k < 10; ++k) body += "&l" + std::to_string(i - 1) + ";";
    laughs += "<!ENTITY l" + std::to_string(i) + " \"" + body + "\">";
  }
  laughs += "]><l>&l11;</l>";
  // The marker stands either in something the document names or behind the point of failure, so
  // finding it in the events means that the parse went too far. The binary case passes its length
  // of 10, three control bytes and seven characters, because its leading null would otherwise end
  // the string at once.
  const Hostile cases[] = {
      {"external general entity",
       "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secretPath + "\">]><a>&x;</a>"},
      {"external subset", "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"file://" + dir.native("evil.dtd") +
                              "\"><a>&leak;</a>"},
      {"parameter entity", "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + dir.native("evil.dtd") +
                               "\"> %p;]><a>&leak;</a>"},
      {"entity bomb", laughs},
      {"internal entity", "<!DOCTYPE a [<!ENTITY x \"TOPSECRET\">]><a>&x;</a>"},
      {"bare document type", "<!DOCTYPE a><a>TOPSECRET</a>"},
      {"undefined entity", "<a>&x;TOPSECRET</a>"},
      {"mismatched tags", "<a><b>text</a></b>"},
      {"cut short", "<a><b>text</b><c>"},
      {"two roots", "<a/><b/>"},
      {"empty", ""},
      {"not XML", std::string("\x00\x01\x02 binary", 10)},
      {"bad UTF-8", "<a>\xFF\xFE\xFD</a>"},
      {"control character reference", "<a>&#1;</a>"},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts and events start afresh, but the reader is the same one, so each case also shows that
    // an earlier failure doesn't spoil the next parse.
    recorder = Recorder();
    const int32_t result = parse(c.document);
    EXPECT_LT(result, 0);
    EXPECT_EQ(recorder.errors, 1);
    // The handler and the caller must be told the same code.
    EXPECT_EQ(recorder.result, result);
    EXPECT_FALSE(recorder.message.empty());
    EXPECT_EQ(recorder.all().find("TOPSECRET"), std::string::npos) << recorder.all();
    // Two neighbouring copies of l0 would already give this text.
    EXPECT_EQ(recorder.all().find("haha"), std::string::npos);
  }
}

TEST_F(SaxReaderTest, ErrorPositionIsTheLineAndColumnOfTheFault) {
  EXPECT_EQ(parse("<a>\n<b>\n  </c>\n</a>"), kSaxFailed);
  // Both count from 1: the third line is "  </c>", and its fifth character is the c after two
  // blanks, "<" and "/".
  EXPECT_EQ(recorder.line, 3u);
  EXPECT_EQ(recorder.column, 5u);
  EXPECT_NE(recorder.message.find("mismatched"), std::string::npos) << recorder.message;
  recorder = Recorder();
  EXPECT_EQ(parse("<!DOCTYPE a><a/>"), kSaxFailed);
  EXPECT_NE(recorder.message.find("document type"), std::string::npos) << recorder.message;
}

TEST_F(SaxReaderTest, FilesAreReadInBlocks) {
  // Larger than several read blocks, with a character split across a block boundary.
  std::string doc = "<a>";
  while (doc.size() < 3 * ExpatSaxReader::kReadBlock) doc += "x\xC3\xA9";
  // The repeated unit is three bytes long, starting at offset 3. If the block size is not a
  // multiple of three, one of the first two block boundaries falls between C3 and A9.
  doc += "</a>";
  test::writeFile(dir.native("big.xml"), doc);
  ASSERT_EQ(parseFile("big.xml"), kSaxOk);
  // The 7 characters left out are "<a>" and "</a>", so substr keeps just the text between them.
  const std::string expected = "<{}a>'" + doc.substr(3, doc.size() - 7) + "'</{}a>";
  // Comparing inside EXPECT_TRUE keeps a failure from printing both huge strings.
  EXPECT_TRUE(recorder.all() == expected) << recorder.all().size() << " bytes of events";
  EXPECT_GT(recorder.pieces, 1);
  EXPECT_EQ(recorder.errors, 0);
}

TEST_F(SaxReaderTest, Utf16FileWithItsMark) {
  const std::u16string text = u"<a>\u00E9\u4E2D</a>";
  std::string bytes = "\xFF\xFE";
  // Each unit is written low byte first to match the mark FF FE: U+4E2D becomes 2D 4E.
  for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  test::writeFile(dir.native("wide.xml"), bytes);
  ASSERT_EQ(parseFile("wide.xml"), kSaxOk);
  EXPECT_EQ(recorder.all(), "<{}a>'\xC3\xA9\xE4\xB8\xAD'</{}a>");
}

// Declared single-byte code pages are read through the code-page service; others are refused.
TEST_F(SaxReaderTest, DeclaredEncodings) {
  struct Case {
    const char* encoding;
    std::string text;      // in that encoding
    std::string expected;  // the events, or empty when the document must fail
  };
  // The bytes are chosen so that a plain copy of byte to code point would fail: 0x80 must become
  // U+20AC, 0x82 in CP850 U+00E9, and 0xB1 in ISO-8859-2 U+0105. ISO-8859-1 is the case where both
  // agree.
  const Case cases[] = {
      {"windows-1252", "caf\xE9 \x80", "<{}a>'caf\xC3\xA9 \xE2\x82\xAC'</{}a>"},
      {"CP850", "\x82", "<{}a>'\xC3\xA9'</{}a>"},
      {"ISO-8859-2", "\xB1", "<{}a>'\xC4\x85'</{}a>"},
      {"ISO-8859-1", "\xE9", "<{}a>'\xC3\xA9'</{}a>"},
      {"windows-932", "\x82\xA0", ""},
      {"no-such-encoding", "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    recorder = Recorder();
    const int32_t result =
        parse(std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?><a>" + c.text + "</a>");
    if (c.expected.empty()) {
      EXPECT_LT(result, 0);
      EXPECT_EQ(recorder.errors, 1);
    } else {
      EXPECT_EQ(result, kSaxOk) << recorder.message;
      EXPECT_EQ(recorder.all(), c.expected);
    }
  }
}

TEST_F(SaxReaderTest, FileFailures) {
  EXPECT_EQ(parseFile("missing.xml"), saxResultOfWin32(kErrorFileNotFound));
  EXPECT_EQ(recorder.errors, 1);
  EXPECT_EQ(recorder.result, saxResultOfWin32(kErrorFileNotFound));

  // A read that fails halfway: the events before it arrive, then the error.
  struct FailingReads : PosixFiles {
    // The first read goes through to the real file and the second fails with a known error, which
    // parseFile must pass on in its own result form.
    bool read(FileHandle file, void* buffer, uint32_t length, uint32_t* got) override {
      if (++reads == 2) {
        setLastError(kErrorGenFailure);
        return false;
      }
      return PosixFiles::read(file, buffer, length, got);
    }
    int reads = 0;
  } failing;
  // The blanks make the file longer than two read blocks, so a second read is needed, while the
  // start of b lies at the very front.
  std::string doc = "<a><b/>" + std::string(2 * ExpatSaxReader::kReadBlock, ' ') + "</a>";
  test::writeFile(dir.native("long.xml"), doc);
  recorder = Recorder();
  {
    // The failing service is meant for this block alone.
    ScopedService<Files> scope(failing);
    EXPECT_EQ(parseFile("long.xml"), saxResultOfWin32(kErrorGenFailure));
  }
  EXPECT_EQ(recorder.errors, 1);
  // An assertion that ends the test, since the next line would index past the end of a shorter
  // list.
  ASSERT_GE(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events[1], "<{}b>");
}

TEST(XmlService, CreatesIndependentReaders) {
  int32_t result = -1;
  auto a = xml().createSaxReader(&result);
  EXPECT_EQ(result, kSaxOk);
  // The result pointer is optional.
  auto b = xml().createSaxReader(nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  Recorder one, two;
  a->setContentHandler(&one);
  b->setContentHandler(&two);
  EXPECT_EQ(a->parseText("<x/>"), kSaxOk);
  EXPECT_EQ(b->parseText("<y/>"), kSaxOk);
  EXPECT_EQ(one.all(), "<{}x></{}x>");
  EXPECT_EQ(two.all(), "<{}y></{}y>");
}

}  // namespace
}  // namespace hcy
