// The log-level package: decides the numeric log level from LOGLEVEL, loading the
// user's .env file into the environment first.
#pragma once

#include "set_loglevel/load_error.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace set_loglevel {

inline constexpr std::string_view version = "0.1.2";

// What a caller may pass as the fallback level: an integer, a truth value, a
// floating-point number, a text, or nothing. Converted on entry: a truth value
// gives 1 or 0, a number is cut toward zero, a text is read by the integer rule;
// anything that does not convert gives 20. Integers beyond the range of int64_t
// are clamped to it.
class level_argument {
 public:
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
             !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
  level_argument(T value) : value_(clamp(value)) {}
  level_argument(bool value) : value_(value) {}
  level_argument(double value) : value_(value) {}
  level_argument(std::string_view text) : value_(std::string(text)) {}
  level_argument(const std::string& text) : value_(text) {}
  level_argument(const char* text) : value_(std::string(text)) {}
  level_argument(std::nullopt_t) : value_(std::monostate{}) {}

  std::int64_t converted() const;

 private:
  template <std::integral T>
  static std::int64_t clamp(T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) > max ? max : value);
    } else {
      return static_cast<std::int64_t>(value);
    }
  }

  std::variant<std::monostate, std::int64_t, bool, double, std::string> value_;
};

// Loading the package: switches the console colour handling on for standard
// output and standard error, registers the colour reset as an exit step and
// creates the package's logger. Call once, early in start-up; later calls do nothing.
void load_package();

// "Return an integer based on env LOGLEVEL."
// LOGLEVEL=10, debug or DEBUG turn debug output on. Unless `force`, loads the
// first .env file found from the working folder upwards (variables already set
// keep their values) and returns the non-zero level LOGLEVEL gives, else `level`.
// A failed .env load is logged at error level and passed on as load_error.
std::int64_t set_loglevel(level_argument level = 20, bool force = false);

// The log-level read of LOGLEVEL's text: a whole number by the integer rule
// (clamped to int64_t), else one of CRITICAL, FATAL, ERROR, WARNING, WARN, INFO,
// DEBUG, NOTSET after Unicode upper-casing; else nothing.
std::optional<std::int64_t> read_level(std::string_view text);

}  // namespace set_loglevel
