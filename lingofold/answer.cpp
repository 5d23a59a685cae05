/*
 * Takes the segment before the last separator out of an event-stream answer, parses it as JSON and
 * walks down to the reply inside. final_segment gives a view into the caller's text and reply_of a
 * reference into the parsed record, so the text must outlive the view and the record the reply.
 * Having too few segments is reported as nullopt, while parse and lookup failures are thrown as
 * lingofold::error. segments_list_form stands apart from that path and renders the whole text for
 * records.
 */
#include "lingofold/answer.h"

#include "lingofold/error.h"
#include "unicode/unicode_text.h"

#include <cstdio>

namespace lingofold {

namespace {

void append_escaped_segment(std::string_view segment, std::string& out) {
  out += '\'';
  for (std::size_t pos = 0; pos < segment.size();) {
    // Plain text goes over in runs.
    std::size_t run = pos;
    while (run < segment.size()) {
      const unsigned char c = static_cast<unsigned char>(segment[run]);
      // DEL and bytes from 0x80 up end the run too, so that the branches below can decide on them.
      if (c < 0x20 || c >= 0x7F || c == '\\' || c == '\'') break;
      ++run;
    }
    if (run > pos) {
      out.append(segment.substr(pos, run - pos));
      pos = run;
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(segment[pos]);
    if (byte >= 0x80) {
      // Keep characters whole; escape the invisible C1 controls and line separators.
      const std::size_t start = pos;
      // decode_at moves pos past the character, so start is kept to copy its original bytes
      // instead of encoding cp again.
      const char32_t cp = unicode::decode_at(segment, pos);
      char text[12];
      if (cp >= 0x80 && cp < 0xA0) {
        // U+0085, two bytes in UTF-8, comes out as the four characters \x85.
        std::snprintf(text, sizeof text, "\\x%02x", static_cast<unsigned>(cp));
        out += text;
      } else if (cp == 0x2028 || cp == 0x2029) {
        std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(cp));
        out += text;
      } else {
        out.append(segment.substr(start, pos - start));
      }
      continue;
    }
    ++pos;
    switch (byte) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        // The other control characters and DEL; printable bytes went in the run.
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02x", byte);
        out += text;
      }
    }
  }
  out += '\'';
}

std::string kind_name(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: return "an object";
    case nlohmann::ordered_json::value_t::array: return "an array";
    case nlohmann::ordered_json::value_t::string: return "a string";
    case nlohmann::ordered_json::value_t::boolean: return "a boolean";
    case nlohmann::ordered_json::value_t::null: return "null";
    // Signed, unsigned and floating-point numbers are separate kinds in the library and share this
    // name.
    default: return "a number";
  }
}

nlohmann::ordered_json& member(nlohmann::ordered_json& object, const std::string& key, std::string_view holder) {
  if (!object.is_object()) {
    throw error("TypeError", std::string(holder) + " is " + kind_name(object) + ", not an object");
  }
  // find leaves the object unchanged, where operator[] would insert a null member for a missing
  // key.
  const auto found = object.find(key);
  if (found == object.end()) throw error("KeyError", "'" + key + "'");
  return *found;
}

}  // namespace

std::optional<std::string_view> final_segment(std::string_view text) {
  const std::size_t last = text.rfind(record_separator);
  if (last == std::string_view::npos) return std::nullopt;
  // "data:" cannot overlap itself, so the previous one ends at or before `last`.
  const std::size_t previous = last == 0 ? std::string_view::npos : text.rfind(record_separator, last - 1);
  // In "xdata:ydata:z" last is 7 and previous 1, so start is 6 and the result "y". With one
  // separator the segment starts at 0, and "data:z" gives an empty view, not nullopt. Position 0
  // is handled apart above because last - 1 would wrap around and find the same separator again.
  const std::size_t start = previous == std::string_view::npos ? 0 : previous + record_separator.size();
  return text.substr(start, last - start);
}

std::string segments_list_form(std::string_view text) {
  std::string out = "[";
  std::size_t start = 0;
  for (;;) {
    const std::size_t next = text.find(record_separator, start);
    // The rest after the last separator is appended before the loop ends, so an empty text gives
    // [''] and "adata:" gives ['a', ''].
    append_escaped_segment(text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start),
                         out);
    if (next == std::string_view::npos) break;
    out += ", ";
    start = next + record_separator.size();
  }
  out += ']';
  return out;
}

nlohmann::ordered_json parse_record(std::string_view segment) {
  // The callback sees each opening bracket with the number of levels it stands in.
  const nlohmann::ordered_json::parser_callback_t limit_depth = [](int depth, nlohmann::ordered_json::parse_event_t event,
                                                                   nlohmann::ordered_json&) {
    // The outermost bracket has depth 0, so 1000 nested levels pass and the 1001st throws.
    // Returning false would merely discard that value and let the parse go on.
    if ((event == nlohmann::ordered_json::parse_event_t::object_start ||
         event == nlohmann::ordered_json::parse_event_t::array_start) &&
        depth >= max_json_depth) {
      throw error("JSONDecodeError",
                  "the JSON value is nested deeper than " + std::to_string(max_json_depth) + " levels");
    }
    return true;
  };
  try {
    // The segment must hold exactly one value: an empty segment, or text after the value, is a
    // parse error.
    return nlohmann::ordered_json::parse(segment.begin(), segment.end(), limit_depth);
  } catch (const nlohmann::ordered_json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " prefix.
    std::string_view text = e.what();
    if (!text.empty() && text.front() == '[') {
      if (const auto close = text.find("] "); close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    // text views the exception's own message, so it is copied before the handler ends.
    throw error("JSONDecodeError", std::string(text));
  }
}

nlohmann::ordered_json& reply_of(nlohmann::ordered_json& record) {
  auto& message = member(record, "message", "the final record");
  auto& content = member(message, "content", "'message'");
  auto& parts = member(content, "parts", "'content'");
  if (!parts.is_array()) throw error("TypeError", "'parts' is " + kind_name(parts) + ", not an array");
  // Without this check, parts[0] on an empty array would append a null and return it as the reply.
  if (parts.empty()) throw error("IndexError", "'parts' is empty");
  // The element's kind is left unchecked, so the caller may get something other than a string.
  return parts[0];
}

}  // namespace lingofold
