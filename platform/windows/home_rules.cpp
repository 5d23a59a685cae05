#include "platform/home.h"

namespace platform {

std::optional<std::string> windows_home_folder(const env_lookup& lookup) {
  if (auto profile = lookup("USERPROFILE")) return profile;
  auto path = lookup("HOMEPATH");
  if (!path) return std::nullopt;
  const std::string drive = lookup("HOMEDRIVE").value_or("");
  // Joined as a path: a HOMEPATH that is rooted (it normally starts with a
  // backslash) follows the drive directly; a relative one gets a separator.
  if (drive.empty() || path->empty() || path->front() == '\\' || path->front() == '/') return drive + *path;
  if (drive.back() == '\\' || drive.back() == '/' || drive.back() == ':') return drive + *path;
  return drive + "\\" + *path;
}

}  // namespace platform
