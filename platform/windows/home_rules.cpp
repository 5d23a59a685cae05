#include "platform/home.h"

namespace platform {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A Windows path cut into its drive ("C:" or "\\server\share"), its root (the
// separator after the drive) and the rest.
struct path_parts {
  std::string drive;
  std::string root;
  std::string rest;
};

path_parts split_root(const std::string& path) {
  std::size_t drive_end = 0;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]) &&
      (path.size() == 2 || !is_separator(path[2]))) {
    // \\server\share
    std::size_t server_end = 2;
    while (server_end < path.size() && !is_separator(path[server_end])) ++server_end;
    if (server_end == path.size()) return {path, "", ""};
    drive_end = server_end + 1;
    while (drive_end < path.size() && !is_separator(path[drive_end])) ++drive_end;
  } else if (path.size() >= 2 && path[1] == ':') {
    drive_end = 2;
  }
  path_parts parts{path.substr(0, drive_end), "", ""};
  std::size_t rest_begin = drive_end;
  if (rest_begin < path.size() && is_separator(path[rest_begin])) {
    parts.root = path.substr(rest_begin, 1);
    ++rest_begin;
  }
  parts.rest = path.substr(rest_begin);
  return parts;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Joins `tail` to `head` as Windows joins paths: a rooted tail keeps only the
// head's drive, a tail on another drive replaces the head, and a drive-relative
// "C:" head takes a relative tail without a separator.
std::string join_windows_path(const std::string& head, const std::string& tail) {
  path_parts result = split_root(head);
  const path_parts next = split_root(tail);
  if (!next.root.empty()) {
    if (!next.drive.empty() || result.drive.empty()) result.drive = next.drive;
    result.root = next.root;
    result.rest = next.rest;
  } else {
    bool relative = true;
    if (!next.drive.empty() && next.drive != result.drive) {
      if (lower_ascii(next.drive) != lower_ascii(result.drive)) {
        result = next;
        relative = false;
      } else {
        result.drive = next.drive;
      }
    }
    if (relative) {
      if (!result.rest.empty() && !is_separator(result.rest.back())) result.rest += '\\';
      result.rest += next.rest;
    }
  }
  if (!result.rest.empty() && result.root.empty() && !result.drive.empty() && result.drive.back() != ':' &&
      !is_separator(result.drive.back())) {
    return result.drive + "\\" + result.rest;
  }
  return result.drive + result.root + result.rest;
}

}  // namespace

std::optional<std::string> windows_home_folder(const env_lookup& lookup) {
  if (auto profile = lookup("USERPROFILE")) return profile;
  const auto path = lookup("HOMEPATH");
  if (!path) return std::nullopt;
  return join_windows_path(lookup("HOMEDRIVE").value_or(""), *path);
}

}  // namespace platform
