// hcyread [--dir DIR] [--select LIST] [--where CLAUSE] [--order-by CLAUSE] SYSTEM HOSTFILE
// Downloads a host file (or a query over it) from an embedded host system through the library's record
// set, as the PC values of a plain text file, and prints them one row per line, fields separated by tabs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "hcytfutl/db_info.h"
#include "hcytfutl/host_session.h"
#include "hcytfutl/requests.h"
#include "platform/codepages.hpp"
#include "platform/utf.hpp"
#include "tools/query_options.hpp"
#include "transfer/rcs.hpp"

namespace {

constexpr uint8_t kPcFileTypeText = 1;

int usage() {
  std::fprintf(stderr,
               "usage: hcyread [--dir DIR] [--select LIST] [--where CLAUSE] [--order-by CLAUSE] SYSTEM HOSTFILE\n");
  return 2;
}

// A text value of the PC code page as UTF-8 for the terminal.
std::string terminalText(const uint8_t* value, size_t length) {
  std::u16string wide;
  hcy::codePages().toUtf16(hcy::kCpAcp, std::string_view(reinterpret_cast<const char*>(value), length), &wide);
  return hcy::toUtf8(wide);
}

}  // namespace

int main(int argc, char** argv) {
  hcy::tools::QueryOptions options;
  if (!hcy::tools::parseQueryOptions(argc, argv, &options) || options.positional.size() != 2) return usage();

  if (!luTfProcessAttach()) {
    std::fprintf(stderr, "hcyread: the library did not attach (message catalogues missing?)\n");
    return 1;
  }
  int status = 1;
  {
    // Interactive mode without a window: every message of the library goes to the console.
    LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
    LuTfReceiveRequest request;
    hcy::tools::setQuery(options, &request);

    LuTfHostSession session;
    if (session.ConnectOrReuse(request.HostName, request.formatOptions, request.properties, reporter)) {
      DbInfo info(session.Connection(), 0, 0, 0);
      auto* recordSet = new LuTfRecordSet{};
      uint8_t noRows = 0;
      if (luTfRcsOpen(&reporter, recordSet, request, &info, kPcFileTypeText, &noRows, request.properties)) {
        status = 0;
        std::vector<uint8_t> value(recordSet->ValueBufferSize());
        std::string line;
        for (;;) {
          LuTfFieldDesc field;
          uint8_t endOfData = 0;
          uint32_t written = 0;
          const uint32_t index = recordSet->currentField;
          if (!luTfRcsGetFieldData(&reporter, recordSet, value.data(), value.size(), &field, &endOfData, &info, 0,
                                   recordSet->rowsDone, &written, index, 0, nullptr,
                                   request.properties.StoreDecFAsChar)) {
            status = 1;
            break;
          }
          if (endOfData) break;
          if (index > 0) line += '\t';
          line += field.nullIndicator ? std::string() : terminalText(value.data(), field.valueLength);
          if (index + 1 == recordSet->fieldCount) {
            std::printf("%s\n", line.c_str());
            line.clear();
          }
        }
        std::fprintf(stderr, "hcyread: %u rows\n", recordSet->rowsDone);
      }
      luTfRcsClose(recordSet);
    }
    session.Close();
  }
  luTfProcessDetach();
  return status;
}
