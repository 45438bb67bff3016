#pragma once
// The client's fix level, which the connection appends to the client version it tells the host.
#include <string>

namespace hcy {

// The value "CurrentFixLevel" of the key "Software\Norvane\Halcyra\CurrentVersion" of the local
// machine, at most 19 characters; empty when it is not set. The registry values live in the file
// "hcyreg.ini" of the Windows directory, one section per key.
std::u16string currentFixLevel();

}  // namespace hcy
