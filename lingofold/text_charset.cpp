/*
 * Finds the charset named in a content type and converts bytes from that charset to UTF-8 through
 * iconv. An empty name, a UTF-8 name or one that iconv refuses skips the conversion. Either way
 * the result passes through the same check for well-formed UTF-8, which repairs it only when
 * needed.
 */
#include "lingofold/text_charset.h"

#include "lingofold/ascii_text.h"
#include "unicode/unicode_text.h"

#include <iconv.h>

#include <cerrno>

namespace lingofold {

namespace {

bool is_utf8_name(std::string_view charset) {
  return ascii_iequals(charset, "utf-8") || ascii_iequals(charset, "utf8");
}

std::string to_valid_utf8_in_place(std::string bytes) {
  if (unicode::is_well_formed_utf8(bytes)) return bytes;
  return unicode::to_valid_utf8(bytes);
}

}  // namespace

std::string charset_of(std::string_view content_type) {
  std::size_t pos = content_type.find(';');
  while (pos != std::string_view::npos) {
    const std::size_t next = content_type.find(';', pos + 1);
    const std::string_view parameter =
        trimmed(content_type.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1));
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos && ascii_iequals(trimmed(parameter.substr(0, equals)), "charset")) {
      std::string_view value = trimmed(parameter.substr(equals + 1));
      // The length test keeps a lone quote from counting as both the opening and the closing one.
      // Quotes are removed only as a matching pair.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      // The first charset parameter decides, even when its value is empty; later ones are not
      // looked at.
      return std::string(value);
    }
    pos = next;
  }
  return {};
}

std::string decode_text(std::string bytes, std::string_view charset) {
  if (charset.empty() || is_utf8_name(charset)) return to_valid_utf8_in_place(std::move(bytes));
  const std::string name(charset);
  const iconv_t converter = ::iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return to_valid_utf8_in_place(std::move(bytes));

  std::string out;
  // Only a first guess: 100 bytes get room for 166, and E2BIG doubles it. The added 16 keeps the
  // size above zero, so that doubling always gains room.
  out.resize(bytes.size() + bytes.size() / 2 + 16);
  char* in = bytes.data();
  std::size_t in_left = bytes.size();
  std::size_t used = 0;
  const auto append_replacement = [&] {
    std::string mark;
    unicode::append_utf8(mark, unicode::replacement_character);
    if (out.size() - used < mark.size()) out.resize(out.size() * 2 + mark.size());
    out.replace(used, mark.size(), mark);
    used += mark.size();
  };
  while (in_left > 0) {
    // Taken afresh in each round, because growing `out` may move its buffer; only the offset
    // `used` stays valid.
    char* out_at = out.data() + used;
    std::size_t out_left = out.size() - used;
    const std::size_t result = ::iconv(converter, &in, &in_left, &out_at, &out_left);
    used = out.size() - out_left;
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else if (errno == EILSEQ) {
      append_replacement();
      // iconv stops at the start of the bad sequence, so stepping over one byte lets it try again
      // from the next. Each byte skipped this way leaves one U+FFFD.
      ++in;
      --in_left;
    } else {  // EINVAL: the text ends inside a character
      append_replacement();
      break;
    }
  }
  // Shift states (stateful charsets) end with their reset sequence.
  for (;;) {
    char* out_at = out.data() + used;
    std::size_t out_left = out.size() - used;
    if (::iconv(converter, nullptr, nullptr, &out_at, &out_left) != static_cast<std::size_t>(-1)) {
      used = out.size() - out_left;
      break;
    }
    if (errno != E2BIG) break;
    out.resize(out.size() * 2);
  }
  ::iconv_close(converter);
  out.resize(used);
  // iconv's own UTF-8 decoder (behind names such as "UTF-8//IGNORE") and its UCS-4
  // pass code points beyond U+10FFFF through, so its output is checked as well.
  return to_valid_utf8_in_place(std::move(out));
}

}  // namespace lingofold
