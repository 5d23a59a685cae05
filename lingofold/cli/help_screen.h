// The help screen that --help writes, and the usage line it shares with usage
// errors.
#pragma once

#include "lingofold/cli/screen.h"
#include "lingofold/cli/styled_text.h"

#include <string>
#include <string_view>

namespace lingofold::cli {

// "Usage: <program> [OPTIONS] [TEXT]...", "Usage: " in yellow, all of it in `base`.
styled_text usage_line(std::string_view program_name, style base = {});

// The whole screen as `on` shows it: an empty line, the usage line, an empty
// line, the command's help text, the "Arguments" and "Options" panels, an empty line.
std::string help_screen(std::string_view program_name, const screen& on);

// Writes the help screen to standard output.
void write_help_screen(std::string_view program_name);

}  // namespace lingofold::cli
