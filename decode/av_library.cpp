/*
 * Opens FFmpeg's four shared libraries by major-version name in dependency order and fills the
 * AvLibrary table by looking up each function in VEXALO_AV_FUNCTIONS. The result, success or
 * failure, is computed once and kept in a function-local static, so later callers get the same
 * table or the same message without trying again.
 */
#include "decode/av_library.h"

#include <dlfcn.h>

#include <mutex>

namespace vexalo {

namespace {

// Two macro levels make the version macro's value, not its name, the text glued onto each library
// name.
#define VEXALO_STRING(x) #x
#define VEXALO_VERSION(x) VEXALO_STRING(x)
// The libraries by the names of the major versions built against, each before those that need it.
const char* const kLibraries[] = {
    "libavutil.so." VEXALO_VERSION(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." VEXALO_VERSION(LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." VEXALO_VERSION(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." VEXALO_VERSION(LIBAVFORMAT_VERSION_MAJOR),
};

struct Loaded {
  AvLibrary library;
  std::string why;
  bool ok = false;
};

Loaded Load() {
  Loaded loaded;
  void* handles[std::size(kLibraries)] = {};
  for (std::size_t i = 0; i < std::size(kLibraries); ++i) {
    handles[i] = ::dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* error = ::dlerror();
      loaded.why = error ? error : kLibraries[i];
      return loaded;
    }
  }
  // Each name is tried in every handle in turn; only the first missing function's name becomes
  // `why`, and it also marks the whole load as failed.
  auto find = [&](const char* name) -> void* {
    for (void* handle : handles)
      if (void* symbol = ::dlsym(handle, name)) return symbol;
    if (loaded.why.empty()) loaded.why = std::string("FFmpeg's libraries lack ") + name;
    return nullptr;
  };
#define VEXALO_AV_FIND(name) loaded.library.name = reinterpret_cast<decltype(&::name)>(find(#name));
  VEXALO_AV_FUNCTIONS(VEXALO_AV_FIND)
#undef VEXALO_AV_FIND
  loaded.ok = loaded.why.empty();
  return loaded;
}

}  // namespace

const AvLibrary* LoadAvLibrary(std::string& why) {
  // Initialised once, with a failed load kept as well, so a library missing at the first call
  // stays missing for the process.
  static const Loaded loaded = Load();
  if (!loaded.ok) {
    why = loaded.why;
    return nullptr;
  }
  return &loaded.library;
}

}  // namespace vexalo
