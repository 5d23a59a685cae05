// The console colour handling: the decision per stream, the filter, the
// converter against a recording console, and the reset at exit.
#include "set_loglevel/console_colour.h"
#include "set_loglevel/console_converter.h"
#include "set_loglevel/sequence_filter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using platform::std_stream;
using set_loglevel::stream_treatment;

// Tests the colour handling in layers, with in-memory recorders wherever output has to be seen. A
// table fixes the treatment that follows from the facts about a stream; then the filter and the
// converter are fed raw bytes, and the recorded text or console calls are compared. The last part
// swaps the process's standard sinks for recorders, calls switch_on with a fake probe and writes
// through platform::write. There switch_on must come after the recorders are in place and before
// the writes and reset_colours, because it acts on the sinks it finds.
class recording_sink final : public platform::stream_sink {
 public:
  void write(std::string_view bytes) override {
    text.append(bytes);
    ++writes;
  }
  std::string text;
  int writes = 0;
};

// The enumerator's value is the index, so the names have to stand in the order of console_colour
// and the value must lie in 0 to 7.
const char* colour_name(set_loglevel::console_colour c) {
  static const char* names[] = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};
  return names[static_cast<int>(c)];
}

// Records every console call as a short line.
class recording_console final : public set_loglevel::console {
 public:
  // Each call becomes an entry of its own, so the expected lists also fix where text is cut into
  // separate calls.
  void write_text(std::string_view text) override { calls.push_back("text " + std::string(text)); }
  // Writes the whole style handed over, not the change from the last one, in the fixed order
  // foreground, background, intensity. A style with nothing set gives the bare word "style", which
  // is how a reset shows in the expected lists.
  void set_style(const set_loglevel::text_style& s) override {
    std::string line = "style";
    line += s.foreground ? std::string(" fg=") + (s.light_foreground ? "light-" : "") + colour_name(*s.foreground) : "";
    line += s.background ? std::string(" bg=") + (s.light_background ? "light-" : "") + colour_name(*s.background) : "";
    if (s.intensity == set_loglevel::console_intensity::bright) line += " bright";
    if (s.intensity == set_loglevel::console_intensity::dim) line += " dim";
    calls.push_back(line);
  }
  void erase_in_display(set_loglevel::erase_extent e) override { calls.push_back("erase-display " + extent(e)); }
  void erase_in_line(set_loglevel::erase_extent e) override { calls.push_back("erase-line " + extent(e)); }
  void set_cursor_position(int row, int column) override {
    calls.push_back("cursor " + std::to_string(row) + "," + std::to_string(column));
  }
  void move_cursor(int rows, int columns) override {
    calls.push_back("move " + std::to_string(rows) + "," + std::to_string(columns));
  }
  void set_title(std::string_view title) override { calls.push_back("title " + std::string(title)); }
  void reset_colours() override { calls.push_back("reset"); }

  std::vector<std::string> calls;

 private:
  static std::string extent(set_loglevel::erase_extent e) {
    switch (e) {
      case set_loglevel::erase_extent::to_end: return "to-end";
      case set_loglevel::erase_extent::to_start: return "to-start";
      case set_loglevel::erase_extent::all: return "all";
    }
    // Reached only by a value outside the three enumerators.
    return "?";
  }
};

// --- the decision ---------------------------------------------------------

struct decision_case {
  // Becomes part of the test's name through the lambda that ends the table, so it may hold only
  // letters, digits and underscores and must differ from row to row.
  const char* name;
  set_loglevel::stream_facts facts;
  stream_treatment expected;
};

class console_decision : public testing::TestWithParam<decision_case> {};

TEST_P(console_decision, treats_the_stream) { EXPECT_EQ(set_loglevel::treatment_for(GetParam().facts), GetParam().expected); }

