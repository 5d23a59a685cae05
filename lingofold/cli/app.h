// The command-line application `app`: parsing, help screen, usage errors, abort
// notice and crash report, and the exit status of every way a run ends.
#pragma once

#include <exception>

namespace lingofold::cli {

// Reads the screen settings from the environment. Throws lingofold::error when
// TERMINAL_WIDTH is set, not empty and no whole number.
void load_screen_settings();

// Runs the one command on the process's command line and returns the status the
// run ends with:
//   0  main returned, or --version or --help acted
//   n  an exit_request{n} (from main or what it calls); nothing written
//   2  a usage error (its report on standard error)
//   1  an abort (Ctrl+C or end of input from parsing until main returned:
//      "\nAborted." on standard error), a closed pipe on an output stream
//      (nothing written; later write errors ignored), or any other error (the
//      crash report on standard error).
// Never throws.
int run_app(int argc, char** argv) noexcept;

// Writes the report of an error that escaped (kind, message, the calls it passed
// through) to standard error. Writes nothing for a closed pipe. Never throws.
void write_crash_report(std::exception_ptr error) noexcept;

}  // namespace lingofold::cli
