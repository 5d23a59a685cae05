// The command and the desktop's clipboard: a real X clipboard under Xvfb, and stub
// tools first on PATH for what a real one cannot be made to do (fail, be busy,
// hang, be missing, be Wayland's).
#include "tests/command/command_fixture.h"
#include "tests/command/xvfb_display.h"

#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>
#include <thread>
#include <sstream>

namespace command_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// GoogleTest builds a new fixture object for each test, so x_ is created afresh and ends with the
// test.
class RealClipboard : public command_fixture {
 protected:
  // Starts from the shared environment and replaces DISPLAY, so the child talks to the display of
  // x_ and not to one named in that environment.
  std::map<std::string, std::string> env_with_display() const {
    auto vars = env();
    vars["DISPLAY"] = x_.name();
    return vars;
  }
  xvfb_display x_;
};

TEST_F(RealClipboard, ReplyIsOnTheClipboardAfterTheProgramHasEnded) {
  // The reply holds a CRLF, leading blanks and a trailing blank, so trimming or newline conversion
  // on the way to the clipboard would show. The clipboard is read once run() has returned: under X
  // the owner of a selection serves its data, so something must still be serving it after the
  // program has exited.
  answer_with("早上好\r\n  1. Good morning ");
  const auto result = run({"hello"}, env_with_display());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "hello\n早上好\r\n  1. Good morning \n");
  EXPECT_EQ(x_.clipboard(), "早上好\r\n  1. Good morning ");
  EXPECT_TRUE(records(result.err, "WARNING").empty()) << result.err;
}

TEST_F(RealClipboard, NoWordsReadTheClipboardUnchanged) {
  // No arguments and arguments made of blanks both have to lead to the clipboard.
  for (const auto& words : {std::vector<std::string>{}, std::vector<std::string>{"  ", ""}}) {
    x_.set_clipboard("  早上好\r\n");
    // The relay keeps its requests across both rounds, so the count before a run is the index of
    // the request that run makes: 0 in the first round, 1 in the second.
    const auto before = relay_.requests().size();
    const auto result = run(words, env_with_display());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(sent_message(before), default_prompt() + "  早上好\r\n");
    // What is printed loses the outer blanks and the CR, while the message sent above keeps them.
    EXPECT_EQ(result.out, "早上好\nreply\n");
    // records() splits at "\n" alone, so the CR stays at the end of the record. The three blanks
    // are one after the colon and the two that open the text.
    EXPECT_THAT(records(result.err, "DEBUG"), testing::Contains("text_str:   早上好\r"));
  }
}

TEST_F(RealClipboard, ClipboardOfBlanksIsASourceText) {
  x_.set_clipboard("   ");
  const auto result = run({}, env_with_display());
  EXPECT_EQ(result.status, 0) << result.err;
  // Three blanks are sent as they are although they print as an empty line; a clipboard with
  // nothing in it ends in the hint instead.
  EXPECT_EQ(sent_message(), default_prompt() + "   ");
  EXPECT_EQ(result.out, "\nreply\n");
}

TEST_F(RealClipboard, ClipbTakesTheClipboardAndIgnoresTheWords) {
  x_.set_clipboard("from the clipboard");
  const auto result = run({"-c", "from", "the", "words"}, env_with_display());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(sent_message(), default_prompt() + "from the clipboard");
  EXPECT_EQ(result.out, "from the clipboard\nreply\n");
  // The reply set in SetUp has replaced the source text by now.
  EXPECT_EQ(x_.clipboard(), "reply");
}

TEST_F(RealClipboard, EmptyClipboardShowsTheHint) {
  for (const auto& args : {std::vector<std::string>{"--clipb", "words"}, std::vector<std::string>{}}) {
    // The "\n" is standard input, the Enter that the hint waits for.
    const auto result = run(args, env_with_display(), "\n");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, std::string(empty_hint) + "\nPress Enter to continue...");
    // An empty clipboard is no missing one.
    EXPECT_TRUE(records(result.err, "WARNING").empty()) << result.err;
  }
  // Checked after both rounds: neither run may have sent anything.
  EXPECT_TRUE(relay_.requests().empty());
}

TEST_F(RealClipboard, EmptyOrFalseReplyLeavesTheClipboardAsItWas) {
  for (const nlohmann::json& reply : {nlohmann::json(""), nlohmann::json(nullptr), nlohmann::json(false)}) {
    SCOPED_TRACE(reply.dump());
    // Set again in each round, so a copy made by an earlier reply cannot hide behind a later
    // check.
    x_.set_clipboard("before");
    answer_with_value(reply);
    const auto result = run({"hello"}, env_with_display());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(x_.clipboard(), "before");
  }
}

