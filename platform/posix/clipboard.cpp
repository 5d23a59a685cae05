// The clipboard of a Unix desktop through its own tools (clipboard_tools.h).
#include "platform/clipboard.h"

#include "platform/clipboard_retry.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/posix/clipboard_tools.h"
#include "platform/posix/helper_process.h"
#include "platform/posix/program_path.h"
#include "unicode/unicode_text.h"

#include <system_error>

namespace platform {

namespace {

bool is_wsl() {
  // Read without a stream: the streams alone would add the C++ locale
  // machinery to the program, a third of its code, set up at every start.
  try {
    return names_microsoft(read_file("/proc/version"));
  } catch (const std::system_error&) {
    return false;
  }
}

desktop_facts this_desktop() {
  const auto path = get_env("PATH");
  return {get_env("WAYLAND_DISPLAY"), get_env("DISPLAY"), is_wsl,
          [path](std::string_view name) { return find_program(name, path); }};
}

helper_result run_command(const clipboard_command& command, std::optional<std::string> input) {
  throw_if_interrupted();
  helper_call call;
  call.argv = command.argv;
  call.input = std::move(input);
  // A copy tool leaves a child behind that serves the selection.
  call.output = call.input ? helper_output::discarded : helper_output::captured;
  return run_helper(call);
}

}  // namespace

std::variant<std::string, no_clipboard> read_clipboard() {
  auto chosen = choose_clipboard_command(clipboard_use::read, this_desktop());
  if (auto* none = std::get_if<no_clipboard>(&chosen)) return *none;
  const auto& command = std::get<clipboard_command>(chosen);
  std::string text;
  retry_clipboard([&]() -> std::optional<std::string> {
    auto outcome = read_outcome(command, run_command(command, std::nullopt));
    if (auto* failure = std::get_if<tool_failure>(&outcome)) return failure->text;
    text = std::move(std::get<std::string>(outcome));
    return std::nullopt;
  });
  return unicode::to_valid_utf8(text);
}

std::optional<no_clipboard> write_clipboard(std::string_view text) {
  auto chosen = choose_clipboard_command(clipboard_use::write, this_desktop());
  if (auto* none = std::get_if<no_clipboard>(&chosen)) return *none;
  const auto& command = std::get<clipboard_command>(chosen);
  const std::string input = write_input(command.tool, text);
  retry_clipboard([&]() -> std::optional<std::string> {
    if (auto failure = write_outcome(command, run_command(command, input))) return failure->text;
    return std::nullopt;
  });
  return std::nullopt;
}

}  // namespace platform
