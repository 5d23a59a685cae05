/*
 * Starts a program with a chosen environment, directory and standard streams, collects what it
 * writes and reports how it ended. The constructor builds the channels, forks and feeds any input;
 * pump() does the reading, and wait_for_error_text() and wait() both call it and add to the same
 * result_. A descriptor or pid of -1 means closed or already reaped, so the destructor cleans up
 * only what remains. wait() comes last, after signals and text waits; run() joins construction and
 * wait() for programs that need no interaction.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace test_support {

namespace {

void set_cloexec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

// A pipe or a pseudo-terminal: the child's end and ours.
struct channel {
  int parent = -1;
  int child = -1;
};

channel make_channel(bool terminal) {
  channel c;
  if (terminal) {
    int master, slave;
    // A fixed size, so output that adapts to the terminal width does not depend on where the tests
    // run.
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 40;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    c.parent = master;
    c.child = slave;
  } else {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    c.parent = fds[0];
    c.child = fds[1];
  }
  set_cloexec(c.parent);
  return c;
}

}  // namespace

child::child(const std::string& program, const run_options& options) {
  deadline_ = std::chrono::steady_clock::now() + options.timeout;
  channel out = make_channel(options.output_on_terminal);
  channel err = make_channel(options.error_on_terminal);
  int in_pipe[2];
  if (::pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
  // Without this the program would inherit the write end of its own input and never see end of
  // file.
  set_cloexec(in_pipe[1]);

  std::vector<std::string> words;
  words.push_back(options.argv0.value_or(program));
  words.insert(words.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // The pointers refer into words, so words must be complete by now and outlive the exec. Both
  // arrays are built before the fork because a child of a threaded process should not allocate
  // memory.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [k, v] : options.env) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // Ignored signals stay ignored across exec, so the child puts SIGPIPE back to its default, which
  // the test process may have changed.
  if (pid_ == 0) {
    ::setsid();
    // Only a session leader can take a controlling terminal, hence after setsid().
    if (options.output_on_terminal) ::ioctl(out.child, TIOCSCTTY, 0);
    ::dup2(out.child, 1);
    ::dup2(err.child, 2);
    if (options.input || options.keep_input_open) {
      ::dup2(in_pipe[0], 0);
    } else {
      // With no input given, the program reads end of file at once instead of the test runner's
      // input.
      const int null_fd = ::open("/dev/null", O_RDONLY);
      ::dup2(null_fd, 0);
    }
    if (options.close_output_early) ::close(out.parent);
    if (options.file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);
      // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
      // program.
      rlimit limit{static_cast<rlim_t>(*options.file_size_limit), static_cast<rlim_t>(*options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    // _exit() skips the exit handlers copied from the test process. The caller sees 126 for a bad
    // directory and 127 for a failed exec as the status.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out.child);
  ::close(err.child);
  ::close(in_pipe[0]);
  // The child's ends are closed on this side by now; otherwise our reads would never reach end of
  // file.
  out_fd_ = out.parent;
  err_fd_ = err.parent;
  in_fd_ = in_pipe[1];
  if (options.close_output_early) {
    ::close(out_fd_);
    out_fd_ = -1;
  }
  if (options.input) {
    const std::string& data = *options.input;
    std::size_t written = 0;
    ::signal(SIGPIPE, SIG_IGN);
    while (written < data.size()) {
      const ssize_t n = ::write(in_fd_, data.data() + written, data.size() - written);
      // The program may exit without reading all its input; with SIGPIPE ignored that shows up
      // here as a failed write.
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
  }
  if (!options.keep_input_open) {
    ::close(in_fd_);
    in_fd_ = -1;
  }
}

child::~child() {
  // Still positive only if wait() has not reaped the child, for example when an assertion ended
  // the test early.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {out_fd_, err_fd_, in_fd_}) {
    if (fd >= 0) ::close(fd);
  }
}

// Reaches the child alone, not its process group. Call it before wait(), which reaps the child.
void child::send_signal(int signal) { ::kill(pid_, signal); }

void child::pump(int timeout_ms) {
  pollfd fds[2];
  int count = 0;
  if (out_fd_ >= 0) fds[count++] = {out_fd_, POLLIN, 0};
  if (err_fd_ >= 0) fds[count++] = {err_fd_, POLLIN, 0};
  if (count == 0) return;
  if (::poll(fds, static_cast<nfds_t>(count), timeout_ms) <= 0) return;
  for (int i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
    // Told apart by descriptor, not index: once stdout is closed, stderr moves to slot 0.
    const bool is_out = fds[i].fd == out_fd_;
    if (n > 0) {
      (is_out ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // EOF, or EIO on a pseudo-terminal whose other end is gone.
      ::close(fds[i].fd);
      (is_out ? out_fd_ : err_fd_) = -1;
    }
  }
}

bool child::wait_for_error_text(const std::string& text, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Searches everything collected so far, so text that came earlier or was split between two reads
  // is found too.
  while (result_.err.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || (out_fd_ < 0 && err_fd_ < 0)) return result_.err.find(text) != std::string::npos;
    pump(static_cast<int>(std::min<long>(left.count(), 50)));
  }
  return true;
}

run_result child::wait() {
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() > deadline_) {
      result_.timed_out = true;
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    // Reading between the checks keeps a program with much output from blocking on a full pipe and
    // never exiting.
    pump(20);
  }
  // The pid may be reused once reaped, so the destructor must not signal it.
  pid_ = -1;
  // Drain what is left (a grandchild holding our pipes open is not waited for).
  const auto drain_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while ((out_fd_ >= 0 || err_fd_ >= 0) && std::chrono::steady_clock::now() < drain_until) pump(20);
  // An exit code passes through; death by signal adds 128, so a child killed at the deadline by
  // SIGKILL (9) reports 137.
  result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result_;
}

run_result run(const std::string& program, const run_options& options) {
  child process(program, options);
  return process.wait();
}

std::string lingofold_binary() { return LINGOFOLD_BINARY; }

run_result run_lingofold(const run_options& options) { return run(lingofold_binary(), options); }

std::map<std::string, std::string> base_env(const std::string& home) {
  const char* path = std::getenv("PATH");
  // The child gets no other variables than those in its options, so PATH has to be passed on here,
  // with a default if it is unset.
  return {{"PATH", path ? path : "/usr/bin:/bin"}, {"HOME", home}, {"LANG", "C.UTF-8"}};
}

}  // namespace test_support
