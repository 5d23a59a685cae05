// The user's home folder.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

using env_lookup = std::function<std::optional<std::string>(const std::string&)>;

// The home folder of this platform, or nothing when there is none.
// Unix: HOME, else the password database. Windows: `windows_home_folder`.
std::optional<std::string> home_folder();

// The Windows rule: USERPROFILE; when that is not set, HOMEDRIVE (empty when not
// set) joined with HOMEPATH; when neither USERPROFILE nor HOMEPATH is set, none.
// Plain code so that it can be tested on every platform.
std::optional<std::string> windows_home_folder(const env_lookup& lookup);

}  // namespace platform
