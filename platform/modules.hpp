#pragma once
// The message and resource modules ("HCYTFMSG.DLL", "HCYTFDR.DLL", ...). On Linux a module is a catalogue
// of texts by id in the install directory, found by name without regard to case and only there: the
// module "NAME.DLL" is the file "name.cat" (any case). Format of a catalogue: UTF-8 lines "<id> <text>";
// "\n", "\r", "\t" and "\\" are escapes in the text; empty lines and lines beginning with '#' are skipped.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/service.hpp"

namespace hcy {

class Module;

class Modules {
 public:
  virtual ~Modules() = default;

  // LoadLibrary by module name (a path part is ignored: only the install directory is searched).
  // Null with error 126 when there is no such module.
  virtual Module* load(std::u16string_view name) = 0;
  virtual void free(Module* module) = 0;
  // LoadString: copies at most capacity - 1 characters and a terminating zero; returns the characters
  // copied, 0 when the id is missing.
  virtual int loadString(Module* module, uint32_t id, char16_t* buffer, int capacity) = 0;
  // The whole text of an id; false when missing.
  virtual bool text(Module* module, uint32_t id, std::u16string* out) = 0;
  // The install directory, ending with a separator (HCY_INSTALL_DIR, else share/hcytfutl beside the
  // library); false when it cannot be had.
  virtual bool installDirectory(std::u16string* out) = 0;
};
HCY_DECLARE_SERVICE(Modules);
inline Modules& modules() { return service<Modules>(); }

}  // namespace hcy
