/*
 * Turns the escape sequences in a byte stream into calls on a console object. A write feeds the
 * splitter, which hands plain text, control sequences and operating system commands to a
 * converting_handler; that parses the parameters and drives the console. The handler is made anew
 * for each call, so what must survive between writes, the current style and a sequence start cut
 * off by the end of a write, lives in the converter.
 */
#include "set_loglevel/console_converter.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace set_loglevel {

namespace {

// The numbers of a sequence's parameters; an empty field is missing.
using parameter_numbers_list = std::vector<std::optional<int>>;

// Large numbers are capped, far beyond any screen.
parameter_numbers_list parameter_numbers(std::string_view parameters) {
  // "1;;31" gives 1, missing, 31. Empty text gives one missing entry, never an empty list, and
  // that entry is what makes a bare "m" reset the style.
  parameter_numbers_list numbers;
  std::optional<int> current;
  for (const char c : parameters) {
    if (c == ';') {
      numbers.push_back(current);
      current.reset();
      continue;
    }
    const int digit = c - '0';
    // Capping at every digit keeps the arithmetic far inside int: the largest value computed is
    // 99999 * 10 + 9.
    current = std::min(current.value_or(0) * 10 + digit, 99999);
  }
  numbers.push_back(current);
  return numbers;
}

// An index past the end counts as missing too, so callers need not check how many parameters came.
int number_or(const parameter_numbers_list& numbers, std::size_t index, int fallback) {
  return index < numbers.size() && numbers[index] ? *numbers[index] : fallback;
}

// Cursor counts: missing or 0 mean 1.
int count_at(const parameter_numbers_list& numbers, std::size_t index) {
  const int n = number_or(numbers, index, 1);
  return n == 0 ? 1 : n;
}

std::optional<erase_extent> extent_of(int mode) {
  switch (mode) {
    case 0: return erase_extent::to_end;
    case 1: return erase_extent::to_start;
    case 2: return erase_extent::all;
    // Other modes, such as 3, make the handler skip the erase.
    default: return std::nullopt;
  }
}

// Applies the numbers of one "m" sequence (colours and styles) to `style`. An
// empty list resets, like 0; numbers without a meaning here change nothing.
void apply_graphic_rendition(text_style& style, const parameter_numbers_list& numbers) {
  // Applied left to right on top of the current style: "1;31" adds bright and red, while "31;0"
  // ends with the default style.
  for (const auto& number : numbers) {
    const int n = number.value_or(0);
    if (n == 0) {
      style = text_style{};
    } else if (n == 1) {
      style.intensity = console_intensity::bright;
    } else if (n == 2) {
      style.intensity = console_intensity::dim;
    } else if (n == 22) {
      style.intensity = console_intensity::normal;
    } else if (n >= 30 && n <= 37) {
      // The cast relies on console_colour listing its colours in the order of the codes: 33 - 30 =
      // 3 is yellow.
      style.foreground = static_cast<console_colour>(n - 30);
      style.light_foreground = false;
    } else if (n == 39) {
      style.foreground.reset();
      style.light_foreground = false;
    } else if (n >= 40 && n <= 47) {
      style.background = static_cast<console_colour>(n - 40);
      style.light_background = false;
    } else if (n == 49) {
      style.background.reset();
      style.light_background = false;
    } else if (n >= 90 && n <= 97) {
      style.foreground = static_cast<console_colour>(n - 90);
      style.light_foreground = true;
    } else if (n >= 100 && n <= 107) {
      style.background = static_cast<console_colour>(n - 100);
      style.light_background = true;
    }
  }
}

class converting_handler final : public sequence_handler {
 public:
  converting_handler(console& target, text_style& style) : console_(target), style_(style) {}

  void text(std::string_view bytes) override { console_.write_text(bytes); }

  void control(std::string_view parameters, char command) override {
    const auto numbers = parameter_numbers(parameters);
    switch (command) {
      case 'm':
        apply_graphic_rendition(style_, numbers);
        console_.set_style(style_);
        break;
      case 'J':
        if (const auto extent = extent_of(number_or(numbers, 0, 0))) console_.erase_in_display(*extent);
        break;
      case 'K':
        if (const auto extent = extent_of(number_or(numbers, 0, 0))) console_.erase_in_line(*extent);
        break;
      case 'H':
      case 'f':
        // Positions count from 1, so "5" means row 5, column 1, and "0;0" the top left corner.
        console_.set_cursor_position(count_at(numbers, 0), count_at(numbers, 1));
        break;
      case 'A': console_.move_cursor(-count_at(numbers, 0), 0); break;
      case 'B': console_.move_cursor(count_at(numbers, 0), 0); break;
      case 'C': console_.move_cursor(0, count_at(numbers, 0)); break;
      case 'D': console_.move_cursor(0, -count_at(numbers, 0)); break;
      default:
        break;  // recognised, taken out, no effect
    }
  }

  void operating_system_command(std::string_view text) override {
    if (const auto title = title_of(text)) console_.set_title(*title);
  }

 private:
  console& console_;
  text_style& style_;
};

}  // namespace

console_converter::console_converter(std::shared_ptr<console> target) : console_(std::move(target)) {}

console_converter::~console_converter() {
  // An exception leaving the destructor would end the process, so it stops here.
  try {
    flush();
  } catch (...) {
    // The process is going away; a held sequence start is all that is lost.
  }
}

void console_converter::write(std::string_view bytes) {
  converting_handler handler(*console_, style_);
  splitter_.feed(bytes, handler);
}

void console_converter::flush() {
  converting_handler handler(*console_, style_);
  splitter_.finish(handler);
}

}  // namespace set_loglevel
