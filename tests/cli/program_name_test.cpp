// The program's name in the usage line.
#include "lingofold/cli/program_name.h"

#include <gtest/gtest.h>

namespace lingofold::cli {
namespace {

// Slash and backslash both separate folders, even mixed in one path, and the last one counts. A
// drive prefix without a slash is cut off too, and an empty word stays empty.
TEST(cli_program_name, is_the_base_name_of_the_first_word) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\tools\\lingofold.exe", "lingofold.exe"},
      {"lingofold", "lingofold"},
      {"/usr/local/bin/lingofold", "lingofold"},
      {"C:lingofold.exe", "lingofold.exe"},
      {"tools/win\\lingofold", "lingofold"},
      {"", ""},
  };
  for (const auto& [word, name] : cases) EXPECT_EQ(program_name(word), name) << word;
}

}  // namespace
}  // namespace lingofold::cli
