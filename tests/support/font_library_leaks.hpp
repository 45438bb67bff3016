#pragma once
// The font libraries under the PDF printer keep what they load for the life of the process (the font
// configuration, and patterns of the faces made, which this cairo release never gives back). The leak
// checker of a test program that prints is told so; include this header in one source of the program.
extern "C" __attribute__((used, visibility("default"))) inline const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcairo.so\n";
}
