/*
 * Turns Ctrl+C into a flag to be polled and a byte in a pipe that wakes a waiting poll. The
 * handler does no more than that; the exception comes later, from ordinary code that calls
 * throw_if_interrupted. SIGPIPE is ignored, so writing to a closed pipe fails with EPIPE instead
 * of ending the process.
 */
#include "platform/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

volatile sig_atomic_t pending = 0;
int wake_pipe[2] = {-1, -1};

extern "C" void on_interrupt(int) {
  // The write below may change errno before the interrupted code has looked at its own.
  const int saved = errno;
  pending = 1;
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

void install_interrupt_handler() {
  // Non-blocking, so that a full pipe cannot hang the handler. A repeated call keeps the pipe it
  // has.
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read must return EINTR
  ::sigaction(SIGINT, &action, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool interrupt_pending() { return pending != 0; }

void throw_if_interrupted() {
  if (interrupt_pending()) throw interrupted{};
}

int interrupt_wake_fd() { return wake_pipe[0]; }

}  // namespace platform
