// The help screen as the built program writes it: content, order, titles,
// default notes, width, styles and frames.
#include "tests/cli/cli_process.h"
#include "unicode/unicode_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace cli_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The rows of a panel: a row starts at a line with something in its first
// column; its lines are joined and runs of blanks made one.
std::vector<std::string> rows_of(const std::vector<std::string>& panel) {
  std::vector<std::string> rows;
  for (const auto& line : panel) {
    // A blank first column marks a wrapped line that continues the row above; anything else opens
    // a new row.
    if (!line.empty() && line[0] != ' ') rows.emplace_back();
    // Covers a panel whose first line is empty or indented: without a row to append to, `back`
    // would be undefined.
    if (rows.empty()) rows.emplace_back();
    rows.back() += " " + line;
  }
  for (auto& row : rows) {
    // The column padding changes with the width of the screen. With each run of blanks made one,
    // the same expected text serves all widths.
    row = std::regex_replace(row, std::regex(" +"), " ");
    if (row.starts_with(" ")) row.erase(0, 1);
  }
  return rows;
}

// Moves on by one character and not by the length of `piece`, so overlapping matches count: "aa"
// is found twice in "aaa".
int count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The parameter is the screen width in columns. Every test gets a fresh program, so nothing
// carries over from one width to the next.
class cli_help_screen : public ::testing::TestWithParam<int> {
 protected:
  program p;
};

TEST_P(cli_help_screen, shows_usage_help_text_and_both_panels) {
  const int width = GetParam();
  const auto result = p.run({"--help"}, {{"TERMINAL_WIDTH", std::to_string(width)}});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "no escape sequence into a pipe";

  const auto lines = lines_of(result.out);
  // Stops before the fixed positions below read past the end of a short output.
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], " Usage: lingofold [OPTIONS] [TEXT]...");
  EXPECT_EQ(lines[2], "");
  // The two paragraphs, each from a line of its own, indented by one blank.
  std::string help_text;
  // Starts after the blank line, the usage line and the second blank line, and ends at the blank
  // line that follows the help text.
  std::size_t i = 3;
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    EXPECT_THAT(lines[i], StartsWith(" "));
    // Undoes the wrapping: the indent is dropped and the lines are joined with one blank, so the
    // comparison does not depend on the width.
    help_text += (help_text.empty() ? "" : " ") + lines[i].substr(1);
  }
  EXPECT_EQ(help_text,
            "Translate with chatgpt using access token. set LOGURU_LEVEL=DEBUG or set LOGLEVEL=10 to turn on "
            "debug/verbose mode.");
  // The first paragraph fits on one line even at 60 columns, so the second must start at index 4.
  // Only its first 17 characters are compared, because where it wraps depends on the width.
  EXPECT_EQ(lines[4].substr(0, 17), " set LOGURU_LEVEL");
  EXPECT_THAT(result.out, testing::EndsWith("╯\n\n"));

  // Every line of both panels spans the width; the titles sit in the top borders.
  const auto arguments_top = result.out.find("\n╭─ Arguments ─");
  const auto options_top = result.out.find("\n╭─ Options ─");
  // A missing panel gives npos, the largest position, which could still satisfy the order check
  // below.
  ASSERT_NE(arguments_top, std::string::npos);
  ASSERT_NE(options_top, std::string::npos);
  EXPECT_LT(arguments_top, options_top);
  int framed = 0;
  for (const auto& line : lines) {
    if (line.starts_with("╭") || line.starts_with("│") || line.starts_with("╰")) {
      ++framed;
      // The width is counted in columns and not in bytes: a frame character has three bytes but
      // fills one column, and a Chinese character fills two.
      EXPECT_EQ(unicode::display_width(line), width) << line;
    }
  }
  // Two borders for each panel and one line for each of the seven rows make 11. The long prompt
  // row wraps even at 120 columns, so there are at least 12.
  EXPECT_GE(framed, 12);

  // `value` throws when the panel is missing, which fails the test at once.
  const auto arguments = rows_of(panel_lines(result.out, "Arguments").value());
  ASSERT_EQ(arguments.size(), 1u);
  EXPECT_EQ(arguments[0], "text [TEXT]... Source text. [default: None]");

  const auto options = rows_of(panel_lines(result.out, "Options").value());
  ASSERT_EQ(options.size(), 6u);
  EXPECT_EQ(options[0], "--version -v,-V Show version info and a list of supported languages and exit.");
  EXPECT_EQ(options[1], "--clipb -c Use clipboard content if set or if `text` is empty.");
  EXPECT_EQ(options[2], "--to-lang -t TEXT Target language when using the default prompt. [default: 中文]");
  EXPECT_EQ(options[3], "--numb -n INTEGER number of translation variants when using the default prompt. [default: 3]");
  EXPECT_EQ(options[4],
            "--prompt -p TEXT User defined prompt. [default: '将以下内容内容翻成 to_lang (中文)，不要自由发挥，列出 numb "
            "(3) 个版本： \\n']");
  EXPECT_EQ(options[5], "--help Show this message and exit.");
  // The description of --prompt already contains the words "[default:". A second one would mean
  // that the program had added its own note as well.
  EXPECT_EQ(count(options[4], "[default:"), 1) << "the prompt's default is not shown";
}

