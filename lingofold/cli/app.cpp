/*
 * Turns a process command line into an exit status. The words are parsed, then the parameters are
 * processed with the command passed in as a callback. A usage error comes back as a value, while
 * an early end arrives as an exception. The outermost function maps both to a status, and a
 * pending interrupt takes precedence over a normal or requested one.
 */
#include "lingofold/cli/app.h"

#include "lingofold/cli/abort_notice.h"
#include "lingofold/cli/parser.h"
#include "lingofold/cli/prepare_words.h"
#include "lingofold/cli/processing.h"
#include "lingofold/cli/program_name.h"
#include "lingofold/cli/screen.h"
#include "lingofold/cli/usage_error.h"
#include "lingofold/command.h"
#include "lingofold/exit_request.h"
#include "platform/interrupt.h"
#include "platform/std_stream.h"

#ifdef _WIN32
#include "platform/environment.h"
#endif

#include <string>
#include <vector>

namespace lingofold::cli {

namespace {

// Parsing, processing and the command; the status when it ends without an
// exception of its own.
int run_command_line(const std::string& program, std::vector<std::string> words) {
#ifdef _WIN32
  // No shell expanded the words on Windows.
  words = prepare_words(words, platform::environment_snapshot(), disk_file_system(std::filesystem::current_path()));
#endif
  // A Ctrl+C that came before parsing ends the run here, ahead of any usage report.
  platform::throw_if_interrupted();
  auto parsed = parse_words(words);
  if (const auto* error = std::get_if<usage_error>(&parsed)) {
    write_usage_error(*error, program);
    return usage_error_status;
  }
  if (const auto error = process_parameters(std::get<parsed_words>(parsed), program, lingofold::main)) {
    write_usage_error(*error, program);
    return usage_error_status;
  }
  return 0;
}

int aborted() noexcept {
  write_abort_notice();
  return aborted_status;
}

}  // namespace

void load_screen_settings() { read_terminal_width_setting(); }

int run_app(int argc, char** argv) noexcept {
  try {
    // argc may be 0 and argv[0] may be null, so the name then starts from empty text.
    const std::string program = program_name(argc > 0 && argv[0] != nullptr ? argv[0] : "");
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    const int status = run_command_line(program, std::move(words));
    // A Ctrl+C that no wait noticed still ends the run as an abort.
    if (platform::interrupt_pending()) return aborted();
    return status;
  } catch (const exit_request& request) {
    // An exit_request{0} raised while a Ctrl+C is pending therefore ends with status 1 and the
    // notice.
    if (platform::interrupt_pending()) return aborted();
    return request.status;
  } catch (const abort_request&) {
    return aborted();
  } catch (const platform::interrupted&) {
    return aborted();
  } catch (const platform::broken_pipe&) {
    platform::ignore_write_errors();
    return 1;
  } catch (...) {
    // The function is noexcept, so an exception passing this handler would terminate the process
    // without a status.
    write_crash_report(std::current_exception());
    return 1;
  }
}

}  // namespace lingofold::cli
