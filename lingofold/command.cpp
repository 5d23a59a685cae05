#include "lingofold/command.h"

#include "lingofold/chat.h"
#include "lingofold/clipboard.h"
#include "lingofold/echo.h"
#include "lingofold/exit_request.h"
#include "lingofold/logger.h"
#include "lingofold/reply_text.h"
#include "platform/std_stream.h"

#include <exception>

namespace lingofold {

namespace {

constexpr std::string_view empty_hint =
    "Either supply some text from the terminal or set -c (--clipb) to translate clipboard content (make sure the "
    "clipboard is not empty).";

std::string green_bold(std::string_view text) { return "\x1b[32m\x1b[1m" + std::string(text) + "\x1b[0m"; }

std::string joined_words(const std::vector<std::string>& words) {
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += words[i];
  }
  return joined;
}

// The default prompt; a number of versions below 1 asks for 3.
std::string translation_prompt(const std::string& to_lang, const unicode::whole_number& numb) {
  const std::string versions = numb.negative || numb.is_zero() ? "3" : numb.to_string();
  return "将以下内容翻成" + to_lang + "，不要自由发挥，列出" + versions + "个版本: \n";
}

}  // namespace

void main(std::optional<bool>, const std::vector<std::string>& text, std::optional<bool> clipb,
          const std::string& to_lang, const unicode::whole_number& numb, const std::optional<std::string>& prompt) {
  // The words, stripped, or else the clipboard exactly as it reads.
  std::string text_str;
  if (clipb.value_or(false)) {
    text_str = paste_text();
  } else {
    const std::string joined = joined_words(text);
    const std::string_view stripped = unicode::strip(joined);
    text_str = stripped.empty() ? paste_text() : std::string(stripped);
  }
  logger::debug("text_str: " + text_str);

  // A clipboard of blanks is a text; only nothing at all ends the run here.
  if (text_str.empty()) {
    const std::string msg = green_bold(empty_hint);
    echo(msg);
    echo("Press Enter to continue...", line_end::none);
    if (!platform::read_line_from_input()) throw abort_request{};
    throw exit_request{1};
  }

  // A given prompt, the empty one included, stands as it is.
  const std::string message = (prompt ? *prompt : translation_prompt(to_lang, numb)) + text_str;

  // Exit requests of fetch_chatgpt pass untouched; a failure it passes on is
  // recorded once more here and ends the run.
  nlohmann::ordered_json resp;
  try {
    resp = fetch_chatgpt(message);
  } catch (const std::exception& exc) {
    logger::error(exc.what());
    throw exit_request{1};
  }
  const std::string shown = reply_text(resp);
  logger::debug(shown);

  // The printed source is always stripped, the copy skips an empty reply.
  echo(unicode::strip(text_str));
  echo(shown);
  if (!is_empty_reply(resp)) copy_reply(resp);
}

}  // namespace lingofold
