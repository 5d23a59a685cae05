// The reply as the command shows it. It is text in the relay's answers; should the
// relay send another JSON value, it is shown in its JSON form.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace lingofold {

// A text as it is; null as the empty text; a number, a truth value, a list or an
// object in compact JSON ("42", "true", "[1,2]").
std::string reply_text(const nlohmann::ordered_json& reply);

// Whether the reply counts as empty and is not copied: the empty text, null,
// false, zero, an empty list or an empty object.
bool is_empty_reply(const nlohmann::ordered_json& reply);

}  // namespace lingofold
