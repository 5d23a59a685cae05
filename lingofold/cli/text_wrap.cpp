#include "lingofold/cli/text_wrap.h"

#include "unicode/unicode_text.h"

#include <algorithm>

namespace lingofold::cli {

namespace {

// The lines of a text without line feeds.
std::vector<std::pair<std::size_t, std::size_t>> wrap_line(std::string_view text, int width) {
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  std::size_t line_begin = 0, line_end = 0;
  int line_width = 0;

  // Starts a line at `begin` that ends with the word ending at `end`, cutting
  // it where it is too wide.
  const auto start_line = [&](std::size_t begin, std::size_t end) {
    line_begin = begin;
    line_width = 0;
    for (std::size_t pos = begin; pos < end;) {
      std::size_t next = pos;
      unicode::decode_at(text, next);
      const int w = unicode::display_width(text.substr(pos, next - pos));
      if (line_width > 0 && line_width + w > width) {
        lines.emplace_back(line_begin, pos);
        line_begin = pos;
        line_width = 0;
      }
      line_width += w;
      pos = next;
    }
    line_end = end;
  };

  bool first_word = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t gap_begin = pos;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    const std::size_t word_begin = pos;
    while (pos < text.size() && text[pos] != ' ') ++pos;
    const std::size_t word_end = pos;
    if (word_begin == word_end) break;  // only blanks were left
    const int gap = static_cast<int>(word_begin - gap_begin);
    const int word = unicode::display_width(text.substr(word_begin, word_end - word_begin));
    if (first_word) {
      start_line(gap_begin, word_end);  // blanks that open the text stay
      first_word = false;
    } else if (line_width + gap + word <= width) {
      line_end = word_end;
      line_width += gap + word;
    } else {
      lines.emplace_back(line_begin, line_end);  // blanks at a break do not
      start_line(word_begin, word_end);
    }
  }
  lines.emplace_back(line_begin, line_end);
  return lines;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> wrap_ranges(std::string_view text, int width) {
  // A line feed (a word given on the command line may hold one) would otherwise
  // end the line on the screen wherever it stands, outside the frame's reckoning.
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    for (const auto& [begin, stop] : wrap_line(text.substr(start, end - start), width)) {
      lines.emplace_back(start + begin, start + stop);
    }
    if (end == text.size()) return lines;
    start = end + 1;
  }
}

std::vector<styled_text> wrap(const styled_text& text, int width) {
  std::vector<styled_text> out;
  for (const auto& [begin, end] : wrap_ranges(text.plain(), width)) out.push_back(text.slice(begin, end));
  return out;
}

}  // namespace lingofold::cli
