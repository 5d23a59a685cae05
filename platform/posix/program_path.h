// Finding a helper program on PATH.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The path of the first executable file `name` in the folders of `path_variable`
// (PATH; "/usr/bin:/bin" when it is not set). Only absolute folders count: an empty
// or relative entry would make the working folder choose what runs.
std::optional<std::string> find_program(std::string_view name, const std::optional<std::string>& path_variable);

}  // namespace platform
