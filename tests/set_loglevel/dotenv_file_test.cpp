// Finding and reading the .env file, and the failures that end a load.
#include "set_loglevel/dotenv.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using set_loglevel::dotenv::find_file;

// Exercises the search for a .env file, the reading of it and the whole load, on folder trees
// built in scratch folders. find_file goes from the start folder up through its parents and takes
// the nearest .env that is a file or a link to one. The load then checks the bytes as UTF-8 before
// it sets any variable, and sets the variables in file order, so a later refusal leaves the
// earlier ones in place. Failures arrive as load_error, whose kind and message are compared.
TEST(dotenv_search, working_folder_beats_parent) {
  test_support::scratch_dir dir;
  dir.write(".env", "A=parent\n");
  const auto child = dir.write("work/.env", "A=child\n");
  EXPECT_EQ(find_file(dir.path() / "work"), child);
}

TEST(dotenv_search, grandparent_is_found) {
  test_support::scratch_dir dir;
  const auto top = dir.write(".env", "A=1\n");
  fs::create_directories(dir.path() / "a" / "b");
  EXPECT_EQ(find_file(dir.path() / "a" / "b"), top);
}

TEST(dotenv_search, folders_and_dangling_links_named_env_are_passed_over) {
  test_support::scratch_dir dir;
  const auto top = dir.write(".env", "A=1\n");
  fs::create_directories(dir.path() / "a" / ".env");
  fs::create_directories(dir.path() / "a" / "b");
  fs::create_symlink(dir.path() / "missing", dir.path() / "a" / "b" / ".env");
  fs::create_directories(dir.path() / "a" / "b" / "c");
  // Each level below the top now holds a .env of another unusable sort: c a link to a folder, b a
  // link to nothing, a a folder. The search has to pass all three to reach the file at the top.
  fs::create_directory_symlink(dir.path() / "a", dir.path() / "a" / "b" / "c" / ".env");
  EXPECT_EQ(find_file(dir.path() / "a" / "b" / "c"), top);
}

TEST(dotenv_search, link_to_a_file_counts) {
  test_support::scratch_dir dir;
  dir.write("elsewhere/settings", "A=1\n");
  fs::create_directories(dir.path() / "work");
  fs::create_symlink(dir.path() / "elsewhere" / "settings", dir.path() / "work" / ".env");
  // The path of the link comes back, not that of the file it leads to.
  EXPECT_EQ(find_file(dir.path() / "work"), dir.path() / "work" / ".env");
}

TEST(dotenv_search, relative_start_is_taken_from_the_working_folder) {
  test_support::scratch_dir dir;
  const auto top = dir.write(".env", "A=1\n");
  fs::create_directories(dir.path() / "a");
  const auto before = fs::current_path();
  fs::current_path(dir.path());
  const auto found = find_file("a");
  // The working folder belongs to the whole process, so it is put back at once, before the result
  // is compared.
  fs::current_path(before);
  EXPECT_EQ(found, top);
}

TEST(dotenv_search, nothing_inside_a_tree_without_one) {
  test_support::scratch_dir dir;
  fs::create_directories(dir.path() / "a" / "b");
  const auto found = find_file(dir.path() / "a" / "b");
  // Folders above the scratch folder are the machine's; only ours are known empty.
  if (found) {
    EXPECT_FALSE(found->string().starts_with(dir.str())) << *found;
  }
}

TEST(dotenv_read, line_ends_become_line_feeds_and_the_mark_stays) {
  test_support::scratch_dir dir;
  const auto path = dir.write(".env", "\xEF\xBB\xBF" "a\r\nb\rc\n\r\n\r\r");
  // A CR LF pair counts as one line end: after the "c" come LF, CR LF, CR and CR, which make four
  // line feeds. The literal is cut after "\xBF" because the "a" would otherwise be read as a hex
  // digit.
  EXPECT_EQ(set_loglevel::dotenv::read_file(path), "\xEF\xBB\xBF" "a\nb\nc\n\n\n\n");
}

struct invalid_bytes_case {
  const char* name;
  std::string bytes;
  std::string where;  // the position the error names
};

class dotenv_invalid_utf8 : public testing::TestWithParam<invalid_bytes_case> {};

TEST_P(dotenv_invalid_utf8, ends_the_load_before_anything_is_set) {
  test_support::scratch_dir dir;
  const auto path = dir.write(".env", GetParam().bytes);
  int set_calls = 0;
  std::string warnings;
  set_loglevel::dotenv::load_options options;
  options.start_folder = dir.path();
  options.snapshot = [] { return set_loglevel::dotenv::environment{}; };
  // Counts instead of setting, so the test process's own environment stays out of it.
  options.set = [&](const std::string&, const std::string&) { ++set_calls; };
  options.warn = [&](std::string_view line) { warnings += line; };
  try {
    set_loglevel::dotenv::load(options);
    FAIL() << "no error";
  } catch (const set_loglevel::load_error& e) {
    EXPECT_EQ(e.kind(), "UnicodeDecodeError");
    const std::string text = e.what();
    EXPECT_NE(text.find(path.string()), std::string::npos) << text;
    EXPECT_NE(text.find(GetParam().where), std::string::npos) << text;
  }
  // In the first row a good "A=1" stands two lines before the bad byte and is still not set, and
  // "bad stuff" gives no warning: the whole text is checked first.
  EXPECT_EQ(set_calls, 0);
  EXPECT_EQ(warnings, "");
}

