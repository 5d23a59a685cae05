/*
 * Walks a colon-separated folder list in order and returns the first candidate that is a regular
 * file this process may execute.
 */
#include "platform/posix/program_path.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<std::string> find_program(std::string_view name, const std::optional<std::string>& path_variable) {
  const std::string_view folders = path_variable ? std::string_view(*path_variable) : "/usr/bin:/bin";
  std::size_t begin = 0;
  // The last folder sets begin to size + 1, which ends the loop.
  while (begin <= folders.size()) {
    std::size_t end = folders.find(':', begin);
    if (end == std::string_view::npos) end = folders.size();
    const std::string_view folder = folders.substr(begin, end - begin);
    begin = end + 1;
    if (folder.empty() || folder.front() != '/') continue;
    std::string candidate(folder);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    struct stat info {};
    // A folder can pass X_OK as well, hence the regular file test; stat follows symbolic links.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace platform
