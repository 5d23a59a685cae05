// What the echo removes when standard output is not a terminal.
#include "lingofold/echo.h"

#include <gtest/gtest.h>

namespace {

TEST(EchoFilter, RemovesEscapeSequencesOnly) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"\x1b[32m\x1b[1mhint\x1b[0m", "hint"},
      {"a\x1b[1;31mb\x1b[mc", "abc"},
      {"\x1b[?25lhidden\x1b[?25h", "hidden"},
      {"\x1b[2J\x1b[10;20H", ""},
      {"\x1b[12;?3Z", ""},
      // Not such a sequence: left as it is.
      {"\x1b[31", "\x1b[31"},
      {"\x1b[3 1m", "\x1b[3 1m"},
      {"\x1b]0;title\x07", "\x1b]0;title\x07"},
      {"\x1b(B", "\x1b(B"},
      {"\x1b[31\xe4\xb8\xad", "\x1b[31\xe4\xb8\xad"},
      {"[31m", "[31m"},
      {"\x1b\x1b[0mx", "\x1bx"},
      {"\xe4\xb8\xad\xe6\x96\x87\x1b[0m", "\xe4\xb8\xad\xe6\x96\x87"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(lingofold::strip_escape_sequences(text), expected) << text;
  }
}

}  // namespace
