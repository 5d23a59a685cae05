// The main logger: levels by name and number, handlers on standard streams, and
// one record per call:
//   2026-12-21 08:30:00.123 | DEBUG    | lingofold:fetch_chatgpt:120 - message
#pragma once

#include "platform/source_location.h"
#include "platform/std_stream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lingofold::logger {

enum level : int {
  trace_level = 5,
  debug_level = 10,
  info_level = 20,
  success_level = 25,
  warning_level = 30,
  error_level = 40,
  critical_level = 50,
};

// The number of a level name, matched exactly as written (upper case).
std::optional<int> level_number(std::string_view name);

struct handler_options {
  platform::std_stream stream = platform::std_stream::error;
  std::int64_t min_level = debug_level;
  bool colour = false;
};

// Adds a handler and returns its number (0 for the first one added, counting up;
// numbers are not reused). Throws lingofold::error ("ValueError") for a negative
// level: "Invalid level value, it should be a positive integer, not: %d".
// A record that a handler cannot write is reported on standard error between a
// line naming the handler by its number and a closing line; the run goes on.
int add_handler(const handler_options& options);

// Removes every handler; records are then dropped.
void remove_handlers();

// Whether some handler writes records of `level`, so callers can skip building
// costly messages.
bool enabled(int level);

// Where a record says it comes from: the function and the line of the call.
struct origin {
  std::string function;
  int line = 0;
  // The bare function name of `where` ("fetch_chatgpt", not its signature).
  static origin of(const platform::source_location& where);
};

void log(int level, std::string_view message, const origin& from);

using where = platform::source_location;
inline void debug(std::string_view message, where at = where::current()) { log(debug_level, message, origin::of(at)); }
inline void info(std::string_view message, where at = where::current()) { log(info_level, message, origin::of(at)); }
inline void warning(std::string_view message, where at = where::current()) { log(warning_level, message, origin::of(at)); }
inline void error(std::string_view message, where at = where::current()) { log(error_level, message, origin::of(at)); }

// The unit name that every record of this program carries.
inline constexpr std::string_view unit_name = "lingofold";

// One record as a handler writes it (without the stream). For tests.
std::string format_record(int level, std::string_view message, const origin& from, bool colour);

}  // namespace lingofold::logger
