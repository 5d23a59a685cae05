/*
 * Composes the help screen as a list of styled lines and renders them together at the end. The
 * parameter table supplies the rows: each parameter becomes six cells, arguments and options are
 * collected separately, and each group is laid out as a table inside a frame. Free text is wrapped
 * and indented by one column. The width and the frame characters come from the screen that is
 * passed in.
 */
#include "lingofold/cli/help_screen.h"

#include "lingofold/cli/panel.h"
#include "lingofold/cli/parameters.h"
#include "lingofold/cli/table.h"
#include "lingofold/cli/text_wrap.h"
#include "unicode/unicode_text.h"

#include <algorithm>

namespace lingofold::cli {

namespace {

constexpr style plain{};
constexpr style dim{false, true, colour::none};
constexpr style long_name_style{true, false, colour::cyan};
constexpr style short_name_style{true, false, colour::green};
constexpr style placeholder_style{true, false, colour::yellow};
constexpr style border_style{false, true, colour::none};

// The commas stay unstyled, so -v and -V read as two coloured names in -v,-V.
styled_text joined_names(const std::vector<std::string_view>& names, style look) {
  styled_text out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.add(",");
    out.add(names[i], look);
  }
  return out;
}

// Only the opening bracket is dimmed: [TEXT]... becomes a dim [ followed by TEXT]... in yellow. A
// flag has an empty placeholder and gets an empty text.
styled_text placeholder_of(const parameter& p) {
  styled_text out;
  std::string_view text = p.placeholder;
  if (text.starts_with("[")) {
    out.add("[", dim);
    text.remove_prefix(1);
  }
  out.add(text, placeholder_style);
  return out;
}

table_cell help_cell(const parameter& p) {
  table_cell cell{styled_text(p.help)};
  // The note is a separate piece of the cell, so it can be dim while the help text is not.
  if (p.default_note) cell.push_back(styled_text("[default: " + std::string(*p.default_note) + "]", dim));
  return cell;
}

// Long names, short names, the two columns of negative forms (none here), the
// placeholder, the help text.
table_row row_of(const parameter& p) {
  table_row row;
  // An argument has no dashed names, so its bare name goes into the second column and an empty
  // cell holds the first. Both branches must add two cells to keep the later columns aligned.
  if (p.kind == parameter_kind::argument) {
    row.push_back({});
    row.push_back({styled_text(p.name)});
  } else {
    row.push_back({joined_names(long_names(p), long_name_style)});
    row.push_back({joined_names(short_names(p), short_name_style)});
  }
  row.push_back({});
  row.push_back({});
  row.push_back({placeholder_of(p)});
  row.push_back(help_cell(p));
  return row;
}

// The paragraphs of the stored help text, each made one line: lines are
// stripped of their indentation and joined with blanks.
std::vector<std::string> paragraphs(std::string_view help) {
  std::vector<std::string> out;
  std::string current;
  std::size_t pos = 0;
  // The bound includes the text's size so that the last line is handled even when it is empty.
  // Without a further line break, min turns npos into the size, pos becomes size + 1 and the loop
  // ends.
  while (pos <= help.size()) {
    const std::size_t end = std::min(help.find('\n', pos), help.size());
    const std::string_view line = unicode::strip(help.substr(pos, end - pos));
    if (line.empty()) {
      // Several blank lines in a row add no empty paragraphs, as current is already empty at the
      // second one.
      if (!current.empty()) out.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next paragraph
      // is built in it.
      current.clear();
    } else {
      current += (current.empty() ? "" : " ") + std::string(line);
    }
    pos = end + 1;
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

void add_indented(std::vector<styled_text>& lines, const styled_text& text, int width) {
  // One column goes to the indent and one stays free at the right. At width 80 the text wraps at
  // 78, and a width of 2 or less still leaves one column.
  for (auto& line : wrap(text, std::max(width - 2, 1))) {
    styled_text indented(" ");
    indented.add(line);
    lines.push_back(std::move(indented));
  }
}

void add_panel(std::vector<styled_text>& lines, std::string_view title, const std::vector<table_row>& rows,
               const screen& on) {
  // Rows must be laid out to the inner width here, because the frame pads short lines but does not
  // cut long ones.
  const auto body = table_lines(rows, panel_inner_width(on.width));
  for (auto& line : framed_panel(title, body, on.width, border_style, on.frames)) lines.push_back(std::move(line));
}

}  // namespace

styled_text usage_line(std::string_view program_name, style base) {
  styled_text line;
  // Copying base keeps its other attributes, so a bold usage line has a bold yellow label.
  style usage = base;
  usage.fg = colour::yellow;
  line.add("Usage: ", usage);
  const std::string_view text_placeholder = parameter_of(parameter_id::text).placeholder;
  line.add(std::string(program_name) + " [OPTIONS] " + std::string(text_placeholder), base);
  return line;
}

std::string help_screen(std::string_view program_name, const screen& on) {
  std::vector<styled_text> lines;
  lines.emplace_back();
  add_indented(lines, usage_line(program_name, style{true, false, colour::none}), on.width);
  lines.emplace_back();

  const auto texts = paragraphs(command_help);
  for (std::size_t i = 0; i < texts.size(); ++i) add_indented(lines, styled_text(texts[i], i == 0 ? plain : dim), on.width);
  lines.emplace_back();

  std::vector<table_row> arguments, options;
  // One pass over the table keeps declaration order within both panels.
  for (const auto& p : parameters()) (p.kind == parameter_kind::argument ? arguments : options).push_back(row_of(p));
  add_panel(lines, "Arguments", arguments, on);
  add_panel(lines, "Options", options, on);
  lines.emplace_back();
  return render_lines(lines, on);
}

void write_help_screen(std::string_view program_name) {
  const screen on = screen_for(platform::std_stream::output);
  write_screen(platform::std_stream::output, help_screen(program_name, on), on);
}

}  // namespace lingofold::cli
