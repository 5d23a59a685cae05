/*
 * Builds text as a list of spans, each with one style, and turns it into bytes for a screen at the
 * last moment. Text enters through add(), which joins neighbours of equal style, so measuring,
 * slicing and highlighting all work on the visible text without escape sequences getting in the
 * way. render() is where those sequences appear, and render_lines() applies it line by line.
 * highlight_options() is a small scanner that feeds add() with alternating plain and option
 * pieces.
 */
#include "lingofold/cli/styled_text.h"

#include "unicode/unicode_text.h"

#include <algorithm>
#include <cctype>

namespace lingofold::cli {

namespace {

bool same(const style& a, const style& b) { return a.bold == b.bold && a.dim == b.dim && a.fg == b.fg; }

// The SGR sequence that switches `look` on, or the empty string when nothing has to be switched
// on; render() takes the empty string as the sign that no reset is due either. Codes are joined
// with ";", so bold and dim together give "1;2". The enumerators of colour serve as the SGR codes
// themselves, so their values matter.
std::string sgr(const style& look, bool colours) {
  std::string codes;
  const auto add = [&](int code) { codes += (codes.empty() ? "" : ";") + std::to_string(code); };
  if (look.bold) add(1);
  if (look.dim) add(2);
  if (colours && look.fg != colour::none) add(static_cast<int>(look.fg));
  return codes.empty() ? std::string() : "\x1b[" + codes + "m";
}

// A character of a "word" as option names are read: ASCII letters, digits and
// "_", and every non-ASCII character (names in any script).
bool is_word_byte(unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '_'; }

}  // namespace

// Empty text adds no span, and text in the style of the last span extends that span. Text built
// through add() therefore has no two neighbours of equal style, which keeps render() from
// repeating sequences.
styled_text& styled_text::add(std::string_view text, style look) {
  if (text.empty()) return *this;
  if (!spans.empty() && same(spans.back().look, look)) {
    spans.back().text.append(text);
  } else {
    spans.push_back({std::string(text), look});
  }
  return *this;
}

styled_text& styled_text::add(const styled_text& more) {
  for (const auto& s : more.spans) add(s.text, s.look);
  return *this;
}

std::string styled_text::plain() const {
  std::string out;
  for (const auto& s : spans) out += s.text;
  return out;
}

int styled_text::width() const {
  int total = 0;
  for (const auto& s : spans) total += unicode::display_width(s.text);
  return total;
}

// Walks the spans with `offset` as the position of the current one in plain(), and keeps its
// overlap with [begin, end). For spans "abc" and "defg", slice(2, 5) gives "c" and "de", each in
// its own style. An `end` past the text is clamped. Offsets count bytes, so they must fall between
// characters.
styled_text styled_text::slice(std::size_t begin, std::size_t end) const {
  styled_text out;
  std::size_t offset = 0;
  for (const auto& s : spans) {
    const std::size_t from = std::max(begin, offset);
    const std::size_t to = std::min(end, offset + s.text.size());
    if (from < to) out.add(std::string_view(s.text).substr(from - offset, to - from), s.look);
    offset += s.text.size();
  }
  return out;
}

std::string render(const styled_text& text, const screen& on) {
  std::string out;
  for (const auto& s : text.spans) {
    const std::string start = on.styles ? sgr(s.look, on.colours) : std::string();
    out += start;
    out += s.text;
    // Each styled span is reset at its own end, so the next one starts from the terminal's default
    // look and nothing leaks past the line.
    if (!start.empty()) out += "\x1b[0m";
  }
  return out;
}

std::string render_lines(const std::vector<styled_text>& lines, const screen& on) {
  std::string out;
  for (const auto& line : lines) {
    out += render(line, on);
    out += '\n';
  }
  return out;
}

styled_text highlight_options(std::string_view message, style base) {
  styled_text out;
  const style long_option{true, base.dim, colour::cyan};
  const style short_option{true, base.dim, colour::green};
  // Everything before `plain_from` is already in `out`; the text from there to the next option is
  // copied in one go once that option is found.
  std::size_t plain_from = 0;
  std::size_t pos = 0;
  while (pos < message.size()) {
    const bool at_word_start = pos == 0 || !is_word_byte(static_cast<unsigned char>(message[pos - 1]));
    // A hyphen inside a word, as in "re-try", opens no option. The check for a hyphen before it
    // covers "a--b": its second hyphen follows no word character and would otherwise open the
    // short option "-b".
    if (message[pos] != '-' || !at_word_start || (pos > 0 && message[pos - 1] == '-')) {
      ++pos;
      continue;
    }
    std::size_t end = pos + 1;
    const bool is_long = end < message.size() && message[end] == '-';
    if (is_long) {
      ++end;
      while (end < message.size() && (is_word_byte(static_cast<unsigned char>(message[end])) || message[end] == '-')) ++end;
      // A bare "--" names nothing and stays in the base style, as does a lone "-" further down.
      if (end == pos + 2) {
        pos = end;
        continue;
      }
    } else {
      while (end < message.size() && is_word_byte(static_cast<unsigned char>(message[end]))) ++end;
      if (end == pos + 1) {
        ++pos;
        continue;
      }
    }
    out.add(message.substr(plain_from, pos - plain_from), base);
    out.add(message.substr(pos, end - pos), is_long ? long_option : short_option);
    plain_from = pos = end;
  }
  out.add(message.substr(plain_from), base);
  return out;
}

}  // namespace lingofold::cli
