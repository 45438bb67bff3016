// The XML Spreadsheet reader as another program reaches it through the shared library: by ordinal, in
// its probe mode.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pcfiles/formats/xml_spreadsheet_reader.hpp"
#include "platform/utf.hpp"
#include "tests/exports/export_addresses.hpp"

HCY_API void* hcyGetProcByOrdinal(uint32_t ordinal);

namespace {

using hcy::test::memberAddress;

// Six numbers are compared with the address of their member function; for the other three it is
// enough that an address comes back.
TEST(XmlReaderExports, OrdinalsResolveToTheirMembers) {
  EXPECT_EQ(hcyGetProcByOrdinal(1564), memberAddress(&LuTfXMLReader::SetFileName));
  EXPECT_EQ(hcyGetProcByOrdinal(1566), memberAddress(&LuTfXMLReader::Open));
  EXPECT_EQ(hcyGetProcByOrdinal(1567), memberAddress(&LuTfXMLReader::NextCell));
  EXPECT_EQ(hcyGetProcByOrdinal(1568), memberAddress(&LuTfContentHandler::Stop));
  EXPECT_EQ(hcyGetProcByOrdinal(1569), memberAddress(&LuTfXMLCell::FreeText));
  EXPECT_EQ(hcyGetProcByOrdinal(1571), memberAddress(&LuTfContentHandler::PopCell));
  for (uint32_t ordinal : {1563u, 1565u, 1570u}) EXPECT_NE(hcyGetProcByOrdinal(ordinal), nullptr) << ordinal;
}

TEST(XmlReaderExports, ProbeOfAWorkbook) {
  std::string folder = (std::filesystem::temp_directory_path() / "hcy-xml-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::string file = folder + "/book.xml";
  // The temporary stream closes at the end of the statement, so the whole workbook is on disk
  // before the reader opens it. It has two worksheets, the second with a single cell b.
  std::ofstream(file) << "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                         "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet><Table>"
                         "<Row><Cell><Data ss:Type=\"String\">a</Data></Cell><Cell><Data ss:Type=\"Number\">2"
                         "</Data></Cell></Row></Table></Worksheet><Worksheet><Table><Row><Cell><Data "
                         "ss:Type=\"String\">b</Data></Cell></Row></Table></Worksheet></Workbook>";
  std::vector<std::string> texts;
  {
    // The inner block destroys the reader before the folder is removed.
    LuTfXMLReader reader;
    reader.SetFileName(hcy::fromUtf8(file).c_str(), 0);
    ASSERT_TRUE(reader.Open());
    LuTfXMLCell cell;
    while (reader.NextCell(cell)) {
      // The text is copied into a string before PopCell is called, so the result does not depend
      // on how long the cell's text stays valid.
      texts.push_back(std::string(cell.Text()) + "@" + std::to_string(cell.column));
      // Each cell received is popped before the next one is asked for; the loop keeps to this
      // order throughout.
      reader.ContentHandler()->PopCell();
    }
    // Reading is ended explicitly while the reader still exists, after NextCell has returned
    // false.
    reader.ContentHandler()->Stop();
  }
  // Columns count from 0, so the cells are a@0 and 2@1, and the number arrives as text. The b of
  // the second worksheet is not delivered.
  EXPECT_EQ(texts, (std::vector<std::string>{"a@0", "2@1"}));
  std::filesystem::remove_all(folder);
}

}  // namespace
