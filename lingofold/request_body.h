// The chat request body and the JSON writer that puts it on the wire.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>

namespace lingofold {

// The default conversation id of `body`, fixed once at start-up as a copy of
// ns.conversation_id. Until then the default is null.
void define_body(std::optional<std::string> default_conversation_id);

// The conversation id argument of `body`: left out (the default applies), null,
// or a text. Null and the empty text leave the member out of the object.
struct use_default_conversation_id {};
using conversation_id_argument = std::variant<use_default_conversation_id, std::nullopt_t, std::string>;

// The JSON object of one user message: action, messages, parent_message_id,
// conversation_id (only when neither null nor empty), model, in this order.
// Every argument is placed whole; nothing is trimmed or tested.
nlohmann::ordered_json body(const std::string& message,
                            const conversation_id_argument& conversation_id = use_default_conversation_id{},
                            const std::string& parent_message_id = "", const std::string& message_id = "");

// What the writer does with characters outside blank..tilde.
enum class non_ascii {
  escape,  // \uXXXX in lowercase hex, UTF-16 (surrogate pairs above U+FFFF): the wire form
  keep,    // as UTF-8, for log records that people read
};

// Compact JSON: ", " between items, ": " after keys, members in insertion order.
// Strings escape '"' and '\\', write \b \f \n \r \t, and \u00XX for the other
// control characters and DEL; the solidus stands for itself. Ill-formed UTF-8 in
// a string is written as U+FFFD. Recurses once per level of nesting.
std::string write_json(const nlohmann::ordered_json& value, non_ascii mode = non_ascii::escape);

}  // namespace lingofold
