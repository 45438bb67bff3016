// hcydownload [--dir DIR] [--select LIST] [--where CLAUSE] [--order-by CLAUSE] [--type N] [--fdf 0|1]
//             SYSTEM HOSTFILE PCFILE
// Downloads a host file (or a query over it) from an embedded host system into a PC file with the
// library's download engine, then prints the file (a file of text; binary types are only named). The PC file type is 1 (text) unless --type says
// otherwise; an existing file is replaced. With --fdf 1 the file description is written beside it (the
// PC file's name with the extension .FDF), as an upload of the file needs it.
#include <cstdlib>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "hcytfutl/host_session.h"
#include "hcytfutl/receive_to_disk.h"
#include "hcytfutl/requests.h"
#include "platform/utf.hpp"
#include "tools/query_options.hpp"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: hcydownload [--dir DIR] [--select LIST] [--where CLAUSE] [--order-by CLAUSE] [--type N] "
               "[--fdf 0|1] SYSTEM HOSTFILE PCFILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t type = 1;
  bool saveFdf = false;
  hcy::tools::QueryOptions options;
  const auto typeOption = [&](const std::string& option, const char* value) {
    if (option == "--fdf") {
      const std::string v = value;
      saveFdf = v == "1";
      return v == "0" || v == "1";
    }
    if (option != "--type") return false;
    char* end = nullptr;
    const unsigned long n = std::strtoul(value, &end, 10);
    if (!end || *end != '\0' || n < 1 || n > 23) return false;
    type = static_cast<uint32_t>(n);
    return true;
  };
  if (!hcy::tools::parseQueryOptions(argc, argv, &options, typeOption) || options.positional.size() != 3) {
    return usage();
  }
  const std::string& pcFile = options.positional[2];

  if (!luTfProcessAttach()) {
    std::fprintf(stderr, "hcydownload: the library did not attach (message catalogues missing?)\n");
    return 1;
  }
  int status = 1;
  {
    // Interactive mode without a window: every message of the library goes to the console.
    LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
    LuTfReceiveRequest request;
    hcy::tools::setQuery(options, &request);
    request.PCFile = hcy::fromUtf8(pcFile);
    request.OutputDevice = 2;  // a PC file
    request.PCFileType = type;
    request.CrtOpt = 1;
    request.SaveFDF = saveFdf ? 1 : 0;
    if (saveFdf) request.FDFFile = hcy::fromUtf8(hcy::tools::descriptionName(pcFile));
    request.FileOps &= ~LuTfReceiveRequest::kFileOpsEndOfFileMark;

    LuTfHostSession session;
    request.session = &session;
    if (session.ConnectOrReuse(request.HostName, request.formatOptions, request.properties, reporter)) {
      LuTfTransferStatus transfer{};
      if (luTfReceiveToDisk(&reporter, &request, &transfer, nullptr) == 1) {
        status = 0;
        // Files of text are printed; workbooks and worksheets are binary and only named.
        const bool text = type == 1 || type == 3 || type == 5 || type == 12 || type == 14 || type == 18 ||
                          type == 21 || type == 22;
        if (text) {
          std::ifstream file(pcFile, std::ios::binary);
          std::cout << file.rdbuf();
          std::cout.flush();
        }
        std::fprintf(stderr, "hcydownload: %u rows into %s\n", transfer.rows, pcFile.c_str());
      }
    }
    request.session = nullptr;
    session.Close();
  }
  luTfProcessDetach();
  return status;
}
