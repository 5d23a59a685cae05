/*
 * Runs the built program against a test relay and turns what it printed and sent into values that
 * tests can compare. A `program` scripts its relay when constructed; `run` then builds an
 * environment that points at that relay and starts the process in the scratch home. The screen
 * readers build on each other: `error_message` uses `panel_lines`, which strips styles with
 * `plain` and then splits with `lines_of`. They read UTF-8 frames only, so a panel drawn in ASCII
 * is not found.
 */
#include "tests/cli/cli_process.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace cli_test {

std::string default_prompt(const std::string& to_lang, const std::string& numb) {
  return "将以下内容翻成" + to_lang + "，不要自由发挥，列出" + numb + "个版本: \n";
}

std::string plain(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a complete sequence is dropped: ESC, "[", digits or semicolons, then a letter. One that
    // is cut off or holds other characters stays in the text, where a comparison will show it.
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == ';')) ++j;
      if (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) {
        // Stops on the final letter, and the loop's own increment steps past it.
        i = j;
        continue;
      }
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A last line without a newline runs to the end of the text. A final newline adds no empty
    // line: "a\nb\n" gives two lines.
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

std::optional<std::vector<std::string>> panel_lines(std::string_view screen, std::string_view title) {
  const auto lines = lines_of(plain(screen));
  // The blank after the title makes the match exact, so a longer title that begins with the same
  // letters is not taken for this one.
  const std::string top = "╭─ " + std::string(title) + " ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with(top)) continue;
    std::vector<std::string> inner;
    for (std::size_t j = i + 1; j < lines.size() && !lines[j].starts_with("╰"); ++j) {
      std::string line = lines[j];
      // A frame character takes three bytes in UTF-8, so the lengths come from the literals. The
      // right frame has to go before the padding, which stands to the left of it.
      if (line.starts_with("│ ")) line.erase(0, std::string_view("│ ").size());
      if (line.ends_with("│")) line.resize(line.size() - std::string_view("│").size());
      while (!line.empty() && line.back() == ' ') line.pop_back();
      inner.push_back(line);
    }
    return inner;
  }
  return std::nullopt;
}

std::optional<std::string> error_message(std::string_view err) {
  const auto lines = panel_lines(err, "Error");
  if (!lines) return std::nullopt;
  std::string joined;
  // A word that the panel cut in two comes back with a blank at the cut, so tests of long words
  // must expect it there.
  for (const auto& line : *lines) joined += (joined.empty() ? "" : " ") + line;
  return joined;
}

std::string sent_message(const test_support::recorded_request& request) {
  const auto body = nlohmann::json::parse(request.body);
  // `at` throws when a member is missing, so a malformed request fails the test with the reason.
  return body.at("messages").at(0).at("content").at("parts").at(0).get<std::string>();
}

program::program() {
  test_support::relay_answer answer;
  answer.body = test_support::event_stream_answer("reply", "c0ffee00-0000-1000-8000-000000000001");
  relay.script({answer});
}

std::map<std::string, std::string> program::env() const {
  auto vars = test_support::base_env(home.str());
  // Written after the base variables, so the relay's values win where both set a name.
  for (const auto& [name, value] : test_support::relay_env(relay)) vars[name] = value;
  return vars;
}

test_support::run_result program::run(const std::vector<std::string>& args,
                                      const std::map<std::string, std::string>& extra) const {
  test_support::run_options options;
  options.args = args;
  options.env = env();
  // Applied last, so a test can replace any variable, even those that point at the relay.
  for (const auto& [name, value] : extra) options.env[name] = value;
  options.cwd = home.str();
  return test_support::run_lingofold(options);
}

std::filesystem::path program::id_file() const { return home.path() / ".cache" / "lingofold" / "conversation_id"; }

}  // namespace cli_test
