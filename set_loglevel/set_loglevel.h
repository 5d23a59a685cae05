// The log-level package: decides the numeric log level from LOGLEVEL, loading the
// user's .env file into the environment first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace set_loglevel {

inline constexpr std::string_view version = "0.1.2";

// What a caller may pass as the fallback level: an integer, a truth value, a
// floating-point number, a text, or nothing. Converted on entry: a truth value
// gives 1 or 0, a number is cut toward zero, a text is read by the integer rule;
// anything that does not convert gives 20.
class level_argument {
 public:
  level_argument(std::int64_t value) : value_(value) {}
  level_argument(int value) : value_(static_cast<std::int64_t>(value)) {}
  level_argument(bool value) : value_(value) {}
  level_argument(double value) : value_(value) {}
  level_argument(std::string_view text) : value_(std::string(text)) {}
  level_argument(const char* text) : value_(std::string(text)) {}
  level_argument(std::nullopt_t) : value_(std::monostate{}) {}

  std::int64_t converted() const;

 private:
  std::variant<std::monostate, std::int64_t, bool, double, std::string> value_;
};

// Loading the package: switches the console colour handling on for standard
// output and standard error, registers the colour reset as an exit step and
// creates the package's logger. Call once, early in start-up.
void load_package();

// "Return an integer based on env LOGLEVEL."
// LOGLEVEL=10, debug or DEBUG turn debug output on. Unless `force`, loads the
// first .env file found from the working folder upwards (variables already set
// keep their values) and returns the non-zero level LOGLEVEL gives, else `level`.
// A failed .env load is logged at error level and passed on.
std::int64_t set_loglevel(level_argument level = 20, bool force = false);

}  // namespace set_loglevel
