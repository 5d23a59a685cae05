/*
 * Starts an X server as a child process, learns its display number through a pipe, and reads or
 * sets that display's clipboard by running xclip. The constructor returns only after the server
 * has written a whole line with its number, so the name is usable as soon as the object exists.
 * Each clipboard call runs a separate xclip against that name. The object owns the server process:
 * the destructor ends it and reaps it, and a failed start cleans up before throwing.
 */
#include "tests/command/xvfb_display.h"

#include "platform/environment.h"
#include "platform/posix/helper_process.h"
#include "platform/posix/program_path.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace command_test {

namespace {

std::string program(const char* name) {
  auto path = platform::find_program(name, platform::get_env("PATH"));
  if (!path) throw std::runtime_error(std::string(name) + " is not installed (the package xvfb / xclip)");
  return *path;
}

// The direction is "-i" to fill the clipboard or "-o" to print it.
std::vector<std::string> xclip(const std::string& display, const char* direction) {
  return {program("xclip"), "-display", display, "-selection", "clipboard", direction};
}

}  // namespace

xvfb_display::xvfb_display() {
  const std::string server = program("Xvfb");
  int ready[2];
  // With O_CLOEXEC the server inherits neither end as such; it gets the copy made as descriptor 3.
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // -displayfd: the server picks a free display and writes its number once it listens.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words{server, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24"};
  // The pointers lead into the strings of words, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int spawned = ::posix_spawn(&pid_, server.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  if (spawned != 0) {
    ::close(ready[0]);
    throw std::runtime_error("Xvfb could not be started");
  }
  std::string number;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polling in steps of 100 ms lets the loop notice the deadline. As our writing end is closed, a
  // server that dies early gives end of file and breaks the loop.
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd fd{ready[0], POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ready[0]);
  // The newline marks a complete number, so a partly written one is not used.
  if (number.find('\n') == std::string::npos) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // A throwing constructor gets no destructor call, so the child is killed and reaped here.
    pid_ = -1;
    throw std::runtime_error("Xvfb did not come up");
  }
  // "5\n" becomes ":5".
  name_ = ":" + number.substr(0, number.find('\n'));
}

xvfb_display::~xvfb_display() {
  if (pid_ <= 0) return;
  // The xclip processes serving its selections end with the server.
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

void xvfb_display::set_clipboard(const std::string& text) const {
  const auto result = platform::run_helper({xclip(name_, "-i"), text, platform::helper_output::discarded});
  if (result.ending != platform::helper_ending::exited || result.code != 0) {
    throw std::runtime_error("xclip -i failed: " + result.err);
  }
}

std::string xvfb_display::clipboard() const {
  const auto result = platform::run_helper({xclip(name_, "-o"), std::nullopt});
  if (result.ending == platform::helper_ending::exited && result.code == 0) return result.out;
  // An empty clipboard makes xclip fail with this message, which is told apart from real failures.
  if (result.err.find("not available") != std::string::npos) return "";
  throw std::runtime_error("xclip -o failed: " + result.err);
}

}  // namespace command_test
