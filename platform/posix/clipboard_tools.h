// The desktop tools that reach the clipboard on Unix: which one this machine
// offers, the fixed argument list it runs with, and what its answer means.
#pragma once

#include "platform/clipboard.h"
#include "platform/posix/helper_process.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

enum class clipboard_use { read, write };

enum class clipboard_tool { wl_clipboard, xclip, xsel, powershell };

// What the choice looks at.
struct desktop_facts {
  std::optional<std::string> wayland_display;  // WAYLAND_DISPLAY
  std::optional<std::string> display;          // DISPLAY
  std::function<bool()> is_wsl;                // /proc/version names Microsoft; asked last
  std::function<std::optional<std::string>(std::string_view name)> find_program;  // its path
};

// One run of a tool. `shown` names it in messages ("xclip -selection clipboard -o").
struct clipboard_command {
  clipboard_tool tool;
  std::vector<std::string> argv;
  std::string shown;
};

// Wayland (a non-empty WAYLAND_DISPLAY) with wl-paste / wl-copy; else X11 (a
// non-empty DISPLAY) with xclip, else xsel; else, on WSL, powershell.exe. Without
// any of them there is no clipboard, and the reason says what is missing.
std::variant<clipboard_command, no_clipboard> choose_clipboard_command(clipboard_use use,
                                                                       const desktop_facts& facts);

// Whether /proc/version says this is the Windows Subsystem for Linux.
bool names_microsoft(std::string_view proc_version);

// What the tool failed with, naming it: the text of the clipboard error.
struct tool_failure {
  std::string text;
};

// What a finished read came to: the clipboard's bytes (none when the tool says the
// clipboard holds no text), or the failure.
std::variant<std::string, tool_failure> read_outcome(const clipboard_command& command, const helper_result& result);

// What a finished write came to: nothing when it succeeded.
std::optional<tool_failure> write_outcome(const clipboard_command& command, const helper_result& result);

// The standard input that the write tool takes for `text`.
std::string write_input(clipboard_tool tool, std::string_view text);

}  // namespace platform
