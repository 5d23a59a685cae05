/*
 * Words the command line errors and turns them into the report shown on standard error. The
 * functions that make a usage_error fix its message and whether the usage lines precede it;
 * nothing is printed at that point. usage_error_report() later wraps, highlights and frames the
 * message for a given screen, and write_usage_error() picks that screen and writes the result.
 */
#include "lingofold/cli/usage_error.h"

#include "lingofold/cli/help_screen.h"
#include "lingofold/cli/panel.h"
#include "lingofold/cli/quoted_value.h"
#include "lingofold/cli/suggestion.h"
#include "lingofold/cli/text_wrap.h"

namespace lingofold::cli {

usage_error no_such_option(std::string_view name) {
  std::string message = "No such option: " + std::string(name);
  // Short names get no suggestion. The hint is checked for being empty so that the message does
  // not end in a stray blank.
  if (name.starts_with("--")) {
    const std::string hint = suggestion_for(name);
    if (!hint.empty()) message += " " + hint;
  }
  return {message, usage_lines::shown};
}

usage_error missing_value(std::string_view name_as_typed) {
  return {"Option " + quoted_value(name_as_typed) + " requires an argument.", usage_lines::left_out};
}

usage_error value_not_taken(std::string_view name_as_typed) {
  return {"Option " + quoted_value(name_as_typed) + " does not take a value.", usage_lines::left_out};
}

// Lists each name of the parameter, not just the one that was typed, joined with " / ".
usage_error invalid_value(const parameter& p, std::string_view value, std::string_view type_name) {
  std::string names;
  for (const auto name : p.names) names += (names.empty() ? "" : " / ") + quoted_value(name);
  return {"Invalid value for " + names + ": " + quoted_value(value) + " is not a valid " + std::string(type_name) + ".",
          usage_lines::shown};
}

std::string usage_error_report(const usage_error& error, std::string_view program_name, const screen& on) {
  std::vector<styled_text> lines;
  if (error.usage == usage_lines::shown) {
    for (auto& line : wrap(usage_line(program_name), on.width)) lines.push_back(std::move(line));
    // Dim without a colour; the command to try is dim too but blue, which sets it apart within the
    // sentence.
    constexpr style hint{false, true, colour::none};
    styled_text hint_line("Try ", hint);
    hint_line.add("'" + std::string(program_name) + " --help'", style{false, true, colour::blue});
    hint_line.add(" for help.", hint);
    for (auto& line : wrap(hint_line, on.width)) lines.push_back(std::move(line));
  }
  // Highlighting comes before wrapping, because wrap() slices styled text and so keeps the style
  // of an option name that is cut across two lines. The body is wrapped to the panel's inner
  // width, while the lines above the panel use the full width.
  const auto body = wrap(highlight_options(error.message), panel_inner_width(on.width));
  for (auto& line : framed_panel("Error", body, on.width, style{false, false, colour::red}, on.frames)) {
    lines.push_back(std::move(line));
  }
  return render_lines(lines, on);
}

void write_usage_error(const usage_error& error, std::string_view program_name) {
  // The same screen serves for building and for writing, so that width, styles and frames fit the
  // stream the report goes to.
  const screen on = screen_for(platform::std_stream::error);
  write_screen(platform::std_stream::error, usage_error_report(error, program_name, on), on);
}

}  // namespace lingofold::cli
