// Libraries opened when first needed rather than by the loader at start-up.
#pragma once

#include <string>

namespace platform {

// An opened library. It stays loaded until the process ends.
struct shared_library {
  void* handle = nullptr;
};

// Opens the library file `name` as the system's loader finds it ("libcurl.so.4"),
// with the libraries it needs. Throws std::runtime_error with the loader's text
// when it cannot.
shared_library open_library(const std::string& name);

// The address of `symbol` in `library` or in one of the libraries it loaded;
// nullptr when none of them defines it.
void* library_symbol(const shared_library& library, const char* symbol);

}  // namespace platform
