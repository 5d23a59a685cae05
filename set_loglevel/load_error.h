// The failure of a .env load, passed on to the caller of set_loglevel.
#pragma once

#include <stdexcept>
#include <string>

namespace set_loglevel {

// what() is the text the error record shows; kind() names the failure for a
// crash report ("OSError", "UnicodeDecodeError", "ValueError").
class load_error : public std::runtime_error {
 public:
  load_error(std::string kind, const std::string& message) : std::runtime_error(message), kind_(std::move(kind)) {}
  const std::string& kind() const noexcept { return kind_; }

 private:
  std::string kind_;
};

}  // namespace set_loglevel
