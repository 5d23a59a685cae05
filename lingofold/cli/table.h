// Rows of cells laid out in columns, as the help screen's panels show them.
#pragma once

#include "lingofold/cli/styled_text.h"

#include <vector>

namespace lingofold::cli {

// A cell: pieces in a row, each wrapped to the column. A piece goes on at the
// end of the line where the one before ends (one blank apart) when it fits there
// whole, else it starts the next line.
using table_cell = std::vector<styled_text>;
using table_row = std::vector<table_cell>;

// The lines of `rows` within `width` columns: every row has the same number of
// cells; a column that is empty in every row takes no room; two blanks between
// columns; columns take the width they need, and when that is too much the
// widest ones are narrowed first (their cells wrap). Rows are not separated.
std::vector<styled_text> table_lines(const std::vector<table_row>& rows, int width);

}  // namespace lingofold::cli
