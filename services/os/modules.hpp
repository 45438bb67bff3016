#pragma once
// Message and resource modules as catalogues of the install directory. A module loaded twice is the
// same object, counted, and freed with its last free.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/modules.hpp"

namespace hcy {

class CatalogueModules : public Modules {
 public:
  ~CatalogueModules() override;
  Module* load(std::u16string_view name) override;
  void free(Module* module) override;
  int loadString(Module* module, uint32_t id, char16_t* buffer, int capacity) override;
  bool text(Module* module, uint32_t id, std::u16string* out) override;
  bool installDirectory(std::u16string* out) override;

  // The texts of a catalogue file; false when it cannot be read.
  static bool parseCatalogue(std::string_view content, std::map<uint32_t, std::u16string>* texts);

 private:
  bool known(Module* module);

  std::mutex mutex_;
  std::map<std::string, Module*> loaded_;  // by the catalogue's path
};

}  // namespace hcy
