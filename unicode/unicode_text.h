// Small Unicode helpers shared by the log-level package and the program: UTF-8
// walking, the white-space set that the command line, the .env grammar and the
// integer rule agree on, decimal digits of any script, and display widths for the
// help screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace unicode {

inline constexpr char32_t replacement_character = 0xFFFD;

// Decodes the code point at `pos` and advances `pos` past it. Ill-formed input
// yields U+FFFD and advances by one byte. The three-byte forms of the surrogates
// U+D800..U+DFFF are decoded as those (lone) surrogates.
char32_t decode_at(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `cp` (surrogates in their three-byte form).
void append_utf8(std::string& out, char32_t cp);

// Strict UTF-8: no overlong form, nothing above U+10FFFF, no stray or missing
// continuation byte. Surrogates are refused unless `allow_surrogates`.
bool is_well_formed_utf8(std::string_view bytes, bool allow_surrogates = false);

// Where the first sequence that breaks that rule starts, or npos.
std::size_t first_ill_formed_byte(std::string_view bytes, bool allow_surrogates = false);

// Returns `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// TAB..CR, U+001C..U+001F, space, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000. Not U+200B, U+180E or U+FEFF.
bool is_white_space(char32_t cp);

// Removes white space (above) from both ends.
std::string_view strip(std::string_view text);

// The value 0..9 of a decimal digit of any script (general category Nd), else -1.
int decimal_digit_value(char32_t cp);

// A whole number of any size, as the integer rule reads it.
struct whole_number {
  bool negative = false;
  std::string digits = "0";  // ASCII, no leading zeros; "0" for zero

  bool is_zero() const { return digits == "0"; }
  // The value, clamped to the range of int64_t.
  std::int64_t clamped() const;
  // Decimal form, "-" before a negative one.
  std::string to_string() const;
};

// The integer rule: optional white space at both ends, an optional sign directly
// before the digits, decimal digits of any script with single underscores between
// digits. Nothing else: no point, exponent or base prefix.
std::optional<whole_number> parse_whole_number(std::string_view text);

// Upper-cases by the Unicode simple case mapping.
std::string to_upper(std::string_view text);

// Columns the text takes on a terminal: East Asian wide characters take two,
// combining marks none.
int display_width(std::string_view text);

}  // namespace unicode
