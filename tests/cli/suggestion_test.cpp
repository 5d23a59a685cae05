// The similarity ratio behind "Did you mean", and which names it suggests.
#include "lingofold/cli/suggestion.h"

#include <gtest/gtest.h>

namespace lingofold::cli {
namespace {

std::u32string repeat(std::u32string_view piece, int times) {
  std::u32string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(cli_similarity_ratio, counts_the_characters_of_the_matching_blocks) {
  struct ratio_case {
    std::u32string a, b;
    int matching;
  };
  const ratio_case cases[] = {
      {U"--numb", U"--nmb", 5},
      {U"abcd", U"bcda", 3},     // the longest block first, nothing left of it then
      {U"abxcd", U"abcd", 4},
      {U"qabxcd", U"abycdf", 4},
      {U"private Thread currentThread;", U"private volatile Thread currentThread;", 29},
      {U"aaaa", U"aa", 2},
      {U"中文字", U"文字中", 2},  // characters, not bytes
      {U"--to-lang", U"--to_lang", 8},
      // From 200 elements on, the elements frequent in b are left out of its
      // index; only the extension of an empty match still finds one.
      {repeat(U"ab", 150), repeat(U"a", 250) + repeat(U"b", 10), 1},
      {U"x" + repeat(U"a", 300), repeat(U"a", 300) + U"x", 1},
  };
  for (const auto& c : cases) {
    const double expected = 2.0 * c.matching / static_cast<double>(c.a.size() + c.b.size());
    EXPECT_DOUBLE_EQ(similarity_ratio(c.a, c.b), expected) << c.a.size() << " / " << c.b.size();
  }
  EXPECT_DOUBLE_EQ(similarity_ratio(U"", U"abc"), 0.0);
  EXPECT_DOUBLE_EQ(similarity_ratio(U"", U""), 1.0);
}

TEST(cli_close_matches, keeps_the_best_three_at_or_above_the_cutoff) {
  const std::vector<std::string> names{"abcx", "abcy", "abcz", "abc_", "zzzz"};
  // All four "abc?" names score 0.75: the tie goes to the names that sort last.
  EXPECT_EQ(close_matches("abcd", names), (std::vector<std::string>{"abcz", "abcy", "abcx"}));
  EXPECT_EQ(close_matches("abcd", names, 3, 0.76), std::vector<std::string>{});
  // Exactly at the cutoff counts: 2 * 3 / 10 is 0.6.
  EXPECT_EQ(close_matches("abcde", {"abc__"}), std::vector<std::string>{"abc__"});
}

TEST(cli_suggestion_for, names_the_close_long_options_alphabetically) {
  EXPECT_EQ(suggestion_for("--nmb"), "Did you mean --numb?");
  EXPECT_EQ(suggestion_for("--clip"), "(Possible options: --clipb, --help)");
  EXPECT_EQ(suggestion_for("--vers"), "Did you mean --version?");
  EXPECT_EQ(suggestion_for("--to_lang"), "Did you mean --to-lang?");
  EXPECT_EQ(suggestion_for("--x"), "");
  EXPECT_EQ(suggestion_for("--bogus"), "");
  EXPECT_EQ(suggestion_for("--"), "");
}

}  // namespace
}  // namespace lingofold::cli
