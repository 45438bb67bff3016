// hcytransfer: runs saved request files, or a download or upload made from options, through the
// library's transfer API. "hcytransfer --help" is the reference of its commands, options and exit
// statuses.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hcytfutl/attach.h"
#include "hcytfutl/transfer_api.h"
#include "hcytransfer/messages.hpp"
#include "hcytransfer/options.hpp"
#include "hcytransfer/request_files.hpp"
#include "hcytransfer/transfer_run.hpp"
#include "hcytransfer/utf.hpp"

using namespace hcytransfer;

namespace {

// Printed alone on standard error after a usage error, and on standard output ahead of kHelp for
// --help, so it has to make sense without the text below.
constexpr char kUsage[] =
    "usage: hcytransfer run [--dir DIR] [--password-file FILE] FILE...\n"
    "       hcytransfer download SYSTEM HOSTFILE PCFILE [options]\n"
    "       hcytransfer upload SYSTEM PCFILE HOSTFILE [options]\n"
    "       hcytransfer --help\n";

// The exit statuses listed here repeat the constants of messages.hpp, so a change there needs one
// here too. The options of download and upload are not in this text: main prints optionHelp()
// after it.
constexpr char kHelp[] =
    "\n"
    "run FILE...   runs saved request files one after the other, each of the kind it is: download\n"
    "              (.DTF) and upload (.DTT) requests, the older line-form requests (.TTO, .TFR), the\n"
    "              emulator's transfer requests and the older profile requests. It stops at the first\n"
    "              file that fails. With --password-file each request signs on as its own user with\n"
    "              the password, the first line of FILE.\n"
    "download      downloads the rows of HOSTFILE (LIBRARY/FILE) of the host system SYSTEM into PCFILE,\n"
    "              or into HTML pages (--html), the display window (--display) or a printer (--printer).\n"
    "upload        uploads PCFILE into HOSTFILE of the host system SYSTEM.\n"
    "\n"
    "Transfers run unattended: no message waits for an answer. While a transfer runs and standard error\n"
    "is a terminal, one line there shows the rows so far and the rows per second. Ctrl-C (SIGINT) or\n"
    "SIGTERM stops the transfer: a PC file keeps the rows written until then as a complete file, and a\n"
    "host file keeps the records sent until then.\n"
    "\n"
    "--display     with standard output a terminal, the rows are shown as a table until a key is\n"
    "              pressed; otherwise they are printed, one line per row with tabs between the cells.\n"
    "\n"
    "Messages go to standard error, each with its kind, message file and id:\n"
    "  hcytransfer: error HCYTFMSG.DLL 403: <text>\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  done with warnings (a row limit reached, values cut, ...)\n"
    "  2  failed, or bad input (a request file missing or of no known kind, an option value out of\n"
    "     range, a host system that does not exist, a password file that cannot be read, a PC file in a\n"
    "     folder that does not exist)\n"
    "  3  stopped by Ctrl-C (SIGINT) or SIGTERM\n"
    "\n"
    "Environment: HCY_HOST_DIR the host folder (as --dir), HCY_INSTALL_DIR the library's install folder\n"
    "(found from the library's own place when not set).\n";

// Returns the status so that a caller can end with "return usageError(...)". Bad arguments and a
// failed transfer share status 2.
int usageError(const std::string& why) {
  toolError(why);
  std::fputs(kUsage, stderr);
  return kExitFailure;
}

// A password wiped on every way out of the scope that holds it.
struct Wipe {
  // A reference, so the string has to outlive this object. Both users declare the Wipe right after
  // the password; locals are destroyed in reverse order, so the fill runs while the string still
  // exists.
  std::string& text;
  ~Wipe() { std::fill(text.begin(), text.end(), '\0'); }
};

// The first line of the password file, without its line end; false when it cannot be read.
bool readPassword(const std::string& file, std::string* out) {
  // Binary mode passes the bytes through unchanged, so a file with CRLF line ends leaves a
  // carriage return at the end of the line.
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::getline(in, *out);
  // Only a read error counts here. A last line without a line end also sets eof, and that is a
  // valid password.
  if (in.bad()) return false;
  // The line "abc\r\n" arrives as "abc\r" and becomes "abc"; other trailing characters, blanks
  // included, belong to the password.
  if (!out->empty() && out->back() == '\r') out->pop_back();
  // An empty first line is refused like an unreadable file, which is why the callers' message
  // names both cases.
  return !out->empty();
}

// Runs one download or upload in a fixed order: parse, read the password, add the libraries, write
// the request file if asked, then transfer. Each step returns at its first failure, so nothing
// later has begun by then.
int transferFromOptions(Direction direction, int argc, char** argv) {
  Command command;
  std::string error;
  if (!parseTransferOptions(direction, argc, argv, &command, &error)) return usageError(error);
  // Tested before the password is read or the library is called, so a mistyped folder costs
  // nothing.
  if (!command.saveFile.empty() && !folderOfFileExists(command.saveFile)) {
    toolError("the folder of the request file " + command.saveFile + " does not exist");
    return kExitFailure;
  }
  std::string password;
  // Wiped on every way out; the sign-on wipes it as soon as it was used.
  const Wipe wipe{password};
  if (!command.passwordFile.empty() && !readPassword(command.passwordFile, &password)) {
    toolError("the password file " + command.passwordFile + " cannot be read or is empty");
    return kExitFailure;
  }
  ErrorHandle errors;
  // A reference into the command, so whatever luTfApiAddLibrary does to the properties reaches the
  // request that is written and run below.
  LuTfRequestProperties& properties =
      direction == Direction::Download ? command.download.properties : command.upload.properties;
  // The libraries are handed over in the order of the command line. This comes before the save,
  // since the request file is written from the same request.
  for (const auto& [name, front] : command.libraries) {
    if (luTfApiAddLibrary(toUtf16(name).c_str(), front ? 1 : 0, &properties, errors.get()) != 0) {
      // The library's own messages come out first, then the line that names the option they belong
      // to.
      errors.flush();
      toolError("option --library" + std::string(front ? "-front " : " ") + name + " cannot be used");
      return kExitFailure;
    }
  }
  if (!command.saveFile.empty()) {
    const std::u16string path = toUtf16(command.saveFile);
    const uint32_t overwrite = command.replaceSaved ? 1 : 0;
    const uint32_t rc = direction == Direction::Download
                            ? luTfApiWriteDownloadRequest(path.c_str(), overwrite, &command.download, errors.get())
                            : luTfApiWriteUploadRequest(path.c_str(), overwrite, &command.upload, errors.get());
    // Flushed on success as well, so that warnings are seen. Whether the file was written is
    // decided by rc and not by the class of the messages.
    errors.flush();
    if (rc != 0) {
      toolError("the request file " + command.saveFile + " was not written");
      return kExitFailure;
    }
    // The parser accepts --no-run only together with --save, so testing it inside this block
    // covers every case.
    if (!command.run) return kExitSuccess;
  }
  return direction == Direction::Download ? runDownload(command.download, errors, password)
                                          : runUpload(command.upload, errors, password);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usageError("no command given");
  const std::string command = argv[1];
  // Answered before the library is checked, so the help also works where the message catalogues
  // are not found.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    std::fputs(optionHelp().c_str(), stdout);
    return kExitSuccess;
  }
  if (const uint32_t attached = hcyAttachResult(); attached != 0) {
    toolError("the library did not start (error " + std::to_string(attached) +
              "): its message catalogues were not found; set HCY_INSTALL_DIR");
    return kExitFailure;
  }
  installStopHandler();
  if (command == "run") {
    std::vector<std::string> files;
    std::string passwordFile;
    // Options and files may be mixed: an option given after a file still counts for all of them,
    // as nothing runs until the loop is done.
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--dir" && i + 1 < argc) {
        // The last argument 1 replaces a value already in the environment, so --dir outranks
        // HCY_HOST_DIR.
        setenv("HCY_HOST_DIR", argv[++i], 1);
      } else if (arg == "--password-file" && i + 1 < argc) {
        passwordFile = argv[++i];
      } else if (arg.rfind("--", 0) == 0) {
        return usageError("unknown option " + arg + " for run");
      } else {
        files.push_back(arg);
      }
    }
    if (files.empty()) return usageError("run needs at least one request file");
    std::string password;
    const Wipe wipe{password};
    // Read once, for all the files of the run.
    if (!passwordFile.empty() && !readPassword(passwordFile, &password)) {
      toolError("the password file " + passwordFile + " cannot be read or is empty");
      return kExitFailure;
    }
    return runRequestFiles(files, password);
  }
  // Skips the program name and the command word, so the parser's index 0 is the first argument
  // after them.
  if (command == "download") return transferFromOptions(Direction::Download, argc - 2, argv + 2);
  if (command == "upload") return transferFromOptions(Direction::Upload, argc - 2, argv + 2);
  return usageError("unknown command " + command);
}