// In both rows whose third flag is false the stream is filtered, whatever the first flag says.
// With the third flag true, only {true, false, true} leads to the converter, and the other two
// rows leave the stream unchanged.
INSTANTIATE_TEST_SUITE_P(
    cases, console_decision,
    testing::Values(
        decision_case{"console_with_virtual_terminal", {true, true, true}, stream_treatment::unchanged},
        decision_case{"console_without_virtual_terminal", {true, false, true}, stream_treatment::converter},
        decision_case{"redirected_while_the_other_is_a_console", {true, false, false}, stream_treatment::filter},
        decision_case{"redirected_without_any_console", {false, false, false}, stream_treatment::filter},
        decision_case{"terminal_without_any_console", {false, false, true}, stream_treatment::unchanged}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the filter -------------------------------------------------------------

struct filter_case {
  const char* name;
  // One entry is one call of write, so a row can cut a sequence at a chosen byte.
  std::vector<std::string> writes;
  std::string expected;
};

class sequence_filter_output : public testing::TestWithParam<filter_case> {};

TEST_P(sequence_filter_output, removes_recognised_sequences) {
  auto target = std::make_shared<recording_sink>();
  set_loglevel::sequence_filter filter(target, nullptr);
  for (const auto& w : GetParam().writes) filter.write(w);
  // Brings out a start of a sequence that is still held when the writes end; without it the row
  // ending in "\x1b[12" would yield only "a".
  filter.flush();
  EXPECT_EQ(target->text, GetParam().expected);
}

// Some literals are cut in two because a hex escape swallows the hex digits after it: "\x01b"
// would be the single byte 0x1b. The bytes 0x01 and 0x02 vanish only beside a sequence and stay
// when alone. In the split row "\x1b[3" is held until "1m" completes it, and the second escape
// waits for "[0m". The last row's title outgrows max_held without its end byte, so it is given up
// as text, while the colour sequence after it is still removed.
INSTANTIATE_TEST_SUITE_P(
    cases, sequence_filter_output,
    testing::Values(
        filter_case{"plain_text", {"hello\n"}, "hello\n"},
        filter_case{"colours", {"\x1b[31mred\x1b[39m \x1b[1;32mbold green\x1b[0m\n"}, "red bold green\n"},
        filter_case{"no_parameters_and_any_letter", {"a\x1b[mb\x1b[Kc\x1b[2Jd\x1b[zE"}, "abcdE"},
        filter_case{"markers_around_sequences", {"\x01\x1b[32m\x02prompt\x01\x1b[0m\x02$"}, "prompt$"},
        filter_case{"lone_markers_stay", {"a\x01" "b\x02" "c"}, "a\x01" "b\x02" "c"},
        filter_case{"title_sequence", {"\x1b]0;my title\x07text"}, "text"},
        filter_case{"question_mark_sequences_pass", {"\x1b[?25lhidden\x1b[?25h"}, "\x1b[?25lhidden\x1b[?25h"},
        filter_case{"other_escapes_pass", {"\x1b" "7\x1b(B\x1b[>1m"}, "\x1b" "7\x1b(B\x1b[>1m"},
        filter_case{"sequence_split_across_writes", {"\x1b[3", "1mred\x1b", "[0m\n"}, "red\n"},
        filter_case{"marker_split_from_its_sequence", {"a\x01", "\x1b[1mb"}, "ab"},
        filter_case{"title_split_across_writes", {"\x1b]2;ti", "tle\x07" "after"}, "after"},
        filter_case{"held_start_that_turns_out_to_be_text", {"a\x1b", "xb"}, "a\x1bxb"},
        filter_case{"held_start_at_the_end_comes_out_on_flush", {"a\x1b[12"}, "a\x1b[12"},
        filter_case{"unterminated_title_stays_text_with_colours_removed",
                    {"\x1b]0;t" + std::string(set_loglevel::sequence_splitter::max_held, 'x') + "\x1b[31mred"},
                    "\x1b]0;t" + std::string(set_loglevel::sequence_splitter::max_held, 'x') + "red"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(sequence_filter, one_write_reaches_the_target_as_one_write) {
  auto target = std::make_shared<recording_sink>();
  set_loglevel::sequence_filter filter(target, nullptr);
  filter.write("\x1b[31m[E 261221 08:30:00 set_loglevel:1]\x1b[39m two\n    lines\n");
  // Text passed on in pieces would add up to the same string, so only the counter shows that a
  // record of several lines stays together.
  EXPECT_EQ(target->writes, 1);
  EXPECT_EQ(target->text, "[E 261221 08:30:00 set_loglevel:1] two\n    lines\n");
}

TEST(sequence_filter, title_sequences_set_the_window_title) {
  auto target = std::make_shared<recording_sink>();
  auto window = std::make_shared<recording_console>();
  set_loglevel::sequence_filter filter(target, window);
  // Only the exact numbers 0 and 2 with a text free of further semicolons set the title: "1;icon",
  // "0;a;b", "02;x" and ";y" are dropped without a call. An empty text counts, so the last
  // sequence sets an empty title. All seven are removed from the text.
  filter.write("\x1b]0;zero\x07\x1b]2;two\x07\x1b]1;icon\x07\x1b]0;a;b\x07\x1b]02;x\x07\x1b];y\x07\x1b]2;\x07");
  EXPECT_EQ(target->text, "");
  EXPECT_EQ(window->calls, (std::vector<std::string>{"title zero", "title two", "title "}));
}

// --- the converter ----------------------------------------------------------

struct converter_case {
  const char* name;
  std::string written;
  std::vector<std::string> calls;
};

class console_converter_calls : public testing::TestWithParam<converter_case> {};

TEST_P(console_converter_calls, carries_out_the_sequences) {
  auto target = std::make_shared<recording_console>();
  set_loglevel::console_converter converter(target);
  converter.write(GetParam().written);
  converter.flush();
  EXPECT_EQ(target->calls, GetParam().calls);
}

// One sequence gives at most one style call, however many numbers it holds: "22;49" drops
// brightness and background together, and in "2;104;5;38" the 5 and 38 are passed over. Styles
// build on the one before, so 1, 42 and 93 end as light yellow on green, bright. A line erase of 3
// has no call, hence five calls from six sequences. Positions count from 1 and a missing number
// means 1, so "[;9f" is 1,9; a movement of 0 counts as 1. A number too large for the cap moves by
// 99999.
INSTANTIATE_TEST_SUITE_P(
    cases, console_converter_calls,
    testing::Values(
        converter_case{"text_only", "plain", {"text plain"}},
        converter_case{"record_colours", "\x1b[31m[E]\x1b[39m msg",
                       {"style fg=red", "text [E]", "style", "text  msg"}},
        converter_case{"styles_accumulate_and_reset",
                       "\x1b[1m\x1b[42m\x1b[93ma\x1b[22;49mb\x1b[0mc\x1b[mc",
                       {"style bright", "style bg=green bright", "style fg=light-yellow bg=green bright", "text a",
                        "style fg=light-yellow", "text b", "style", "text c", "style", "text c"}},
        converter_case{"dim_light_background_and_unknown_numbers", "\x1b[2;104;5;38m",
                       {"style bg=light-blue dim"}},
        converter_case{"erase", "\x1b[J\x1b[1J\x1b[2J\x1b[K\x1b[2K\x1b[3K",
                       {"erase-display to-end", "erase-display to-start", "erase-display all", "erase-line to-end",
                        "erase-line all"}},
        converter_case{"cursor_position", "\x1b[H\x1b[5;7H\x1b[3f\x1b[;9f",
                       {"cursor 1,1", "cursor 5,7", "cursor 3,1", "cursor 1,9"}},
        converter_case{"cursor_movement", "\x1b[A\x1b[3B\x1b[2C\x1b[0D",
                       {"move -1,0", "move 3,0", "move 0,2", "move 0,-1"}},
        converter_case{"other_letters_are_removed_without_effect", "a\x1b[5nb\x1b[sc", {"text a", "text b", "text c"}},
        converter_case{"title", "\x1b]2;win\x07x", {"title win", "text x"}},
        converter_case{"unrecognised_escapes_are_text", "\x1b[?25l", {"text \x1b[?25l"}},
        converter_case{"huge_numbers_are_capped", "\x1b[99999999999999999999A", {"move -99999,0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(console_converter, sequence_split_across_writes) {
  auto target = std::make_shared<recording_console>();
  set_loglevel::console_converter converter(target);
  converter.write("a\x1b[3");
  converter.write("2mb");
  // The "a" goes out at once and only "\x1b[3" is held back; the "2m" of the next write completes
  // it to 32, green. No flush is needed for that.
  EXPECT_EQ(target->calls, (std::vector<std::string>{"text a", "style fg=green", "text b"}));
}

// --- switching on and the reset -------------------------------------------

// A probe that tells what the test says, and remembers what was asked.
class fake_probe final : public set_loglevel::console_probe {
 public:
  // The tests fill this by position, as console, virtual_terminal, terminal, so a change in the
  // order of the members changes what their braces mean. A console without terminal describes a
  // redirected stream beside a console.
  struct stream_setup {
    bool console = false;
    bool virtual_terminal = false;
    bool terminal = false;
  };

  bool is_console(std_stream s) override { return setup(s).console; }
  bool enable_virtual_terminal(std_stream s) override {
    // Counted before the answer is worked out, so a refused request counts too.
    ++virtual_terminal_requests;
    return setup(s).console && setup(s).virtual_terminal;
  }
  bool is_terminal(std_stream s) override { return setup(s).terminal; }
  // Both streams share one window, so its list shows their calls in the order they were made.
  std::shared_ptr<set_loglevel::console> console_of(std_stream s) override {
    return setup(s).console ? window : nullptr;
  }

  stream_setup output, error;
  std::shared_ptr<recording_console> window = std::make_shared<recording_console>();
  int virtual_terminal_requests = 0;

 private:
  stream_setup& setup(std_stream s) { return s == std_stream::output ? output : error; }
};

// The standard streams replaced by recorders while the handling is switched on.
class console_handling : public testing::Test {
 protected:
  // The old sinks are saved before the recorders go in. The sinks belong to the whole process, so
  // TearDown has to put them back, which also takes out whatever switch_on placed there.
  void SetUp() override {
    saved_output_ = platform::current_sink(std_stream::output);
    saved_error_ = platform::current_sink(std_stream::error);
    platform::replace_sink(std_stream::output, output_);
    platform::replace_sink(std_stream::error, error_);
  }
  void TearDown() override {
    platform::replace_sink(std_stream::output, saved_output_);
    platform::replace_sink(std_stream::error, saved_error_);
  }

  // Kept here as well as installed, so the tests can read what arrives at the far end after
  // switch_on has put a filter in front.
  std::shared_ptr<recording_sink> output_ = std::make_shared<recording_sink>();
  std::shared_ptr<recording_sink> error_ = std::make_shared<recording_sink>();
  fake_probe probe_;

 private:
  std::shared_ptr<platform::stream_sink> saved_output_, saved_error_;
};

TEST_F(console_handling, redirected_streams_are_filtered) {
  set_loglevel::switch_on(probe_);
  platform::write(std_stream::output, "\x1b[32mout\x1b[0m\n");
  platform::write(std_stream::error, "\x1b[31m[E]\x1b[39m err\n");
  EXPECT_EQ(output_->text, "out\n");
  EXPECT_EQ(error_->text, "[E] err\n");
  EXPECT_EQ(probe_.virtual_terminal_requests, 0);  // no console, nothing to switch on
}

TEST_F(console_handling, terminal_is_left_as_it_is_while_the_other_stream_is_filtered) {
  probe_.output.terminal = true;
  set_loglevel::switch_on(probe_);
  platform::write(std_stream::output, "\x1b[32mout\n");
  platform::write(std_stream::error, "\x1b[32merr\n");
  EXPECT_EQ(output_->text, "\x1b[32mout\n");
  EXPECT_EQ(error_->text, "err\n");
}

TEST_F(console_handling, writer_that_held_the_stream_before_keeps_it_unfiltered) {
  // This is the recorder itself, fetched before switch_on. The filter goes in as a new sink and
  // the old one is not altered, so a holder of the old one still writes past it.
  const auto early = platform::current_sink(std_stream::error);
  set_loglevel::switch_on(probe_);
  early->write("\x1b[31mx\n");
  EXPECT_EQ(error_->text, "\x1b[31mx\n");
}

TEST_F(console_handling, console_without_virtual_terminal_is_converted) {
  probe_.output = {true, false, true};
  // Standard error is redirected while a console exists: its colours are removed on the way to the
  // recorder, but its title still goes to the window. Output is converted, so its recorder stays
  // empty and its text appears among the console calls.
  probe_.error = {true, false, false};
  set_loglevel::switch_on(probe_);
  platform::write(std_stream::output, "\x1b[31mred");
  platform::write(std_stream::error, "\x1b[31mred\x1b]0;t\x07");
  EXPECT_EQ(output_->text, "");
  EXPECT_EQ(error_->text, "red");
  EXPECT_EQ(probe_.window->calls, (std::vector<std::string>{"style fg=red", "text red", "title t"}));
  // One request for each stream, both being consoles here; compare the zero in the test without
  // any console.
  EXPECT_EQ(probe_.virtual_terminal_requests, 2);
}

TEST_F(console_handling, console_with_virtual_terminal_is_left_as_it_is) {
  probe_.output = {true, true, true};
  probe_.error = {true, true, true};
  set_loglevel::switch_on(probe_);
  platform::write(std_stream::error, "\x1b[31mred");
  EXPECT_EQ(error_->text, "\x1b[31mred");
  EXPECT_TRUE(probe_.window->calls.empty());
}

struct reset_case {
  const char* name;
  fake_probe::stream_setup output;
  std::string written_to_output;
  std::vector<std::string> console_calls;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class colour_reset : public console_handling, public testing::WithParamInterface<reset_case> {};

TEST_P(colour_reset, at_exit) {
  probe_.output = GetParam().output;
  set_loglevel::switch_on(probe_);
  set_loglevel::reset_colours(probe_);
  EXPECT_EQ(output_->text, GetParam().written_to_output);
  EXPECT_EQ(probe_.window->calls, GetParam().console_calls);
}

// The reset follows the treatment of standard output: an unchanged stream gets the sequence
// "\x1b[0m", a converted one gets a reset call on the console and no bytes, and a filtered one
// gets neither.
INSTANTIATE_TEST_SUITE_P(
    cases, colour_reset,
    testing::Values(reset_case{"terminal", {false, false, true}, "\x1b[0m", {}},
                    reset_case{"redirected", {false, false, false}, "", {}},
                    reset_case{"console_with_virtual_terminal", {true, true, true}, "\x1b[0m", {}},
                    reset_case{"console_without_virtual_terminal", {true, false, true}, "", {"reset"}},
                    reset_case{"redirected_beside_a_console", {true, false, false}, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(console_handling, reset_hands_over_what_a_filter_still_holds) {
  set_loglevel::switch_on(probe_);
  // "\x1b[3" could still become a colour sequence, so the filter passes on "tail" and holds the
  // rest. The reset is the last chance to hand it over; otherwise those bytes would be lost.
  platform::write(std_stream::output, "tail\x1b[3");
  EXPECT_EQ(output_->text, "tail");
  set_loglevel::reset_colours(probe_);
  EXPECT_EQ(output_->text, "tail\x1b[3");
}

}  // namespace
