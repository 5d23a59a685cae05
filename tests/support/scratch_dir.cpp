/*
 * Makes a uniquely named temporary folder, reads and writes whole files in it as raw bytes, and
 * deletes the tree when the object goes away. Set-up, reads and writes report failure by throwing,
 * while the destructor ignores file system errors.
 */
#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace test_support {

scratch_dir::scratch_dir() {
  const auto base = std::filesystem::temp_directory_path() / "lingofold-test-XXXXXX";
  std::string pattern = base.string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy of the pattern.
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

scratch_dir::~scratch_dir() {
  std::error_code ignored;
  // Undo read-only folders a test may have left, then remove everything.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The owner's rights are added to a folder before the increment steps into it; a folder
    // without them could not be listed or emptied.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path scratch_dir::write(const std::string& relative, const std::string& bytes) const {
  const auto target = path_ / relative;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + target.string());
  return target;
}

std::string scratch_dir::read(const std::string& relative) const { return read_file(path_ / relative); }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  // For an empty file this sets only the string stream's fail bit, and the result is still "".
  content << in.rdbuf();
  return content.str();
}

}  // namespace test_support
