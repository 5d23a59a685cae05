// What the process tests of the command line share: a program run in a home of
// its own against a test relay, and readers of the screens it writes.
#pragma once

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_relay.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli_test {

inline constexpr const char* version_line = "lingofold v.0.0.2 -- Translate using chatgpt with accessToken.\n";

// The default prompt with `to_lang` and `numb` filled in.
std::string default_prompt(const std::string& to_lang = "中文", const std::string& numb = "3");

// `text` without SGR escape sequences, and with a terminal's "\r\n" as "\n".
std::string plain(std::string_view text);

std::vector<std::string> lines_of(std::string_view text);

// The inner lines of the framed panel titled `title` in `screen` (plain text),
// each without its frame and trailing blanks; nothing when there is no such panel.
std::optional<std::vector<std::string>> panel_lines(std::string_view screen, std::string_view title);

// The message in the "Error" panel, its lines joined with blanks.
std::optional<std::string> error_message(std::string_view err);

// The chat message that a request carried.
std::string sent_message(const test_support::recorded_request& request);

// A fresh home and working folder, a relay answering "reply", and an environment
// that points the program at it (no LOGURU_LEVEL: the level is 20).
struct program {
  program();
  std::map<std::string, std::string> env() const;
  test_support::run_result run(const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& extra = {}) const;
  std::filesystem::path id_file() const;

  test_support::scratch_dir home;
  test_support::test_relay relay;
};

}  // namespace cli_test
