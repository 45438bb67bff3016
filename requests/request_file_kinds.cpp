// What kind of request file a file is: a guess from its extension picks the test that runs first, then
// the content tests run in a fixed order until one passes.
#include "requests/request_file_kinds.hpp"

#include <optional>
#include <string>

#include "foundation/file_wrappers.hpp"
#include "foundation/text.hpp"
#include "hcytfutl/names.h"
#include "platform/win32_error.hpp"
#include "requests/older_request_files.hpp"
#include "requests/request_files.hpp"

namespace {

// Longest first line the line-form test reads.
constexpr uint32_t kFirstLineMax = 65538;
// Buffer of the profile tests' Type value.
constexpr uint32_t kTypeCapacity = 32769;

// What a content test found: the kind and upload flag, or nothing.
struct Found {
  LuTfRequestFileKind kind;
  uint8_t upload;
};

// The first line says "TRTOPC" (download) or "TRFRPC" (upload). A failed open or read keeps its
// Windows error in *error; the file is closed in every case.
std::optional<Found> lineFormTest(LuTfMessageReporter* reporter, const char16_t* path, uint32_t* error) {
  LuTfFileRecord file;
  if (!luTfFileOpen(file, reporter, path, hcy::kGenericRead, hcy::kFileShareRead, hcy::kOpenExisting, 0)) {
    *error = hcy::lastError();
    return std::nullopt;
  }
  std::u16string line;
  bool endOfFile = false;
  const int32_t length = luTfReadOemLine(reporter, file, kFirstLineMax, &line, &endOfFile);
  if (length < 0) *error = hcy::lastError();
  luTfFileClose(file);
  if (length < 0 || endOfFile) return std::nullopt;
  if (line == u"TRTOPC") return Found{kLuTfRequestFileTto, 0};
  if (line == u"TRFRPC") return Found{kLuTfRequestFileTfr, 1};
  return std::nullopt;
}

// Key "Type" of a profile file's section.
std::u16string profileType(const char16_t* path, const char16_t* section) {
  hcy::ProfileKeys keys(path);
  keys.section(section);
  return keys.text(u"Type", kTypeCapacity);
}

std::optional<Found> emulatorTest(const char16_t* path) {
  const std::u16string type = hcy::toUpper(profileType(path, u"RUMBAFIL"));
  if (type == u"SEND") return Found{kLuTfRequestFileEmulator, 1};
  if (type == u"RECV") return Found{kLuTfRequestFileEmulator, 0};
  return std::nullopt;
}

// The older product writes its type letter in upper case only.
std::optional<Found> profileTest(const char16_t* path) {
  const std::u16string type = profileType(path, u"OZRDTApp");
  if (type == u"S") return Found{kLuTfRequestFileProfile, 1};
  if (type == u"R") return Found{kLuTfRequestFileProfile, 0};
  return std::nullopt;
}

std::optional<Found> uploadFileTest(const char16_t* path) {
  LuTfIniFile store(path);
  if (luTfReadUploadRequestVersion(&store)) return Found{kLuTfRequestFileDtt, 1};
  return std::nullopt;
}

std::optional<Found> downloadFileTest(const char16_t* path) {
  LuTfIniFile store(path);
  if (luTfReadRequestVersion(&store)) return Found{kLuTfRequestFileDtf, 0};
  return std::nullopt;
}

// The test that decides a kind (both line-form kinds share one).
enum class Test { LineForm, Upload, Download, Emulator, Profile };

Test testOf(LuTfRequestFileKind kind) {
  switch (kind) {
    case kLuTfRequestFileDtt: return Test::Upload;
    case kLuTfRequestFileDtf: return Test::Download;
    case kLuTfRequestFileEmulator: return Test::Emulator;
    case kLuTfRequestFileProfile: return Test::Profile;
    default: return Test::LineForm;
  }
}

std::optional<Found> run(Test test, LuTfMessageReporter* reporter, const char16_t* path, uint32_t* error) {
  switch (test) {
    case Test::LineForm: return lineFormTest(reporter, path, error);
    case Test::Upload: return uploadFileTest(path);
    case Test::Download: return downloadFileTest(path);
    case Test::Emulator: return emulatorTest(path);
    case Test::Profile: return profileTest(path);
  }
  return std::nullopt;
}

}  // namespace

namespace hcy {

LuTfRequestFileKind guessRequestFileKind(std::u16string_view path) {
  std::u16string name;
  const std::u16string whole(path);
  luTfGetFileNamePart(name, whole.c_str());
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return kLuTfRequestFileUnknown;
  const std::u16string extension = toUpper(std::u16string_view(name).substr(dot));
  if (extension.size() > 4) return kLuTfRequestFileUnknown;
  if (extension == u".TTO") return kLuTfRequestFileTto;
  if (extension == u".TFR") return kLuTfRequestFileTfr;
  if (extension == u".DTF") return kLuTfRequestFileDtf;
  if (extension == u".DTT") return kLuTfRequestFileDtt;
  if (extension == u".RTO") return kLuTfRequestFileEmulator;
  if (extension == u".DT") return kLuTfRequestFileProfile;
  return kLuTfRequestFileUnknown;
}

}  // namespace hcy

HCY_API uint32_t luTfGetRequestFileKind(LuTfMessageReporter* reporter, const char16_t* path, uint8_t* kind,
                                        uint8_t* uploadFlag) {
  uint8_t foundKind = kLuTfRequestFileUnknown;
  uint8_t upload = 0;
  uint32_t error = 0;
  const auto finish = [&](uint32_t result) {
    if (kind) *kind = foundKind;
    if (uploadFlag) *uploadFlag = upload;
    return result;
  };
  if (path == nullptr) return finish(0);

  const LuTfRequestFileKind guess = hcy::guessRequestFileKind(path);
  std::optional<Test> first;
  if (guess != kLuTfRequestFileUnknown) {
    upload = guess == kLuTfRequestFileTfr || guess == kLuTfRequestFileDtt ? 1 : 0;
    first = testOf(guess);
  }
  const auto passes = [&](Test test) {
    const std::optional<Found> found = run(test, reporter, path, &error);
    if (!found) return false;
    foundKind = static_cast<uint8_t>(found->kind);
    upload = found->upload;
    return true;
  };
  if (first && passes(*first)) return finish(0);
  for (Test test : {Test::LineForm, Test::Upload, Test::Download, Test::Emulator, Test::Profile}) {
    if (test != first && passes(test)) return finish(0);
  }
  return finish(error);
}

HCY_API void luTfDetectRequestFile(const std::u16string& path, uint32_t* direction, uint32_t* kind,
                                   LuTfMessageReporter* reporter) {
  uint8_t foundKind = 0;
  uint8_t upload = 0;
  luTfGetRequestFileKind(reporter, path.c_str(), &foundKind, &upload);
  if (direction) *direction = upload == 1 ? kLuTfDirectionUpload : kLuTfDirectionDownload;
  if (kind) *kind = foundKind;
}
