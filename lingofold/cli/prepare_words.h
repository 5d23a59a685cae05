// The Windows preparation of command-line words before parsing: a leading ~,
// environment references and file-name wildcards, as a Unix shell would have
// expanded them. On Unix the shell has done this already and it is not applied.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lingofold::cli {

// The process environment as name and value pairs.
using environment = std::vector<std::pair<std::string, std::string>>;

struct folder_entry {
  std::string name;
  bool is_folder = false;  // links followed
};

// What the wildcards need of the file system. Paths are written as the pattern
// writes them; "" is the working folder.
struct file_system {
  // The entries of a folder in the order the listing gives them; none when it
  // cannot be listed.
  std::function<std::vector<folder_entry>(const std::string& folder)> list;
  // Whether anything, a dangling link included, has this path.
  std::function<bool(const std::string& path)> exists;
  std::function<bool(const std::string& path)> is_folder;
};

// The disk, relative paths taken from `working_folder`. Outside Windows a
// backslash is read as a slash, so that the rule can run on every system.
file_system disk_file_system(std::filesystem::path working_folder);

// The value of the variable `name`, found without regard to letter case.
std::optional<std::string> lookup_variable(const environment& env, const std::string& name);

// A leading "~" or "~name" (up to the first slash or backslash) replaced by the
// home folder (USERPROFILE, else HOMEDRIVE joined with HOMEPATH), or by the
// folder of that user beside it when the home folder's last part is the current
// user's name (USERNAME). Unchanged when that cannot be known.
std::string expand_home(const std::string& word, const environment& env);

// %NAME%, ${NAME} and $NAME replaced by the variable's value (a variable that
// is not set stays as written); %% and $$ give one sign; nothing changes
// between single quotes.
std::string expand_variables(const std::string& word, const environment& env);

// The paths that the wildcard pattern `word` matches (*, ?, [set], [!set], and a
// ** part for any depth of folders), without regard to letter case; a name that
// begins with a dot only for a pattern part that does. In listing order; empty
// when nothing matches.
std::vector<std::string> expand_wildcards(const std::string& word, const file_system& fs);

// Each word through the three steps; a pattern that matches nothing stays.
std::vector<std::string> prepare_words(const std::vector<std::string>& words, const environment& env,
                                       const file_system& fs);

}  // namespace lingofold::cli
