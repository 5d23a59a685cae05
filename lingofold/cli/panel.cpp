/*
 * Draws a titled box as styled lines, with ASCII or box-drawing characters. The inner width is the
 * panel's less four columns, two for the side borders and two for padding, and the borders are
 * measured from it.
 */
#include "lingofold/cli/panel.h"

#include "unicode/unicode_text.h"

#include <algorithm>

namespace lingofold::cli {

namespace {

struct frame_chars {
  std::string_view top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

frame_chars chars_of(frame_kind frames) {
  if (frames == frame_kind::ascii) return {"+", "+", "+", "+", "-", "|"};
  return {"╭", "╮", "╰", "╯", "─", "│"};
}

// Takes a string as its piece because a box-drawing character is several bytes long in UTF-8.
std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

}  // namespace

int panel_inner_width(int width) { return std::max(width - 4, 1); }

std::vector<styled_text> framed_panel(std::string_view title, const std::vector<styled_text>& body, int width,
                                      style border, frame_kind frames) {
  const frame_chars c = chars_of(frames);
  const int inner = panel_inner_width(width);
  // Derived back from the inner width, which is at least 1, so a width of 3 still gives a box of 5
  // columns.
  const int outer = inner + 4;
  std::vector<styled_text> lines;

  const std::string heading = " " + std::string(title) + " ";
  // The 3 stands for two corners and the one horizontal piece before the title. With outer 80 and
  // the heading " Options " of 9 columns, fill is 68.
  const int fill = std::max(outer - 3 - unicode::display_width(heading), 0);
  styled_text top;
  top.add(std::string(c.top_left) + std::string(c.horizontal) + heading + repeat(c.horizontal, fill) +
              std::string(c.top_right),
          border);
  lines.push_back(std::move(top));

  for (const auto& line : body) {
    styled_text row;
    row.add(c.vertical, border);
    row.add(" ");
    row.add(line);
    row.add(std::string(static_cast<std::size_t>(std::max(inner - line.width(), 0)), ' ') + " ");
    row.add(c.vertical, border);
    lines.push_back(std::move(row));
  }

  lines.emplace_back(std::string(c.bottom_left) + repeat(c.horizontal, outer - 2) + std::string(c.bottom_right),
                     border);
  return lines;
}

}  // namespace lingofold::cli
