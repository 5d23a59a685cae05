// How a run ends apart from its result: Ctrl+C and end of input (abort), a
// closed pipe on standard output, and an error that nothing handled.
#include "tests/cli/cli_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

namespace cli_test {
namespace {

using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

class cli_run_ends : public ::testing::Test {
 protected:
  // Starts `args`, waits until the relay has the request, then sends Ctrl+C.
  test_support::run_result interrupted_while_the_relay_answers(test_support::run_options options) {
    options.args = {"hello"};
    options.cwd = p.home.str();
    test_support::child process(test_support::lingofold_binary(), options);
    for (int i = 0; i < 2000 && p.relay.requests().empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(p.relay.requests().size(), 1u) << "the run made no request";
    std::this_thread::sleep_for(300ms);  // into the pause, or a few pieces into the body
    process.send_signal(SIGINT);
    return process.wait();
  }

  test_support::run_options options_for_the_relay() const {
    test_support::run_options options;
    options.env = p.env();
    options.timeout = 30s;
    return options;
  }

  program p;
};

// A run that waited for the relay instead would end with a time-out record and
// status 1 without the notice, or not within the test's time at all.
TEST_F(cli_run_ends, ctrl_c_while_the_relay_holds_the_request_open) {
  p.relay.script({{.pause_before = 60s}});
  const auto result = interrupted_while_the_relay_answers(options_for_the_relay());
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.err, "\nAborted.\n");
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(std::filesystem::exists(p.id_file())) << "the exit hook ran";
}

TEST_F(cli_run_ends, ctrl_c_while_the_relay_trickles_the_body) {
  test_support::relay_answer trickle;
  const std::string body = test_support::event_stream_answer("late reply", "c0ffee00-0000-1000-8000-00000000000f");
  for (std::size_t at = 0; at < body.size(); at += 2) trickle.trickle.emplace_back(100ms, body.substr(at, 2));
  p.relay.script({trickle});
  const auto result = interrupted_while_the_relay_answers(options_for_the_relay());
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.err, "\nAborted.\n");
  EXPECT_EQ(result.out, "") << "nothing printed of a reply that did not arrive";
  EXPECT_TRUE(std::filesystem::exists(p.id_file()));
}

TEST_F(cli_run_ends, the_abort_notice_is_red_on_a_terminal) {
  p.relay.script({{.pause_before = 60s}});
  auto options = options_for_the_relay();
  options.error_on_terminal = true;
  const auto result = interrupted_while_the_relay_answers(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(plain(result.err), EndsWith("\nAborted.\n"));
  EXPECT_THAT(result.err, HasSubstr("\x1b[31mAborted.\x1b[0m"));
}

TEST_F(cli_run_ends, end_of_input_while_waiting_for_enter) {
  // No words and no clipboard: the command waits for Enter on /dev/null.
  const auto result = p.run({});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, EndsWith("\nAborted.\n"));
  EXPECT_TRUE(p.relay.requests().empty());
  EXPECT_TRUE(std::filesystem::exists(p.id_file()));
}

TEST_F(cli_run_ends, a_closed_pipe_on_standard_output_ends_quietly) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--version"}, {"--help"}, {"hello"}}) {
    SCOPED_TRACE(args.front());
    test_support::run_options options = options_for_the_relay();
    options.args = args;
    options.close_output_early = true;
    const auto result = test_support::run_lingofold(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(cli_run_ends, an_unhandled_error_gives_the_crash_report_without_the_token) {
  // A copy tool that fails and repeats the token it was run with.
  const auto tool = p.home.write("bin/xclip",
                                 "#!/bin/sh\ncat > /dev/null\necho \"refused for $OPENAI_ACCESS_TOKEN\" >&2\nexit 1\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  auto env = p.env();
  const std::map<std::string, std::string> extra{{"DISPLAY", ":77"}, {"PATH", p.home.str() + "/bin:" + env["PATH"]}};
  const auto result = p.run({"hello"}, extra);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "hello\nreply\n");

  const auto lines = lines_of(result.err);
  const auto first = std::find(lines.begin(), lines.end(), "Unexpected error, after these calls (innermost last):");
  ASSERT_NE(first, lines.end()) << result.err;
  std::vector<std::string> calls;
  auto line = first + 1;
  for (; line != lines.end() && line->starts_with("  File \""); ++line) calls.push_back(*line);
  ASSERT_NE(line, lines.end());
  EXPECT_THAT(*line, testing::StartsWith("ClipboardError: "));
  EXPECT_THAT(*line, HasSubstr("refused for ***"));
  EXPECT_THAT(result.err, Not(HasSubstr("test-token-123")));

  // From the program's entry to the throw, each with file, line and function.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_THAT(calls.front(), testing::MatchesRegex("  File \"lingofold/main\\.cpp\", line [0-9]+, in main"));
  EXPECT_THAT(calls.back(), testing::MatchesRegex("  File \"lingofold/clipboard\\.cpp\", line [0-9]+, in lingofold::copy_reply"));
  const auto command = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.ends_with(", in lingofold::main"); });
  EXPECT_NE(command, calls.end()) << result.err;
}

}  // namespace
}  // namespace cli_test
