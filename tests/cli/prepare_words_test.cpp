// The Windows preparation of command-line words: home prefix, environment
// references, file-name wildcards.
#include "lingofold/cli/prepare_words.h"

#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

namespace lingofold::cli {
namespace {

using words = std::vector<std::string>;

// A bare tilde, or one before either kind of slash, becomes the home folder, and the rest of the
// word keeps its own slashes. A tilde with a name swaps the last part of the home folder for that
// name, but only if that part equals USERNAME: ~bob turns C:\Users\alice into C:\Users\bob, while
// C:\Profiles\default leaves the word as it was.
TEST(cli_expand_home, replaces_a_leading_tilde_by_the_windows_rule) {
  struct home_case {
    std::string name;
    environment env;
    std::string word, expected;
  };
  const environment alice{{"USERPROFILE", "C:\\Users\\alice"}, {"USERNAME", "alice"}};
  // USERPROFILE gives the home folder in most cases; without it HOMEDRIVE and HOMEPATH are joined.
  // HOMEPATH will do alone, but HOMEDRIVE alone gives no home folder and the word stays.
  const home_case cases[] = {
      {"alone", alice, "~", "C:\\Users\\alice"},
      {"before a backslash", alice, "~\\docs", "C:\\Users\\alice\\docs"},
      {"before a slash", alice, "~/docs", "C:\\Users\\alice/docs"},
      {"the current user", alice, "~alice\\x", "C:\\Users\\alice\\x"},
      {"another user beside the home folder", alice, "~bob\\x", "C:\\Users\\bob\\x"},
      {"not at the start", alice, "a~", "a~"},
      {"a tilde as the user name", alice, "~~", "C:\\Users\\~"},
      {"a home folder not named after the user", {{"USERPROFILE", "C:\\Profiles\\default"}, {"USERNAME", "alice"}},
       "~bob", "~bob"},
      {"no USERNAME", {{"USERPROFILE", "C:\\Users\\alice"}}, "~bob", "~bob"},
      {"no USERNAME, no name", {{"USERPROFILE", "C:\\Users\\alice"}}, "~", "C:\\Users\\alice"},
      {"HOMEDRIVE and HOMEPATH", {{"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\home\\alice"}}, "~", "D:\\home\\alice"},
      {"HOMEPATH alone", {{"HOMEPATH", "\\home\\alice"}, {"USERNAME", "alice"}}, "~bob", "\\home\\bob"},
      {"no home folder", {{"HOMEDRIVE", "D:"}, {"USERNAME", "alice"}}, "~\\x", "~\\x"},
      {"names in any letter case", {{"UserProfile", "C:\\Users\\alice"}}, "~", "C:\\Users\\alice"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_home(c.word, c.env), c.expected) << c.name;
}

// A reference to a variable that is not set stays as written, while one that is set but empty
// vanishes: pre%EMPTY%post gives prepost. Doubled signs give one sign and start no reference, so
// %%A%% becomes %A% and $$A becomes $A.
TEST(cli_expand_variables, replaces_references_that_are_set) {
  // A, A-B and AB_C share a beginning, so a name that is cut too early shows up as a wrong value:
  // $A-B must give 2, not 1-B.
  const environment env{{"USERNAME", "alice"}, {"A", "1"}, {"A-B", "2"}, {"AB_C", "3"}, {"EMPTY", ""}};
  // Single quotes protect what is between them and stay in the word. In 'a'%A%'b' the reference
  // stands outside both pairs and is replaced; in it's %A% the apostrophe opens a quote that never
  // closes, so it is not.
  const std::pair<std::string, std::string> cases[] = {
      {"%USERNAME%", "alice"},
      {"%username%", "alice"},  // found without regard to letter case
      {"%NO_SUCH_VARIABLE%", "%NO_SUCH_VARIABLE%"},
      {"100%", "100%"},
      {"50%%", "50%"},
      {"%%A%%", "%A%"},
      {"'%USERNAME%'", "'%USERNAME%'"},
      {"x'%A%", "x'%A%"},  // an unclosed quote protects the rest
      {"'a'%A%'b'", "'a'1'b'"},
      {"it's %A%", "it's %A%"},
      {"$A", "1"},
      {"${A}", "1"},
      {"$A-B", "2"},  // a name runs over letters, digits, _ and -
      {"$AB_C.txt", "3.txt"},
      {"$A.B", "1.B"},
      {"$$A", "$A"},
      {"$", "$"},
      {"a$", "a$"},
      {"$-", "$-"},
      {"${A", "${A"},
      {"%A", "%A"},
      {"${NOPE}", "${NOPE}"},
      {"$NOPE", "$NOPE"},
      {"$A$A", "11"},
      {"%A%%A%", "11"},
      {"%", "%"},
      {"${}", "${}"},
      {"pre%EMPTY%post", "prepost"},
      {"中%A%文", "中1文"},
  };
  for (const auto& [word, expected] : cases) EXPECT_EQ(expand_variables(word, env), expected) << word;
}

// Each test gets its own scratch folder, and relative patterns are matched inside it rather than
// in the folder the tests run from.
class cli_wildcards : public ::testing::Test {
 protected:
  // Tests pass paths such as sub/n.md without making sub first, so they count on write to create
  // the parent folders.
  void touch(const std::string& relative) { dir.write(relative, ""); }
  void folder(const std::string& relative) { std::filesystem::create_directories(dir.path() / relative); }
  words expand(const std::string& word) { return expand_wildcards(word, disk_file_system(dir.path())); }
  // The names in a folder as the listing returns them.
  words listing(const std::string& relative = ".") {
    words names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / relative)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  test_support::scratch_dir dir;
};

TEST_F(cli_wildcards, star_gives_the_names_in_listing_order) {
  touch("a.txt");
  touch("b.txt");
  // The order of a directory listing is not specified, so the expected names come from a listing
  // of the same folder instead of a fixed list.
  EXPECT_EQ(expand("*"), listing());
  // Keeps the comparison above from passing on two empty lists.
  EXPECT_EQ(listing().size(), 2u);
}

TEST_F(cli_wildcards, a_pattern_that_matches_nothing_stays) {
  // Goes through prepare_words because expand_wildcards answers a pattern without matches with an
  // empty list; it is prepare_words that then keeps the word.
  EXPECT_EQ(prepare_words({"*", "x?", "[ab]"}, {}, disk_file_system(dir.path())), (words{"*", "x?", "[ab]"}));
}

TEST_F(cli_wildcards, parts_of_a_name) {
  for (const auto* name : {"x1", "x22", "y1", "a.txt", "b.txt", "c.md", "[.txt", "-.txt"}) touch(name);
  // Used where several names match, since their listing order can differ between file systems.
  const auto sorted = [](words w) {
    std::sort(w.begin(), w.end());
    return w;
  };
  EXPECT_EQ(expand("x?"), words{"x1"});
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(sorted(expand("*.txt")), (words{"-.txt", "[.txt", "a.txt", "b.txt"}));
  EXPECT_EQ(sorted(expand("*.TXT")), (words{"-.txt", "[.txt", "a.txt", "b.txt"}));  // letter case does not count
  EXPECT_EQ(expand("A.tx?"), words{"a.txt"});                      // the name as listed
  EXPECT_EQ(sorted(expand("[ab].txt")), (words{"a.txt", "b.txt"}));
  EXPECT_EQ(sorted(expand("[!a].txt")), (words{"-.txt", "[.txt", "b.txt"}));
  EXPECT_EQ(sorted(expand("[a-b].txt")), (words{"a.txt", "b.txt"}));
  // A dash with nothing on either side is an ordinary character of the set, not a range.
  EXPECT_EQ(expand("[-].txt"), words{"-.txt"});
  EXPECT_EQ(expand("[b-a].txt"), words{});  // a reversed range matches nothing
  EXPECT_EQ(expand("[.txt"), words{"[.txt"});  // an unclosed [ stands for itself
  EXPECT_EQ(expand("[[].txt"), words{"[.txt"});
  EXPECT_EQ(expand("*.m?"), words{"c.md"});
  EXPECT_EQ(expand("a.txt"), words{});  // no wildcard: not a pattern
}

TEST_F(cli_wildcards, dot_names_only_for_a_dot_pattern) {
  touch(".hidden");
  touch("seen");
  touch(".d/inner.txt");
  EXPECT_EQ(expand("*"), words{"seen"});
  // A leading dot must be matched by a dot in the pattern; neither ? nor * will do.
  EXPECT_EQ(expand("?hidden"), words{});
  words dotted = expand(".*");
  std::sort(dotted.begin(), dotted.end());
  EXPECT_EQ(dotted, (words{".d", ".hidden"}));
  EXPECT_EQ(expand(".d/*"), words{".d\\inner.txt"});
  EXPECT_EQ(expand("**/*.txt"), words{});  // ** does not go into dot folders
}

TEST_F(cli_wildcards, folders_are_written_as_the_pattern_writes_them) {
  touch("sub/n.md");
  touch("sub/deeper/m.md");
  // A single star stays within one folder, so sub\deeper\m.md is not among the results.
  EXPECT_EQ(expand("sub/*.md"), words{"sub\\n.md"});
  EXPECT_EQ(expand("sub\\*.md"), words{"sub\\n.md"});
  EXPECT_EQ(expand("S*/n.md"), words{"sub\\n.md"});  // the folder's name as listed
  EXPECT_EQ(expand("s*/deeper/*"), words{"sub\\deeper\\m.md"});
  // The closing slash is kept, written as a backslash.
  EXPECT_EQ(expand("su?/"), words{"sub\\"});
  const std::string absolute = dir.str() + "/sub/*.md";
  // The part before the first wildcard folder keeps its forward slashes; only the separator before
  // the matched name turns into a backslash.
  EXPECT_EQ(expand(absolute), words{dir.str() + "/sub\\n.md"});
}

TEST_F(cli_wildcards, double_star_is_any_depth_of_folders) {
  touch("top.txt");
  touch("d1/y.txt");
  touch("d1/d2/z.txt");
  // The order can be fixed here because each level holds a single folder: the files at no depth
  // come first, then those of d1, then those of d1\d2.
  EXPECT_EQ(expand("**/*.txt"), (words{"top.txt", "d1\\y.txt", "d1\\d2\\z.txt"}));
  folder("only/inner");
  // A closing double star also matches no folders at all, which gives the starting folder itself
  // with a backslash at its end.
  EXPECT_EQ(expand("only/**"), (words{"only\\", "only\\inner"}));
  EXPECT_EQ(expand("d1/**/z.txt"), words{"d1\\d2\\z.txt"});
}

TEST(cli_prepare_words, each_word_in_turn_option_values_and_words_after_the_double_dash_included) {
  test_support::scratch_dir dir;
  dir.write("sub/a.txt", "");
  dir.write("sub/b.md", "");
  const environment env{{"TARGET", "English"}, {"DIR", "sub"}, {"USERPROFILE", "C:\\Users\\alice"}};
  EXPECT_EQ(prepare_words({"-t", "%TARGET%", "--", "%DIR%/*.txt", "~\\x", "sub/*.nothing"}, env,
                          disk_file_system(dir.path())),
            (words{"-t", "English", "--", "sub\\a.txt", "C:\\Users\\alice\\x", "sub/*.nothing"}));
}

}  // namespace
}  // namespace lingofold::cli
