// The small part of a console that the colour converter drives: text, colours,
// erasing, the cursor and the window title. The Windows console implements it;
// tests record the calls.
#pragma once

#include <optional>
#include <string_view>

namespace set_loglevel {

enum class console_colour { black, red, green, yellow, blue, magenta, cyan, white };

enum class console_intensity { normal, bright, dim };

// The style of the text written next. A colour left empty is the console's own.
struct text_style {
  std::optional<console_colour> foreground;
  bool light_foreground = false;
  std::optional<console_colour> background;
  bool light_background = false;
  console_intensity intensity = console_intensity::normal;
  bool operator==(const text_style&) const = default;
};

// What an erase covers, counted from the cursor.
enum class erase_extent { to_end, to_start, all };

class console {
 public:
  virtual ~console() = default;
  virtual void write_text(std::string_view text) = 0;
  virtual void set_style(const text_style& style) = 0;
  virtual void erase_in_display(erase_extent extent) = 0;
  virtual void erase_in_line(erase_extent extent) = 0;
  // Rows and columns count from 1 at the top left of the window.
  virtual void set_cursor_position(int row, int column) = 0;
  // Moves by `rows` down (negative: up) and `columns` right (negative: left).
  virtual void move_cursor(int rows, int columns) = 0;
  virtual void set_title(std::string_view title) = 0;
  // Back to the colours the console had when the process started.
  virtual void reset_colours() = 0;
};

}  // namespace set_loglevel
