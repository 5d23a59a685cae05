// The command-line application `app`: parsing, help screen, usage errors, abort
// notice and crash report, and the exit status of every way a run ends.
#pragma once

#include <exception>

namespace lingofold::cli {

// Reads the screen settings from the environment. Throws lingofold::error when
// TERMINAL_WIDTH is set, not empty and no whole number.
void load_screen_settings();

// Runs the one command on the process's command line and returns the status the
// run ends with (0, 1 or 2). Never throws.
int run_app(int argc, char** argv);

// Writes the report of an error that escaped (kind, message, the calls it passed
// through) to standard error.
void write_crash_report(std::exception_ptr error);

}  // namespace lingofold::cli
