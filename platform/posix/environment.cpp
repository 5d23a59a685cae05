/*
 * Reads, changes and lists the process environment through the C library, copying names and values
 * into std::string so that what a caller holds does not change with the environment.
 */
#include "platform/environment.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

extern char** environ;

namespace platform {

std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_env(const std::string& name, const std::string& value) {
  // setenv takes C strings, so an embedded NUL would silently cut the name or value short at
  // c_str().
  if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos ||
      value.find('\0') != std::string::npos) {
    throw std::system_error(EINVAL, std::generic_category(), "cannot set environment variable '" + name + "'");
  }
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot set environment variable '" + name + "'");
  }
}

std::vector<std::pair<std::string, std::string>> environment_snapshot() {
  std::vector<std::pair<std::string, std::string>> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The first '=' splits the entry: "A=b=c" gives the name "A" and the value "b=c". One without
    // '=' is left out.
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    result.emplace_back(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return result;
}

}  // namespace platform
