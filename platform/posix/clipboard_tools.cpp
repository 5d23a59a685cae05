/*
 * Chooses the program that reads or writes the clipboard, builds its command line and interprets
 * the result of running it. The caller runs the chosen command, feeding it the bytes from
 * write_input when writing, and hands the result to read_outcome or write_outcome. PowerShell
 * exchanges text as base64, so encoding in write_input and decoding in read_outcome belong
 * together. No process is started here, and the facts about the desktop come from the caller.
 */
#include "platform/posix/clipboard_tools.h"

#include "platform/posix/powershell_clipboard.h"

#include <cstring>

namespace platform {

namespace {

// A variable that is set but empty counts as not set.
bool present(const std::optional<std::string>& variable) { return variable && !variable->empty(); }

// `path` becomes the first item of argv, followed by the tool's arguments. `shown` is only for
// messages: it names the program without its folder and, for PowerShell, gives a short form of the
// command.
clipboard_command command_for(clipboard_tool tool, clipboard_use use, const std::string& path) {
  const bool read = use == clipboard_use::read;
  std::vector<std::string> arguments;
  std::string shown;
  switch (tool) {
    case clipboard_tool::wl_clipboard:
      // Only a textual type: without it wl-paste would hand over an image as well.
      arguments = read ? std::vector<std::string>{"--no-newline", "--type", "text"} : std::vector<std::string>{};
      shown = read ? "wl-paste --no-newline --type text" : "wl-copy";
      break;
    case clipboard_tool::xclip:
      arguments = {"-selection", "clipboard", read ? "-o" : "-i"};
      shown = std::string("xclip -selection clipboard ") + (read ? "-o" : "-i");
      break;
    case clipboard_tool::xsel:
      arguments = {"--clipboard", read ? "--output" : "--input"};
      shown = std::string("xsel --clipboard ") + (read ? "--output" : "--input");
      break;
    case clipboard_tool::powershell:
      arguments = read ? powershell_read_arguments() : powershell_write_arguments();
      shown = read ? "powershell.exe Get-Clipboard" : "powershell.exe Set-Clipboard";
      break;
  }
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return {tool, std::move(argv), std::move(shown)};
}

// Used once no tool was found. On WSL the hint about powershell.exe is added to the desktop's
// reason; with neither display variable set there is no such reason, so WSL gets a text of its
// own.
std::string missing_reason(clipboard_use use, bool wayland, bool x11, bool wsl) {
  const std::string wl_program = use == clipboard_use::read ? "wl-paste" : "wl-copy";
  std::string reason;
  if (wayland && x11) {
    reason = "WAYLAND_DISPLAY and DISPLAY are set but none of " + wl_program +
             ", xclip and xsel is installed; install the package wl-clipboard (or xclip)";
  } else if (wayland) {
    reason = "WAYLAND_DISPLAY is set but " + wl_program + " is not installed; install the package wl-clipboard";
  } else if (x11) {
    reason = "DISPLAY is set but neither xclip nor xsel is installed; install the package xclip (or xsel)";
  } else if (!wsl) {
    return "neither WAYLAND_DISPLAY nor DISPLAY is set, so there is no desktop session (as over SSH); run it in a "
           "terminal of the desktop, or connect with ssh -X and install the package xclip";
  }
  if (!wsl) return reason;
  if (reason.empty()) {
    return "this is WSL but powershell.exe is not on PATH and neither WAYLAND_DISPLAY nor DISPLAY is set; turn on "
           "WSL's Windows interop with the Windows folders on PATH, or install the package wl-clipboard under WSLg";
  }
  return reason + ", or put powershell.exe on PATH (WSL's Windows interop)";
}

// strchr also finds the terminating NUL of its list, so NUL bytes at either end are removed along
// with the blanks.
std::string trimmed(std::string_view text) {
  while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) text.remove_suffix(1);
  while (!text.empty() && std::strchr(" \t\r\n", text.front()) != nullptr) text.remove_prefix(1);
  return std::string(text);
}

// Expects a result already known to be a failure. The meaning of `code` follows `ending`: an errno
// value when the program did not start, a signal number, or an exit status. Without error output,
// xsel ending with status 1 gives "xsel --clipboard --output failed with exit status 1".
tool_failure failure_of(const clipboard_command& command, const helper_result& result) {
  const std::string said = trimmed(result.err);
  switch (result.ending) {
    case helper_ending::not_started:
      return {command.shown + " could not be started: " + std::strerror(result.code)};
    case helper_ending::timed_out:
      return {command.shown + " did not finish in time and was stopped"};
    case helper_ending::signalled:
      return {command.shown + " was ended by signal " + std::to_string(result.code) +
              (said.empty() ? "" : ": " + said)};
    case helper_ending::exited:
      break;
  }
  if (said.empty()) return {command.shown + " failed with exit status " + std::to_string(result.code)};
  return {command.shown + " failed: " + said};
}

// How each tool says that the clipboard holds no text.
bool says_no_text(clipboard_tool tool, const helper_result& result) {
  // A run that exits with zero is a success whatever it printed, and its output is then taken as
  // the text.
  if (result.ending != helper_ending::exited || result.code == 0) return false;
  const std::string_view said = result.err;
  switch (tool) {
    case clipboard_tool::wl_clipboard:
      return said.find("Nothing is copied") != std::string_view::npos ||
             said.find("No suitable type of content copied") != std::string_view::npos;
    case clipboard_tool::xclip:
      // "Error: target STRING not available"
      return said.find("target ") != std::string_view::npos && said.find(" not available") != std::string_view::npos;
    case clipboard_tool::xsel:
    case clipboard_tool::powershell:
      // No message of these two is recognized, so a nonzero exit status from them is reported as a
      // failure.
      return false;
  }
  return false;
}

}  // namespace

