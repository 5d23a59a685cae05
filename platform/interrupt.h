// The user's Ctrl+C, turned from a signal into something the code can wait on.
#pragma once

namespace platform {

// Thrown where waiting code notices the interrupt. Not a std::exception: handlers
// of ordinary failures must let it pass to the command line, which aborts the run.
struct interrupted {};

// Installs the SIGINT handler (it only sets a flag and wakes `interrupt_wake_fd`)
// and ignores SIGPIPE, so a closed pipe shows up as a write error instead.
void install_interrupt_handler();

// Whether an interrupt arrived since the handler was installed.
bool interrupt_pending();

// Throws `interrupted` when one is pending.
void throw_if_interrupted();

// A descriptor that becomes readable once an interrupt arrived, for poll loops.
int interrupt_wake_fd();

}  // namespace platform
