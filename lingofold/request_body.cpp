/*
 * Builds the request object for one user message and turns JSON values into text. write_json
 * starts write_value, which calls itself for members and elements and passes keys and strings to
 * write_string; all of them append to one output string. The default conversation id is shared
 * state: define_body stores it and body reads it on each call without a lock, so it has to be set
 * before other threads build requests.
 */
#include "lingofold/request_body.h"

#include "unicode/unicode_text.h"

namespace lingofold {

namespace {

std::optional<std::string> default_conversation_id_;

// "\u" and four lowercase hexadecimal digits of one UTF-16 code unit.
void append_code_unit(std::string& out, unsigned unit) {
  constexpr char digits[] = "0123456789abcdef";
  const char text[6] = {'\\', 'u', digits[(unit >> 12) & 0xF], digits[(unit >> 8) & 0xF], digits[(unit >> 4) & 0xF],
                        digits[unit & 0xF]};
  out.append(text, sizeof text);
}

// Walks the text by position: ASCII branches step one byte themselves, while decode_at moves `pos`
// past whatever it decoded. The text therefore never has to be checked as a whole beforehand.
void write_string(const std::string& text, non_ascii mode, std::string& out) {
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F) {
      if (byte == '"' || byte == '\\') out += '\\';
      out += static_cast<char>(byte);
      ++pos;
      continue;
    }
    if (byte < 0x80) {
      switch (byte) {
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: append_code_unit(out, byte);
      }
      ++pos;
      continue;
    }
    char32_t cp = unicode::decode_at(text, pos);
    // A lone surrogate's three-byte form is no character either.
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = unicode::replacement_character;
    if (mode == non_ascii::keep) {
      unicode::append_utf8(out, cp);
    } else if (cp > 0xFFFF) {
      const char32_t v = cp - 0x10000;
      append_code_unit(out, 0xD800 + (v >> 10));
      append_code_unit(out, 0xDC00 + (v & 0x3FF));
    } else {
      append_code_unit(out, cp);
    }
  }
  out += '"';
}

void write_value(const nlohmann::ordered_json& value, non_ascii mode, std::string& out) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        write_string(key, mode, out);
        out += ": ";
        write_value(member, mode, out);
      }
      out += '}';
      break;
    }
    case nlohmann::ordered_json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ", ";
        first = false;
        write_value(element, mode, out);
      }
      out += ']';
      break;
    }
    case nlohmann::ordered_json::value_t::string:
      write_string(value.get_ref<const std::string&>(), mode, out);
      break;
    default:
      // Numbers, booleans and null in their JSON form.
      out += value.dump();
  }
}

}  // namespace

void define_body(std::optional<std::string> default_conversation_id) {
  default_conversation_id_ = std::move(default_conversation_id);
}

nlohmann::ordered_json body(const std::string& message, const conversation_id_argument& conversation_id,
                            const std::string& parent_message_id, const std::string& message_id) {
  std::optional<std::string> id;
  // An explicit null matches neither branch, so `id` stays unset and the stored default is not
  // used in its place.
  if (std::holds_alternative<use_default_conversation_id>(conversation_id)) {
    id = default_conversation_id_;
  } else if (const auto* text = std::get_if<std::string>(&conversation_id)) {
    id = *text;
  }

  nlohmann::ordered_json message_record = nlohmann::ordered_json::object();
  message_record["id"] = message_id;
  message_record["author"] = {{"role", "user"}};
  message_record["role"] = "user";
  // A braced list made up of pairs that start with a string becomes an object, but `parts` has to
  // be a list, hence the explicit array(): the message "hi" gives ["hi"].
  message_record["content"] = {{"content_type", "text"}, {"parts", nlohmann::ordered_json::array({message})}};

  nlohmann::ordered_json result = nlohmann::ordered_json::object();
  result["action"] = "next";
  result["messages"] = nlohmann::ordered_json::array({std::move(message_record)});
  result["parent_message_id"] = parent_message_id;
  if (id && !id->empty()) result["conversation_id"] = *id;
  result["model"] = "text-davinci-002-render";
  return result;
}

std::string write_json(const nlohmann::ordered_json& value, non_ascii mode) {
  std::string out;
  write_value(value, mode, out);
  return out;
}

}  // namespace lingofold