TEST_F(RealClipboard, NumberIsCopiedAsItsTextAndAListIsRefused) {
  answer_with_value(42);
  auto result = run({"hello"}, env_with_display());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(x_.clipboard(), "42");

  // The list is still printed, as JSON, before the run fails. The clipboard keeps the 42 of the
  // first run, which shows that the refusal comes before any copy.
  answer_with_value(nlohmann::json::array({"a", "b"}));
  result = run({"hello"}, env_with_display());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "hello\n[\"a\",\"b\"]\n");
  EXPECT_THAT(result.err, HasSubstr("not a list"));
  EXPECT_EQ(x_.clipboard(), "42");
}

// Stub tools in a folder first on PATH; each appends a line to `calls` per run.
class StubClipboard : public command_fixture {
 protected:
  // The folder is made even for a test that writes no stub, so its PATH entry exists and is simply
  // empty.
  void SetUp() override {
    command_fixture::SetUp();
    std::filesystem::create_directories(bin());
  }

  std::string bin() const { return home_.str() + "/stub-bin"; }
  std::string calls() const { return home_.str() + "/calls"; }

  // The logging line comes before the body, so a run that fails or hangs is recorded too. The
  // shell joins the arguments through $*; a run without arguments leaves the name and one trailing
  // blank.
  void stub(const std::string& name, const std::string& body) const {
    const auto path = home_.write("stub-bin/" + name, "#!/bin/sh\necho \"" + name + " $*\" >> '" + calls() +
                                                          "'\n" + body);
    // Without the execute permission the stub could not be started through PATH.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }

  // The stubs alone, or the stubs before the system's programs.
  std::map<std::string, std::string> env_with(const std::string& variable, const std::string& value,
                                              bool stubs_only = false) const {
    auto vars = env();
    vars[variable] = value;
    // The stubs alone hide whatever clipboard tools the machine has. Bodies that call cat, wc, mv
    // or sleep need the system's folders behind the stubs.
    vars["PATH"] = stubs_only ? bin() : bin() + ":" + vars["PATH"];
    return vars;
  }

  std::vector<std::string> call_lines() const {
    std::vector<std::string> lines;
    // The first stub run creates the file, so no file means no calls.
    if (!std::filesystem::exists(calls())) return lines;
    std::istringstream in(test_support::read_file(calls()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(StubClipboard, FailingToolIsRetriedThenTheErrorNamesItAndWhatItSaid) {
  stub("xclip", "echo \"Error: Can't open display: :77\" >&2\nexit 1\n");
  const auto result = run({}, env_with("DISPLAY", ":77"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, HasSubstr("xclip -selection clipboard -o failed: Error: Can't open display: :77"));
  // The retries run on real time, so their number varies; more than one call is enough to prove a
  // retry.
  EXPECT_GT(call_lines().size(), 1u);
  EXPECT_TRUE(relay_.requests().empty());
}

// The stub logs itself before it counts the lines: runs one and two see 1 and 2 and fail, run
// three sees 3 and prints the text. The copy of the reply is then the fourth call, at index 3.
TEST_F(StubClipboard, BusyToolIsRetriedUntilItAnswers) {
  // Fails on its first two runs, then serves the text.
  stub("xclip", "[ \"$(wc -l < '" + calls() + "')\" -le 2 ] && { echo busy >&2; exit 1; }\nprintf 'clip text'\n");
  const auto result = run({}, env_with("DISPLAY", ":77"));
  EXPECT_EQ(sent_message(), default_prompt() + "clip text");
  EXPECT_EQ(result.out, "clip text\nreply\n");
  const auto lines = call_lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "xclip -selection clipboard -o");
  EXPECT_EQ(lines[2], "xclip -selection clipboard -o");
  EXPECT_EQ(lines[3], "xclip -selection clipboard -i");
}

TEST_F(StubClipboard, FailingCopyEndsTheRunAfterBothLines) {
  // Standard input is drained before the failure, so the program can hand over the whole reply and
  // then meets exit status 1, not a broken pipe.
  stub("xclip", "cat > /dev/null\necho 'Error: target clipboard: BadAccess' >&2\nexit 1\n");
  const auto result = run({"hello"}, env_with("DISPLAY", ":77"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "hello\nreply\n");
  EXPECT_THAT(result.err, HasSubstr("xclip -selection clipboard -i failed: Error: target clipboard: BadAccess"));
}

TEST_F(StubClipboard, HangingCopyToolIsStopped) {
  // exec turns the shell into the sleep, so ending the started process leaves no sleeping child
  // behind.
  stub("wl-copy", "exec sleep 60\n");
  const auto result = run({"hello"}, env_with("WAYLAND_DISPLAY", "wayland-77"));
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "hello\nreply\n");
  EXPECT_THAT(result.err, HasSubstr("wl-copy did not finish in time"));
}

TEST_F(StubClipboard, InterruptWhileAToolHangsAbortsAndStopsTheTool) {
  const std::string pid_file = home_.str() + "/tool.pid";
  // The pid is written to a temporary name and then renamed, so the file never appears half
  // written. exec keeps the pid, so the number is that of the sleep itself.
  stub("xclip", "echo $$ > '" + pid_file + ".tmp'\nmv '" + pid_file + ".tmp' '" + pid_file + "'\nexec sleep 60\n");
  test_support::run_options options;
  options.env = env_with("DISPLAY", ":77");
  options.cwd = home_.str();
  // The child is driven directly because the signal has to arrive while it runs; run() would
  // return only after its end.
  test_support::child program(test_support::lingofold_binary(), options);
  // Waits for up to 1000 pauses of 10 ms, about ten seconds, and goes on as soon as the tool has
  // reported its pid.
  for (int i = 0; i < 1000 && !std::filesystem::exists(pid_file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Stops here if the tool never started, as an interrupt would then prove nothing about it.
  ASSERT_TRUE(std::filesystem::exists(pid_file));
  program.send_signal(SIGINT);
  const auto result = program.wait();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("Aborted."));
  const pid_t tool = std::stoi(test_support::read_file(pid_file));
  // Signal 0 delivers nothing and only asks whether the pid exists. An ended but unreaped process
  // still counts as existing, so the tool must be both stopped and reaped.
  EXPECT_NE(::kill(tool, 0), 0) << "the tool still runs";
  EXPECT_TRUE(relay_.requests().empty());
}

TEST_F(StubClipboard, WaylandToolsGetTheTextOverAPipe) {
  const std::string copied = home_.str() + "/copied";
  stub("wl-paste", "printf '  pasted\\r\\n'\n");
  stub("wl-copy", "cat > '" + copied + "'\n");
  // Quotes, a variable and backticks would change if the reply passed through a shell; the copied
  // file must hold them literally.
  answer_with("回复 \"$HOME\" `x`");
  const auto result = run({}, env_with("WAYLAND_DISPLAY", "wayland-77"));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(sent_message(), default_prompt() + "  pasted\r\n");
  EXPECT_EQ(test_support::read_file(copied), "回复 \"$HOME\" `x`");
  const auto lines = call_lines();
  // The blank after wl-copy is the stub's empty argument list: the text was not passed as an
  // argument.
  EXPECT_EQ(lines, (std::vector<std::string>{"wl-paste --no-newline --type text", "wl-copy "}));
}

TEST_F(StubClipboard, WaylandSayingNothingIsCopiedIsAnEmptyClipboard) {
  stub("wl-paste", "echo 'Nothing is copied' >&2\nexit 1\n");
  const auto result = run({}, env_with("WAYLAND_DISPLAY", "wayland-77"), "\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, std::string(empty_hint) + "\nPress Enter to continue...");
  // This message counts as an answer although the exit status is 1, so there is one call and no
  // retry.
  EXPECT_EQ(call_lines().size(), 1u);
}

TEST_F(StubClipboard, MissingToolsAreNoClipboard) {
  struct row {
    std::string variable;
    std::string value;
    std::string names;
  };
  for (const auto& r : {row{"DISPLAY", ":77", "xclip"}, row{"WAYLAND_DISPLAY", "wayland-77", "wl-clipboard"}}) {
    SCOPED_TRACE(r.variable);
    // With words given, a missing tool costs only the copy: the reply is printed, one warning is
    // logged and the status is 0.
    auto result = run({"hello"}, env_with(r.variable, r.value, true));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "hello\nreply\n");
    auto warnings = records(result.err, "WARNING");
    ASSERT_EQ(warnings.size(), 1u) << result.err;
    EXPECT_THAT(warnings[0], HasSubstr(r.names));

    // Without words the clipboard is the source, so the same missing tool leaves nothing to
    // translate and the run ends with the hint and status 1.
    result = run({}, env_with(r.variable, r.value, true), "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, std::string(empty_hint) + "\nPress Enter to continue...");
    warnings = records(result.err, "WARNING");
    ASSERT_EQ(warnings.size(), 1u) << result.err;
    EXPECT_THAT(warnings[0], HasSubstr(r.names));
  }
}

}  // namespace
}  // namespace command_test
