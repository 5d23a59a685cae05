// The .env grammar, case by case: the file's text, the environment before the
// load, and what the load sets and warns about.
#include "set_loglevel/dotenv.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using set_loglevel::dotenv::environment;
using set_loglevel::dotenv::name_rule;

// One row is one complete load. load_text writes the file text into a folder of its own, hands the
// row's environment to the loader through a callback and records what the loader reports back; the
// test then compares the recorded pairs and the warning text with the row. A row fails on an extra
// setting or warning as well as on a lacking one.
struct grammar_case {
  // Becomes the last part of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores.
  const char* name;
  // Built from a string literal, so a NUL byte in the literal would end the text there; such a row
  // would need an explicit length.
  std::string file;
  // A name listed here is never set from the file, and a reference looks here before it looks at
  // earlier statements: with X=env here and X=file in the text, ${X} gives env.
  environment before;
  // Compared as a sequence, so order and repetition count: A=1, B=2, A=3 must give one pair for A,
  // with 3, ahead of B.
  environment set;            // in the order the load sets them
  std::vector<int> warnings;  // lines named by the bad-statement warnings
};

struct load_outcome {
  environment set;
  // Joined without a separator, as each warning brings its own line end.
  std::string warnings;
};

// Runs one load and returns what reached the callbacks. They hold references to this function's
// locals, so they must not be called after it returns.
load_outcome load_text(const std::string& file, const environment& before, name_rule rule) {
  test_support::scratch_dir dir;
  dir.write(".env", file);
  load_outcome outcome;
  set_loglevel::dotenv::load_options options;
  options.start_folder = dir.path();
  options.rule = rule;
  // Hands out the row's environment unchanged on each call. Values set during the load do not show
  // up in it, so a reference to an earlier key of the file, as in B=${A}-y, must be resolved from
  // what the loader itself remembers.
  options.snapshot = [&] { return before; };
  // Records the call and changes no real variable, so a row leaves nothing to undo and repeated
  // calls for one name would stay visible.
  options.set = [&](const std::string& name, const std::string& value) { outcome.set.emplace_back(name, value); };
  options.warn = [&](std::string_view line) { outcome.warnings += line; };
  // Rows with bad statements pass here too: a bad statement brings a warning, not a failed load.
  // The check does not stop the test, so the outcome is still compared.
  EXPECT_TRUE(set_loglevel::dotenv::load(options));
  return outcome;
}

// An empty list gives an empty text, which makes a row without line numbers assert that nothing
// was warned about.
std::string warnings_for(const std::vector<int>& lines) {
  std::string text;
  for (const int line : lines) text += set_loglevel::dotenv::bad_statement_warning(line);
  return text;
}

