// Message ids and fallback conversation ids: time-based UUIDs (version 1).
#pragma once

#include <string>

namespace lingofold {

// The canonical 36-character lowercase text of a fresh version-1 UUID.
std::string new_message_id();

}  // namespace lingofold
