// What decides a screen (width, styles, frames), and the laying out of its text.
#include "lingofold/cli/screen.h"
#include "lingofold/cli/styled_text.h"
#include "lingofold/cli/table.h"
#include "lingofold/cli/text_wrap.h"

#include <gtest/gtest.h>

namespace lingofold::cli {
namespace {

// Each input leaves out or spoils one more setting than the last, so the next one in line has to
// decide. The result is then held between 1 and 10000.
TEST(cli_make_screen, width_from_the_first_setting_that_holds) {
  struct width_case {
    std::string name;
    screen_inputs in;
    int width;
  };
  const auto terminal = [](int columns) {
    screen_inputs in;
    in.is_terminal = true;
    in.terminal_columns = columns;
    return in;
  };
  auto both = terminal(100);
  both.terminal_width = 60;
  both.columns = "70";
  auto columns_only = terminal(100);
  columns_only.columns = "70";
  // A value with anything but digits is passed over whole; its leading 70 is not used.
  auto bad_columns = terminal(100);
  bad_columns.columns = "70x";
  // An empty COLUMNS counts as not given, so with no terminal either the width falls to 80.
  screen_inputs pipe_with_columns;
  pipe_with_columns.columns = "";
  pipe_with_columns.terminal_columns = 100;  // not a terminal: its size does not count
  // Zero is a setting that holds and is raised to 1; it does not fall through to the default of
  // 80.
  screen_inputs zero;
  zero.terminal_width = 0;
  screen_inputs huge;
  huge.terminal_width = 1'000'000'000'000;
  // More digits than a 64-bit integer can hold must still end at the upper limit, not wrap round
  // or count as invalid.
  screen_inputs huge_columns;
  huge_columns.columns = "99999999999999999999999";
  const width_case cases[] = {
      {"TERMINAL_WIDTH first", both, 60},
      {"then COLUMNS", columns_only, 70},
      {"COLUMNS of digits only", bad_columns, 100},
      {"then the terminal", terminal(100), 100},
      {"else 80", pipe_with_columns, 80},
      {"at least one column", zero, 1},
      {"at most ten thousand", huge, 10000},
      {"COLUMNS beyond any number", huge_columns, 10000},
  };
  for (const auto& c : cases) EXPECT_EQ(make_screen(c.in).width, c.width) << c.name;
}

// The same inputs are changed step by step, so the order of the checks matters. An empty
// force_color forces nothing. Forcing turns on styles and colours but does not make the screen a
// terminal, and no_color then takes away the colours alone.
TEST(cli_make_screen, styles_on_a_terminal_or_when_forced_colours_unless_no_color) {
  screen_inputs in;
  EXPECT_FALSE(make_screen(in).styles);
  in.force_color = "";
  EXPECT_FALSE(make_screen(in).styles);
  in.force_color = "1";
  EXPECT_TRUE(make_screen(in).styles);
  EXPECT_TRUE(make_screen(in).colours);
  EXPECT_FALSE(make_screen(in).terminal);
  in.no_color = true;
  EXPECT_TRUE(make_screen(in).styles);
  EXPECT_FALSE(make_screen(in).colours);
  screen_inputs terminal;
  terminal.is_terminal = true;
  EXPECT_TRUE(make_screen(terminal).styles);
  EXPECT_TRUE(make_screen(terminal).colours);
}

// The first value that is neither absent nor empty decides by itself: en_US.ISO-8859-1 gives false
// although a later one names UTF-8. The encoding may be spelled utf8 or UTF-8, and a modifier such
// as @euro after it does not matter.
TEST(cli_locale_is_utf8, reads_the_first_locale_variable_that_is_set) {
  using o = std::optional<std::string>;
  EXPECT_TRUE(locale_is_utf8(o{}, o{}, o{"C.UTF-8"}));
  EXPECT_TRUE(locale_is_utf8(o{}, o{}, o{"en_US.utf8"}));
  EXPECT_TRUE(locale_is_utf8(o{}, o{}, o{"de_DE.UTF-8@euro"}));
  EXPECT_FALSE(locale_is_utf8(o{}, o{}, o{"C"}));
  EXPECT_FALSE(locale_is_utf8(o{}, o{}, o{"POSIX"}));
  EXPECT_FALSE(locale_is_utf8(o{}, o{}, o{}));
  EXPECT_FALSE(locale_is_utf8(o{}, o{}, o{"en_US"}));
  EXPECT_FALSE(locale_is_utf8(o{"en_US.ISO-8859-1"}, o{}, o{"C.UTF-8"}));
  EXPECT_TRUE(locale_is_utf8(o{""}, o{"en_US.UTF-8"}, o{"C"}));
}

// Turns the byte ranges of wrap_ranges into the lines they cover; the end of a range is one past
// its last byte.
std::vector<std::string> wrapped(std::string_view text, int width) {
  std::vector<std::string> lines;
  for (const auto& [begin, end] : wrap_ranges(text, width)) lines.emplace_back(text.substr(begin, end - begin));
  return lines;
}

// Blanks at a break belong to neither line, while those inside a line are kept: "one  two" needs 3
// + 2 + 3 = 8 columns, so width 8 keeps both blanks and width 4 drops both. A word wider than the
// line is cut, starting on a line of its own. Empty or blank text still gives one empty line.
TEST(cli_wrap_ranges, breaks_at_blanks_by_display_width) {
  using lines = std::vector<std::string>;
  EXPECT_EQ(wrapped("one two three", 7), (lines{"one two", "three"}));
  EXPECT_EQ(wrapped("one  two", 8), lines{"one  two"});
  EXPECT_EQ(wrapped("one  two", 4), (lines{"one", "two"}));
  EXPECT_EQ(wrapped("中文 中文", 4), (lines{"中文", "中文"}));  // 中文 takes four columns
  EXPECT_EQ(wrapped("中文 中文", 9), lines{"中文 中文"});
  EXPECT_EQ(wrapped("abcdefgh", 3), (lines{"abc", "def", "gh"}));
  EXPECT_EQ(wrapped("中文字", 3), (lines{"中", "文", "字"}));
  EXPECT_EQ(wrapped("中", 1), lines{"中"});  // wider than the line, still shown
  EXPECT_EQ(wrapped("ab cdefgh", 4), (lines{"ab", "cdef", "gh"}));
  EXPECT_EQ(wrapped("", 10), lines{""});
  EXPECT_EQ(wrapped("   ", 10), lines{""});
}

TEST(cli_table_lines, a_default_note_stands_beside_the_help_text_where_it_fits) {
  using lines = std::vector<std::string>;
  // The first cell takes two columns and the gap two more, so the second starts at column 4. The
  // help is 13 columns wide and the note 6.
  const table_row row{{styled_text("-n")}, {styled_text("one two three"), styled_text("[d: 3]")}};
  struct note_case {
    std::string name;
    int width;
    lines expected;
  };
  // With a blank between them, help and note need 4 + 13 + 1 + 6 = 24 columns. At 16 there are 12
  // left for the second cell, just enough for "three [d: 3]"; at 15 there are 11 and the note
  // takes its own line. At 17 the 13 left hold the whole help but no note.
  const note_case cases[] = {
      {"all on one line", 24, lines{"-n  one two three [d: 3]"}},
      {"after the last line of the wrapped help", 16, lines{"-n  one two", "    three [d: 3]"}},
      {"no room after the wrapped help", 15, lines{"-n  one two", "    three", "    [d: 3]"}},
      {"no room beside the whole help", 17, lines{"-n  one two three", "    [d: 3]"}},
  };
  for (const auto& c : cases) {
    lines got;
    for (const auto& line : table_lines({row}, c.width)) got.push_back(line.plain());
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Bold and red share one sequence, and each styled span ends with its own reset, so no look runs
// on into the next. With colours off, the blue span has nothing left to set and is written without
// any sequence.
TEST(cli_render, writes_escape_sequences_only_where_the_screen_takes_them) {
  const styled_text text = styled_text("a").add("b", style{true, false, colour::red}).add("c", style{false, false, colour::blue});
  screen plain;
  EXPECT_EQ(render(text, plain), "abc");
  screen styled;
  styled.styles = styled.colours = true;
  EXPECT_EQ(render(text, styled), "a\x1b[1;31mb\x1b[0m\x1b[34mc\x1b[0m");
  styled.colours = false;
  EXPECT_EQ(render(text, styled), "a\x1b[1mb\x1b[0mc");
}

// An option starts at a dash that opens a word, so the one inside a-b marks nothing, and neither
// does a dash or double dash with no name after it. Text between options stays together in one
// span, quotes included.
TEST(cli_highlight_options, marks_long_and_short_option_words) {
  // Reduces the result to the text and colour of each span. The text is copied, since the
  // highlighted message lives only as long as the loop.
  const auto spans_of = [](std::string_view message) {
    std::vector<std::pair<std::string, colour>> out;
    for (const auto& s : highlight_options(message).spans) out.emplace_back(s.text, s.look.fg);
    return out;
  };
  using v = std::vector<std::pair<std::string, colour>>;
  EXPECT_EQ(spans_of("Invalid value for '--numb' / '-n': 'a-b' is"),
            (v{{"Invalid value for '", colour::none}, {"--numb", colour::cyan}, {"' / '", colour::none},
               {"-n", colour::green}, {"': 'a-b' is", colour::none}}));
  EXPECT_EQ(spans_of("No such option: --to-lang"), (v{{"No such option: ", colour::none}, {"--to-lang", colour::cyan}}));
  EXPECT_EQ(spans_of("-- and - stay"), (v{{"-- and - stay", colour::none}}));
  EXPECT_EQ(spans_of("-中"), (v{{"-中", colour::green}}));
}

}  // namespace
}  // namespace lingofold::cli