const std::vector<grammar_case> exact_cases = {
    // Blank lines and comments.
    {"only_blank_lines_and_comments", "\n\n# one\n   # two\n\t\n", {}, {}, {}},
    {"comment_after_unquoted_value_needs_white_space", "A=1 # c\nB=1#c\nC=a\t#b\nD=x #y #z\n", {},
     {{"A", "1"}, {"B", "1#c"}, {"C", "a"}, {"D", "x"}}, {}},
    {"hash_right_after_equals_starts_the_value", "A=  #x y\nB=#\n", {}, {{"A", "#x y"}, {"B", "#"}}, {}},
    {"comment_as_key_position", "# A=1\nexport # B=2\n", {}, {}, {}},

    // Keys already in the environment keep their values, also empty ones.
    {"already_set_keeps_its_value", "A=file\nB=2\n", {{"A", "env"}}, {{"B", "2"}}, {}},
    {"already_set_empty_keeps_its_value", "A=file\n", {{"A", ""}}, {}, {}},

    // Empty values, keys without values, repeated keys.
    {"empty_values", "A=\nB=   \nC=\t\t# comment\nD=", {}, {{"A", ""}, {"B", ""}, {"C", "# comment"}, {"D", ""}}, {}},
    {"key_without_value_sets_nothing", "A\nB # comment\n", {}, {}, {}},
    {"key_without_value_undoes_an_earlier_value", "A=1\nA\n", {}, {}, {}},
    {"later_value_wins_in_first_key_order", "A=1\nB=2\nA=3\n", {}, {{"A", "3"}, {"B", "2"}}, {}},

    // export.
    {"export_with_blank_or_tab", "export A=1\nexport\tB=2\nexport   C=3\n", {}, {{"A", "1"}, {"B", "2"}, {"C", "3"}}, {}},
    {"export_in_capitals_is_a_key_of_its_own", "EXPORT A=1\nB=2\n", {}, {{"B", "2"}}, {1}},
    {"export_without_blank_starts_the_key", "exportA=1\nexport=2\nexport_B\n", {}, {{"exportA", "1"}, {"export", "2"}}, {}},

    // Blanks around "=", inner blanks and quotes of unquoted values, trailing white space.
    {"blanks_around_equals", "A  =  1\nB\t=\tx y\n", {}, {{"A", "1"}, {"B", "x y"}}, {}},
    {"unquoted_value_keeps_inner_blanks_and_quotes", "A=it's \"so\"  here   \n", {}, {{"A", "it's \"so\"  here"}}, {}},

    // Quoted keys and values.
    {"single_quoted_key", "'my key'=v\n'a\nb'=w\n", {}, {{"my key", "v"}, {"a\nb", "w"}}, {}},
    {"quoted_value_keeps_blank_and_hash", "A='a #b'\nB=\"x # y\"\n", {}, {{"A", "a #b"}, {"B", "x # y"}}, {}},
    {"comment_after_closing_quote", "A=\"x\" # c\nB='y'#c\nC=\"z\"   \n", {}, {{"A", "x"}, {"B", "y"}, {"C", "z"}}, {}},
    {"text_after_closing_quote_is_bad", "A=\"x\" y\nB=2\n", {}, {{"B", "2"}}, {1}},
    {"empty_quotes_give_empty_values", "A=''\nB=\"\"\n", {}, {{"A", ""}, {"B", ""}}, {}},

    // Escapes.
    {"backslash_n_in_double_and_single_quotes", "A=\"a\\nb\"\nB='a\\nb'\n", {}, {{"A", "a\nb"}, {"B", "a\\nb"}}, {}},
    {"backslash_x_stays_in_both", "A=\"\\x41\"\nB='\\x41'\nC=\"\\u00e9\\$\\1\"\n", {},
     {{"A", "\\x41"}, {"B", "\\x41"}, {"C", "\\u00e9\\$\\1"}}, {}},
    {"double_quote_escapes", "A=\"\\a\\b\\f\\n\\r\\t\\v\\\\\\'\\\"\"\n", {}, {{"A", "\a\b\f\n\r\t\v\\'\""}}, {}},
    {"single_quote_escapes", "A='\\\\ \\' \\\" \\t'\n", {}, {{"A", "\\ ' \\\" \\t"}}, {}},
    {"escapes_are_not_scanned_again", "A=\"\\\\n\"\n", {}, {{"A", "\\n"}}, {}},
    {"unquoted_value_has_no_escapes", "A=a\\nb\\\\\n", {}, {{"A", "a\\nb\\\\"}}, {}},
    {"double_quoted_value_ending_in_two_backslashes", "A=\"C:\\\\dir\\\\\"\nB=\"x\"\n", {},
     {{"A", "C:\\dir\\"}, {"B", "x"}}, {}},
    {"backslash_before_the_last_quote_of_the_file", "A=\"abc\\\"\nB=2\n", {}, {{"A", "abc\\"}, {"B", "2"}}, {}},
    {"escaped_quotes_inside", "A=\"say \\\"hi\\\"\"\nB='it\\'s'\n", {}, {{"A", "say \"hi\""}, {"B", "it's"}}, {}},

    // Values across lines and line ends.
    {"quoted_value_spanning_crlf_lines", "A=\"line1\r\nline2\"\r\nB=ok\r\nbad stuff\r\nC=3\r\n", {},
     {{"A", "line1\nline2"}, {"B", "ok"}, {"C", "3"}}, {4}},
    {"lone_cr_ends_lines", "A=1\rB='x\ry'\rbad stuff\r", {}, {{"A", "1"}, {"B", "x\ny"}}, {4}},

    // Bad statements and their line numbers.
    {"bad_after_two_blank_lines_names_the_first_blank_line", "A=1\n\n\nbad stuff\nB=2\n", {},
     {{"A", "1"}, {"B", "2"}}, {2}},
    {"bad_first_statement_after_blank_lines_is_line_1", "\n\n=x\nB=2\n", {}, {{"B", "2"}}, {1}},
    {"bad_after_a_multi_line_value", "A='x\ny'\n\nbad stuff\nB=2\n", {}, {{"A", "x\ny"}, {"B", "2"}}, {3}},
    {"several_bad_statements_in_order", "=1\nA=1\n\"q\"x=2\nB b\n", {}, {{"A", "1"}, {"\"q\"x", "2"}}, {1, 4}},
    {"unclosed_quoted_key", "A=1\n'abc\nB=1\n", {}, {{"A", "1"}, {"B", "1"}}, {2}},
    {"empty_quoted_key", "''=2\nC=3\n", {}, {{"C", "3"}}, {1}},
    {"quoted_key_runs_to_the_next_quote", "'abc\nB=1\n'=2\n'x'y=3\nC=4\n", {}, {{"abc\nB=1\n", "2"}, {"C", "4"}}, {4}},
    {"value_quote_never_closed", "A=\"abc\nB=1\n", {}, {{"B", "1"}}, {1}},
    {"export_alone_before_end", "A=1\nexport ", {}, {{"A", "1"}}, {2}},

    // Expansion.
    {"reference_to_environment_and_earlier_keys", "A=${HOME_X}/x\nB=${A}-y\nC=${NOPE}\n", {{"HOME_X", "/h"}},
     {{"A", "/h/x"}, {"B", "/h/x-y"}, {"C", ""}}, {}},
    {"defaults", "D=${NOPE:-dflt}\nE=\nF=${E:-dflt}\nG=${HOME_X:-d}\nH=${NOPE:-}\nI=${NOPE:-a:-b}\n",
     {{"HOME_X", "/h"}}, {{"D", "dflt"}, {"E", ""}, {"F", ""}, {"G", "/h"}, {"H", ""}, {"I", "a:-b"}}, {}},
    {"environment_wins_over_earlier_file_value", "X=file\nY=${X}\n", {{"X", "env"}}, {{"Y", "env"}}, {}},
    {"environment_empty_value_wins_over_default", "Y=${X:-d}\n", {{"X", ""}}, {{"Y", ""}}, {}},
    {"reference_to_a_later_key", "A=${B}\nB=1\n", {}, {{"A", ""}, {"B", "1"}}, {}},
    {"reference_to_key_without_value", "K\nL=${K:-d}\n", {}, {{"L", ""}}, {}},
    {"reference_sees_the_latest_earlier_statement", "A=1\nA=2\nB=${A}\nA=3\n", {}, {{"A", "3"}, {"B", "2"}}, {}},
    {"incomplete_references_stay", "A=$B\nB=${C\nC=${D:x}\nD=$\nE=${X:x} ${Y}\n", {{"Y", "y"}},
     {{"A", "$B"}, {"B", "${C"}, {"C", "${D:x}"}, {"D", "$"}, {"E", "${X:x} y"}}, {}},
    {"backslash_before_reference_stays", "A=\\${Y}\nB=\"\\${Y}\"\n", {{"Y", "y"}}, {{"A", "\\y"}, {"B", "\\y"}}, {}},
    {"single_quoted_values_are_expanded", "A='${Y}'\n", {{"Y", "y"}}, {{"A", "y"}}, {}},
    {"replacement_is_not_scanned_again", "A=${R}\nB=${X:-${Y}}\n", {{"R", "${Y}"}, {"Y", "y"}},
     {{"A", "${Y}"}, {"B", "${Y}"}}, {}},
    {"empty_name", "A=${}\nB=${:-d}\n", {}, {{"A", ""}, {"B", "d"}}, {}},

    // The byte-order mark belongs to the first key.
    {"byte_order_mark_is_a_key_character", "\xEF\xBB\xBFLOGLEVEL=10\nB=1\n", {},
     {{"\xEF\xBB\xBFLOGLEVEL", "10"}, {"B", "1"}}, {}},

    // White space beyond ASCII.
    {"unicode_white_space", "A=1\u3000#c\nB=x\u200b#c\nC\u0085=1\nD=1\u00a0\n", {},
     {{"A", "1"}, {"B", "x\u200b#c"}, {"C", "1"}, {"D", "1"}}, {}},
};

