// Text in runs of one style each, written with escape sequences only where the
// screen takes them.
#pragma once

#include "lingofold/cli/screen.h"

#include <string>
#include <string_view>
#include <vector>

namespace lingofold::cli {

struct span {
  std::string text;
  style look;
};

struct styled_text {
  std::vector<span> spans;

  styled_text() = default;
  explicit styled_text(std::string_view text, style look = {}) { add(text, look); }

  styled_text& add(std::string_view text, style look = {});
  styled_text& add(const styled_text& more);
  std::string plain() const;
  // Columns on a terminal.
  int width() const;
  // The part between the byte offsets `begin` and `end` of plain().
  styled_text slice(std::size_t begin, std::size_t end) const;
};

// The text as `on` shows it: plain, or with SGR sequences (colours only when the
// screen takes colours).
std::string render(const styled_text& text, const screen& on);
std::string render_lines(const std::vector<styled_text>& lines, const screen& on);

// `message` in `base`, with words of the form of a long option (--name) in bold
// cyan and of a short option (-x) in bold green.
styled_text highlight_options(std::string_view message, style base = {});

}  // namespace lingofold::cli
