// Whole-file reads and writes of small files (the id file), and its folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The whole content of the file at `path`. Throws std::system_error whose text
// gives the path and the system's error text (a missing file, access denied, a
// folder at the path).
std::string read_file(const std::filesystem::path& path);

// Gives the file at `path` exactly `bytes` as its content, creating it when it is
// absent. The bytes go to a new file in the same folder, which is then renamed
// over `path`, so that a write cut short (a full disk, a size limit, a kill)
// leaves the previous file as it was. Nothing is forced to disk: after a system
// crash the file may hold the old bytes, the new ones or be cut short, so it
// suits files whose reader refuses a damaged one. A file that this process may
// write and that already holds exactly `bytes` is left as it is. Like a write in
// place, it refuses a file that this process may not write, keeps the permission
// bits of the file it replaces, and creates no folder. Throws std::system_error with the
// path and the system's error text; on failure `path` is unchanged and no new
// file is left behind.
void replace_file(const std::filesystem::path& path, std::string_view bytes);

// Creates the folder `path` with every missing parent; a folder that is already
// there is no error. Throws std::system_error naming the path that could not be
// made (a file in its place, access denied) with the system's error text.
void create_folders(const std::filesystem::path& path);

}  // namespace platform
