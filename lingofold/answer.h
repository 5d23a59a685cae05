// Reading the relay's event-stream answer: the segment before the last "data:",
// parsed as one JSON value, and the reply inside it. Long answers repeat the reply
// so far in every record, so only the final record is ever cut out and parsed.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace lingofold {

// The separator that the answer is cut at (exact, case-sensitive).
inline constexpr std::string_view record_separator = "data:";

// The segment before the last when `text` is cut at every separator; nullopt when
// the text has fewer than two segments (no separator at all).
std::optional<std::string_view> final_segment(std::string_view text);

// All segments in list form for records: ['segment', 'segment'], each in single quotes,
// with \\, \', \n, \r, \t, \xNN (other control characters, DEL and the C1
// controls) and \uXXXX (the line and paragraph separators) escaped.
std::string segments_list_form(std::string_view text);

// Deeper nesting fails the parse, so that nothing that walks a record recurses
// without bound.
inline constexpr int max_json_depth = 1000;

// One JSON value with blanks, tabs and line breaks around it; members keep the
// order of the answer. Throws lingofold::error ("JSONDecodeError").
nlohmann::ordered_json parse_record(std::string_view segment);

// The first element of message.content.parts of `record`. Throws lingofold::error:
// "KeyError" with the member's name in single quotes when one is missing,
// "TypeError" when a value has the wrong kind, "IndexError" when parts is empty.
nlohmann::ordered_json& reply_of(nlohmann::ordered_json& record);

}  // namespace lingofold
