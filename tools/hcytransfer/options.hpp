#pragma once
// The options of "hcytransfer download" and "hcytransfer upload": each sets one field of the request
// record (or a few that belong together); the command's own options say what happens to the request.
#include <string>
#include <vector>

#include "hcytfutl/requests.h"

namespace hcytransfer {

enum class Direction { Download, Upload };

// What a download is shown on.
enum class Device { PcFile, Display, Printer, Html };

struct Command {
  Direction direction = Direction::Download;
  LuTfReceiveRequest download;
  LuTfSendRequest upload;
  std::vector<std::string> positional;
  std::string saveFile;  // --save: the request file written
  bool replaceSaved = false;
  bool run = true;  // false with --no-run
  std::string passwordFile;
  std::string member;
  std::vector<std::pair<std::string, bool>> libraries;  // name, at the front
};

// Resets both requests, then reads the options after the subcommand. False with `error` set on an
// unknown option, a missing or bad value, or the wrong number of positional arguments; the request then
// holds the system, host file and PC file in their fields.
bool parseTransferOptions(Direction direction, int argc, char** argv, Command* out, std::string* error);

// The device of a download request.
Device deviceOf(const LuTfReceiveRequest& request);

// The options' part of the help text.
std::string optionHelp();

}  // namespace hcytransfer