// At 60 columns the descriptions wrap heavily, while at 120 few do; the rows rebuilt from the
// panels must be equal all the same.
INSTANTIATE_TEST_SUITE_P(widths, cli_help_screen, ::testing::Values(60, 80, 120));

class cli_screens : public ::testing::Test {
 protected:
  program p;
};

TEST_F(cli_screens, styles_when_forced_and_the_same_text_without_them) {
  const auto unstyled = p.run({"--help"});
  const auto styled = p.run({"--help"}, {{"FORCE_COLOR", "1"}});
  ASSERT_EQ(styled.status, 0);
  // Styles may add escape sequences and nothing else: once these are removed, the text has to
  // match byte for byte, padding and line breaks included.
  EXPECT_EQ(plain(styled.out), unstyled.out);
  for (const char* piece : {
           "\x1b[1;33mUsage: \x1b[0m\x1b[1mlingofold [OPTIONS] [TEXT]...\x1b[0m",
           "\x1b[2mset LOGURU_LEVEL=DEBUG",
           "\x1b[2m╭─ Arguments ─",
           "\x1b[2m[\x1b[0m\x1b[1;33mTEXT]...\x1b[0m",
           "\x1b[2m[default: None]\x1b[0m",
           "\x1b[1;36m--version\x1b[0m  \x1b[1;32m-v\x1b[0m,\x1b[1;32m-V\x1b[0m",
           "\x1b[1;36m--to-lang\x1b[0m",
           "\x1b[1;33mINTEGER\x1b[0m",
           "\x1b[2m[default: 3]\x1b[0m",
       }) {
    EXPECT_THAT(styled.out, HasSubstr(piece));
  }
  // A forced empty value forces nothing.
  EXPECT_EQ(p.run({"--help"}, {{"FORCE_COLOR", ""}}).out, unstyled.out);
}

TEST_F(cli_screens, no_color_drops_colours_and_keeps_bold_and_dim) {
  // NO_COLOR counts as soon as it is set, even to an empty value, unlike FORCE_COLOR, which does
  // nothing when empty. With both in force the styles stay but lose their colours.
  const auto result = p.run({"--help"}, {{"FORCE_COLOR", "1"}, {"NO_COLOR", ""}});
  // The style that is "1;36" with colours becomes plain "1" here.
  EXPECT_THAT(result.out, HasSubstr("\x1b[1m--version\x1b[0m"));
  EXPECT_THAT(result.out, HasSubstr("\x1b[2m[default: 3]\x1b[0m"));
  // Matches a sequence whose last number is from 30 to 39: "1;36" would be found, while "1" and
  // "2" are not.
  EXPECT_FALSE(std::regex_search(result.out, std::regex("\x1b\\[[0-9;]*3[0-9]m"))) << "a colour";
}

TEST_F(cli_screens, on_a_terminal_styles_and_its_width) {
  // `program::run` has no way to ask for a terminal, so the options are filled in by hand with the
  // same environment.
  test_support::run_options options;
  options.args = {"--help"};
  options.env = p.env();
  options.output_on_terminal = true;  // 100 columns
  const auto result = test_support::run_lingofold(options);
  ASSERT_EQ(result.status, 0);
  EXPECT_THAT(result.out, HasSubstr("\x1b[1;36m--help\x1b[0m"));
  // A terminal turns each newline into "\r\n"; `plain` removes that along with the styles, so the
  // lines can be compared as usual.
  const auto lines = lines_of(plain(result.out));
  const auto top = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("╭─ Options"); });
  // The next line reads through this iterator, so the test must stop here if no such line was
  // found.
  ASSERT_NE(top, lines.end());
  EXPECT_EQ(unicode::display_width(*top), 100);
}

TEST_F(cli_screens, width_from_terminal_width_then_columns) {
  const auto top_width = [](const std::string& out) {
    for (const auto& line : lines_of(out)) {
      if (line.starts_with("╭─ Options")) return unicode::display_width(line);
    }
    // No panel gives -1, a width that no check below expects, so the failure shows up as a wrong
    // number.
    return -1;
  };
  // In order: COLUMNS alone is used; TERMINAL_WIDTH wins over it; a COLUMNS value with a blank
  // after the number is ignored and leaves 80; an empty TERMINAL_WIDTH counts as not set and falls
  // back to COLUMNS.
  EXPECT_EQ(top_width(p.run({"--help"}, {{"COLUMNS", "70"}}).out), 70);
  EXPECT_EQ(top_width(p.run({"--help"}, {{"COLUMNS", "70"}, {"TERMINAL_WIDTH", "90"}}).out), 90);
  EXPECT_EQ(top_width(p.run({"--help"}, {{"COLUMNS", "70 "}}).out), 80);
  EXPECT_EQ(top_width(p.run({"--help"}, {{"COLUMNS", "70"}, {"TERMINAL_WIDTH", ""}}).out), 70);
}

