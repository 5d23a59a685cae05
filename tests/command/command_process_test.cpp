// The translation command as a user runs it: the source text from the words, the
// prompt, the empty-input hint, what is printed, and failures of the exchange.
// These runs have no display, so there is no clipboard to copy to.
#include "tests/command/command_fixture.h"

#include <gmock/gmock.h>

namespace command_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class Command : public command_fixture {};

// The words are joined with one space before anything is stripped, so an empty word still counts:
// "a", "", "b" becomes "a  b" with two spaces, and spacing inside the text is kept.
TEST_F(Command, WordsAreJoinedAndStrippedAtTheEndsOnly) {
  struct row {
    std::vector<std::string> words;
    std::string source;
  };
  // Stripping goes by Unicode white space and not just ASCII: U+3000, U+00A0 and U+2003 go from
  // the ends along with tab and newline. U+200B is no white space in Unicode, so it must stay at
  // both ends.
  const std::vector<row> rows{
      {{"  hello   world  "}, "hello   world"},
      {{"a", "", "b"}, "a  b"},
      {{"some", "text"}, "some text"},
      {{"\u3000full\u3000width\u3000"}, "full\u3000width"},
      {{"\u200bzero width\u200b"}, "\u200bzero width\u200b"},
      {{"\t\n mixed\u00a0\u2003"}, "mixed"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.source);
    answer_with("你好\n1. Hello");
    // The relay is shared by the runs of one test and keeps its earlier requests. Their count
    // before the run is therefore the index of the request this run sends.
    const auto before = relay_.requests().size();
    const auto result = run(r.words);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(sent_message(before), default_prompt() + r.source);
    // The echo shows the stripped source on a line of its own, then the reply, and the program
    // ends the output with a newline the reply does not have.
    EXPECT_EQ(result.out, r.source + "\n你好\n1. Hello\n");
    EXPECT_THAT(records(result.err, "DEBUG"), testing::Contains("text_str: " + r.source));
  }
}