class dotenv_grammar : public testing::TestWithParam<grammar_case> {};

// Both comparisons run even if the first fails, so one run shows wrong values and wrong warnings
// together.
TEST_P(dotenv_grammar, sets_and_warns) {
  const grammar_case& c = GetParam();
  // The rule is passed in rather than taken from the platform, which lets both tables run in the
  // same build.
  const auto outcome = load_text(c.file, c.before, name_rule::exact);
  EXPECT_EQ(outcome.set, c.set);
  EXPECT_EQ(outcome.warnings, warnings_for(c.warnings));
}

// Names each test after its row instead of its index. A repeated or malformed name stops the test
// program when the tests are registered.
INSTANTIATE_TEST_SUITE_P(cases, dotenv_grammar, testing::ValuesIn(exact_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The Windows rules: environment names seen in upper case.
const std::vector<grammar_case> upper_case_cases = {
    {"override_test_ignores_letter_case", "path_x=1\nB=2\n", {{"Path_X", "p"}}, {{"B", "2"}}, {}},
    {"set_under_the_upper_case_name", "lower=1\nMiXed=2\n", {}, {{"LOWER", "1"}, {"MIXED", "2"}}, {}},
    {"lower_case_reference_misses_the_environment", "A=${var}\nB=${var:-d}\nC=${VAR}\n", {{"Var", "v"}},
     {{"A", ""}, {"B", "d"}, {"C", "v"}}, {}},
    {"lower_case_reference_finds_the_file_key_as_written", "var=f\nC=${var}\n", {{"VAR", "v"}}, {{"C", "f"}}, {}},
    {"first_spelling_of_a_name_wins", "a=1\nA=2\n", {}, {{"A", "1"}}, {}},
};

// A suite of its own, because each table given to a suite runs through all of that suite's tests;
// sharing dotenv_grammar would run these rows under the exact rule too.
class dotenv_upper_case_names : public testing::TestWithParam<grammar_case> {};

// Names are folded for the override test and for setting: path_x meets Path_X as PATH_X and is
// left alone. References are looked up as written, so ${var} misses VAR in the environment yet
// finds a file key var. Two spellings of one name are two keys that fold together, and the first
// one set wins: a=1 then A=2 gives A=1, whereas a key repeated in the same spelling takes its last
// value.
TEST_P(dotenv_upper_case_names, sets_and_warns) {
  const grammar_case& c = GetParam();
  const auto outcome = load_text(c.file, c.before, name_rule::upper_case);
  EXPECT_EQ(outcome.set, c.set);
  EXPECT_EQ(outcome.warnings, warnings_for(c.warnings));
}

INSTANTIATE_TEST_SUITE_P(cases, dotenv_upper_case_names, testing::ValuesIn(upper_case_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins the wording itself. The tables build their expected warnings with the same function, so
// they would follow a changed text without failing.
TEST(dotenv_warning, names_the_settings_loader_and_the_line) {
  EXPECT_EQ(set_loglevel::dotenv::bad_statement_warning(12),
            "lingofold settings loader: unable to parse the statement starting at line 12\n");
}

}  // namespace
