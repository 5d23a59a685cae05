// The Windows clipboard from WSL through powershell.exe, safe for every character:
// the script goes as -EncodedCommand and the text travels as base64 of its UTF-8
// bytes both ways, so no console code page ever sees it (clip.exe would take
// UTF-8 for the ANSI code page).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The arguments after the program's path that read the clipboard: its text is
// written to standard output as base64 (nothing for no text).
std::vector<std::string> powershell_read_arguments();

// The arguments that put on the clipboard the text whose base64 form arrives on
// standard input.
std::vector<std::string> powershell_write_arguments();

std::string base64_encode(std::string_view bytes);

// The bytes of `text` (blanks and line breaks around it allowed); nothing when it
// is not base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace platform
