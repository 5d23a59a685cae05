// The reading of command-line words into parameter values, and the first
// usage error when they do not fit.
#include "lingofold/cli/parser.h"

#include <gtest/gtest.h>

namespace lingofold::cli {
namespace {

using words = std::vector<std::string>;

// One accepted command line and what parse_words must make of it. The fields are in the order the
// table below fills them, so inserting one in the middle shifts the later positional values of the
// cases.
struct accepted_case {
  std::string name;
  words input;
  words text;
  // An absent value and an empty one are different results: --prompt= must give an empty string,
  // not no value.
  std::optional<std::string> to_lang{}, numb{}, prompt{};
  // For a flag only its presence is compared, not the text stored for it.
  bool clipb = false, version = false, help = false;
  // Left empty, the order is not checked at all, so a case that cares about it must spell it out.
  std::vector<parameter_id> order{};
};

// Test names show the case by its name.
void PrintTo(const accepted_case& c, std::ostream* os) { *os << c.name; }

class cli_accepted : public ::testing::TestWithParam<accepted_case> {};

// Checks every field against the case, so an option that turns up without being asked for fails
// the test as well as one that is lost.
TEST_P(cli_accepted, gives_the_values) {
  const auto& c = GetParam();
  const auto result = parse_words(c.input);
  // The message is read from the usage_error only when the assertion fails. It has to be an
  // ASSERT, since the std::get below would throw on the other alternative.
  ASSERT_TRUE(std::holds_alternative<parsed_words>(result)) << std::get<usage_error>(result).message;
  const auto& parsed = std::get<parsed_words>(result);
  EXPECT_EQ(parsed.text, c.text);
  EXPECT_EQ(parsed.value_of(parameter_id::to_lang), c.to_lang);
  EXPECT_EQ(parsed.value_of(parameter_id::numb), c.numb);
  EXPECT_EQ(parsed.value_of(parameter_id::prompt), c.prompt);
  EXPECT_EQ(parsed.value_of(parameter_id::clipb).has_value(), c.clipb);
  EXPECT_EQ(parsed.value_of(parameter_id::version).has_value(), c.version);
  EXPECT_EQ(parsed.value_of(parameter_id::help).has_value(), c.help);
  // Repeated options count once here: -t French --to-lang German -t English must leave a single
  // to_lang in the order, with English as its value.
  if (!c.order.empty()) {
    EXPECT_EQ(parsed.order, c.order);
  }
}

using P = parameter_id;
// Fills the places of options that a case does not give, so that later positional fields can be
// reached.
const std::optional<std::string> none;

// An option that takes a value takes whatever follows it, be it the rest of its word or the whole
// next word. So -ctEnglish is the flag c and then t with English, -tcv is t with cv and sets no
// flags, and -t -- x uses up the double dash as the value and leaves x as text. Only a double dash
// that no option has taken ends the options. The case names become test names, so they must be
// unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    words, cli_accepted,
    ::testing::Values(
        accepted_case{"nothing", {}, {}},
        accepted_case{"options_between_words", {"hello", "-t", "English", "world"}, {"hello", "world"}, "English"},
        accepted_case{"short_value_in_the_word", {"-tEnglish", "hello"}, {"hello"}, "English"},
        accepted_case{"long_value_after_equals", {"--to-lang=English", "hello"}, {"hello"}, "English"},
        accepted_case{"empty_value_after_equals", {"--prompt="}, {}, none, none, ""},
        accepted_case{"only_the_first_equals_splits", {"--prompt=a=b"}, {}, none, none, "a=b"},
        accepted_case{"last_value_wins", {"-t", "French", "--to-lang", "German", "-t", "English", "hello"},
                      {"hello"}, "English", none, none, false, false, false, {P::to_lang}},
        accepted_case{"value_that_begins_with_a_dash", {"-t", "-x", "hi"}, {"hi"}, "-x"},
        accepted_case{"value_that_is_a_double_dash", {"-t", "--", "x"}, {"x"}, "--"},
        accepted_case{"long_option_takes_a_dash_value", {"--numb", "-3"}, {}, none, "-3"},
        accepted_case{"double_dash_ends_the_options", {"a", "--", "-5", "--help", "-t"}, {"a", "-5", "--help", "-t"}},
        accepted_case{"lone_dash_is_a_word", {"-", "x"}, {"-", "x"}},
        accepted_case{"empty_word_is_a_word", {"", "b"}, {"", "b"}},
        accepted_case{"combined_flags", {"-cv"}, {}, none, none, none, true, true, false, {P::clipb, P::version}},
        accepted_case{"flag_then_value_in_one_word", {"-ctEnglish"}, {}, "English", none, none, true},
        accepted_case{"value_letters_that_name_flags", {"-tcv"}, {}, "cv"},
        accepted_case{"short_equals_is_part_of_the_value", {"-t=x"}, {}, "=x"},
        accepted_case{"numb_kept_as_written", {"-n", " 4 "}, {}, none, " 4 "},
        accepted_case{"help_and_version_in_order", {"--help", "-V", "--version"}, {}, none, none, none, false, true,
                      true, {P::help, P::version}},
        accepted_case{"words_in_any_script", {"中文", "-t", "日本語"}, {"中文"}, "日本語"}),
    [](const auto& info) { return info.param.name; });

// One command line that must be refused, with the exact message and whether the usage lines go
// with it.
struct refused_case {
  std::string name;
  words input;
  std::string message;
  usage_lines usage;
};

// Test names show the case by its name.
void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

class cli_refused : public ::testing::TestWithParam<refused_case> {};

// Compares the whole message, so a change of wording, quoting or suggestions in the parser must be
// made in the table too.
TEST_P(cli_refused, with_the_first_error) {
  const auto& c = GetParam();
  const auto result = parse_words(c.input);
  // Stops here if the words were accepted, because the std::get below would throw.
  ASSERT_TRUE(std::holds_alternative<usage_error>(result));
  const auto& error = std::get<usage_error>(result);
  EXPECT_EQ(error.message, c.message);
  EXPECT_EQ(error.usage, c.usage);
}

// Short names for the table: an unknown option comes with the usage lines, while a missing or
// unwanted value of a known option comes without them.
constexpr auto shown = usage_lines::shown;
constexpr auto left_out = usage_lines::left_out;

// Parsing stops at the first word that does not fit. In -t x --clipb=1 --bogus the x goes to -t,
// so --clipb=1 is the error and --bogus is not reported. The message names the option without its
// value, as --bogus=1 shows, and within combined letters it names just the failing one, as -cx
// gives -x.
INSTANTIATE_TEST_SUITE_P(
    words, cli_refused,
    ::testing::Values(
        refused_case{"unknown_long", {"--version", "--bogus"}, "No such option: --bogus", shown},
        refused_case{"unknown_long_with_value", {"--bogus=1"}, "No such option: --bogus", shown},
        refused_case{"long_names_are_exact", {"--Help"}, "No such option: --Help (Possible options: --clipb, --help)",
                     shown},
        refused_case{"no_prefix_matching", {"--to"}, "No such option: --to Did you mean --to-lang?", shown},
        refused_case{"close_to_one", {"--nmb", "2"}, "No such option: --nmb Did you mean --numb?", shown},
        refused_case{"close_to_two", {"--clip", "x"}, "No such option: --clip (Possible options: --clipb, --help)",
                     shown},
        refused_case{"close_to_none", {"--x"}, "No such option: --x", shown},
        refused_case{"number_as_short_option", {"-5", "apples"}, "No such option: -5", shown},
        refused_case{"h_is_not_help", {"-h"}, "No such option: -h", shown},
        refused_case{"unknown_letter_after_a_flag", {"-cx"}, "No such option: -x", shown},
        refused_case{"unknown_letter_in_any_script", {"-中"}, "No such option: -中", shown},
        refused_case{"short_value_missing", {"-t"}, "Option '-t' requires an argument.", left_out},
        refused_case{"combined_value_missing", {"-cn"}, "Option '-n' requires an argument.", left_out},
        refused_case{"long_value_missing", {"hi", "--to-lang"}, "Option '--to-lang' requires an argument.", left_out},
        refused_case{"flag_given_a_value", {"--clipb=yes"}, "Option '--clipb' does not take a value.", left_out},
        refused_case{"flag_given_an_empty_value", {"--version="}, "Option '--version' does not take a value.",
                     left_out},
        refused_case{"only_the_first_error", {"--bogus", "-t"}, "No such option: --bogus", shown},
        refused_case{"errors_in_word_order", {"-t", "x", "--clipb=1", "--bogus"},
                     "Option '--clipb' does not take a value.", left_out}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lingofold::cli
