// The main logger: level names, the record layout, refused levels, and a record
// that cannot be written.
#include "lingofold/error.h"
#include "lingofold/logger.h"
#include "platform/std_stream.h"
#include "tests/support/captured_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <system_error>

namespace {

namespace logger = lingofold::logger;
using testing::HasSubstr;

// This table is stricter than the one LOGLEVEL goes through: WARN, FATAL and lower case are
// accepted there and refused here.
TEST(MainLogger, LevelNamesMatchExactlyAsWritten) {
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"TRACE", 5}, {"DEBUG", 10}, {"INFO", 20}, {"SUCCESS", 25}, {"WARNING", 30}, {"ERROR", 40},
      {"CRITICAL", 50}, {"debug", std::nullopt}, {"Debug", std::nullopt}, {"10", std::nullopt},
      {"", std::nullopt}, {" DEBUG", std::nullopt}, {"WARN", std::nullopt}, {"FATAL", std::nullopt},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(logger::level_number(name), number) << "'" << name << "'";
}

TEST(MainLogger, RecordLayout) {
  // The level name is padded to eight characters before the separator: DEBUG takes three blanks of
  // padding and one more ahead of the bar. A line end inside the message is kept as it is.
  const std::string plain = logger::format_record(logger::debug_level, "two\nlines", {"fetch_chatgpt", 120}, false);
  EXPECT_TRUE(std::regex_match(plain, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \| DEBUG    \| )"
                                                 R"(lingofold:fetch_chatgpt:120 - two\nlines\n)")))
      << plain;
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);

  // The 23 characters between the first two codes are the time stamp: ten for the date, a blank,
  // and twelve for the time with milliseconds. The padding of ERROR lies inside the colour codes.
  const std::string coloured = logger::format_record(logger::error_level, "bad", {"main", 7}, true);
  EXPECT_TRUE(std::regex_match(coloured, std::regex("\x1b\\[32m[-0-9: .]{23}\x1b\\[0m \\| "
                                                    "\x1b\\[31m\x1b\\[1mERROR   \x1b\\[0m \\| "
                                                    "\x1b\\[36mlingofold\x1b\\[0m:\x1b\\[36mmain\x1b\\[0m:"
                                                    "\x1b\\[36m7\x1b\\[0m - \x1b\\[31m\x1b\\[1mbad\x1b\\[0m\n")))
      << coloured;
}

TEST(MainLogger, NegativeLevelIsRefused) {
  try {
    logger::add_handler({platform::std_stream::error, -5, false});
    FAIL() << "a negative level was taken";
  } catch (const lingofold::error& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid level value, it should be a positive integer, not: -5");
  }
  try {
    // Too large for 32 bits, so the message shows whether the level is kept at full width on its
    // way into the text.
    logger::add_handler({platform::std_stream::error, -5000000000, false});
    FAIL() << "a negative level was taken";
  } catch (const lingofold::error& e) {
    EXPECT_THAT(std::string(e.what()), testing::EndsWith("not: -5000000000"));
  }
  // A refused handler must not be left registered. This holds only if no earlier test in the
  // process leaves a handler behind.
  EXPECT_FALSE(logger::enabled(logger::critical_level));
}

class failing_sink : public platform::stream_sink {
 public:
  // Fails each write with the error of a full disk, whose system text the report is later checked
  // for.
  void write(std::string_view) override {
    throw std::system_error(ENOSPC, std::generic_category(), "write to standard output");
  }
};

TEST(MainLogger, RecordThatCannotBeWrittenIsReportedAndTheRunGoesOn) {
  const auto old_out = platform::current_sink(platform::std_stream::output);
  const test_support::captured_stream err(platform::std_stream::error);
  // Put in place before the handlers are added and taken out after they are removed, so no record
  // reaches the real output.
  platform::replace_sink(platform::std_stream::output, std::make_shared<failing_sink>());

  const int broken = logger::add_handler({platform::std_stream::output, logger::info_level, false});
  // Added after the broken handler, so its records show that a failure in one handler does not
  // keep a record from the next.
  const int working = logger::add_handler({platform::std_stream::error, logger::info_level, false});
  EXPECT_GT(working, broken);
  logger::info("first");
  logger::warning("second");
  // From here on no handler is left, and the record that follows must vanish without an error.
  logger::remove_handlers();
  logger::info("dropped");

  platform::replace_sink(platform::std_stream::output, old_out);

  // The report names the handler by the number add_handler returned, so the text is built from
  // that and not from a fixed number.
  const std::string header = "--- Logging error in handler #" + std::to_string(broken) + " ---\n";
  EXPECT_THAT(err.text(), HasSubstr(header + "Record was: INFO at lingofold:"));
  EXPECT_THAT(err.text(), HasSubstr("No space left on device\n--- End of logging error ---\n"));
  EXPECT_THAT(err.text(), HasSubstr(" - first\n"));
  EXPECT_THAT(err.text(), HasSubstr(" - second\n"));
  EXPECT_EQ(err.text().find("dropped"), std::string::npos);

  // Numbers are not reused after the handlers are removed.
  EXPECT_GT(logger::add_handler({platform::std_stream::error, logger::critical_level, false}), working);
  // Handlers belong to the whole process; one left here would break the test that expects no level
  // to be enabled.
  logger::remove_handlers();
}

}  // namespace
