// hcyinfo LIBRARY: loads the library as a caller does and lists the exports that its ordinals resolve to.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "libhcytfutl.so";
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "hcyinfo: cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  // A library that could not attach (its message modules missing from the install directory) is loaded
  // but closed: say so rather than list nothing.
  using AttachResult = uint32_t (*)();
  if (auto attach = reinterpret_cast<AttachResult>(dlsym(lib, "hcyAttachResult"))) {
    if (const uint32_t rc = attach()) {
      std::fprintf(
          stderr, "hcyinfo: %s did not attach (error %u); is HCY_INSTALL_DIR the folder of its catalogues?\n",
          path, rc);
      dlclose(lib);
      return 1;
    }
  }
  using ByOrdinal = void* (*)(uint32_t);
  auto byOrdinal = reinterpret_cast<ByOrdinal>(dlsym(lib, "hcyGetProcByOrdinal"));
  if (!byOrdinal) {
    std::fprintf(stderr, "hcyinfo: %s has no ordinal table\n", path);
    return 1;
  }
  unsigned count = 0;
  for (uint32_t n = 1; n < 2000; ++n) {
    if (void* p = byOrdinal(n)) {
      Dl_info info{};
      dladdr(p, &info);
      std::printf("%5u  %s\n", n, info.dli_sname ? info.dli_sname : "?");
      ++count;
    }
  }
  std::printf("%u exports resolved by ordinal\n", count);
  dlclose(lib);
  return 0;
}