TEST_F(Command, WithoutAClipboardTheReplyIsPrintedAndNotCopied) {
  // No answer is set here, so the "reply" expected below is what the relay sends by default.
  const auto result = run({"hello"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "hello\nreply\n");
  const auto warnings = records(result.err, "WARNING");
  // A fatal assertion, because the next lines index warnings[0].
  ASSERT_EQ(warnings.size(), 1u) << result.err;
  EXPECT_THAT(warnings[0], HasSubstr("not copied"));
  EXPECT_THAT(warnings[0], HasSubstr("DISPLAY"));
}

TEST_F(Command, PromptFromToLangAndNumb) {
  struct row {
    std::vector<std::string> args;
    std::string message;
  };
  // Counts below 1 fall back to 3, as the rows with 0 and -5 show, while 1 and 12 go through as
  // given. An empty -t is taken literally and leaves nothing between 翻成 and the comma. With -p the
  // given prompt replaces the default one whole, so -n and -t no longer show in the message; an
  // empty -p sends just the stripped text.
  const std::vector<row> rows{
      {{"--numb", "0", "text"}, default_prompt("中文", "3") + "text"},
      {{"--numb=-5", "text"}, default_prompt("中文", "3") + "text"},
      {{"-n", "1", "text"}, default_prompt("中文", "1") + "text"},
      {{"-n", "12", "text"}, default_prompt("中文", "12") + "text"},
      {{"-t", "English", "-n", "2", "some", "text"}, default_prompt("English", "2") + "some text"},
      {{"-t", "", "text"}, "将以下内容翻成，不要自由发挥，列出3个版本: \ntext"},
      {{"-p", "", "  text "}, "text"},
      {{"-p", "Say it in French: ", "-n", "0", "-t", "English", "text"}, "Say it in French: text"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    const auto before = relay_.requests().size();
    const auto result = run(r.args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(sent_message(before), r.message);
  }
}

// The expected bytes are spelled out without default_prompt(), so a slip in that helper, or a
// source file read in another encoding, cannot hide a changed prompt. The "3" has a literal of its
// own because a hex escape takes in every hex digit that follows: "\xba3" would be one escape.
TEST_F(Command, DefaultPromptByteForByte) {
  run({"x"});
  EXPECT_EQ(sent_message(),
            "\xe5\xb0\x86\xe4\xbb\xa5\xe4\xb8\x8b\xe5\x86\x85\xe5\xae\xb9\xe7\xbf\xbb\xe6\x88\x90"
            "\xe4\xb8\xad\xe6\x96\x87"
            "\xef\xbc\x8c\xe4\xb8\x8d\xe8\xa6\x81\xe8\x87\xaa\xe7\x94\xb1\xe5\x8f\x91\xe6\x8c\xa5\xef\xbc\x8c"
            "\xe5\x88\x97\xe5\x87\xba"
            "3"
            "\xe4\xb8\xaa\xe7\x89\x88\xe6\x9c\xac: \n"
            "x");
}

// Both word lists come to an empty source. No words give "" directly, and " ", "", U+3000 are
// joined to white space alone, which stripping removes. The newline given as input is the Enter
// key, and the run still ends with status 1.
TEST_F(Command, NoTextShowsTheHintAndWaitsForEnter) {
  for (const auto& words : {std::vector<std::string>{}, std::vector<std::string>{" ", "", "\u3000"}}) {
    const auto result = run(words, env(), "\n");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, std::string(empty_hint) + "\nPress Enter to continue...");
    EXPECT_THAT(records(result.err, "DEBUG"), testing::Contains("text_str: "));
    EXPECT_THAT(result.err, Not(HasSubstr("Aborted.")));
    // No clipboard on this machine: said once, then the hint as for an empty one.
    EXPECT_EQ(records(result.err, "WARNING").size(), 1u) << result.err;
  }
  EXPECT_TRUE(relay_.requests().empty());
}

TEST_F(Command, EndOfInputAtTheHintAborts) {
  // With no input the wait for Enter meets the end of input. The status is 1 as after Enter, so
  // the "Aborted." line on standard error is what tells the two endings apart.
  const auto result = run({}, env(), std::nullopt);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, std::string(empty_hint) + "\nPress Enter to continue...");
  EXPECT_THAT(result.err, HasSubstr("\nAborted.\n"));
  EXPECT_TRUE(relay_.requests().empty());
}

TEST_F(Command, HintIsGreenAndBoldOnATerminal) {
  // The options are filled in by hand because the fixture's run() has no parameter for a terminal
  // as standard output.
  test_support::run_options options;
  options.env = env();
  options.cwd = home_.str();
  options.input = "\n";
  options.output_on_terminal = true;
  const auto result = test_support::run_lingofold(options);
  EXPECT_EQ(result.status, 1);
  // A terminal turns each "\n" written to it into "\r\n", hence the carriage return. The styling
  // is reset before the line ends, so the Enter prompt is plain.
  EXPECT_THAT(result.out, HasSubstr(std::string("\x1b[32m\x1b[1m") + empty_hint + "\x1b[0m\r\n"
                                    "Press Enter to continue..."));
}

TEST_F(Command, EscapeSequencesReachATerminalButNotAFile) {
  answer_with("\x1b[1mbold\x1b[0m \x1b[?25hreply");
  const std::vector<std::string> words{"\x1b[31mred\x1b[0m", "word"};

  // Standard output a file, through the shell's redirection.
  const std::string out_file = home_.str() + "/out.txt";
  test_support::run_options to_file;
  // After -c and the script, sh takes the next argument as $0 and the rest as "$@". The program's
  // path and the words thus reach it without being split or expanded again, and exec makes the
  // program's exit status the one that is returned.
  to_file.args = {"-c", "exec \"$0\" \"$@\" > \"$OUT\"", test_support::lingofold_binary()};
  to_file.args.insert(to_file.args.end(), words.begin(), words.end());
  to_file.env = env();
  // The path of the output file travels in the environment, so the script needs no quoting for
  // whatever characters it holds.
  to_file.env["OUT"] = out_file;
  to_file.cwd = home_.str();
  auto result = test_support::run("/bin/sh", to_file);
  EXPECT_EQ(result.status, 0) << result.err;
  // The echoed source and the reply both lose their sequences, the private form "\x1b[?25h"
  // included.
  EXPECT_EQ(test_support::read_file(out_file), "red word\nbold reply\n");
  // The message carries the text as it was given.
  EXPECT_EQ(sent_message(), default_prompt() + "\x1b[31mred\x1b[0m word");

  // The hint, to a file.
  to_file.args = {"-c", "exec \"$0\" < /dev/null > \"$OUT\"", test_support::lingofold_binary()};
  // Standard input is /dev/null, so the wait for Enter ends at once and the run exits with 1. The
  // redirection truncates the file of the first run, which leaves the hint alone in it.
  result = test_support::run("/bin/sh", to_file);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(test_support::read_file(out_file), std::string(empty_hint) + "\nPress Enter to continue...");

  test_support::run_options on_terminal;
  on_terminal.args = words;
  on_terminal.env = env();
  on_terminal.cwd = home_.str();
  on_terminal.output_on_terminal = true;
  result = test_support::run_lingofold(on_terminal);
  EXPECT_EQ(result.status, 0) << result.err;
  // (The console's colour reset at exit may follow.)
  EXPECT_THAT(result.out, testing::StartsWith("\x1b[31mred\x1b[0m word\r\n\x1b[1mbold\x1b[0m \x1b[?25hreply\r\n"));
}

TEST_F(Command, EmptyReplyPrintsAnEmptyLineAndCopiesNothing) {
  answer_with("");
  const auto result = run({"hello"});
  EXPECT_EQ(result.status, 0) << result.err;
  // One newline ends the echoed source, the other is the line of the empty reply.
  EXPECT_EQ(result.out, "hello\n\n");
  // Not even tried: no word about a missing clipboard.
  EXPECT_TRUE(records(result.err, "WARNING").empty()) << result.err;
}

TEST_F(Command, ReplyThatIsNotTextIsPrintedInItsJsonForm) {
  struct row {
    nlohmann::json reply;
    std::string line;
    int status;
    bool copied;  // a copy was tried (here: the warning of the missing clipboard)
  };
  // Values that count as empty (null, false, 0) are printed but not offered to the clipboard, and
  // the run succeeds. 42 and true are copied in their printed form. A list or an object is printed
  // too, but then the run ends with status 1 and no copy is tried.
  const std::vector<row> rows{
      {42, "42", 0, true},
      {true, "true", 0, true},
      {nullptr, "", 0, false},
      {false, "false", 0, false},
      {0, "0", 0, false},
      {nlohmann::json::array({"a", 1}), "[\"a\",1]", 1, false},
      {nlohmann::json::object({{"k", "v"}}), "{\"k\":\"v\"}", 1, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.reply.dump());
    answer_with_value(r.reply);
    const auto result = run({"hello"});
    EXPECT_EQ(result.status, r.status) << result.err;
    EXPECT_EQ(result.out, "hello\n" + r.line + "\n");
    EXPECT_EQ(records(result.err, "WARNING").size(), r.copied ? 1u : 0u) << result.err;
    if (r.status == 1) {
      // The failure names the kind of value, so the expected words depend on whether the reply was
      // a list or an object.
      EXPECT_THAT(result.err, HasSubstr(r.reply.is_array() ? "not a list" : "not an object"));
    }
  }
}

TEST_F(Command, FailureToReadTheReplyIsRecordedOnceMoreAndEndsTheRun) {
  test_support::relay_answer answer;
  // The data line stops before the value of "message", so it is not complete JSON and cannot be
  // parsed.
  answer.body = "data: {\"message\": \n\ndata: [DONE]\n\n";
  relay_.script({answer});
  const auto result = run({"hello"});
  EXPECT_EQ(result.status, 1);
  // Not even the source text is echoed when the exchange fails.
  EXPECT_EQ(result.out, "");
  const auto errors = records(result.err, "ERROR");
  ASSERT_EQ(errors.size(), 2u) << result.err;
  // The same message is recorded twice, and it must not be empty, or two blank records would pass
  // as equal.
  EXPECT_EQ(errors[0], errors[1]);
  EXPECT_FALSE(errors[1].empty());
}

TEST_F(Command, RunThatFetchEndsItselfPassesThroughUntouched) {
  auto vars = env();
  // Without the token the run ends before any request is made.
  vars.erase("OPENAI_ACCESS_TOKEN");
  const auto result = run({"hello"}, vars);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // ElementsAre asks for exactly one error record, unlike the failed reading of a reply, which
  // leaves two.
  EXPECT_THAT(records(result.err, "ERROR"), ElementsAre("acceses_token is None, cant proceed"));
  EXPECT_TRUE(relay_.requests().empty());
}

}  // namespace
}  // namespace command_test
