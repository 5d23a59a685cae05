// The chat request body and the JSON writer that puts it on the wire.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>

namespace lingofold {

// The default conversation id of `body`, fixed once at start-up as a copy of
// ns.conversation_id.
void define_body(std::optional<std::string> default_conversation_id);

// The conversation id argument of `body`: left out (the default applies), null,
// or a text. Null and the empty text leave the member out of the object.
struct use_default_conversation_id {};
using conversation_id_argument = std::variant<use_default_conversation_id, std::nullopt_t, std::string>;

// The JSON object of one user message: action, messages, parent_message_id,
// conversation_id (only when neither null nor empty), model, in this order.
nlohmann::ordered_json body(const std::string& message,
                            const conversation_id_argument& conversation_id = use_default_conversation_id{},
                            const std::string& parent_message_id = "", const std::string& message_id = "");

// Compact JSON: ", " between items, ": " after keys, members in insertion order,
// every character outside blank..tilde escaped (\uXXXX in lowercase hex, UTF-16).
std::string write_json(const nlohmann::ordered_json& value);

}  // namespace lingofold
