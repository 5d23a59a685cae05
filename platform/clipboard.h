// The desktop's clipboard, as text.
//
// Every read and every write reaches the clipboard afresh; one that another
// program holds for a moment is retried for half a second (clipboard_retry.h).
// Unix goes through the desktop's own tools (wl-clipboard, xclip or xsel, or
// PowerShell on WSL); Windows through the clipboard's Unicode text format.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// The clipboard exists but could not be used, even after retrying: the text names
// the tool (or the system call) and what it said.
class clipboard_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// This machine has no clipboard at all: no display (as over SSH), or none of the
// tools installed. Not a failure: callers read nothing, write nothing and tell the
// user `reason`, which says what is missing and how to get a clipboard.
struct no_clipboard {
  std::string reason;
};

// The clipboard's text as UTF-8 (ill-formed bytes become U+FFFD); the empty text
// when it holds no text. Throws clipboard_error, or platform::interrupted on Ctrl+C.
std::variant<std::string, no_clipboard> read_clipboard();

// Puts `text` (UTF-8) on the clipboard, where it stays after the process has ended.
// Returns why nothing was written when there is no clipboard. Throws as above.
std::optional<no_clipboard> write_clipboard(std::string_view text);

}  // namespace platform
