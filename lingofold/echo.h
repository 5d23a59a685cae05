// Writing the command's lines (the hint, the source text, the reply) to standard
// output, as a terminal or a file wants them.
#pragma once

#include <string>
#include <string_view>

namespace lingofold {

enum class line_end { line_break, none };

// Writes `text` (UTF-8), then a line break unless `end` says none, to standard
// output. When standard output is not a terminal, escape sequences are removed
// first (strip_escape_sequences), so a file gets no colour codes.
void echo(std::string_view text, line_end end = line_end::line_break);

// `text` without any ESC "[", run of digits, ";" and "?", and one ASCII letter.
// Anything else, an unfinished sequence included, stays.
std::string strip_escape_sequences(std::string_view text);

}  // namespace lingofold
