// Which desktop tool reaches the clipboard, with which arguments, what its answers
// mean, and why there is none.
#include "platform/posix/clipboard_tools.h"
#include "platform/posix/powershell_clipboard.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::clipboard_command;
using platform::clipboard_tool;
using platform::clipboard_use;
using platform::helper_ending;
using platform::helper_result;

// Describes a desktop without touching the real one. The WSL test and the program lookup are
// callables that capture by value, so they stay valid after this function returns. An installed
// name is found under /usr/bin, any other gives nullopt.
platform::desktop_facts facts(std::optional<std::string> wayland, std::optional<std::string> display, bool wsl,
                              std::set<std::string> installed) {
  return {std::move(wayland), std::move(display), [wsl] { return wsl; },
          [installed](std::string_view name) -> std::optional<std::string> {
            if (!installed.contains(std::string(name))) return std::nullopt;
            return "/usr/bin/" + std::string(name);
          }};
}

// Holds powershell.exe as well, so a row with wsl false and this set shows that an installed
// PowerShell alone is not enough to be chosen.
const std::set<std::string> everything{"wl-paste", "wl-copy", "xclip", "xsel", "powershell.exe"};

// For the two display variables nullopt means unset and "" means set but empty; the rows expect
// both to count as absent.
struct choice_case {
  const char* name;
  std::optional<std::string> wayland;
  std::optional<std::string> display;
  bool wsl;
  std::set<std::string> installed;
  std::vector<std::string> read_argv;   // empty: no clipboard
  std::vector<std::string> write_argv;
};

