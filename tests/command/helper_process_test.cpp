// Running a clipboard tool: fixed arguments, text over a pipe, no wait on what it
// leaves behind, a deadline.
#include "platform/posix/helper_process.h"
#include "platform/posix/program_path.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using platform::helper_call;
using platform::helper_ending;
using platform::helper_output;
using test_support::scratch_dir;

class HelperProcess : public ::testing::Test {
 protected:
  // Writing to a tool that has already exited would otherwise kill the test process with SIGPIPE.
  // Ignored, the write fails with EPIPE instead, which a tool that never reads its input relies on
  // here.
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

  void TearDown() override {
    // Children the tools left behind.
    for (const auto& file : left_behind_) {
      std::ifstream in(file);
      long pid = 0;
      // A tool that never wrote its file makes the read fail, and nothing is killed. The test for
      // a positive number matters because kill() takes 0 as the caller's whole process group and
      // -1 as every process it may signal.
      if (in >> pid && pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
  }

  // Writes a shell script into the bin folder of the scratch directory, makes it executable and
  // returns its path. That folder also serves as a PATH entry in the search test.
  std::string tool(const std::string& name, const std::string& body) {
    const auto path = dir_.write("bin/" + name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }

  // The file is noted before the tool runs, so TearDown finds the child even when an assertion
  // ends the test early.
  std::string left_behind(const std::string& name) {
    left_behind_.push_back((dir_.path() / name).string());
    return left_behind_.back();
  }

  // Removed with the fixture, after TearDown, so the files with the process numbers can still be
  // read there.
  scratch_dir dir_;
  std::vector<std::string> left_behind_;
};

TEST_F(HelperProcess, ArgumentsReachTheToolAsTheyAreWithNoShell) {
  // Each argument is printed between angle brackets, so a split, an expansion or a lost empty
  // argument would show. "$@" in quotes expands nothing a second time, and the empty last argument
  // appears as "<>".
  const std::string printer = tool("args", "for a in \"$@\"; do printf '<%s>' \"$a\"; done\n");
  const auto result = platform::run_helper({{printer, "-o", "$HOME; echo x", "*", ""}, std::nullopt});
  EXPECT_EQ(result.ending, helper_ending::exited);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "<-o><$HOME; echo x><*><>");
}

TEST_F(HelperProcess, OutputIsKeptByteForByte) {
  // The shell's printf receives \000 and writes a zero byte.
  const std::string printer = tool("paste", "printf '  a\\000b\\r\\n'\n");
  const auto result = platform::run_helper({{printer}, std::nullopt});
  // The length is given because construction from a plain literal would stop at the zero byte: two
  // spaces, a, zero, b, CR and LF make 7.
  EXPECT_EQ(result.out, std::string("  a\0b\r\n", 7));
}

TEST_F(HelperProcess, InputArrivesWholeAndThenEnds) {
  const std::string copy = dir_.str() + "/copied";
  const std::string copier = tool("copy", "cat > '" + copy + "'\n");
  // 3 << 20 is 3145728 bytes, far more than a pipe holds, so the input has to be written in
  // portions while the tool reads. cat ends only at the end of its input, so a normal exit also
  // shows that the writing end was closed.
  std::string big(3 << 20, 'x');
  big += "\xe4\xb8\xad\r\n";
  const auto result = platform::run_helper({{copier}, big, helper_output::discarded});
  EXPECT_EQ(result.ending, helper_ending::exited);
  EXPECT_EQ(test_support::read_file(copy), big);
}

TEST_F(HelperProcess, ToolThatIgnoresItsInputIsNoFailureOfOurs) {
  const std::string quitter = tool("quit", "exit 0\n");
  // One MiB does not fit in the pipe, so the writing is cut off when the tool exits unread. The
  // outcome is still the tool's own exit status.
  const auto result = platform::run_helper({{quitter}, std::string(1 << 20, 'y'), helper_output::discarded});
  EXPECT_EQ(result.ending, helper_ending::exited);
  EXPECT_EQ(result.code, 0);
}

TEST_F(HelperProcess, WhatItSaidOnStandardErrorIsKept) {
  // Single quotes cannot hold an apostrophe, so the shell string is closed, an apostrophe in
  // double quotes is added, and the string is opened again.
  const std::string failing = tool("fail", "echo 'Error: Can'\"'\"'t open display: :9' >&2\nexit 1\n");
  const auto result = platform::run_helper({{failing}, std::nullopt});
  EXPECT_EQ(result.ending, helper_ending::exited);
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.err, "Error: Can't open display: :9\n");
}

TEST_F(HelperProcess, ChildLeftServingTheSelectionIsNotWaitedFor) {
  // Like xclip -i: the tool forks a child that keeps its standard streams and exits.
  const std::string pid_file = left_behind("server.pid");
  const std::string copier = tool("copy", "cat >/dev/null\nsleep 30 &\necho $! > '" + pid_file + "'\nexit 0\n");
  // The sleeping child outlives the 20 s deadline by about 10 s. Waiting for it, or for the
  // streams it holds, would end as timed_out and not as exited.
  const auto result = platform::run_helper({{copier}, std::string("reply"), helper_output::discarded, 20s});
  EXPECT_EQ(result.ending, helper_ending::exited);
  EXPECT_EQ(result.code, 0);

  const std::string paste_pid_file = left_behind("paste.pid");
  const std::string paster = tool("paste", "sleep 30 &\necho $! > '" + paste_pid_file + "'\nprintf text\n");
  // Harder than the copy, because the output is captured: the child keeps the writing end open, so
  // no end of file arrives. The text must be handed over once the tool itself has exited.
  const auto pasted = platform::run_helper({{paster}, std::nullopt, helper_output::captured, 20s});
  EXPECT_EQ(pasted.ending, helper_ending::exited);
  EXPECT_EQ(pasted.out, "text");
}

TEST_F(HelperProcess, ToolKeepsNoneOfOurOtherDescriptors) {
  // A descriptor we were given without close-on-exec, like the pipe of a program
  // that reads our output: the child a copy tool leaves behind must not hold it.
  int inherited[2];
  // pipe() sets no close-on-exec flag, so both ends would pass into the tool unless the helper
  // closes them.
  ASSERT_EQ(::pipe(inherited), 0);
  const auto result = platform::run_helper({{"/bin/sh", "-c", "ls /proc/$$/fd"}, std::nullopt});
  ::close(inherited[0]);
  ::close(inherited[1]);
  EXPECT_EQ(result.out, "0\n1\n2\n");
}

TEST_F(HelperProcess, ToolPastItsDeadlineIsKilled) {
  // exec puts sleep in the place of the shell, so the kill hits the sleeper itself and no child
  // stays behind.
  const std::string hanging = tool("hang", "exec sleep 30\n");
  const auto result = platform::run_helper({{hanging}, std::string("text"), helper_output::discarded, 200ms});
  EXPECT_EQ(result.ending, helper_ending::timed_out);
}

TEST_F(HelperProcess, ToolEndedBySignal) {
  const std::string doomed = tool("doomed", "kill -TERM $$\n");
  const auto result = platform::run_helper({{doomed}, std::nullopt});
  EXPECT_EQ(result.ending, helper_ending::signalled);
  // For a tool ended by a signal, code holds the signal's number, not an exit status.
  EXPECT_EQ(result.code, SIGTERM);
}

TEST_F(HelperProcess, ToolGetsDefaultSignalsNotOurIgnoredOnes) {
  // An ignored signal stays ignored across exec, so the helper has to reset it for the tool.
  // SIGPIPE is already ignored by SetUp.
  std::signal(SIGINT, SIG_IGN);
  const auto result =
      platform::run_helper({{"/bin/sh", "-c", "exec grep -E '^Sig(Ign|Blk)' /proc/self/status"}, std::nullopt});
  // Restored before the assertions, since the fatal one below would leave the test early.
  std::signal(SIGINT, SIG_DFL);
  // Neither SIGINT nor SIGPIPE ignored, nothing blocked.
  EXPECT_NE(result.out.find("SigBlk:\t0000000000000000"), std::string::npos) << result.out;
  const auto ignored_at = result.out.find("SigIgn:\t");
  ASSERT_NE(ignored_at, std::string::npos);
  // The label "SigIgn:" and its tab take 8 characters, and a mask of 16 hex digits follows. Signal
  // n is bit n - 1, so SIGINT (2) and SIGPIPE (13) give the mask 0x1002. Other signals may be
  // ignored without failing the test.
  const unsigned long long ignored = std::stoull(result.out.substr(ignored_at + 8, 16), nullptr, 16);
  EXPECT_EQ(ignored & ((1ull << (SIGINT - 1)) | (1ull << (SIGPIPE - 1))), 0u) << result.out;
}

TEST_F(HelperProcess, MissingProgramDoesNotStart) {
  const auto result = platform::run_helper({{dir_.str() + "/no-such-tool"}, std::nullopt});
  EXPECT_EQ(result.ending, helper_ending::not_started);
  // When nothing was started, code holds the error number of the attempt.
  EXPECT_EQ(result.code, ENOENT);
}

TEST_F(HelperProcess, ProgramsAreFoundInAbsoluteFoldersOfPathOnly) {
  const std::string found = tool("xclip", "exit 0\n");
  dir_.write("bin/plain-file", "not a program");
  const std::string bin = dir_.str() + "/bin";
  // Folders that do not exist are passed over, and the search goes on to the next entry.
  EXPECT_EQ(platform::find_program("xclip", "/nonexistent:" + bin + ":/usr/bin"), found);
  // An entry that ends in a slash must not give a doubled slash in the result.
  EXPECT_EQ(platform::find_program("xclip", "/nonexistent:" + bin + "/:/usr/bin"), bin + "/xclip");
  EXPECT_FALSE(platform::find_program("plain-file", bin));
  EXPECT_FALSE(platform::find_program("xclip", "/nonexistent"));
  // A relative entry (or an empty one, the working folder) does not count.
  const auto here = std::filesystem::current_path();
  // From here "bin" would lead to the very tool found above, and from inside bin so would the
  // empty entries of ":". Both must be refused although the file is there.
  std::filesystem::current_path(dir_.path());
  EXPECT_FALSE(platform::find_program("xclip", "bin"));
  std::filesystem::current_path(dir_.path() / "bin");
  EXPECT_FALSE(platform::find_program("xclip", ":"));
  std::filesystem::current_path(here);
  // No PATH at all makes the search use default folders.
  const auto sh = platform::find_program("sh", std::nullopt);
  EXPECT_TRUE(sh == "/usr/bin/sh" || sh == "/bin/sh");
}

}  // namespace
