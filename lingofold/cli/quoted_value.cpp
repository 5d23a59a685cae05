/*
 * Builds a quoted, printable form of any byte string for use in messages. The text is decoded one
 * code point at a time, and each is copied, escaped or written as a hex number. Bytes that do not
 * decode are kept visible as numbers too, so broken input can still be shown.
 */
#include "lingofold/cli/quoted_value.h"

#include "unicode/unicode_text.h"

#include <utf8proc.h>

namespace lingofold::cli {

namespace {

// Writes exactly `digits` hex digits, highest first: 0x1b with two digits uses shifts 4 and 0 and
// gives \x1b.
void append_hex(std::string& out, char prefix, std::uint32_t value, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '\\';
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

// Whether a code point counts as printable: not a control, format, surrogate,
// private-use or unassigned character, nor a separator other than the blank.
bool is_printable(char32_t cp) {
  // The blank is itself in category ZS, so it must be accepted before the switch rejects that
  // category.
  if (cp == U' ') return true;
  if (cp > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_ZS:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string quoted_value(std::string_view value) {
  const bool has_single = value.find('\'') != std::string_view::npos;
  const bool has_double = value.find('"') != std::string_view::npos;
  const char quote = (has_single && !has_double) ? '"' : '\'';

  std::string out(1, quote);
  for (std::size_t pos = 0; pos < value.size();) {
    const std::size_t start = pos;
    const char32_t cp = unicode::decode_at(value, pos);
    // A real U+FFFD in the text decodes to the same value as a bad byte; only its own three bytes
    // tell the two apart.
    const bool invalid_byte = cp == unicode::replacement_character && value.substr(start, pos - start) != "\xEF\xBF\xBD";
    if (invalid_byte) {
      append_hex(out, 'u', 0xDC00 + static_cast<unsigned char>(value[start]), 4);
      continue;
    }
    if (cp == static_cast<char32_t>(quote) || cp == U'\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == U'\t') {
      out += "\\t";
    } else if (cp == U'\n') {
      out += "\\n";
    } else if (cp == U'\r') {
      out += "\\r";
    } else if (cp < 0x20 || cp == 0x7F) {
      append_hex(out, 'x', cp, 2);
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (is_printable(cp)) {
      out.append(value.substr(start, pos - start));
    } else if (cp <= 0xFF) {
      append_hex(out, 'x', cp, 2);
    } else if (cp <= 0xFFFF) {
      append_hex(out, 'u', cp, 4);
    } else {
      append_hex(out, 'U', cp, 8);
    }
  }
  out += quote;
  return out;
}

}  // namespace lingofold::cli
