#pragma once
// The tests of the older request files: requests reset to their defaults and texts shown as UTF-8.
#include <string>
#include <vector>

#include "hcytfutl/requests.h"
#include "platform/utf.hpp"
#include "tests/requests/request_file_fixture.hpp"

namespace oldreq {

inline std::string u8(const std::u16string& s) {
  return hcy::toUtf8(s);
}

// "<position> <flag> <name>" of each library entry.
inline std::vector<std::string> libraries(const LuTfRequestProperties& p) {
  std::vector<std::string> out;
  for (const LuTfLibraryEntry& e : p.libraryList)
    out.push_back(std::to_string(e.position) + " " + std::to_string(e.flag) + " " + u8(e.name));
  return out;
}

using Lines = std::vector<std::string>;

// A keyword section line: the keyword in columns 1 to 12, the value from column 13.
inline std::string kw(const std::string& keyword, const std::string& value = "") {
  std::string line = keyword;
  line.resize(12, ' ');
  return line + value;
}

inline std::string joined(const Lines& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// A download file of the line form that names every field it can.
inline Lines ttoLines() {
  return {
      "TRTOPC",
      "a saved download",
      kw("FROM", "qgpl/cust, qgpl/\"Ord ers\""),
      kw("SELECT", "name, 'Smith' as who,"),
      kw("SELECT", "city"),
      kw("WHERE", "name = 'Smith' and"),
      kw("WHERE", "city = 'Bern'"),
      kw("ORDER BY", "name"),
      "2",
      "/out/Cust.txt",
      "9012",
      "080120660",
      "/out/cust.fdf",
      "12",
      kw("JOIN BY", "a.x = b.x"),
      kw("GROUP BY", "city"),
      kw("HAVING", "count(*) > 1"),
      kw("SYSTEM", "SYSB   "),
      kw("OPTIONS", "2:/.HMSDMY 23"),
      "QSYS/QLA1",
      "DEU",
      "Laser",
      "pdf",
      "LPT1",
      "2",
      "12",
      "8",
      "1",
      kw("SQLSEL", "select name from cust where name = 'Smith'"),
      kw("HTML", std::string("123") + "00001" + "00002" + "002" + "003" + "004" + "00050" + "1" + "010101" + "3" +
                      "01000" + "1111" + "10000" + "01111" + "1432" + "5171110"),
      kw("HCSET", "iso-8859-1 rest"),
      kw("HTITLE", "The title"),
      kw("HCTEXT", "The caption"),
      kw("DCFONT", "   12    255000    4"),
      kw("DLFONTL", "       -16         8         0         0       700"),
      kw("DLFONTB", "  1  0  1  0  3  2  1 34"),
      kw("DLFONTS", "Courier New"),
      kw("PROPS", "101011"),
      kw("LIB1", "1 mylib"),
      kw("LIB2", "2 other"),
  };
}

// An upload file of the same form.
inline Lines tfrLines() {
  return {
      "TRFRPC",
      "a saved upload",
      kw("TO", "qgpl/\"New File\""),
      "/in/cust.txt",
      "19",
      "/in/cust.fdf",
      "2101003",
      "qgpl/frf",
      "File text",
      "Member text",
      kw("SYSTEM", "SYSC  "),
      "3",
      kw("PROPS", "10101"),
      kw("LIB1", "0 first"),
  };
}

class OlderRequestTest : public reqfile::RequestFileTest {
 protected:
  static LuTfReceiveRequest download() {
    LuTfReceiveRequest r;
    r.SetDefaults();
    return r;
  }
  static LuTfSendRequest upload() {
    LuTfSendRequest r;
    r.SetDefaults();
    return r;
  }
};

}  // namespace oldreq
