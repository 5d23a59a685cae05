// Ways of ending the run that are not failures.
#pragma once

namespace lingofold {

// Ends the run with `status` from anywhere in the command. It travels up like a
// failure but is none: it does not derive from std::exception, so no handler of
// ordinary failures logs or converts it; the command line ends the process with
// its status and the exit steps still run.
struct exit_request {
  int status;
};

// The user gave up: end of input while a line was awaited. The command line
// answers with "Aborted." and status 1, as for Ctrl+C (platform::interrupted).
struct abort_request {};

}  // namespace lingofold
