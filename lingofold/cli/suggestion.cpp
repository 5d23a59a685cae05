/*
 * Finds the known long option names that resemble a mistyped one and phrases them as a hint.
 * suggestion_for() collects the names and hands them to close_matches(), which scores each against
 * the typed word with similarity_ratio(). The score comes from matching_characters(), which takes
 * the longest common block, then repeats the search to the left and right of it. All comparing is
 * done on code points, so a character outside ASCII counts once and not once per byte.
 */
#include "lingofold/cli/suggestion.h"

#include "lingofold/cli/parameters.h"
#include "unicode/unicode_text.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace lingofold::cli {

namespace {

// decode_at() moves `pos` past the character it reads, which is what advances the loop.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) out += unicode::decode_at(text, pos);
  return out;
}

// A common run: a[i, i + size) equals b[j, j + size). Size 0 means that nothing matched.
struct block {
  std::size_t i, j, size;
};

// The matcher's view of `b`: where each element occurs. As in difflib, in a
// sequence of 200 or more elements the popular ones (more than 1% + 1 of it)
// are left out of the index; they can still extend a match.
using element_positions = std::unordered_map<char32_t, std::vector<std::size_t>>;

// Positions are stored in rising order, and longest_match() relies on that when it stops at the
// first one past its range. For 250 elements the limit is 3, so an element that occurs four times
// is dropped.
element_positions index_of(std::u32string_view b) {
  element_positions positions;
  for (std::size_t j = 0; j < b.size(); ++j) positions[b[j]].push_back(j);
  if (b.size() >= 200) {
    const std::size_t limit = b.size() / 100 + 1;
    std::erase_if(positions, [&](const auto& entry) { return entry.second.size() > limit; });
  }
  return positions;
}

// The longest block of a[alo, ahi) and b[blo, bhi), earliest in a, then in b.
block longest_match(std::u32string_view a, std::u32string_view b, const element_positions& index, std::size_t alo,
                    std::size_t ahi, std::size_t blo, std::size_t bhi) {
  block best{alo, blo, 0};
  std::unordered_map<std::size_t, std::size_t> run_ending_at;  // j -> length of the match ending at (i-1, j)
  for (std::size_t i = alo; i < ahi; ++i) {
    std::unordered_map<std::size_t, std::size_t> next;
    if (const auto found = index.find(a[i]); found != index.end()) {
      for (const std::size_t j : found->second) {
        if (j < blo) continue;
        if (j >= bhi) break;
        // A match at (i, j) extends the run that ended at (i - 1, j - 1), or starts a new one.
        // With a = "numb" and b = "nmb", "m" gives a run of 1 at j = 1, then "b" a run of 2 at j =
        // 2, so the block starts at i = 3 - 2 + 1 = 2 and j = 1.
        std::size_t k = 1;
        if (j > 0) {
          const auto previous = run_ending_at.find(j - 1);
          if (previous != run_ending_at.end()) k = previous->second + 1;
        }
        next[j] = k;
        // Strictly greater, so that among blocks of equal length the first one found stays.
        if (k > best.size) best = {i - k + 1, j - k + 1, k};
      }
    }
    // Done even when a[i] is not in the index: the empty map then ends all runs, since a run must
    // not skip an element.
    run_ending_at = std::move(next);
  }
  // Elements left out of the index still extend the block on either side.
  while (best.i > alo && best.j > blo && a[best.i - 1] == b[best.j - 1]) {
    --best.i;
    --best.j;
    ++best.size;
  }
  while (best.i + best.size < ahi && best.j + best.size < bhi && a[best.i + best.size] == b[best.j + best.size]) {
    ++best.size;
  }
  return best;
}

// Sums the matching blocks with a stack of open ranges in place of recursion; the order in which
// they are taken does not change the sum. For "--numb" and "--nmb" the first block is "--n", the
// range to its right yields "mb", and the total is 5, which makes the ratio 2 * 5 / 11, about
// 0.91.
std::size_t matching_characters(std::u32string_view a, std::u32string_view b) {
  const element_positions index = index_of(b);
  std::size_t total = 0;
  std::vector<std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>> queue{{0, a.size(), 0, b.size()}};
  while (!queue.empty()) {
    const auto [alo, ahi, blo, bhi] = queue.back();
    queue.pop_back();
    const block found = longest_match(a, b, index, alo, ahi, blo, bhi);
    if (found.size == 0) continue;
    total += found.size;
    // A side is searched further only if both texts have something left there.
    if (alo < found.i && blo < found.j) queue.emplace_back(alo, found.i, blo, found.j);
    if (found.i + found.size < ahi && found.j + found.size < bhi) {
      queue.emplace_back(found.i + found.size, ahi, found.j + found.size, bhi);
    }
  }
  return total;
}

}  // namespace

double similarity_ratio(std::u32string_view a, std::u32string_view b) {
  const std::size_t length = a.size() + b.size();
  // Two empty texts would otherwise divide zero by zero.
  if (length == 0) return 1.0;
  return 2.0 * static_cast<double>(matching_characters(a, b)) / static_cast<double>(length);
}

std::vector<std::string> close_matches(std::string_view word, const std::vector<std::string>& names,
                                       std::size_t limit, double cutoff) {
  const std::u32string typed = code_points(word);
  std::vector<std::pair<double, std::string>> scored;
  for (const auto& name : names) {
    // The typed word goes second, as the indexed sequence. Swapping the arguments can change the
    // ratio and with it which names pass the cutoff.
    const double ratio = similarity_ratio(code_points(name), typed);
    if (ratio >= cutoff) scored.emplace_back(ratio, name);
  }
  // Pairs compare by ratio first and by name second, both descending here. Sorting has to come
  // before the cut to `limit`, or good matches could be lost.
  std::sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return x > y; });
  if (scored.size() > limit) scored.resize(limit);
  std::vector<std::string> out;
  for (auto& [ratio, name] : scored) out.push_back(std::move(name));
  return out;
}

std::string suggestion_for(std::string_view unknown_name) {
  std::vector<std::string> names;
  for (const auto& p : parameters()) {
    for (const auto name : long_names(p)) names.emplace_back(name);
  }
  std::vector<std::string> matches = close_matches(unknown_name, names);
  if (matches.empty()) return {};
  // Alphabetical order is only for display; close_matches() has already used the ranking to choose
  // which names remain.
  std::sort(matches.begin(), matches.end());
  if (matches.size() == 1) return "Did you mean " + matches.front() + "?";
  std::string list;
  for (const auto& m : matches) list += (list.empty() ? "" : ", ") + m;
  return "(Possible options: " + list + ")";
}

}  // namespace lingofold::cli