// The rows fix the order of preference: Wayland's tools before X's, xclip before xsel, and the
// desktop's own tools before PowerShell under WSL. A display whose tools are missing does not
// block the next choice.
TEST(ClipboardToolChoice, Table) {
  const std::vector<choice_case> cases{
      {"wayland", "wayland-0", ":0", false, everything,
       {"/usr/bin/wl-paste", "--no-newline", "--type", "text"}, {"/usr/bin/wl-copy"}},
      {"x11 prefers xclip", std::nullopt, ":0", false, everything,
       {"/usr/bin/xclip", "-selection", "clipboard", "-o"}, {"/usr/bin/xclip", "-selection", "clipboard", "-i"}},
      {"x11 with xsel only", std::nullopt, ":0", false, {"xsel"},
       {"/usr/bin/xsel", "--clipboard", "--output"}, {"/usr/bin/xsel", "--clipboard", "--input"}},
      {"wayland without wl-clipboard falls back to X", "wayland-0", ":0", false, {"xclip"},
       {"/usr/bin/xclip", "-selection", "clipboard", "-o"}, {"/usr/bin/xclip", "-selection", "clipboard", "-i"}},
      {"an empty WAYLAND_DISPLAY is no Wayland", "", ":0", false, everything,
       {"/usr/bin/xclip", "-selection", "clipboard", "-o"}, {"/usr/bin/xclip", "-selection", "clipboard", "-i"}},
      {"WSLg with its tools", "wayland-0", ":0", true, everything,
       {"/usr/bin/wl-paste", "--no-newline", "--type", "text"}, {"/usr/bin/wl-copy"}},
      {"no display", std::nullopt, std::nullopt, false, everything, {}, {}},
      {"an empty DISPLAY is no display", std::nullopt, "", false, everything, {}, {}},
      {"display without tools", std::nullopt, ":0", false, {"wl-paste", "wl-copy", "powershell.exe"}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = facts(c.wayland, c.display, c.wsl, c.installed);
    // Each row is asked for reading and for writing, since the two directions take different
    // arguments and, on Wayland, different programs.
    for (const auto use : {clipboard_use::read, clipboard_use::write}) {
      const auto& expected = use == clipboard_use::read ? c.read_argv : c.write_argv;
      const auto chosen = platform::choose_clipboard_command(use, f);
      if (expected.empty()) {
        EXPECT_TRUE(std::holds_alternative<platform::no_clipboard>(chosen));
      } else if (const auto* command = std::get_if<clipboard_command>(&chosen)) {
        EXPECT_EQ(command->argv, expected);
      } else {
        // A tool was expected but none was chosen; the reason given tells why.
        ADD_FAILURE() << std::get<platform::no_clipboard>(chosen).reason;
      }
    }
  }
}

TEST(ClipboardToolChoice, WslWithoutDesktopToolsUsesPowerShell) {
  const auto chosen = platform::choose_clipboard_command(
      clipboard_use::read, facts("wayland-0", ":0", true, {"powershell.exe"}));
  // std::get throws if no command was chosen, which also fails the test.
  const auto& command = std::get<clipboard_command>(chosen);
  EXPECT_EQ(command.tool, clipboard_tool::powershell);
  // The program and its four arguments. The assertion keeps the indexing below within bounds.
  ASSERT_EQ(command.argv.size(), 5u);
  EXPECT_EQ(command.argv[0], "/usr/bin/powershell.exe");
  EXPECT_EQ(command.argv[1], "-NoProfile");
  EXPECT_EQ(command.argv[3], "-EncodedCommand");
  // The readable form of the command, which the failure texts use in place of the encoded script.
  EXPECT_EQ(command.shown, "powershell.exe Get-Clipboard");
}

struct reason_case {
  const char* name;
  std::optional<std::string> wayland;
  std::optional<std::string> display;
  bool wsl;
  std::set<std::string> installed;
  clipboard_use use;
  // Fragments that the reason has to contain; the rest of its wording is free to change.
  std::vector<std::string> mentions;
};

// What is missing depends on the direction: with wl-paste installed, a write still has no tool and
// the reason must name wl-copy.
TEST(ClipboardToolChoice, TheReasonSaysWhatIsMissing) {
  const std::vector<reason_case> cases{
      {"over SSH", std::nullopt, std::nullopt, false, everything, clipboard_use::read,
       {"WAYLAND_DISPLAY", "DISPLAY", "xclip"}},
      {"X without tools", std::nullopt, ":0", false, {}, clipboard_use::write, {"DISPLAY is set", "xclip", "xsel"}},
      {"Wayland without wl-copy", "wayland-0", std::nullopt, false, {"wl-paste"}, clipboard_use::write,
       {"WAYLAND_DISPLAY is set", "wl-copy", "wl-clipboard"}},
      {"both without tools", "wayland-0", ":0", false, {}, clipboard_use::read,
       {"WAYLAND_DISPLAY and DISPLAY", "wl-paste", "wl-clipboard"}},
      {"WSL without interop", std::nullopt, std::nullopt, true, {}, clipboard_use::read, {"WSL", "powershell.exe"}},
      {"WSLg without tools", "wayland-0", std::nullopt, true, {}, clipboard_use::write,
       {"wl-clipboard", "powershell.exe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chosen = platform::choose_clipboard_command(c.use, facts(c.wayland, c.display, c.wsl, c.installed));
    // An assertion, so that the std::get below cannot throw.
    ASSERT_TRUE(std::holds_alternative<platform::no_clipboard>(chosen));
    const std::string& reason = std::get<platform::no_clipboard>(chosen).reason;
    for (const auto& word : c.mentions) EXPECT_NE(reason.find(word), std::string::npos) << reason;
  }
}

// The two kernel strings that must match spell the name in different letter case, one all lower
// case and one with a capital.
TEST(ClipboardToolChoice, WslIsToldByProcVersion) {
  EXPECT_TRUE(platform::names_microsoft("Linux version 5.15.90.1-microsoft-standard-WSL2 (oe-user@oe-host)"));
  EXPECT_TRUE(platform::names_microsoft("Linux version 4.4.0-19041-Microsoft (Microsoft@Microsoft.com)"));
  EXPECT_FALSE(platform::names_microsoft("Linux version 6.1.0-18-amd64 (debian-kernel@lists.debian.org)"));
}

// Gets the read command for a tool by describing a desktop on which that tool wins: xsel has to be
// the sole one installed because xclip goes first, and PowerShell needs WSL with no display set.
// The outcome tests thus check the command lines that the choice really produces.
clipboard_command command_of(clipboard_tool tool) {
  const auto chosen = platform::choose_clipboard_command(
      clipboard_use::read, tool == clipboard_tool::wl_clipboard ? facts("w", std::nullopt, false, everything)
                           : tool == clipboard_tool::xclip      ? facts(std::nullopt, ":0", false, everything)
                           : tool == clipboard_tool::xsel       ? facts(std::nullopt, ":0", false, {"xsel"})
                                                                : facts(std::nullopt, std::nullopt, true, everything));
  return std::get<clipboard_command>(chosen);
}

// A helper that ended by itself, with its exit status and what it wrote to standard output and
// standard error.
helper_result exited(int code, std::string out, std::string err) {
  return {helper_ending::exited, code, std::move(out), std::move(err)};
}

// An empty text and no text are different results: "" is a clipboard with nothing in it, nullopt a
// tool that failed.
struct outcome_case {
  const char* name;
  clipboard_tool tool;
  helper_result result;
  std::optional<std::string> text;  // nothing: a failure
  std::string failure_mentions;
};

// The exit status does not settle the outcome. xclip ends with 1 both when a target is not
// available, which reads as empty, and when it cannot open the display, which is a failure; what
// it wrote to standard error decides. The number in a result follows its ending: an exit status, a
// signal number, or an errno value such as ENOENT.
TEST(ClipboardReadOutcome, Table) {
  const std::vector<outcome_case> cases{
      {"text kept byte for byte", clipboard_tool::xclip, exited(0, "  hi\r\n", ""), "  hi\r\n", ""},
      {"xclip: nothing copied", clipboard_tool::xclip, exited(1, "", "Error: target STRING not available\n"), "",
       ""},
      {"xclip: no text among the targets", clipboard_tool::xclip,
       exited(1, "", "Error: target UTF8_STRING not available\n"), "", ""},
      {"xclip: no display", clipboard_tool::xclip, exited(1, "", "Error: Can't open display: :9\n"), std::nullopt,
       "xclip -selection clipboard -o failed: Error: Can't open display: :9"},
      {"wl-paste: nothing copied", clipboard_tool::wl_clipboard, exited(1, "", "Nothing is copied\n"), "", ""},
      {"wl-paste: an image only", clipboard_tool::wl_clipboard,
       exited(1, "", "No suitable type of content copied\n"), "", ""},
      {"wl-paste: compositor gone", clipboard_tool::wl_clipboard,
       exited(1, "", "Failed to connect to a Wayland server\n"), std::nullopt,
       "wl-paste --no-newline --type text failed: Failed to connect to a Wayland server"},
      {"xsel: empty", clipboard_tool::xsel, exited(0, "", ""), "", ""},
      {"silent failure", clipboard_tool::xsel, exited(2, "", ""), std::nullopt,
       "xsel --clipboard --output failed with exit status 2"},
      {"killed", clipboard_tool::xclip, {helper_ending::signalled, 9, "", ""}, std::nullopt,
       "xclip -selection clipboard -o was ended by signal 9"},
      {"past its deadline", clipboard_tool::xclip, {helper_ending::timed_out, 0, "", ""}, std::nullopt,
       "xclip -selection clipboard -o did not finish in time"},
      {"not started", clipboard_tool::xclip, {helper_ending::not_started, ENOENT, "", ""}, std::nullopt,
       "xclip -selection clipboard -o could not be started: No such file or directory"},
      {"powershell: base64 of UTF-8", clipboard_tool::powershell, exited(0, "5pep5LiK5aW9DQo=\r\n", ""),
       "\xe6\x97\xa9\xe4\xb8\x8a\xe5\xa5\xbd\r\n", ""},
      {"powershell: no text", clipboard_tool::powershell, exited(0, "\r\n", ""), "", ""},
      {"powershell: garbage", clipboard_tool::powershell, exited(0, "not base64!", ""), std::nullopt,
       "powershell.exe Get-Clipboard gave an answer that is not base64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a finished result, so no process is started here.
    const auto outcome = platform::read_outcome(command_of(c.tool), c.result);
    if (c.text) {
      // The streamed text is evaluated just when the assertion fails, so the std::get in it does
      // not throw for a good outcome.
      ASSERT_TRUE(std::holds_alternative<std::string>(outcome)) << std::get<platform::tool_failure>(outcome).text;
      EXPECT_EQ(std::get<std::string>(outcome), *c.text);
    } else {
      ASSERT_TRUE(std::holds_alternative<platform::tool_failure>(outcome));
      // rfind with position 0 is a prefix test: the failure has to start with the expected text
      // and may go on after it.
      EXPECT_EQ(std::get<platform::tool_failure>(outcome).text.rfind(c.failure_mentions, 0), 0u)
          << std::get<platform::tool_failure>(outcome).text;
    }
  }
}

TEST(ClipboardWriteOutcome, FailureNamesTheToolAndWhatItSaid) {
  const auto chosen =
      platform::choose_clipboard_command(clipboard_use::write, facts("wayland-0", std::nullopt, false, everything));
  const auto& command = std::get<clipboard_command>(chosen);
  // No value means that the copy succeeded.
  EXPECT_FALSE(platform::write_outcome(command, exited(0, "", "")));
  const auto failure = platform::write_outcome(command, exited(1, "", "Failed to connect to a Wayland server\n"));
  ASSERT_TRUE(failure);
  // Compared in full: the newline that ended the tool's message is gone.
  EXPECT_EQ(failure->text, "wl-copy failed: Failed to connect to a Wayland server");
}

TEST(PowerShellClipboard, TextTravelsAsBase64OfItsUtf8Bytes) {
  // Characters of two, three and four UTF-8 bytes, a CRLF and an escape character: PowerShell gets
  // them as plain ASCII, xclip gets the bytes themselves.
  const std::string text = "a\xc2\xa0\xe4\xb8\xad\xf0\x9f\x98\x80\r\n\x1b[0m";
  EXPECT_EQ(platform::write_input(clipboard_tool::powershell, text), platform::base64_encode(text));
  EXPECT_EQ(platform::write_input(clipboard_tool::xclip, text), text);
  // Lengths 0 to 3 cover an empty text and each kind of padding: one byte takes two signs, two
  // bytes take one, three bytes take none.
  for (const std::string& sample : {std::string(), std::string("f"), std::string("fo"), std::string("foo"), text}) {
    EXPECT_EQ(platform::base64_decode(platform::base64_encode(sample)), sample);
  }
  // The first three bytes give "Zm9v"; the one left over gives "Yg" and two padding signs.
  EXPECT_EQ(platform::base64_encode("foob"), "Zm9vYg==");
  EXPECT_EQ(platform::base64_decode("Zm9vYg=="), "foob");
  // Seven characters are no whole number of groups of four. The next two have the right length and
  // fail for another reason: padding in the middle, and a byte outside the alphabet.
  EXPECT_FALSE(platform::base64_decode("Zm9vYg="));
  EXPECT_FALSE(platform::base64_decode("Zm=vYg=="));
  EXPECT_FALSE(platform::base64_decode("Zm9v\xffg=="));
}

// PowerShell expects the value of -EncodedCommand to be base64 of UTF-16LE text, so the script is
// decoded in two steps before its words are looked for.
TEST(PowerShellClipboard, ScriptIsAnEncodedCommandOfUtf16) {
  const auto arguments = platform::powershell_read_arguments();
  ASSERT_EQ(arguments.size(), 4u);
  const auto script = platform::base64_decode(arguments[3]);
  ASSERT_TRUE(script);
  // An even size keeps the i + 1 below within the script.
  ASSERT_EQ(script->size() % 2, 0u);
  std::string ascii;
  for (std::size_t i = 0; i < script->size(); i += 2) {
    // In little-endian UTF-16 an ASCII character is its own byte followed by a zero, so the first
    // bytes of the pairs give the readable script.
    EXPECT_EQ((*script)[i + 1], '\0');
    ascii += (*script)[i];
  }
  // -Raw returns the clipboard as one string; without it Get-Clipboard splits the text into lines
  // and the original line ends are lost.
  EXPECT_NE(ascii.find("Get-Clipboard -Raw"), std::string::npos);
  EXPECT_NE(ascii.find("ToBase64String"), std::string::npos);
}

}  // namespace
