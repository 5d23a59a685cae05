// The log-level decision: the fallback, the .env load, then LOGLEVEL.
#include "set_loglevel/set_loglevel.h"

#include "platform/environment.h"
#include "platform/exit_steps.h"
#include "set_loglevel/console_colour.h"
#include "set_loglevel/dotenv.h"
#include "set_loglevel/logger.h"
#include "unicode/unicode_text.h"

#include <array>
#include <cmath>
#include <exception>
#include <utility>

namespace set_loglevel {

namespace {

// Serves both the fallback text and LOGLEVEL, so the two accept the same numbers and clamp them
// alike.
std::optional<std::int64_t> read_integer(std::string_view text) {
  const auto number = unicode::parse_whole_number(text);
  if (!number) return std::nullopt;
  return number->clamped();
}

constexpr std::array<std::pair<std::string_view, std::int64_t>, 8> level_names{{
    {"CRITICAL", 50},
    {"FATAL", 50},
    {"ERROR", 40},
    {"WARNING", 30},
    {"WARN", 30},
    {"INFO", 20},
    {"DEBUG", 10},
    {"NOTSET", 0},
}};

constexpr std::int64_t default_level = 20;

}  // namespace

std::int64_t level_argument::converted() const {
  struct conversion {
    std::int64_t operator()(std::monostate) const { return default_level; }
    std::int64_t operator()(std::int64_t n) const { return n; }
    std::int64_t operator()(bool b) const { return b ? 1 : 0; }
    std::int64_t operator()(double d) const {
      // NaN and the infinities must go first, because casting them to an integer is undefined.
      if (!std::isfinite(d)) return default_level;
      const double cut = std::trunc(d);
      // 2^63 is exact as a double; anything at or beyond it is clamped.
      constexpr double limit = 9223372036854775808.0;
      if (cut >= limit) return std::numeric_limits<std::int64_t>::max();
      // The comparison is strict here because -2^63 itself fits in int64_t, while 2^63 does not
      // and is clamped above.
      if (cut < -limit) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(cut);
    }
    std::int64_t operator()(const std::string& text) const { return read_integer(text).value_or(default_level); }
  };
  return std::visit(conversion{}, value_);
}

std::optional<std::int64_t> read_level(std::string_view text) {
  // Numbers are tried before names, so "0" returns 0, which is a result and not the empty one.
  if (auto number = read_integer(text)) return number;
  const std::string upper = unicode::to_upper(text);
  for (const auto& [name, value] : level_names) {
    if (upper == name) return value;
  }
  return std::nullopt;
}

void load_package() {
  static bool loaded = false;
  if (loaded) return;
  // Set before the work starts, so a call that throws halfway is not repeated by a later one.
  loaded = true;
  console_probe& probe = native_console_probe();
  switch_on(probe);
  // The lambda refers to the probe object itself, which must therefore live until the exit steps
  // run.
  platform::register_exit_step("reset_console_colours", [&probe] { reset_colours(probe); });
  // This has to follow switch_on: the default argument takes the sink of standard error at this
  // moment, and the logger keeps it.
  logger::create();
}

std::int64_t set_loglevel(level_argument level, bool force) {
  const std::int64_t fallback = level.converted();
  // With force, neither the .env file nor LOGLEVEL is looked at.
  if (force) return fallback;

  try {
    dotenv::load();
  } catch (const std::exception& failure) {
    logger::error(failure);
    throw;
  }

  const auto text = platform::get_env("LOGLEVEL");
  if (!text) return fallback;
  const auto value = read_level(*text);
  // "0" and "notset" both read as 0 and so give the fallback, just like text that is no level at
  // all.
  if (!value || *value == 0) return fallback;
  return *value;
}

}  // namespace set_loglevel
