// Reading the relay's answer text as fetch_chatgpt does: the cut at "data:", the
// list form of the segments, the parse of the final record and the reply's path.
// - the final segment is the segment before the last of a plain cut;
// - the list form is one line (no control character) and reads back to the segments;
// - the record parses exactly when the JSON reader parses it (depth limit aside),
//   to the same value;
// - the reply is message.content.parts[0], or a KeyError, TypeError or IndexError.
#include "lingofold/answer.h"
#include "lingofold/error.h"
#include "lingofold/reply_text.h"
#include "lingofold/request_body.h"
#include "unicode/unicode_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string_view> cut(std::string_view text) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  for (;;) {
    const std::size_t next = text.find("data:", start);
    segments.push_back(text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
    if (next == std::string_view::npos) return segments;
    start = next + 5;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  std::abort();
}

// Reads the list form back into its segments.
std::vector<std::string> read_list_form(std::string_view form) {
  if (form.size() < 2 || form.front() != '[' || form.back() != ']') std::abort();
  std::vector<std::string> segments;
  std::size_t pos = 1;
  for (;;) {
    if (form[pos] != '\'') std::abort();
    ++pos;
    std::string segment;
    for (;;) {
      if (pos >= form.size()) std::abort();
      const char c = form[pos++];
      if (c == '\'') break;
      if (c != '\\') {
        segment += c;
        continue;
      }
      const char kind = form.at(pos++);
      if (kind == '\\' || kind == '\'') {
        segment += kind;
      } else if (kind == 'n' || kind == 'r' || kind == 't') {
        segment += kind == 'n' ? '\n' : kind == 'r' ? '\r' : '\t';
      } else if (kind == 'x' || kind == 'u') {
        const int digits = kind == 'x' ? 2 : 4;
        char32_t cp = 0;
        for (int i = 0; i < digits; ++i) cp = cp * 16 + static_cast<char32_t>(hex_value(form.at(pos++)));
        unicode::append_utf8(segment, cp);
      } else {
        std::abort();
      }
    }
    segments.push_back(std::move(segment));
    if (pos == form.size() - 1) return segments;
    if (form.compare(pos, 2, ", ") != 0) std::abort();
    pos += 2;
  }
}

void check_list_form(std::string_view text, const std::vector<std::string_view>& segments) {
  const std::string form = lingofold::segments_list_form(text);
  for (const unsigned char c : form) {
    if (c < 0x20 || c == 0x7F) std::abort();
  }
  const auto back = read_list_form(form);
  if (back.size() != segments.size()) std::abort();
  for (std::size_t i = 0; i < back.size(); ++i) {
    if (back[i] != segments[i]) std::abort();
  }
}

void check_reply(nlohmann::ordered_json& record) {
  const nlohmann::ordered_json* expected = nullptr;
  if (record.is_object() && record.contains("message") && record["message"].is_object() &&
      record["message"].contains("content") && record["message"]["content"].is_object() &&
      record["message"]["content"].contains("parts") && record["message"]["content"]["parts"].is_array() &&
      !record["message"]["content"]["parts"].empty()) {
    expected = &record["message"]["content"]["parts"][0];
  }
  try {
    const nlohmann::json reply(lingofold::reply_of(record));
    if (expected == nullptr || reply != nlohmann::json(*expected)) std::abort();
    // What the command prints and whether it copies it.
    const std::string shown = lingofold::reply_text(reply);
    if (reply.is_string() && shown != reply.get<std::string>()) std::abort();
    const bool empty = reply == "" || reply.is_null() || reply == false || reply == 0 ||
                       (reply.is_structured() && reply.empty());
    if (lingofold::is_empty_reply(reply) != empty) std::abort();
  } catch (const lingofold::error& e) {
    if (expected != nullptr) std::abort();
    if (e.kind() != "KeyError" && e.kind() != "TypeError" && e.kind() != "IndexError") std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto segments = cut(text);
  const auto segment = lingofold::final_segment(text);
  if (segments.size() < 2) {
    if (segment) std::abort();
  } else if (!segment || *segment != segments[segments.size() - 2] || segment->data() != segments[segments.size() - 2].data()) {
    std::abort();
  }
  check_list_form(text, segments);

  const std::string_view record_text = segment.value_or(text);
  const auto reference = nlohmann::ordered_json::parse(record_text.begin(), record_text.end(), nullptr, false);
  nlohmann::ordered_json record;
  try {
    record = lingofold::parse_record(record_text);
  } catch (const lingofold::error& e) {
    if (e.kind() != "JSONDecodeError") std::abort();
    // Only the depth limit refuses what the reader takes.
    if (!reference.is_discarded() && std::string_view(e.what()).find("nested deeper") == std::string_view::npos) {
      std::abort();
    }
    return 0;
  }
  if (reference.is_discarded() || record != reference) std::abort();
  // The debug record of the final record is readable UTF-8.
  if (!unicode::is_well_formed_utf8(lingofold::write_json(record, lingofold::non_ascii::keep))) std::abort();
  check_reply(record);
  return 0;
}
