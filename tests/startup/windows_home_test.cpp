// The Windows home-folder rule, reached on every platform.
#include "platform/home.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// One row of the table. env is the whole environment the lookup can see: a missing key means
// unset, an empty value means set but empty. An absent home means no folder was found, which
// differs from an empty one.
struct home_case {
  std::string name;
  std::map<std::string, std::string> env;
  std::optional<std::string> home;
};

TEST(WindowsHomeFolder, UserProfileThenHomeDriveAndHomePath) {
  const std::vector<home_case> cases = {
      {"USERPROFILE wins", {{"USERPROFILE", "C:\\Users\\ann"}, {"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\x"}},
       "C:\\Users\\ann"},
      {"an empty USERPROFILE is an empty home", {{"USERPROFILE", ""}, {"HOMEPATH", "\\x"}}, ""},
      {"HOMEDRIVE and HOMEPATH", {{"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\Users\\ann"}}, "C:\\Users\\ann"},
      {"HOMEPATH alone: an unset HOMEDRIVE is empty", {{"HOMEPATH", "\\Users\\ann"}}, "\\Users\\ann"},
      {"an empty HOMEPATH keeps the drive", {{"HOMEDRIVE", "C:"}, {"HOMEPATH", ""}}, "C:"},
      {"a relative HOMEPATH stays relative to the drive", {{"HOMEDRIVE", "C:"}, {"HOMEPATH", "Users"}}, "C:Users"},
      {"a drive with its root", {{"HOMEDRIVE", "C:\\"}, {"HOMEPATH", "Users"}}, "C:\\Users"},
      {"a network share", {{"HOMEDRIVE", "\\\\srv\\home"}, {"HOMEPATH", "ann"}}, "\\\\srv\\home\\ann"},
      {"a network share, rooted path", {{"HOMEDRIVE", "\\\\srv\\home"}, {"HOMEPATH", "\\ann"}},
       "\\\\srv\\home\\ann"},
      {"a HOMEPATH on another drive replaces the drive", {{"HOMEDRIVE", "C:"}, {"HOMEPATH", "D:\\ann"}}, "D:\\ann"},
      {"neither USERPROFILE nor HOMEPATH", {{"HOMEDRIVE", "C:"}}, std::nullopt},
      {"nothing at all", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps unset and empty apart: a HOMEPATH stored as "" comes back as a present, empty value, a
    // missing key as nullopt.
    const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    // Compares optionals, so nullopt does not equal an empty string. A mismatch is recorded and
    // the remaining rows still run.
    EXPECT_EQ(platform::windows_home_folder(lookup), c.home);
  }
}

}  // namespace
