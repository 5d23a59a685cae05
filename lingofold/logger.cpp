/*
 * Sends each record to every installed handler whose minimum level it reaches. The handlers live
 * in one process-wide list that add_handler extends and remove_handlers empties; log walks it,
 * formats the record for each handler that takes it and writes it to that handler's stream. Write
 * failures are dealt with handler by handler, so one broken stream does not keep the record from
 * the others. With no handler installed, log does nothing.
 */
#include "lingofold/logger.h"

#include "lingofold/error.h"

#include <array>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <vector>

namespace lingofold::logger {

namespace {

struct level_style {
  std::string_view name;
  int number;
  std::string_view ansi;  // SGR sequences for the level name and the message
};

constexpr std::array<level_style, 7> levels{{
    {"TRACE", trace_level, "\x1b[36m\x1b[1m"},
    {"DEBUG", debug_level, "\x1b[34m\x1b[1m"},
    {"INFO", info_level, "\x1b[1m"},
    {"SUCCESS", success_level, "\x1b[32m\x1b[1m"},
    {"WARNING", warning_level, "\x1b[33m\x1b[1m"},
    {"ERROR", error_level, "\x1b[31m\x1b[1m"},
    {"CRITICAL", critical_level, "\x1b[41m\x1b[1m"},
}};

constexpr std::string_view reset = "\x1b[0m";

// Gives null for a number that has no entry in the table, so callers must test the result before
// using it.
const level_style* style_of(int number) {
  for (const auto& style : levels) {
    if (style.number == number) return &style;
  }
  return nullptr;
}

// A level without a name of its own reads "Level 15".
std::string level_name(int number) {
  const level_style* style = style_of(number);
  return style ? std::string(style->name) : "Level " + std::to_string(number);
}

struct handler {
  int number;
  handler_options options;
};

std::vector<handler>& handlers() {
  static std::vector<handler> installed;
  return installed;
}

// Survives remove_handlers, which is what keeps numbers unique: after one add and a removal, the
// next handler gets 1, not 0.
int next_handler_number = 0;

std::string local_time_text() {
  using namespace std::chrono;
  // The clock is read once, so the milliseconds and the seconds belong to the same instant; two
  // readings could straddle a second.
  const auto now = system_clock::now();
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  return text;
}

}  // namespace

std::optional<int> level_number(std::string_view name) {
  for (const auto& style : levels) {
    if (style.name == name) return style.number;
  }
  return std::nullopt;
}

int add_handler(const handler_options& options) {
  // Zero passes this test and lets through every record whose level is not negative.
  if (options.min_level < 0) {
    throw lingofold::error("ValueError", "Invalid level value, it should be a positive integer, not: " +
                                             std::to_string(options.min_level));
  }
  handlers().push_back({next_handler_number, options});
  return next_handler_number++;
}

void remove_handlers() { handlers().clear(); }

// Uses the same comparison as log, the level itself included; the two must stay in step, or
// callers would skip messages that a handler wants.
bool enabled(int level) {
  for (const auto& installed : handlers()) {
    if (level >= installed.options.min_level) return true;
  }
  return false;
}

origin origin::of(const platform::source_location& where) {
  // GCC names a function by its whole signature; keep the bare name before "(".
  std::string_view name = where.function_name();
  // The parenthesis is cut first because parameters may hold blanks and "::" of their own. "void
  // lingofold::save_conversation_id()" loses "()", then "void ", then "lingofold::".
  if (const auto paren = name.find('('); paren != std::string_view::npos) name = name.substr(0, paren);
  if (const auto space = name.rfind(' '); space != std::string_view::npos) name = name.substr(space + 1);
  if (const auto scope = name.rfind("::"); scope != std::string_view::npos) name = name.substr(scope + 2);
  return origin{std::string(name), static_cast<int>(where.line())};
}

std::string format_record(int level, std::string_view message, const origin& from, bool colour) {
  const level_style* style = style_of(level);
  std::string name = level_name(level);
  // Pads to the width of "CRITICAL" so the columns line up; a longer name such as "Level 100" is
  // kept whole.
  name.resize(std::max<std::size_t>(name.size(), 8), ' ');
  // A level without a table entry leaves its name and message plain even with colour on; the time
  // and the origin are still painted.
  const std::string_view ansi = (colour && style) ? style->ansi : std::string_view{};
  std::string record;
  record.reserve(64 + message.size());
  // Without a sequence no reset is written either, so a record without colour holds no escape
  // codes of the logger's own.
  const auto paint = [&](std::string_view sgr, std::string_view text) {
    record += sgr;
    record += text;
    if (!sgr.empty()) record += reset;
  };
  const std::string_view cyan = colour ? "\x1b[36m" : "";
  paint(colour ? "\x1b[32m" : "", local_time_text());
  record += " | ";
  paint(ansi, name);
  record += " | ";
  paint(cyan, unit_name);
  record += ':';
  paint(cyan, from.function);
  record += ':';
  paint(cyan, std::to_string(from.line));
  record += " - ";
  paint(ansi, message);
  record += '\n';
  return record;
}

void log(int level, std::string_view message, const origin& from) {
  for (const auto& [number, options] : handlers()) {
    if (level < options.min_level) continue;
    try {
      // Formatted anew for each handler, as colour differs between them; the time is read anew
      // too, so it can differ by a little.
      platform::write(options.stream, format_record(level, message, from, options.colour));
    } catch (const platform::broken_pipe&) {
      // Nobody reads the log any more; the run goes on.
    } catch (const std::exception& e) {
      // A record that cannot be written must not end the run.
      try {
        // Written straight to the stream and not through log, which would hand the report to the
        // same failing handler again.
        platform::write(platform::std_stream::error,
                        "--- Logging error in handler #" + std::to_string(number) + " ---\n" +
                            "Record was: " + level_name(level) + " at " + std::string(unit_name) + ":" + from.function +
                            ":" + std::to_string(from.line) + "\n" + e.what() + "\n--- End of logging error ---\n");
      } catch (const platform::broken_pipe&) {
        // Standard error itself is gone; there is nowhere to report to.
      } catch (const std::exception&) {
        // The report could not be written either; the run goes on all the same.
      }
    }
  }
}

}  // namespace lingofold::logger
