// Breaking text into lines of a given number of terminal columns.
#pragma once

#include "lingofold/cli/styled_text.h"

#include <string_view>
#include <utility>
#include <vector>

namespace lingofold::cli {

// The byte ranges [begin, end) of the lines that `text` makes at `width`
// columns: lines break at blanks (the blank at a break is dropped), and a word
// wider than a line is cut into pieces that fit (at least one character each).
// A line feed always ends a line and is dropped. The empty text makes one empty line.
std::vector<std::pair<std::size_t, std::size_t>> wrap_ranges(std::string_view text, int width);

std::vector<styled_text> wrap(const styled_text& text, int width);

}  // namespace lingofold::cli
