#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

namespace {

[[noreturn]] void fail(int code, const char* what, const std::filesystem::path& path) {
  throw std::system_error(code, std::generic_category(), std::string(what) + " '" + path.string() + "'");
}

// Writes all of `bytes`; returns 0 or the errno of the failed write.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR) {
      return errno;
    } else if (n == 0) {
      return EIO;
    }
  }
  return 0;
}

// Whether the regular file at `path`, of `size` bytes, holds exactly `bytes`.
// False whenever it cannot tell (a file this process may not read).
bool holds_exactly(const std::filesystem::path& path, off_t size, std::string_view bytes) {
  if (size < 0 || static_cast<std::size_t>(size) != bytes.size()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  std::string content(bytes.size() + 1, '\0');
  std::size_t got = 0;
  while (got < content.size()) {
    const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return got == bytes.size() && std::string_view(content.data(), got) == bytes;
}

mode_t creation_mode() {
  // What an ordinary create would give: 0666 less the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) fail(errno, "cannot open", path);
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      content.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int code = errno;
      ::close(fd);
      fail(code, "cannot read", path);
    }
  }
  ::close(fd);
  return content;
}

void replace_file(const std::filesystem::path& path, std::string_view bytes) {
  // A symbolic link keeps pointing where it did: its target gets the content.
  std::filesystem::path target = path;
  std::error_code ignored;
  if (std::filesystem::is_symlink(path, ignored)) {
    if (auto resolved = std::filesystem::weakly_canonical(path, ignored); !ignored) target = resolved;
  }

  // The file as it stands: it must be writable, and its mode and owner carry over.
  // O_NONBLOCK keeps the probe from waiting on a FIFO.
  mode_t mode = creation_mode();
  struct stat old_state {};
  bool replaces = false;
  if (const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); probe >= 0) {
    replaces = ::fstat(probe, &old_state) == 0;
    ::close(probe);
    if (replaces) mode = old_state.st_mode & 07777;
  } else if (errno != ENOENT) {
    fail(errno, "cannot write", path);
  }
  // The same bytes again (a run that kept its conversation): nothing to replace.
  // Replacing costs more than the rest of a short run, the rename over an
  // existing file making ext4 start writing the new one out at once.
  if (replaces && S_ISREG(old_state.st_mode) && holds_exactly(target, old_state.st_size, bytes)) return;

  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> temp_name(pattern.begin(), pattern.end());
  temp_name.push_back('\0');
  const int fd = ::mkostemp(temp_name.data(), O_CLOEXEC);
  if (fd < 0) fail(errno, "cannot write", path);

  // A failure from here on takes the new file away again.
  const auto discard = [&](int code) {
    ::unlink(temp_name.data());
    fail(code, "cannot write", path);
  };
  const auto abandon = [&](int code) {
    ::close(fd);
    discard(code);
  };
  if (::fchmod(fd, mode) != 0) abandon(errno);
  if (replaces && (old_state.st_uid != ::geteuid() || old_state.st_gid != ::getegid())) {
    // Only root may hand a file to another owner; otherwise it stays ours.
    [[maybe_unused]] const int owned = ::fchown(fd, old_state.st_uid, old_state.st_gid);
  }
  // No fsync of the file or its folder: they cost more than the rest of a short
  // run, and a system crash just after the save at worst leaves the old content
  // or an empty or cut file, which the id file's reader refuses.
  if (const int code = write_all(fd, bytes); code != 0) abandon(code);
  if (::close(fd) != 0) discard(errno);
  if (::rename(temp_name.data(), target.c_str()) != 0) discard(errno);
}

void create_folders(const std::filesystem::path& path) {
  std::filesystem::path current;
  for (auto part = path.begin(); part != path.end(); ++part) {
    current /= *part;
    if (part->empty()) continue;  // after a trailing separator
    struct stat state {};
    if (::stat(current.c_str(), &state) == 0) {
      if (S_ISDIR(state.st_mode)) continue;
      fail(std::next(part) == path.end() ? EEXIST : ENOTDIR, "cannot create folder", current);
    }
    if (::mkdir(current.c_str(), 0777) == 0) continue;
    const int code = errno;
    // Made meanwhile by someone else: fine if it is a folder.
    if (code == EEXIST && ::stat(current.c_str(), &state) == 0 && S_ISDIR(state.st_mode)) continue;
    fail(code, "cannot create folder", current);
  }
}

}  // namespace platform
