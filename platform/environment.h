// The process environment.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The value of `name`, or nothing when the variable is not set (an empty value is set).
std::optional<std::string> get_env(const std::string& name);

// Sets `name` to `value`. Throws std::system_error when the environment refuses it
// (an empty name, or one that holds "=" or NUL).
void set_env(const std::string& name, const std::string& value);

// Every variable as it stands now, in the environment's own order.
std::vector<std::pair<std::string, std::string>> environment_snapshot();

}  // namespace platform
