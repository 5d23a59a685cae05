/*
 * Keeps a process-wide list of named steps that register_exit_step fills and run_exit_steps
 * empties from the back. A failing step does not stop the loop.
 */
#include "platform/exit_steps.h"

#include "platform/std_stream.h"

#include <exception>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct exit_step {
  std::string name;
  std::function<void()> run;
};

// Created on first use, so steps can be registered even while other static objects are being set
// up.
std::vector<exit_step>& steps() {
  static std::vector<exit_step> registered;
  return registered;
}

void report(const std::string& name, const std::string& what) {
  try {
    write(std_stream::error, "Error in exit step " + name + ":\n" + what + "\n");
  } catch (...) {
    // Nowhere left to report to.
  }
}

}  // namespace

void register_exit_step(std::string name, std::function<void()> step) {
  steps().push_back({std::move(name), std::move(step)});
}

int run_exit_steps(int status) {
  auto& registered = steps();
  while (!registered.empty()) {
    // Taken off the list before it runs: a step that throws is not repeated, and one it registers
    // itself runs next.
    exit_step step = std::move(registered.back());
    registered.pop_back();
    try {
      step.run();
    } catch (const std::exception& e) {
      report(step.name, e.what());
    } catch (const broken_pipe&) {
      ignore_write_errors();
    } catch (...) {
      report(step.name, "unknown error");
    }
  }
  return status;
}

}  // namespace platform
