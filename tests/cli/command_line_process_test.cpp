// The command lines of the built program, one run each: status, standard
// output, the Error panel's message, and what reached the command.
#include "tests/cli/cli_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace cli_test {
namespace {

using ::testing::StartsWith;

// What standard output must hold after a run. `nothing` is checked as well: the output has to be
// empty.
enum class shows { nothing, version, help, reply };

// One row of the table. `name` becomes part of the test name, so it must be unique and made of
// letters, digits and underscores. The later members have defaults that mean "not expected", which
// lets the helpers below leave them out.
struct command_line_case {
  std::string name;
  std::vector<std::string> args;
  int status = 0;
  shows out = shows::nothing;
  std::string error{};                       // the Error panel's message; none when empty
  bool usage = false;                        // the usage and hint lines before the panel
  std::optional<std::string> sent{};         // the message that reached the relay
  std::string source{};                      // the source line printed before the reply
};

// Test names show the case by its name.
void PrintTo(const command_line_case& c, std::ostream* os) { *os << c.name; }

// A command line that is accepted and gets as far as the relay. `sent` is the whole chat message,
// prompt included, while `source` is only the text the user gave.
command_line_case reaches(std::string name, std::vector<std::string> args, std::string sent, std::string source) {
  return {std::move(name), std::move(args), 0, shows::reply, "", false, std::move(sent), std::move(source)};
}
// A command line that ends with status 2. `sent` stays unset, so the test also checks that no
// request went out.
command_line_case refused(std::string name, std::vector<std::string> args, std::string error, bool usage) {
  return {std::move(name), std::move(args), 2, shows::nothing, std::move(error), usage};
}
// An option that prints its screen and ends with status 0. Here too, no request may reach the
// relay.
command_line_case acts(std::string name, std::vector<std::string> args, shows out) {
  return {std::move(name), std::move(args), 0, out};
}

// One program and one relay serve all the cases, which spares a new home and relay for each. The
// price is that the recorded requests pile up from case to case.
class cli_command_line : public ::testing::TestWithParam<command_line_case> {
 protected:
  // Built when the suite starts and destroyed when it ends, and not as an ordinary static object,
  // so the relay exists only while these tests run.
  static void SetUpTestSuite() { shared = std::make_unique<program>(); }
  static void TearDownTestSuite() { shared.reset(); }
  static std::unique_ptr<program> shared;
};
std::unique_ptr<program> cli_command_line::shared;

TEST_P(cli_command_line, ends_as_expected) {
  const auto& c = GetParam();
  // The relay still holds the requests of earlier cases, so each case compares with the count from
  // before its own run.
  const std::size_t seen = shared->relay.requests().size();
  // A wide screen keeps each message on one line of its panel.
  const auto result = shared->run(c.args, {{"TERMINAL_WIDTH", "200"}});
  EXPECT_EQ(result.status, c.status) << result.err;

  switch (c.out) {
    case shows::nothing: EXPECT_EQ(result.out, ""); break;
    case shows::version: EXPECT_EQ(result.out, version_line); break;
    // Only the start is compared here; the rest of the screen depends on the width and has tests
    // of its own.
    case shows::help: EXPECT_THAT(result.out, StartsWith("\n Usage: lingofold [OPTIONS] [TEXT]...\n\n")); break;
    // The source line comes first and then the reply that `program` scripted, for example "hello
    // world\nreply\n".
    case shows::reply: EXPECT_EQ(result.out, c.source + "\nreply\n"); break;
  }

  if (c.error.empty()) {
    EXPECT_FALSE(error_message(result.err).has_value()) << result.err;
  } else {
    // The fallback text turns a missing panel into a readable mismatch and avoids an exception
    // from an empty optional.
    EXPECT_EQ(error_message(result.err).value_or("<no Error panel>"), c.error) << result.err;
    const std::string usage = "Usage: lingofold [OPTIONS] [TEXT]...\nTry 'lingofold --help' for help.\n";
    // Matching from the first byte checks both ways: the usage lines must be there when `usage` is
    // set, and the panel must come first when it is not.
    EXPECT_THAT(result.err, StartsWith(c.usage ? usage + "╭─ Error " : std::string("╭─ Error ")));
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << "no styles on a pipe";
  }
  if (c.out == shows::version || c.out == shows::help) {
    EXPECT_EQ(result.err, "");
  }

  const auto requests = shared->relay.requests();
  if (c.sent) {
    // Has to stop the test on failure, because the next line reads the last request and there may
    // be none.
    ASSERT_EQ(requests.size(), seen + 1) << "the command was not called";
    EXPECT_EQ(sent_message(requests.back()), *c.sent);
  } else {
    EXPECT_EQ(requests.size(), seen) << "the command was called";
  }
}

// The prompt for the cases that pass "-t English"; each one appends its own words.
const std::string in_english = default_prompt("English");

// The cases pin down an order. The whole line is parsed first, so an unknown option beats
// --version. Then --version or --help acts, whichever was given first, and only after that is
// --numb converted: "-n abc --version" still prints the version. A missing value, or a value given
// to a flag, is reported without the usage lines. Accepted numbers reach the prompt in plain form:
// " 4 ", "+4" and the full-width digit all give 4, and "1_0" gives 10.
INSTANTIATE_TEST_SUITE_P(
    edge_cases, cli_command_line,
    ::testing::Values(
        acts("version", {"--version"}, shows::version),
        acts("version_v", {"-v"}, shows::version),
        acts("version_V", {"-V"}, shows::version),
        acts("version_among_flags", {"-cv"}, shows::version),
        acts("version_before_converting_numb", {"-n", "abc", "--version"}, shows::version),
        refused("parsing_before_version", {"--version", "--bogus"}, "No such option: --bogus", true),
        acts("help_first", {"--help", "--version"}, shows::help),
        acts("version_first", {"--version", "--help"}, shows::version),
        acts("help_before_converting_numb", {"-n", "abc", "--help"}, shows::help),
        reaches("option_between_words", {"hello", "-t", "English", "world"}, in_english + "hello world",
                "hello world"),
        reaches("short_value_in_the_word", {"-tEnglish", "hello", "world"}, in_english + "hello world",
                "hello world"),
        reaches("long_value_after_equals", {"--to-lang=English", "hello", "world"}, in_english + "hello world",
                "hello world"),
        reaches("last_value_wins", {"-t", "French", "-t", "English", "hello"}, in_english + "hello", "hello"),
        refused("dash_number_is_an_option", {"-5", "apples"}, "No such option: -5", true),
        reaches("words_after_double_dash", {"--", "-5", "apples"}, default_prompt() + "-5 apples", "-5 apples"),
        reaches("lone_dash_is_a_word", {"-", "x"}, default_prompt() + "- x", "- x"),
        reaches("value_that_begins_with_a_dash", {"-t", "-x", "hi"}, default_prompt("-x") + "hi", "hi"),
        refused("value_missing", {"-t"}, "Option '-t' requires an argument.", false),
        refused("long_value_missing", {"hi", "--prompt"}, "Option '--prompt' requires an argument.", false),
        refused("flag_given_a_value", {"--clipb=yes"}, "Option '--clipb' does not take a value.", false),
        refused("numb_not_whole", {"-n", "2.5", "hi"},
                "Invalid value for '--numb' / '-n': '2.5' is not a valid integer.", true),
        refused("numb_empty", {"--numb=", "hi"}, "Invalid value for '--numb' / '-n': '' is not a valid integer.",
                true),
        refused("numb_quoted_with_double_quotes", {"-n", "it's"},
                "Invalid value for '--numb' / '-n': \"it's\" is not a valid integer.", true),
        reaches("numb_with_blanks", {"-n", " 4 ", "hi"}, default_prompt("中文", "4") + "hi", "hi"),
        reaches("numb_with_sign", {"-n", "+4", "hi"}, default_prompt("中文", "4") + "hi", "hi"),
        reaches("numb_with_underscore", {"--numb", "1_0", "hi"}, default_prompt("中文", "10") + "hi", "hi"),
        reaches("numb_full_width", {"-n", "４", "hi"}, default_prompt("中文", "4") + "hi", "hi"),
        reaches("numb_in_the_word", {"-n12", "hi"}, default_prompt("中文", "12") + "hi", "hi"),
        refused("close_to_numb", {"--nmb", "2"}, "No such option: --nmb Did you mean --numb?", true),
        refused("close_to_two", {"--clip", "x"}, "No such option: --clip (Possible options: --clipb, --help)", true),
        refused("close_to_none", {"--x"}, "No such option: --x", true),
        refused("h_is_no_option", {"-h"}, "No such option: -h", true),
        refused("parse_error_before_conversion", {"-n", "abc", "--bogus"}, "No such option: --bogus", true),
        refused("only_the_first_error", {"--bogus", "-t"}, "No such option: --bogus", true),
        reaches("own_prompt", {"-p", "Say: ", "hi"}, "Say: hi", "hi"),
        reaches("empty_prompt", {"--prompt=", "hi"}, "hi", "hi")),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace cli_test
