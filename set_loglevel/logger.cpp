/*
 * Formats log records and writes them to one sink shared by the whole process. log takes the local
 * time, turns the caller's source file into a unit name, lets format_record build the coloured
 * text and hands over the finished line. create sets the sink; if none is set when a record
 * arrives, log takes the current one of standard error and keeps it for later records.
 */
#include "set_loglevel/logger.h"

namespace set_loglevel::logger {

namespace {

struct level_style {
  char letter;
  int colour;
};

level_style style_of(level severity) {
  switch (severity) {
    case level::debug: return {'D', 36};
    case level::info: return {'I', 32};
    case level::warning: return {'W', 33};
    case level::error: return {'E', 31};
    case level::critical: return {'C', 31};
  }
  // Reached for a value outside the enumeration, such as one cast from an int.
  return {'?', 0};
}

// The handler's stream; the process is single-threaded, so no lock guards it.
std::shared_ptr<platform::stream_sink>& handler_sink() {
  static std::shared_ptr<platform::stream_sink> sink;
  return sink;
}

}  // namespace

std::string format_record(level severity, std::string_view message, std::string_view unit, int line,
                          const std::tm& local_time) {
  const level_style style = style_of(severity);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%y%m%d %H:%M:%S", &local_time);
  const std::string text = "\x1b[" + std::to_string(style.colour) + "m[" + style.letter + " " + stamp + " " +
                           std::string(unit) + ":" + std::to_string(line) + "]\x1b[39m " + std::string(message);
  // Continuation lines are indented so that each record stands out.
  std::string record;
  record.reserve(text.size());
  for (const char c : text) {
    record += c;
    // The line feed that ends the record is added by log after this loop, so the next record is
    // not indented.
    if (c == '\n') record += "    ";
  }
  return record;
}

std::string unit_of(std::string_view file_name) {
  const std::size_t slash = file_name.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  // The last dot counts and a leading dot does not: "src/a.b.cpp" gives "a.b", and ".env" stays
  // whole.
  if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  return std::string(base);
}

void create(std::shared_ptr<platform::stream_sink> sink) { handler_sink() = std::move(sink); }

void log(level severity, std::string_view message, const platform::source_location& where) {
  std::tm local{};
  const std::time_t now = std::time(nullptr);
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  const std::string record = format_record(severity, message, unit_of(where.file_name()),
                                           static_cast<int>(where.line()), local) + "\n";
  auto& sink = handler_sink();
  if (!sink) sink = platform::current_sink(platform::std_stream::error);
  // One write per record: the sinks pass it straight to the stream, unbuffered.
  sink->write(record);
}

}  // namespace set_loglevel::logger
