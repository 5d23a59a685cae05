// The exchange with the chat relay.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace lingofold {

// The token read from OPENAI_ACCESS_TOKEN at start-up (nullopt when absent).
inline std::optional<std::string> access_token_;

// The relay's conversation address, fixed at start-up from LINGOFOLD_RELAY_URL
// (empty when that is not set; a request then fails naming the variable).
inline std::string url;

// Makes url from the relay base address (LINGOFOLD_RELAY_URL): the base without
// its trailing slashes, then "/api/conversation"; empty when it is unset or
// nothing is left of it.
std::string conversation_url(const std::optional<std::string>& relay_base);

// Sends `message` as one chat message and returns the reply: the first element of
// `parts` of the final record (a JSON value, a string in the answers we expect).
// Ends the run with exit_request{1} after logging why, or passes a failure to
// read the reply on (after logging it). Replaces ns.conversation_id with the
// answer's when that is a text or null; otherwise it stays, with a warning.
nlohmann::ordered_json fetch_chatgpt(const std::string& message,
                             const std::optional<std::string>& access_token = std::nullopt);

}  // namespace lingofold
