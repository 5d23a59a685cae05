// The desktop's clipboard, as text.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The clipboard's text (UTF-8); the empty text when it holds none. Throws
// lingofold-independent std::runtime_error when the clipboard cannot be read.
std::string read_clipboard();

// Puts `text` on the clipboard, where it stays after the process has ended.
void write_clipboard(std::string_view text);

}  // namespace platform
