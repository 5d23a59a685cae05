// The one record of mutable state of the process.
#pragma once

#include <optional>
#include <string>

namespace lingofold {

struct conversation_state {
  // The conversation to continue; null (nullopt) or empty means a new one.
  std::optional<std::string> conversation_id;
};

// Loaded or made at start-up, replaced by `fetch_chatgpt` after a reply, saved by
// the exit hook.
inline conversation_state ns;

}  // namespace lingofold
