// set_loglevel in this process: the environment, the working folder and standard
// error are the test's own for each case.
#include "set_loglevel/set_loglevel.h"

#include "platform/std_stream.h"
#include "set_loglevel/logger.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>

namespace {

namespace fs = std::filesystem;
// The nearest value for numbers too large to hold: LOGLEVEL=99999999999999999999999 gives this,
// not the fallback 20.
constexpr auto int64_max = std::numeric_limits<std::int64_t>::max();
// The same at the lower end, for long negative numbers and for floats such as -1e30.
constexpr auto int64_min = std::numeric_limits<std::int64_t>::min();

// Stands in for standard error and keeps the bytes as they come, colour codes included.
class recording_sink final : public platform::stream_sink {
 public:
  // Appends and never clears, so the text covers everything written since the case began.
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// A working folder whose own (empty) .env stops the search before the
// machine's folders, a LOGLEVEL of the test's choosing, and standard error caught.
class set_loglevel_case : public testing::Test {
 protected:
  // Saves each piece of process state before changing it, so that TearDown can put it back. The
  // .env file must lie in place before a test calls set_loglevel, which looks for it from the
  // working folder.
  void SetUp() override {
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // the unsetenv that follows.
    if (const char* value = std::getenv("LOGLEVEL")) saved_loglevel_ = value;
    ::unsetenv("LOGLEVEL");
    saved_cwd_ = fs::current_path();
    dir_.write(".env", "");
    fs::current_path(dir_.path());
    // Must come before the replacement; in the other order the recorder itself would be saved and
    // TearDown would leave it installed.
    saved_error_ = platform::current_sink(platform::std_stream::error);
    platform::replace_sink(platform::std_stream::error, error_);
    // The logger is given the same recorder as the stream, so loader warnings and error records
    // end up in one text.
    set_loglevel::logger::create(error_);
  }

  // Runs after a failed assertion as well. It restores LOGLEVEL even when a load set it from a
  // file, but other variables that a file sets stay in the process, so the tests unset those
  // themselves.
  void TearDown() override {
    platform::replace_sink(platform::std_stream::error, saved_error_);
    set_loglevel::logger::create(saved_error_);
    // Leaves the scratch folder while it still exists, as dir_ is destroyed only after TearDown.
    fs::current_path(saved_cwd_);
    // Tells an unset LOGLEVEL from an empty one: an empty value is put back as empty.
    if (saved_loglevel_) {
      ::setenv("LOGLEVEL", saved_loglevel_->c_str(), 1);
    } else {
      ::unsetenv("LOGLEVEL");
    }
  }

  // Replaces the empty file from SetUp, so it has to be called before the set_loglevel call that
  // should see the text.
  void write_env_file(const std::string& text) { dir_.write(".env", text); }
  const std::string& standard_error() const { return error_->text; }

  test_support::scratch_dir dir_;

