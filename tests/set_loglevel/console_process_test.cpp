// The package in a process of its own: what reaches redirected or terminal
// standard streams, and what set_loglevel does with the process's environment
// and working folder.
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// The probe's run: its actions, a bare environment, a working folder.
test_support::run_options probe_options(std::vector<std::string> actions, const std::string& cwd = "") {
  test_support::run_options options;
  options.args = std::move(actions);
  options.env = {{"PATH", "/usr/bin:/bin"}};
  options.cwd = cwd;
  return options;
}

test_support::run_result run_probe(const test_support::run_options& options) {
  return test_support::run(SET_LOGLEVEL_PROBE, options);
}

// Terminal output comes back with CR LF line ends.
std::string without_cr(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(package_process, redirected_standard_error_carries_no_escape_sequences) {
  const auto result = run_probe(probe_options({"record", "write"}));
  EXPECT_EQ(result.status, 0);
  const std::regex record(
      "\\[E \\d{6} \\d{2}:\\d{2}:\\d{2} set_loglevel_probe:\\d+\\] first line\n    second line\n"
      "bold \x1b\\[\\?25h\n");
  EXPECT_TRUE(std::regex_match(result.err, record)) << result.err;
  // Standard output is redirected too, so the reset at exit writes nothing.
  EXPECT_EQ(result.out, "green plain\n");
}

TEST(package_process, sequence_split_across_writes_is_removed_whole) {
  const auto result = run_probe(probe_options({"split"}));
  EXPECT_EQ(result.err, "red\ntail\x1b[");  // an unfinished start comes out at exit
}

TEST(package_process, terminal_keeps_the_colours) {
  auto options = probe_options({"record"});
  options.error_on_terminal = true;
  const auto result = run_probe(options);
  const std::regex record("\x1b\\[31m\\[E \\d{6} \\d{2}:\\d{2}:\\d{2} set_loglevel_probe:\\d+\\]\x1b\\[39m first line\n"
                          "    second line\n");
  EXPECT_TRUE(std::regex_match(without_cr(result.err), record)) << result.err;
}

TEST(package_process, colour_reset_at_exit_on_a_terminal) {
  auto options = probe_options({"write"});
  options.output_on_terminal = true;
  const auto result = run_probe(options);
  EXPECT_EQ(without_cr(result.out), "\x1b[32mgreen\x1b[0m plain\n\x1b[0m");
}

TEST(package_process, loglevel_only_in_the_env_file_of_a_parent_folder) {
  test_support::scratch_dir dir;
  dir.write(".env", "LOGLEVEL=warn\n");
  dir.write("work/.keep", "");
  const auto result = run_probe(probe_options({"level"}, dir.str() + "/work"));
  EXPECT_EQ(result.out, "30\n");
  EXPECT_EQ(result.err, "");
}

TEST(package_process, invalid_env_file_gives_one_error_record_and_the_error) {
  test_support::scratch_dir dir;
  dir.write(".env", "LOGLEVEL=10\nA=\xFF\n");
  const auto result = run_probe(probe_options({"level"}, dir.str()));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "passed on: UnicodeDecodeError\n");
  const std::regex record("\\[E \\d{6} \\d{2}:\\d{2}:\\d{2} set_loglevel:\\d+\\] the \\.env file " + dir.str() +
                          "/\\.env is not valid UTF-8: invalid byte 0xFF at line 2, column 3\n");
  EXPECT_TRUE(std::regex_match(result.err, record)) << result.err;
}

}  // namespace
