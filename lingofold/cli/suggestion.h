// "Did you mean ...?" for a long option name that does not exist.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lingofold::cli {

// The Ratcliff-Obershelp similarity of `a` and `b`: twice the number of
// characters in matching blocks over the sum of both lengths (1 for two empty
// texts). Blocks are found as difflib's SequenceMatcher finds them, `b` being
// the sequence that is indexed (so the ratio is not always symmetric).
double similarity_ratio(std::u32string_view a, std::u32string_view b);

// The at most `limit` names closest to `word` whose ratio is at least `cutoff`,
// best first (a tie goes to the name that sorts last).
std::vector<std::string> close_matches(std::string_view word, const std::vector<std::string>& names,
                                       std::size_t limit = 3, double cutoff = 0.6);

// For an unknown long option: "Did you mean --numb?" for one close name,
// "(Possible options: --clipb, --help)" for two or three (alphabetical), else
// the empty text.
std::string suggestion_for(std::string_view unknown_name);

}  // namespace lingofold::cli
