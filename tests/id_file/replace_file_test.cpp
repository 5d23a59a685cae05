// Replacing a small file whole: a save of the bytes the file already holds leaves
// it as it is, and is refused all the same when the file may not be written.
#include "platform/files.h"
#include "tests/support/scratch_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

namespace {

// Checks platform::replace_file on real files in a scratch folder by comparing a stat snapshot
// taken before the call with one taken after it. The first test writes a file, ages it, replaces
// it, and expects inode and modification time to stay exactly when old and new bytes are equal.
// The second takes write permission away and expects an error although the bytes match.
struct file_state {
  ino_t inode = 0;
  long modified_ns = 0;
  time_t modified_s = 0;
};

file_state state_of(const std::filesystem::path& path) {
  struct stat s {};
  EXPECT_EQ(::stat(path.c_str(), &s), 0);
  return {s.st_ino, s.st_mtim.tv_nsec, s.st_mtim.tv_sec};
}

TEST(replace_file, leaves_a_file_that_holds_the_bytes_as_it_is) {
  struct replace_case {
    const char* name;
    std::string old_bytes;
    std::string new_bytes;
    bool left_alone;
  };
  // The second row keeps the length and changes only the last byte, 0x2e to 0x2f, so comparing
  // sizes alone would fail it; the next two share three leading bytes, so a prefix match is not
  // enough either.
  const std::vector<replace_case> cases{
      {"the same bytes", "\x80\x04\x4e\x2e", "\x80\x04\x4e\x2e", true},
      {"as many other bytes", "\x80\x04\x4e\x2e", "\x80\x04\x4e\x2f", false},
      {"the bytes and more", "abc", "abcd", false},
      {"the start of the bytes", "abcd", "abc", false},
      {"an empty file, no bytes", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::scratch_dir folder;
    const auto path = folder.write("id", c.old_bytes);
    // An old time, so that a rewrite would show.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const file_state before = state_of(path);

    platform::replace_file(path, c.new_bytes);
    EXPECT_EQ(test_support::read_file(path), c.new_bytes);
    const file_state after = state_of(path);
    // A new file renamed over the path shows in the inode, a rewrite in place shows in the time,
    // so both are needed.
    const bool untouched = after.inode == before.inode && after.modified_s == before.modified_s &&
                           after.modified_ns == before.modified_ns;
    EXPECT_EQ(untouched, c.left_alone);
  }
}

TEST(replace_file, refuses_a_file_it_may_not_write_even_when_it_holds_the_bytes) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  test_support::scratch_dir folder;
  const auto path = folder.write("id", "abc");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  try {
    platform::replace_file(path, "abc");
    FAIL() << "a read-only file was accepted";
  } catch (const std::system_error& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr(path.string()));
    EXPECT_EQ(e.code(), std::errc::permission_denied);
  }
}

}  // namespace
