/*
 * Walks UTF-8 text one code point at a time and builds classification, trimming, number parsing,
 * upper-casing and column counting on that walk. Bytes are first measured by sequence_length,
 * which does the checking, and only a non-zero length goes on to decode_sequence, which does none.
 * Code that needs code points loops over decode_at, which moves the position forward on good and
 * bad input alike, so these loops end. The validity functions work from lengths alone and don't
 * decode. The functions keep no state between calls.
 */
#include "unicode/unicode_text.h"

#include <utf8proc.h>

#include <limits>

namespace unicode {

namespace {

// Length of a well-formed sequence starting at `pos`, or 0.
std::size_t sequence_length(std::string_view s, std::size_t pos, bool allow_surrogates) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return 1;
  std::size_t need;
  // Bounds for the second byte only; the narrower ranges below rule out what the lead byte alone
  // can't. After E0, a byte under A0 would be an overlong form; after ED, one above 9F gives a
  // surrogate (ED A0 80 is U+D800); after F4, one above 8F passes U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED && !allow_surrogates) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes, C0 and C1 (which could only start overlong forms) and F5 to FF end
    // up here.
    return 0;
  }
  // Must come before the reads below, which would otherwise run past the end of a truncated
  // sequence.
  if (pos + need > s.size()) return 0;
  const unsigned char b1 = byte(pos + 1);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t i = 2; i < need; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
  }
  return need;
}

// Relies on `len` being a non-zero result of sequence_length for the same position. E2 82 AC gives
// 0x2000 | 0x80 | 0x2C, which is U+20AC.
char32_t decode_sequence(std::string_view s, std::size_t pos, std::size_t len) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[pos + i])); };
  switch (len) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

}  // namespace

// `pos` must be below text.size(), since the lead byte is read without a check.
char32_t decode_at(std::string_view text, std::size_t& pos) {
  const std::size_t len = sequence_length(text, pos, true);
  if (len == 0) {
    ++pos;
    return replacement_character;
  }
  const char32_t cp = decode_sequence(text, pos, len);
  pos += len;
  return cp;
}

// Expects `cp` to be at most U+10FFFF and doesn't check it. U+00E9 takes the two-byte branch and
// becomes C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_well_formed_utf8(std::string_view bytes, bool allow_surrogates) {
  return first_ill_formed_byte(bytes, allow_surrogates) == std::string_view::npos;
}

std::size_t first_ill_formed_byte(std::string_view bytes, bool allow_surrogates) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    // ASCII runs are the common case; skip them eight bytes at a time.
    while (pos + 8 <= bytes.size()) {
      std::uint64_t word;
      __builtin_memcpy(&word, bytes.data() + pos, 8);
      // A set top bit in any of the eight bytes means non-ASCII, whatever the byte order. The
      // checks below then advance one sequence before this loop tries again.
      if (word & 0x8080808080808080ULL) break;
      pos += 8;
    }
    // The skip may have ended exactly at the end, where there is no lead byte to read.
    if (pos >= bytes.size()) break;
    const std::size_t len = sequence_length(bytes, pos, allow_surrogates);
    if (len == 0) return pos;
    pos += len;
  }
  return std::string_view::npos;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t len = sequence_length(bytes, pos, false);
    if (len == 0) {
      append_utf8(out, replacement_character);
      // Moving one byte, not a whole sequence, gives one U+FFFD per rejected byte: the surrogate
      // form ED A0 80 becomes three.
      ++pos;
    } else {
      out.append(bytes.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

bool is_white_space(char32_t cp) {
  if (cp <= 0x20) return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20);
  if (cp < 0x85) return false;
  switch (cp) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view strip(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode_at(text, next))) break;
    begin = next;
  }
  // Scans forward and remembers the end of the last code point that isn't white space, so inner
  // spaces stay and no backward decoding is needed. Text that is all white space leaves `end` at
  // `begin` and gives an empty view.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    if (!is_white_space(decode_at(text, pos))) end = pos;
  }
  return text.substr(begin, end - begin);
}

int decimal_digit_value(char32_t cp) {
  if (cp >= '0' && cp <= '9') return static_cast<int>(cp - '0');
  if (cp < 0x80 || cp > 0x10FFFF) return -1;
  const auto is_nd = [](char32_t c) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ND;
  };
  if (!is_nd(cp)) return -1;
  // Unicode keeps decimal digits in contiguous runs of ten, zero first, so the
  // value is the distance from the start of the run, modulo ten.
  char32_t start = cp;
  while (start > 0 && is_nd(start - 1)) --start;
  // The modulo matters where several runs adjoin: U+1D7D9 lies 11 past the run start U+1D7CE, so
  // its value is 1.
  return static_cast<int>((cp - start) % 10);
}

std::int64_t whole_number::clamped() const {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  std::uint64_t magnitude = 0;
  for (const char d : digits) {
    const auto digit = static_cast<std::uint64_t>(d - '0');
    // Tests before multiplying, so the magnitude never exceeds 2^63. After 922337203685477580, a
    // digit 8 still fits, but 9 lowers the limit to 922337203685477579 and the value is capped.
    if (magnitude > (static_cast<std::uint64_t>(max) + 1 - digit) / 10) {
      magnitude = static_cast<std::uint64_t>(max) + 1;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    // A magnitude of 2^63 has no positive int64_t form to negate, so the minimum is returned
    // directly.
    return magnitude > static_cast<std::uint64_t>(max) ? std::numeric_limits<std::int64_t>::min()
                                                       : -static_cast<std::int64_t>(magnitude);
  }
  return magnitude > static_cast<std::uint64_t>(max) ? max : static_cast<std::int64_t>(magnitude);
}

std::string whole_number::to_string() const {
  return (negative && !is_zero()) ? "-" + digits : digits;
}

std::optional<whole_number> parse_whole_number(std::string_view text) {
  const std::string_view body = strip(text);
  std::size_t pos = 0;
  whole_number result;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    result.negative = body[0] == '-';
    pos = 1;
  }
  std::string digits;
  bool last_was_digit = false;
  while (pos < body.size()) {
    const char32_t cp = decode_at(body, pos);
    if (cp == '_') {
      // Refuses a leading or doubled underscore, as in "_1" or "1__2".
      if (!last_was_digit) return std::nullopt;
      last_was_digit = false;
      continue;
    }
    const int value = decimal_digit_value(cp);
    if (value < 0) return std::nullopt;
    // Drops leading zeros and stores other scripts' digits as ASCII, so "007" leaves "7". For
    // "000" the string stays empty, which is why last_was_digit, not `digits`, tells whether a
    // digit was seen.
    if (!(digits.empty() && value == 0)) digits += static_cast<char>('0' + value);
    last_was_digit = true;
  }
  if (!last_was_digit) return std::nullopt;  // no digits, or a trailing underscore
  result.digits = digits.empty() ? "0" : digits;
  // Makes "-0" equal to "0".
  if (result.is_zero()) result.negative = false;
  return result;
}

std::string to_upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = decode_at(text, pos);
    // Ill-formed bytes come out as U+FFFD, since the text is rebuilt from decoded code points.
    append_utf8(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp))));
  }
  return out;
}

int display_width(std::string_view text) {
  int width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = decode_at(text, pos);
    // ASCII control characters, tab and newline included, count as zero columns.
    width += cp < 0x80 ? (cp >= 0x20 && cp != 0x7F ? 1 : 0)
                       : utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
  }
  return width;
}

}  // namespace unicode
