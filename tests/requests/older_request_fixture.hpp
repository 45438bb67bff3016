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
