#pragma once
// The compound-file service: our own reader and writer (services/storage/compound_file.cpp).
#include "platform/storage.hpp"

namespace hcy {

class CompoundStorage : public Storage {
 public:
  HResult isStorageFile(std::u16string_view path) override;
  HResult createDocfile(std::u16string_view path, uint32_t mode, std::unique_ptr<CompoundFile>* out) override;
  HResult openStorage(std::u16string_view path, uint32_t mode, std::unique_ptr<CompoundFile>* out) override;
};

}  // namespace hcy
