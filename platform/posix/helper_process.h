// Running a clipboard tool: a fixed argument list and no shell, the text over a
// pipe, and a deadline past which the tool is killed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class helper_output {
  captured,   // a pipe that is read until the tool has exited
  discarded,  // /dev/null: a copy tool forks a child that keeps serving the
              // selection and would hold a pipe open for as long as it lives
};

struct helper_call {
  std::vector<std::string> argv;     // argv[0] is the program's path
  std::optional<std::string> input;  // written to its standard input, then closed; nothing: /dev/null
  helper_output output = helper_output::captured;
  std::chrono::milliseconds deadline{5000};
};

enum class helper_ending { exited, signalled, timed_out, not_started };

struct helper_result {
  helper_ending ending = helper_ending::not_started;
  int code = 0;     // exit status, signal number, or the errno of a failed start
  std::string out;  // standard output, when captured
  std::string err;  // the start of what it wrote to standard error
};

// Runs the tool to its end and waits for nothing it left behind. Standard error
// goes to an unlinked temporary file, never to a pipe, for the reason above.
// Expects SIGPIPE to be ignored (install_interrupt_handler does that). On Ctrl+C
// the tool is killed and platform::interrupted is thrown.
helper_result run_helper(const helper_call& call);

}  // namespace platform
