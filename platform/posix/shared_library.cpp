#include "platform/shared_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace platform {

shared_library open_library(const std::string& name) {
  // Lazy binding, as the loader binds the libraries a program is linked with:
  // binding every symbol of a library and its dependencies up front costs
  // milliseconds for functions never called. RTLD_LOCAL: its symbols serve only
  // the look-ups made through the handle.
  void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    throw std::runtime_error(why != nullptr ? why : name + ": cannot be loaded");
  }
  return {handle};
}

void* library_symbol(const shared_library& library, const char* symbol) {
  // A look-up through a handle searches the library and then its dependencies.
  return library.handle != nullptr ? ::dlsym(library.handle, symbol) : nullptr;
}

}  // namespace platform