// Columns count characters, not bytes: in the surrogate row the two bytes of the accented letter
// fill column 3, so 0xED is at column 4. A sequence that is cut short is reported at its first
// byte, and both CR LF and a lone CR start a new line.
INSTANTIATE_TEST_SUITE_P(
    cases, dotenv_invalid_utf8,
    testing::Values(invalid_bytes_case{"stray_byte", "A=1\nbad stuff\nB=\xFF\n", "byte 0xFF at line 3, column 3"},
                    invalid_bytes_case{"overlong_form", "A=\xC0\xAF", "byte 0xC0 at line 1, column 3"},
                    invalid_bytes_case{"surrogate", "A=\xC3\xA9\xED\xA0\x80", "byte 0xED at line 1, column 4"},
                    invalid_bytes_case{"cut_at_the_end", "A=1\r\nB=\xE4\xB8", "byte 0xE4 at line 2, column 3"},
                    invalid_bytes_case{"lone_cr_counts_as_a_line", "A=1\rB=\x80", "byte 0x80 at line 2, column 3"}),
    [](const auto& info) { return std::string(info.param.name); });

// A load from `folder` whose .env file cannot be read: it sets nothing and
// fails with an OSError that names the file.
void expect_read_failure(const fs::path& folder) {
  set_loglevel::dotenv::load_options options;
  options.start_folder = folder;
  // FAIL() returns from the lambda only; the failure is recorded and the load goes on.
  options.set = [](const std::string&, const std::string&) { FAIL() << "set"; };
  try {
    set_loglevel::dotenv::load(options);
    FAIL() << "no error";
  } catch (const set_loglevel::load_error& e) {
    EXPECT_EQ(e.kind(), "OSError");
    EXPECT_NE(std::string(e.what()).find((folder / ".env").string()), std::string::npos) << e.what();
  }
}

TEST(dotenv_read, unreadable_file_ends_the_load) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  test_support::scratch_dir dir;
  fs::permissions(dir.write(".env", "A=1\n"), fs::perms::none);
  expect_read_failure(dir.path());
}

TEST(dotenv_read, read_error_ends_the_load) {
  // Reading a process's memory from address 0 fails with an I/O error, even for root.
  test_support::scratch_dir dir;
  // The link opens like a file, so the failure comes from the read itself, not from the opening as
  // in the test above.
  fs::create_symlink("/proc/self/mem", dir.path() / ".env");
  expect_read_failure(dir.path());
}

TEST(dotenv_apply, refused_variable_ends_the_load_and_earlier_ones_stay) {
  test_support::scratch_dir dir;
  // The quoted key is taken whole as LL_REFUSAL=B. A variable's name cannot hold an equals sign,
  // so the second line is refused after the first was set and before the third is reached.
  dir.write(".env", "LL_REFUSAL_A=1\n'LL_REFUSAL=B'=2\nLL_REFUSAL_C=3\n");
  ::unsetenv("LL_REFUSAL_A");
  ::unsetenv("LL_REFUSAL_C");
  set_loglevel::dotenv::load_options options;
  options.start_folder = dir.path();
  try {
    set_loglevel::dotenv::load(options);
    FAIL() << "no error";
  } catch (const set_loglevel::load_error& e) {
    EXPECT_EQ(e.kind(), "ValueError");
    EXPECT_NE(std::string(e.what()).find("LL_REFUSAL=B"), std::string::npos) << e.what();
  }
  ASSERT_NE(std::getenv("LL_REFUSAL_A"), nullptr);
  EXPECT_STREQ(std::getenv("LL_REFUSAL_A"), "1");
  EXPECT_EQ(std::getenv("LL_REFUSAL_C"), nullptr);
  ::unsetenv("LL_REFUSAL_A");
}

TEST(dotenv_apply, real_environment_keeps_what_is_set) {
  test_support::scratch_dir dir;
  // LL_KEEP_A is set but empty in the environment, and that counts as set: the file's value is not
  // used, and ${LL_KEEP_A} expands to the empty text, not to "file".
  dir.write(".env", "LL_KEEP_A=file\nLL_KEEP_B=file\nLL_KEEP_C=${LL_KEEP_A}\n");
  ::setenv("LL_KEEP_A", "", 1);
  ::unsetenv("LL_KEEP_B");
  ::unsetenv("LL_KEEP_C");
  set_loglevel::dotenv::load_options options;
  options.start_folder = dir.path();
  EXPECT_TRUE(set_loglevel::dotenv::load(options));
  EXPECT_STREQ(std::getenv("LL_KEEP_A"), "");
  EXPECT_STREQ(std::getenv("LL_KEEP_B"), "file");
  EXPECT_STREQ(std::getenv("LL_KEEP_C"), "");
  // The load wrote into the real environment, which later tests in this process share.
  for (const char* name : {"LL_KEEP_A", "LL_KEEP_B", "LL_KEEP_C"}) ::unsetenv(name);
}

}  // namespace
