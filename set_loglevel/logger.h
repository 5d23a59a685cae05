// The package's own logger: one handler on standard error (the stream as it is
// once the console colour handling is on), one record per call, flushed:
//   ESC[31m[E 261221 08:30:00 set_loglevel:57]ESC[39m message
// Every line break of a record is followed by four blanks.
#pragma once

#include "platform/source_location.h"
#include "platform/std_stream.h"

#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace set_loglevel::logger {

enum class level : int { debug = 10, info = 20, warning = 30, error = 40, critical = 50 };

// The record text, without its closing line feed. `unit` and `line` name the
// logging call; `local_time` is when it was made.
std::string format_record(level severity, std::string_view message, std::string_view unit, int line,
                          const std::tm& local_time);

// The unit that a source file makes its records under: its base name without extension.
std::string unit_of(std::string_view file_name);

// Creates the logger on `sink`, which it keeps even if the stream is replaced
// later. Without a call, the first record creates it on standard error as it is then.
void create(std::shared_ptr<platform::stream_sink> sink = platform::current_sink(platform::std_stream::error));

void log(level severity, std::string_view message, const platform::source_location& where);

using where = platform::source_location;
inline void debug(std::string_view message, where at = where::current()) { log(level::debug, message, at); }
inline void info(std::string_view message, where at = where::current()) { log(level::info, message, at); }
inline void warning(std::string_view message, where at = where::current()) { log(level::warning, message, at); }
inline void error(std::string_view message, where at = where::current()) { log(level::error, message, at); }
inline void critical(std::string_view message, where at = where::current()) { log(level::critical, message, at); }
// An error's record shows its text.
inline void error(const std::exception& failure, where at = where::current()) { log(level::error, failure.what(), at); }

}  // namespace set_loglevel::logger