TEST_F(cli_screens, a_terminal_width_that_is_no_whole_number_stops_the_start) {
  const auto result = p.run({"--help"}, {{"TERMINAL_WIDTH", "wide"}});
  // Status 1 sets this apart from a usage error, which ends with 2. Even --help prints nothing, as
  // the width is needed before any screen can be drawn.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, HasSubstr("ValueError: TERMINAL_WIDTH must be a whole number, not 'wide'"));
  EXPECT_FALSE(std::filesystem::exists(p.id_file())) << "before the exit hook";
}

// The three environments reach the same result by different variables. In the last one LC_CTYPE
// overrides a LANG that does name UTF-8.
TEST_F(cli_screens, plain_ascii_frames_where_the_encoding_is_not_utf8) {
  for (const auto& env : std::vector<std::map<std::string, std::string>>{
           {{"LANG", "C"}}, {{"LC_ALL", "en_US.ISO-8859-1"}}, {{"LC_CTYPE", "POSIX"}, {"LANG", "C.UTF-8"}}}) {
    const auto result = p.run({"--help"}, env);
    EXPECT_THAT(result.out, HasSubstr("\n+- Arguments ---"));
    EXPECT_THAT(result.out, HasSubstr("\n| text "));
    EXPECT_THAT(result.out, Not(HasSubstr("─")));
  }
  // The other way round: LC_ALL beats LANG, so the box characters return although LANG is "C".
  EXPECT_THAT(p.run({"--help"}, {{"LANG", "C"}, {"LC_ALL", "C.UTF-8"}}).out, HasSubstr("\n╭─ Arguments ─"));
}

TEST_F(cli_screens, program_named_after_the_first_word) {
  test_support::run_options options;
  options.env = p.env();
  // The name shown is the part after the last backslash, so this kind of path has to be cut
  // correctly on every platform the test runs on.
  options.argv0 = "C:\\tools\\lingofold.exe";
  options.args = {"--help"};
  EXPECT_THAT(test_support::run_lingofold(options).out, StartsWith("\n Usage: lingofold.exe [OPTIONS] [TEXT]...\n"));
  // The same options are used again with only the arguments replaced, so the error screen is
  // checked under the same program name.
  options.args = {"--bogus"};
  EXPECT_THAT(test_support::run_lingofold(options).err,
              StartsWith("Usage: lingofold.exe [OPTIONS] [TEXT]...\nTry 'lingofold.exe --help' for help.\n"));
}

TEST_F(cli_screens, usage_error_styles) {
  const auto result = p.run({"--bogus"}, {{"FORCE_COLOR", "1"}});
  EXPECT_EQ(result.status, 2);
  for (const char* piece : {"\x1b[33mUsage: \x1b[0m", "\x1b[2mTry \x1b[0m\x1b[2;34m'lingofold --help'\x1b[0m",
                            "\x1b[31m╭─ Error ─", "No such option: \x1b[1;36m--bogus\x1b[0m", "\x1b[31m╰─"}) {
    EXPECT_THAT(result.err, HasSubstr(piece));
  }
  // A short option is shown in green (32) and a long one in cyan (36), here as on the help screen.
  const auto short_option = p.run({"-t"}, {{"FORCE_COLOR", "1"}});
  EXPECT_THAT(short_option.err, HasSubstr("Option '\x1b[1;32m-t\x1b[0m' requires an argument."));
}

TEST_F(cli_screens, a_long_message_wraps_inside_the_error_panel) {
  // With its two quotes the value is 152 columns wide. A 60-column panel leaves 56 for text, after
  // a frame and a blank on each side.
  const std::string value(150, 'x');
  const auto result = p.run({"-n", value}, {{"TERMINAL_WIDTH", "60"}});
  EXPECT_EQ(result.status, 2);
  for (const auto& line : lines_of(result.err)) {
    // The usage lines above the panel are not padded, so only framed lines are measured.
    if (line.starts_with("│")) {
      EXPECT_EQ(unicode::display_width(line), 60) << line;
    }
  }
  // The quoted value is one word wider than the panel: cut into pieces of 56.
  const std::string word = "'" + value + "'";
  // The word splits into 56, 56 and 40 characters. `error_message` puts a blank at each line
  // break, which is why the expected text has blanks inside the value.
  EXPECT_EQ(error_message(result.err).value_or(""), "Invalid value for '--numb' / '-n': " + word.substr(0, 56) + " " +
                                                        word.substr(56, 56) + " " + word.substr(112) +
                                                        " is not a valid integer.");
}

}  // namespace
}  // namespace cli_test
