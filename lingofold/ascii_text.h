// Protocol text (scheme names, header fields, charsets, codings, host names and
// the lists that hold them): letter case folds for A to Z only, whatever the
// locale, and other bytes stay.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace lingofold {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with A to Z as a to z.
inline std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Whether `a` and `b` are equal but for the case of their letters.
inline bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Whether `text` begins with `prefix`, the case of letters aside.
inline bool ascii_istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

// What surrounds the items of header values: blanks and tabs.
inline constexpr std::string_view blanks = " \t";

// `text` without the bytes of `strip` at either end.
inline std::string_view trimmed(std::string_view text, std::string_view strip = blanks) {
  const auto first = text.find_first_not_of(strip);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(strip) - first + 1);
}

// The items of a comma-separated list, each trimmed of `strip`; empty ones left out.
inline std::vector<std::string_view> comma_items(std::string_view list, std::string_view strip = blanks) {
  std::vector<std::string_view> items;
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    if (const auto item = trimmed(list.substr(start, comma - start), strip); !item.empty()) items.push_back(item);
    start = comma + 1;
  }
  return items;
}

}  // namespace lingofold
