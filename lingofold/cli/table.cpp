/*
 * Lays out rows of cells as lines of styled text with aligned columns. table_lines() first
 * measures what each column would like, drops the columns without content and shrinks the rest
 * until they fit. Only then does it wrap each cell to its final width and put the cells of a row
 * side by side, padded with blanks.
 */
#include "lingofold/cli/table.h"

#include "lingofold/cli/text_wrap.h"

#include <algorithm>
#include <numeric>

namespace lingofold::cli {

namespace {

constexpr int column_gap = 2;

// The width of the cell on a single line, with one blank between pieces: pieces of 5 and 3 columns
// need 9. An empty cell is handled apart, as the formula would give -1.
int natural_width(const table_cell& cell) {
  int total = 0;
  for (const auto& piece : cell) total += piece.width();
  return cell.empty() ? 0 : total + static_cast<int>(cell.size()) - 1;
}

std::vector<styled_text> cell_lines(const table_cell& cell, int width) {
  std::vector<styled_text> lines;
  for (const auto& piece : cell) {
    // At width 10, a line of 6 columns still takes a piece of 3, since 6 + 1 + 3 is 10. The test
    // looks at the whole piece, so a piece that has to wrap starts on a line of its own.
    if (!lines.empty() && lines.back().width() + 1 + piece.width() <= width) {
      lines.back().add(" ").add(piece);
      continue;
    }
    for (auto& line : wrap(piece, width)) lines.push_back(std::move(line));
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace

std::vector<styled_text> table_lines(const std::vector<table_row>& rows, int width) {
  if (rows.empty()) return {};
  const std::size_t columns = rows.front().size();
  std::vector<int> widths(columns, 0);
  for (const auto& row : rows) {
    // The column count comes from the first row, so each further row needs at least that many
    // cells.
    for (std::size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], natural_width(row[c]));
  }
  std::vector<std::size_t> shown;
  for (std::size_t c = 0; c < columns; ++c) {
    if (widths[c] > 0) shown.push_back(c);
  }
  if (shown.empty()) return std::vector<styled_text>(rows.size());

  const auto total = [&] {
    int sum = column_gap * (static_cast<int>(shown.size()) - 1);
    for (const auto c : shown) sum += widths[c];
    return sum;
  };
  // Narrow the widest column (the rightmost of equals) one column at a time.
  while (total() > width) {
    std::size_t widest = shown.front();
    for (const auto c : shown) {
      if (widths[c] >= widths[widest]) widest = c;
    }
    // All shown columns are down to 1 here, so the loop would never end; the lines then come out
    // wider than `width`.
    if (widths[widest] <= 1) break;
    --widths[widest];
  }

  std::vector<styled_text> lines;
  for (const auto& row : rows) {
    std::vector<std::vector<styled_text>> cells;
    std::size_t height = 1;
    for (const auto c : shown) {
      cells.push_back(cell_lines(row[c], widths[c]));
      height = std::max(height, cells.back().size());
    }
    for (std::size_t l = 0; l < height; ++l) {
      styled_text line;
      for (std::size_t k = 0; k < shown.size(); ++k) {
        const bool last = k + 1 == shown.size();
        const styled_text piece = l < cells[k].size() ? cells[k][l] : styled_text();
        line.add(piece);
        if (!last) {
          // A two-column character in a column narrowed to 1 makes the piece wider than its
          // column. The lower bound of 0 keeps the difference from going negative before it
          // becomes a size.
          const int pad = std::max(widths[shown[k]] - piece.width(), 0) + column_gap;
          line.add(std::string(static_cast<std::size_t>(pad), ' '));
        }
      }
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace lingofold::cli
