// A tiny program that loads the package the way the start-up does, then does
// one thing the test names, so that whole-process effects (replaced streams,
// the reset at exit) can be watched from outside.
#include "platform/exit_steps.h"
#include "platform/std_stream.h"
#include "set_loglevel/logger.h"
#include "set_loglevel/set_loglevel.h"

#include <string>

namespace {

using platform::std_stream;

int act(const std::string& what) {
  if (what == "record") {
    set_loglevel::logger::error("first line\nsecond line");
  } else if (what == "write") {
    platform::write(std_stream::output, "\x1b[32mgreen\x1b[0m plain\n");
    platform::write(std_stream::error, "\x1b[1mbold\x1b[0m \x1b[?25h\n");
  } else if (what == "split") {
    platform::write(std_stream::error, "\x1b[3");
    platform::write(std_stream::error, "1mred\x1b");
    platform::write(std_stream::error, "[0m\n");
    platform::write(std_stream::error, "tail\x1b[");
  } else if (what == "level") {
    platform::write(std_stream::output, std::to_string(set_loglevel::set_loglevel()) + "\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  set_loglevel::load_package();
  int status = 0;
  try {
    for (int i = 1; i < argc; ++i) status = act(argv[i]);
  } catch (const set_loglevel::load_error& e) {
    platform::write(std_stream::output, "passed on: " + e.kind() + "\n");
    status = 1;
  }
  return platform::run_exit_steps(status);
}
