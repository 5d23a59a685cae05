#include "platform/posix/helper_process.h"

#include "platform/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

extern char** environ;

namespace platform {

namespace {

constexpr std::size_t error_text_limit = 4096;

// Our own descriptors stay above 0..2, so that arranging the child's standard
// streams never overwrites one of them (when the process runs with one closed).
int above_standard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

struct descriptor {
  int fd = -1;
  descriptor() = default;
  explicit descriptor(int value) : fd(value) {}
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct pipe_ends {
  descriptor read;
  descriptor write;
};

bool make_pipe(pipe_ends& ends) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  ends.read.fd = above_standard(fds[0]);
  ends.write.fd = above_standard(fds[1]);
  return ends.read.fd >= 0 && ends.write.fd >= 0;
}

// An unlinked file for the tool's standard error; -1 when none can be made.
int error_file() {
  std::FILE* file = std::tmpfile();
  if (!file) return -1;
  const int fd = ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 3);
  std::fclose(file);
  return fd;
}

std::string read_error_file(int fd) {
  if (fd < 0) return {};
  std::string text(error_text_limit, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what is there; closes `from` at end of output.
void read_available(descriptor& from, std::string& into) {
  char buffer[65536];
  while (from.fd >= 0) {
    const ssize_t n = ::read(from.fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      from.close();
    }
  }
}

// Writes what the pipe takes; closes `to` when all is written or the tool stopped reading.
void write_available(descriptor& to, const std::string& input, std::size_t& written) {
  while (to.fd >= 0 && written < input.size()) {
    const ssize_t n = ::write(to.fd, input.data() + written, input.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      to.close();
    }
  }
  to.close();
}

void kill_and_reap(pid_t pid, int& status) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

class spawn_settings {
 public:
  spawn_settings() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    // A tool must not inherit our ignored SIGPIPE or SIGINT, nor a blocked mask.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~spawn_settings() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
  spawn_settings(const spawn_settings&) = delete;
  spawn_settings& operator=(const spawn_settings&) = delete;

  void stream_from(int target, int fd, int null_flags) {
    if (fd >= 0) {
      ::posix_spawn_file_actions_adddup2(&actions, fd, target);
    } else {
      ::posix_spawn_file_actions_addopen(&actions, target, "/dev/null", null_flags, 0);
    }
  }

  // A copy tool's child outlives us: it must not keep descriptors that we were
  // given (another program's pipe would then never see its end).
  void close_the_rest() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

}  // namespace

helper_result run_helper(const helper_call& call) {
  helper_result result;
  pipe_ends input, output;
  if ((call.input && !make_pipe(input)) || (call.output == helper_output::captured && !make_pipe(output))) {
    result.code = errno;
    return result;
  }
  descriptor errors(error_file());

  spawn_settings settings;
  settings.stream_from(STDIN_FILENO, input.read.fd, O_RDONLY);
  settings.stream_from(STDOUT_FILENO, output.write.fd, O_WRONLY);
  settings.stream_from(STDERR_FILENO, errors.fd, O_WRONLY);
  settings.close_the_rest();

  std::vector<char*> argv;
  for (const auto& word : call.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &settings.actions, &settings.attributes, argv.data(), environ);
  input.read.close();
  output.write.close();
  if (spawned != 0) {
    result.code = spawned;
    return result;
  }

  static const std::string no_input;
  const std::string& text = call.input ? *call.input : no_input;
  std::size_t written = 0;
  if (input.write.fd >= 0) set_nonblocking(input.write.fd);
  if (output.read.fd >= 0) set_nonblocking(output.read.fd);
  write_available(input.write, text, written);

  const auto deadline = std::chrono::steady_clock::now() + call.deadline;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.ending = WIFEXITED(status) ? helper_ending::exited : helper_ending::signalled;
      result.code = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
      break;
    }
    if (interrupt_pending()) {
      kill_and_reap(pid, status);
      throw interrupted{};
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill_and_reap(pid, status);
      result.ending = helper_ending::timed_out;
      break;
    }
    pollfd watched[3];
    nfds_t count = 0;
    if (input.write.fd >= 0) watched[count++] = {input.write.fd, POLLOUT, 0};
    if (output.read.fd >= 0) watched[count++] = {output.read.fd, POLLIN, 0};
    if (interrupt_wake_fd() >= 0) watched[count++] = {interrupt_wake_fd(), POLLIN, 0};
    // The tool's end shows only through waitpid, so the wait is sliced.
    ::poll(watched, count, static_cast<int>(std::min<long>(left.count(), 10)));
    write_available(input.write, text, written);
    read_available(output.read, result.out);
  }
  // What it wrote before it ended is in the pipe; a child it left behind is not waited for.
  read_available(output.read, result.out);
  result.err = read_error_file(errors.fd);
  return result;
}

}  // namespace platform
