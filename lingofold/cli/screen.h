// What a standard stream can show of the screens (help, usage errors, abort
// notice): its width, whether it takes styles and colours, and which frames.
#pragma once

#include "platform/std_stream.h"

#include <optional>
#include <string>
#include <string_view>

namespace lingofold::cli {

enum class colour : int { none = 0, red = 31, green = 32, yellow = 33, blue = 34, cyan = 36 };

struct style {
  bool bold = false;
  bool dim = false;
  colour fg = colour::none;
};

enum class frame_kind { rounded, ascii };

struct screen {
  int width = 80;
  bool terminal = false;
  bool styles = false;   // escape sequences are written at all
  bool colours = false;  // colours among them (NO_COLOR drops them, bold and dim stay)
  frame_kind frames = frame_kind::rounded;
};

// What decides a screen, as read from the environment and the stream.
struct screen_inputs {
  std::optional<long long> terminal_width;  // TERMINAL_WIDTH, as read at start-up
  std::optional<std::string> columns;       // COLUMNS
  std::optional<std::string> force_color;   // FORCE_COLOR
  bool no_color = false;                    // NO_COLOR present, whatever its value
  std::optional<std::string> lc_all, lc_ctype, lang;
  bool is_terminal = false;
  std::optional<int> terminal_columns;
};

// Width: TERMINAL_WIDTH, else COLUMNS when it is digits only, else the
// terminal's width, else 80 (kept within 1..10000 so that no setting can make a
// screen of gigabytes). Styles on a terminal or with a non-empty FORCE_COLOR.
// Rounded frames unless the locale's character encoding is not UTF-8.
screen make_screen(const screen_inputs& inputs);

// The screen of `stream` now.
screen screen_for(platform::std_stream stream);

// Writes a screen made for `on` to `stream`. Styles forced onto a stream that is
// no terminal (FORCE_COLOR) go around the console colour handling, which would
// take them out again; everything else goes through it.
void write_screen(platform::std_stream stream, std::string_view bytes, const screen& on);

// Reads TERMINAL_WIDTH for the rest of the run. Throws lingofold::error
// ("ValueError") when it is set, not empty and no whole number.
void read_terminal_width_setting();

// Whether the encoding named by the locale variables (the first one set and not
// empty of LC_ALL, LC_CTYPE, LANG) is UTF-8.
bool locale_is_utf8(const std::optional<std::string>& lc_all, const std::optional<std::string>& lc_ctype,
                    const std::optional<std::string>& lang);

}  // namespace lingofold::cli
