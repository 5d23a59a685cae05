// The integer rule shared by LOGLEVEL and --numb, and set_loglevel's read of a
// level text (the rule, else a level name):
// - what the rule accepts prints back as a number that it accepts again with the
//   same value; on ASCII text it agrees with a plain reading of the rule;
// - a level text that is no number is read only as one of the eight names,
//   upper-cased (dotless i and long s are the only letters beyond ASCII whose
//   upper case is ASCII), with nothing around it;
// - a text given as set_loglevel's fallback converts by the rule alone, else to 20.
#include "set_loglevel/set_loglevel.h"
#include "unicode/unicode_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

bool ascii_white(char c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20); }

// The rule on ASCII text: the digits without leading zeros, "-" before a negative.
std::optional<std::string> plain_rule(std::string_view text) {
  while (!text.empty() && ascii_white(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_white(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_' && i > 0 && i + 1 < text.size() && text[i - 1] != '_' && text[i + 1] != '_') continue;
    if (c < '0' || c > '9') return std::nullopt;
    if (!(digits.empty() && c == '0')) digits += c;
  }
  if (text.empty()) return std::nullopt;
  if (digits.empty()) return "0";
  return (negative ? "-" : "") + digits;
}

std::optional<std::int64_t> plain_level_name(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::int64_t>, 8> names{{
      {"CRITICAL", 50}, {"FATAL", 50}, {"ERROR", 40}, {"WARNING", 30},
      {"WARN", 30}, {"INFO", 20}, {"DEBUG", 10}, {"NOTSET", 0},
  }};
  std::string upper;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = unicode::decode_at(text, pos);
    if (c == 0x131) {
      upper += 'I';
    } else if (c == 0x17F) {
      upper += 'S';
    } else if (c < 0x80) {
      upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    } else {
      return std::nullopt;
    }
  }
  for (const auto& [name, value] : names) {
    if (upper == name) return value;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto parsed = unicode::parse_whole_number(text);
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii && (parsed ? std::optional(parsed->to_string()) : std::nullopt) != plain_rule(text)) std::abort();

  const auto level = set_loglevel::read_level(text);
  const std::int64_t fallback = set_loglevel::level_argument(text).converted();
  if (parsed) {
    const auto again = unicode::parse_whole_number(parsed->to_string());
    if (!again || again->to_string() != parsed->to_string()) std::abort();
    if (parsed->digits.empty() || (parsed->digits.size() > 1 && parsed->digits[0] == '0')) std::abort();
    if (level != parsed->clamped() || fallback != parsed->clamped()) std::abort();
    // Clamped to int64_t: within range the value prints as the digits do.
    if (parsed->digits.size() < 19 && std::to_string(parsed->clamped()) != parsed->to_string()) std::abort();
    return 0;
  }
  if (fallback != 20 || level != plain_level_name(text)) std::abort();
  return 0;
}
