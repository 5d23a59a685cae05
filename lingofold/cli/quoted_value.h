// A value as usage errors quote it: in quotes, with the characters that cannot
// be printed written as backslash escapes.
#pragma once

#include <string>
#include <string_view>

namespace lingofold::cli {

// In single quotes, or in double quotes when the value holds a single quote and
// no double quote. Inside, a backslash is doubled and the quote in use is
// escaped; tab, line feed and carriage return are written \t, \n, \r, other
// characters that cannot be printed as \xhh, \uhhhh or \Uhhhhhhhh. A byte that is
// not part of valid UTF-8 is written \udchh. Every other character stands as it is.
std::string quoted_value(std::string_view value);

}  // namespace lingofold::cli
