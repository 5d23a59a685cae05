/*
 * Takes the home folder from a non-empty HOME, else from the password entry of the real user id,
 * else reports none.
 */
#include "platform/home.h"

#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

namespace platform {

std::optional<std::string> home_folder() {
  if (auto home = get_env("HOME"); home && !home->empty()) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr &&
      entry->pw_dir[0] != '\0') {
    return std::string(entry->pw_dir);
  }
  return std::nullopt;
}

}  // namespace platform
