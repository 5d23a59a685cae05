// The name the usage line gives the program.
#pragma once

#include <string>
#include <string_view>

namespace lingofold::cli {

// The base name of the first command-line word: what follows its last
// backslash, slash or drive colon (C:\tools\lingofold.exe gives lingofold.exe).
std::string program_name(std::string_view first_word);

}  // namespace lingofold::cli