// Tries Wayland first, then X11 with xclip before xsel, then PowerShell. A missing program only
// moves the search on: with both display variables set, no wl-paste but xclip installed, reading
// uses xclip. The program found depends on `use`, since wl-clipboard has separate ones for reading
// and writing.
std::variant<clipboard_command, no_clipboard> choose_clipboard_command(clipboard_use use,
                                                                       const desktop_facts& facts) {
  const bool wayland = present(facts.wayland_display);
  const bool x11 = present(facts.display);
  if (wayland) {
    if (auto path = facts.find_program(use == clipboard_use::read ? "wl-paste" : "wl-copy")) {
      return command_for(clipboard_tool::wl_clipboard, use, *path);
    }
  }
  if (x11) {
    if (auto path = facts.find_program("xclip")) return command_for(clipboard_tool::xclip, use, *path);
    if (auto path = facts.find_program("xsel")) return command_for(clipboard_tool::xsel, use, *path);
  }
  // Only a machine without a desktop tool needs to know whether it is WSL.
  const bool wsl = facts.is_wsl();
  if (wsl) {
    if (auto path = facts.find_program("powershell.exe")) return command_for(clipboard_tool::powershell, use, *path);
  }
  return no_clipboard{missing_reason(use, wayland, x11, wsl)};
}

bool names_microsoft(std::string_view proc_version) {
  std::string lower(proc_version);
  // Lowers ASCII letters only, independent of the locale, so "Microsoft" and "microsoft" both
  // match.
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower.find("microsoft") != std::string::npos;
}

std::variant<std::string, tool_failure> read_outcome(const clipboard_command& command, const helper_result& result) {
  // Has to come before the general failure test: otherwise a clipboard without text would be
  // retried until the limit and then raised as an error.
  if (says_no_text(command.tool, result)) return std::string();
  if (result.ending != helper_ending::exited || result.code != 0) return failure_of(command, result);
  // Desktop tools hand over their bytes unchanged; read_clipboard repairs ill-formed UTF-8
  // afterwards.
  if (command.tool != clipboard_tool::powershell) return result.out;
  if (auto text = base64_decode(result.out)) return *text;
  // Returned as a failure rather than as empty text, so the caller's retry loop asks again.
  return tool_failure{command.shown + " gave an answer that is not base64"};
}

std::optional<tool_failure> write_outcome(const clipboard_command& command, const helper_result& result) {
  // Error output of a successful run is ignored.
  if (result.ending == helper_ending::exited && result.code == 0) return std::nullopt;
  return failure_of(command, result);
}

// Desktop tools get the bytes exactly as given, with no newline added.
std::string write_input(clipboard_tool tool, std::string_view text) {
  return tool == clipboard_tool::powershell ? base64_encode(text) : std::string(text);
}

}  // namespace platform
