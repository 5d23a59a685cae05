// Runs a program as a child process with an environment, working folder and
// standard input of the test's choosing, and collects what it wrote.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test_support {

struct run_options {
  std::vector<std::string> args;              // after the program name
  std::map<std::string, std::string> env;     // the whole environment (nothing inherited)
  std::string cwd;                            // empty: the test's own
  std::optional<std::string> input;           // nullopt: standard input is /dev/null
  bool keep_input_open = false;               // hold standard input open (no end of input)
  bool output_on_terminal = false;            // standard output on a pseudo-terminal
  bool error_on_terminal = false;             // standard error on a pseudo-terminal
  std::optional<std::string> argv0;           // the first word, when not the program's path
  std::optional<long> file_size_limit;        // RLIMIT_FSIZE in bytes (SIGXFSZ ignored)
  bool close_output_early = false;            // standard output a pipe whose reading end is closed
  std::chrono::milliseconds timeout{30000};
};

struct run_result {
  int status = -1;          // exit status, or 128 + signal
  std::string out;
  std::string err;
  bool timed_out = false;
};

// A running child; `wait` collects its output.
class child {
 public:
  child(const std::string& program, const run_options& options);
  child(const child&) = delete;
  child& operator=(const child&) = delete;
  ~child();

  pid_t pid() const { return pid_; }
  void send_signal(int signal);
  // Reads standard error until `text` appears or the time runs out; true if seen.
  bool wait_for_error_text(const std::string& text, std::chrono::milliseconds limit);
  run_result wait();

 private:
  void pump(int timeout_ms);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int in_fd_ = -1;
  std::chrono::steady_clock::time_point deadline_;
  run_result result_;
};

// Runs `program` to its end.
run_result run(const std::string& program, const run_options& options);

// Runs the built lingofold.
run_result run_lingofold(const run_options& options);
std::string lingofold_binary();

// A minimal environment for the program: PATH, HOME, LANG=C.UTF-8.
std::map<std::string, std::string> base_env(const std::string& home);

}  // namespace test_support