 private:
  std::optional<std::string> saved_loglevel_;
  fs::path saved_cwd_;
  std::shared_ptr<platform::stream_sink> saved_error_;
  std::shared_ptr<recording_sink> error_ = std::make_shared<recording_sink>();
};

struct loglevel_case {
  const char* name;
  std::optional<std::string> loglevel;  // nothing: not set
  // With the default fallback of 20, a row that expects 20 cannot tell a fallback from an accepted
  // 20: "info" and "trace" give the same number.
  std::int64_t expected;
};

// Joins the row parameter to the environment fixture, so each row starts with LOGLEVEL unset and
// an empty recorder.
class set_loglevel_reads_loglevel : public set_loglevel_case,
                                    public testing::WithParamInterface<loglevel_case> {};

TEST_P(set_loglevel_reads_loglevel, with_the_defaults) {
  if (GetParam().loglevel) ::setenv("LOGLEVEL", GetParam().loglevel->c_str(), 1);
  EXPECT_EQ(set_loglevel::set_loglevel(), GetParam().expected);
  EXPECT_EQ(standard_error(), "");  // no record, whatever LOGLEVEL holds
}

INSTANTIATE_TEST_SUITE_P(
    cases, set_loglevel_reads_loglevel,
    testing::Values(
        loglevel_case{"unset", std::nullopt, 20},
        // 10 in its accepted spellings.
        loglevel_case{"ten", "10", 10}, loglevel_case{"ten_with_blanks", "  10\t", 10},
        loglevel_case{"plus_ten", "+10", 10}, loglevel_case{"leading_zero", "010", 10},
        loglevel_case{"underscore", "1_0", 10}, loglevel_case{"arabic_indic_digits", "\u0661\u0660", 10},
        loglevel_case{"ideographic_space_around", "\u300010\u3000", 10},
        // Level names in any letter case.
        loglevel_case{"debug", "debug", 10}, loglevel_case{"Debug", "Debug", 10},
        loglevel_case{"DEBUG", "DEBUG", 10}, loglevel_case{"warn", "warn", 30},
        loglevel_case{"fatal", "fatal", 50}, loglevel_case{"critical", "CRITICAL", 50},
        loglevel_case{"error", "Error", 40}, loglevel_case{"warning", "warning", 30},
        loglevel_case{"info", "info", 20}, loglevel_case{"dotless_i_upper_cases_to_I", "warn\u0131ng", 30},
        // Numbers are returned unchanged, beyond the table too.
        loglevel_case{"hundred", "100", 100}, loglevel_case{"negative", "-5", -5},
        loglevel_case{"beyond_int64_is_clamped", "99999999999999999999999", int64_max},
        loglevel_case{"below_int64_is_clamped", "-99999999999999999999999", int64_min},
        // 0 counts as unset.
        loglevel_case{"zero", "0", 20}, loglevel_case{"minus_zero", "-0", 20},
        loglevel_case{"NOTSET", "NOTSET", 20}, loglevel_case{"notset", "notset", 20},
        // Fallbacks.
        loglevel_case{"empty", "", 20}, loglevel_case{"blank_before_name", " debug", 20},
        loglevel_case{"blank_after_name", "debug ", 20}, loglevel_case{"decimal_point", "10.0", 20},
        loglevel_case{"hex", "0x10", 20}, loglevel_case{"double_underscore", "1__0", 20},
        loglevel_case{"leading_underscore", "_10", 20}, loglevel_case{"trailing_underscore", "10_", 20},
        loglevel_case{"exponent", "1e1", 20}, loglevel_case{"sign_apart", "- 5", 20},
        loglevel_case{"trace", "trace", 20}, loglevel_case{"success", "success", 20},
        loglevel_case{"reference_not_expanded", "${OTHER}", 20}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses 15 because it differs from the default 20, which shows that the argument is what comes
// back.
TEST_F(set_loglevel_case, fallback_is_returned_when_loglevel_gives_nothing) {
  EXPECT_EQ(set_loglevel::set_loglevel(15), 15);
  ::setenv("LOGLEVEL", "NOTSET", 1);
  EXPECT_EQ(set_loglevel::set_loglevel(15), 15);
  EXPECT_EQ(set_loglevel::set_loglevel(0), 0);  // 0 comes back only from the fallback
}

// The mark variable is the evidence for reading the file: it appears in the environment only once
// a load has happened.
TEST_F(set_loglevel_case, force_returns_the_fallback_and_leaves_the_file_unread) {
  ::setenv("LOGLEVEL", "10", 1);
  ::unsetenv("LL_FORCE_MARK");
  write_env_file("LL_FORCE_MARK=1\n");
  EXPECT_EQ(set_loglevel::set_loglevel(20, true), 20);
  EXPECT_EQ(set_loglevel::set_loglevel(35, true), 35);
  // The text is no integer, so the argument itself converts to 20; the 10 in LOGLEVEL plays no
  // part.
  EXPECT_EQ(set_loglevel::set_loglevel("no number", true), 20);
  EXPECT_EQ(std::getenv("LL_FORCE_MARK"), nullptr);
  // The counter-check: without force the same setup yields 10 and sets the mark, so the earlier
  // null result was not due to a file that could not be found.
  EXPECT_EQ(set_loglevel::set_loglevel(), 10);
  EXPECT_STREQ(std::getenv("LL_FORCE_MARK"), "1");
  ::unsetenv("LL_FORCE_MARK");
}

TEST_F(set_loglevel_case, text_level_is_read_by_the_integer_rule_only) {
  // As an argument DEBUG is only text that is no integer and gives 20; in LOGLEVEL the same word
  // gives 10.
  EXPECT_EQ(set_loglevel::set_loglevel("DEBUG"), 20);
  EXPECT_EQ(set_loglevel::set_loglevel(" 35 "), 35);
  EXPECT_EQ(set_loglevel::set_loglevel(std::string("1_5")), 15);
}

TEST_F(set_loglevel_case, loglevel_from_the_file_or_the_environment) {
  write_env_file("LOGLEVEL=debug\n");
  EXPECT_EQ(set_loglevel::set_loglevel(), 10);
  // The load puts the value into the process environment, where it would also win over the file in
  // later calls.
  EXPECT_STREQ(std::getenv("LOGLEVEL"), "debug");

  ::setenv("LOGLEVEL", "30", 1);
  EXPECT_EQ(set_loglevel::set_loglevel(), 30);  // the environment's value wins
}

TEST_F(set_loglevel_case, file_is_loaded_also_when_loglevel_is_set) {
  ::setenv("LOGLEVEL", "30", 1);
  ::unsetenv("LL_LOADED_MARK");
  write_env_file("LL_LOADED_MARK=yes\n");
  EXPECT_EQ(set_loglevel::set_loglevel(), 30);
  EXPECT_STREQ(std::getenv("LL_LOADED_MARK"), "yes");
  ::unsetenv("LL_LOADED_MARK");
}

TEST_F(set_loglevel_case, bad_statement_is_warned_about_on_standard_error) {
  write_env_file("\n\nbad stuff\nLOGLEVEL=40\n");
  // The load goes on after a bad statement, so the LOGLEVEL on the next line still counts.
  EXPECT_EQ(set_loglevel::set_loglevel(), 40);
  EXPECT_EQ(standard_error(), "lingofold settings loader: unable to parse the statement starting at line 1\n");
}

// The mark becomes part of the key, so a variable with a longer name is set and LOGLEVEL stays
// unset.
TEST_F(set_loglevel_case, byte_order_mark_hides_a_first_line_loglevel) {
  write_env_file("\xEF\xBB\xBFLOGLEVEL=10\n");
  EXPECT_EQ(set_loglevel::set_loglevel(), 20);
  EXPECT_EQ(std::getenv("LOGLEVEL"), nullptr);
  ::unsetenv("\xEF\xBB\xBFLOGLEVEL");
}

// The line of the logging call in set_loglevel.cpp, as the record must name it.
int line_of_error_record() {
  std::ifstream source(LINGOFOLD_SOURCE_DIR "/set_loglevel/set_loglevel.cpp");
  std::string line;
  // Counts from 1, as the compiler numbers lines. The first line that contains the call's text
  // wins, even if it were in a comment, so that text must not appear earlier in the source.
  for (int number = 1; std::getline(source, line); ++number) {
    if (line.find("logger::error(") != std::string::npos) return number;
  }
  // Also reached when the source cannot be opened. The -1 then goes into the pattern, and the
  // match fails with the real record printed.
  return -1;
}

TEST_F(set_loglevel_case, failed_load_writes_one_error_record_and_passes_the_error_on) {
  ::setenv("LOGLEVEL", "10", 1);
  // The byte 0xFF cannot occur in UTF-8, so the whole load fails, although LOGLEVEL in the
  // environment is a valid 10.
  write_env_file("A=1\nB=\xFF\n");
  std::string text;
  try {
    set_loglevel::set_loglevel();
    FAIL() << "no error";
  } catch (const set_loglevel::load_error& e) {
    EXPECT_EQ(e.kind(), "UnicodeDecodeError");
    text = e.what();
  }
  // The dot does not match a line end and the whole text must match, so a second record or a stray
  // warning would fail the test.
  const std::regex record("\x1b\\[31m\\[E \\d{6} \\d{2}:\\d{2}:\\d{2} set_loglevel:" +
                          std::to_string(line_of_error_record()) + "\\]\x1b\\[39m (.*)\n");
  std::smatch match;
  // Stops the test on a mismatch, because the captured group read next exists only after a match.
  ASSERT_TRUE(std::regex_match(standard_error(), match, record)) << standard_error();
  EXPECT_EQ(match[1].str(), text);
  EXPECT_NE(text.find((dir_.path() / ".env").string()), std::string::npos) << text;
}

TEST_F(set_loglevel_case, failed_load_is_a_runtime_error_for_callers_that_know_no_more) {
  // C0 80 is an overlong form of NUL, which UTF-8 forbids.
  write_env_file("A=\xC0\x80\n");
  EXPECT_THROW(set_loglevel::set_loglevel(), std::runtime_error);
}

struct conversion_case {
  const char* name;
  // Built by implicit conversion, so the type written in the row matters: true tests the bool
  // path, 20 the int path, "15" the text path.
  set_loglevel::level_argument level;
  std::int64_t expected;
};

class level_argument_conversion : public testing::TestWithParam<conversion_case> {};

TEST_P(level_argument_conversion, converts) { EXPECT_EQ(GetParam().level.converted(), GetParam().expected); }

// Finite floats are cut toward zero and then clamped, so -12.9 gives -12 and 1e30 gives the int64
// maximum. Infinity and NaN have no integer value and give 20 instead.
INSTANTIATE_TEST_SUITE_P(
    cases, level_argument_conversion,
    testing::Values(
        conversion_case{"int", 20, 20}, conversion_case{"negative", -7, -7},
        conversion_case{"int64", std::int64_t{1} << 40, std::int64_t{1} << 40},
        conversion_case{"unsigned_beyond_int64", std::numeric_limits<unsigned long long>::max(), int64_max},
        conversion_case{"true", true, 1}, conversion_case{"false", false, 0},
        conversion_case{"float_cut_toward_zero", 12.9, 12}, conversion_case{"negative_float", -12.9, -12},
        conversion_case{"nan", std::nan(""), 20},
        conversion_case{"infinity", std::numeric_limits<double>::infinity(), 20},
        conversion_case{"huge_float_is_clamped", 1e30, int64_max},
        conversion_case{"huge_negative_float_is_clamped", -1e30, int64_min},
        conversion_case{"text", "15", 15}, conversion_case{"text_with_blanks", "\t-3 ", -3},
        conversion_case{"level_name_text", "DEBUG", 20}, conversion_case{"float_text", "10.0", 20},
        conversion_case{"empty_text", "", 20}, conversion_case{"nothing", std::nullopt, 20}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
