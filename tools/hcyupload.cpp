// hcyupload [--dir DIR] [--type N] [--fdf FILE] [--create N] [--dates 0|1] SYSTEM PCFILE HOSTFILE
// Uploads a PC file into a host file of an embedded host system with the library's upload engine. The
// PC file type is 1 (text) unless --type says otherwise; the fields are described by the file
// description FILE (default: the PC file's name with the extension .FDF). --create is the request's
// creation option (3, the default: insert into the existing file; 1: create the file first). --dates 1
// takes the serial numbers of a workbook's date and time cells as dates and times (ConvertExcelDateTime).
#include <cstdlib>

#include <cstdio>
#include <string>

#include "foundation/globals.hpp"
#include "foundation/message_reporter.hpp"
#include "hcytfutl/host_session.h"
#include "hcytfutl/requests.h"
#include "hcytfutl/send.h"
#include "platform/utf.hpp"
#include "tools/query_options.hpp"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: hcyupload [--dir DIR] [--type N] [--fdf FILE] [--create N] [--dates 0|1] SYSTEM PCFILE HOSTFILE\n");
  return 2;
}

bool number(const char* text, unsigned long low, unsigned long high, uint32_t* out) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(text, &end, 10);
  if (!end || *end != '\0' || n < low || n > high) return false;
  *out = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t type = 1, create = 3, dates = 0;
  std::string fdf;
  hcy::tools::QueryOptions options;
  const auto extra = [&](const std::string& option, const char* value) {
    if (option == "--type") return number(value, 1, 23, &type);
    if (option == "--create") return number(value, 0, 3, &create);
    if (option == "--dates") return number(value, 0, 1, &dates);
    if (option == "--fdf") {
      fdf = value;
      return !fdf.empty();
    }
    return false;
  };
  if (!hcy::tools::parseQueryOptions(argc, argv, &options, extra) || options.positional.size() != 3) return usage();
  const std::string& pcFile = options.positional[1];
  if (fdf.empty()) fdf = hcy::tools::descriptionName(pcFile);

  if (!luTfProcessAttach()) {
    std::fprintf(stderr, "hcyupload: the library did not attach (message catalogues missing?)\n");
    return 1;
  }
  int status = 1;
  {
    // Interactive mode without a window: every message of the library goes to the console.
    LuTfMessageReporter reporter(kLuTfModeInteractive, 0, 0);
    LuTfSendRequest request;
    request.SetDefaults();
    request.HostName = hcy::fromUtf8(options.positional[0]);
    request.PCFile = hcy::fromUtf8(pcFile);
    request.FDFFile = hcy::fromUtf8(fdf);
    request.UseFDF = 1;
    request.PCFileType = type;
    request.CrtOpt = create;
    request.properties.ConvertExcelDateTime = static_cast<uint8_t>(dates);
    request.HostFile = hcy::fromUtf8(options.positional[2]);

    LuTfHostSession session;
    request.session = &session;
    LuTfFormatOptions formats;
    if (session.ConnectOrReuse(request.HostName, formats, request.properties, reporter)) {
      LuTfTransferStatus transfer{};
      if (luTfStartSend(&reporter, &request, &transfer, nullptr) == 1) {
        status = 0;
        std::fprintf(stderr, "hcyupload: %u records from %s into %s\n", transfer.rows, pcFile.c_str(),
                     options.positional[2].c_str());
      }
    }
    request.session = nullptr;
    session.Close();
  }
  luTfProcessDetach();
  return status;
}
