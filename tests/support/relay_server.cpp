// The test relay as a program of its own, for benchmarks that time whole commands:
// it answers every request with one translation and prints, on one line each,
// its base address and its CA file. It serves until its standard input closes.
#include "tests/support/test_relay.h"

#include <unistd.h>

#include <cstdio>

int main() {
  test_support::test_relay relay;
  test_support::relay_answer answer;
  answer.body = test_support::event_stream_answer("Good morning", "cccccccc-cccc-1ccc-8ccc-cccccccccccc");
  relay.script({answer});
  std::printf("%s\n%s\n", relay.base_url().c_str(), relay.ca_file().c_str());
  std::fflush(stdout);
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}
