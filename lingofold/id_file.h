// The id file: the conversation id carried from one run to the next, stored as
// one pickle (protocol 4) of a text or of the null value.
#pragma once

#include "lingofold/error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lingofold {

// "~/.cache" with the home folder in place of "~"; set once at start-up.
inline std::filesystem::path cache_dir;

// cache_dir / "lingofold" / "conversation_id".
std::filesystem::path id_file_path();

// The exact bytes the writer produces for `id` (null, or a text of UTF-8 bytes).
std::string pickle_conversation_id(const std::optional<std::string>& id);

// Reads the bytes of a pickle of one text or of the null value (protocols 1 to 5).
// Throws lingofold::error with a short description for anything else.
std::optional<std::string> unpickle_conversation_id(std::string_view bytes);

// Reads the id file at `path`. Throws lingofold::error with a short description
// when it cannot be opened or read, or holds anything but one text or null.
std::optional<std::string> load_conversation_id(const std::filesystem::path& path);

// The exit hook: writes ns.conversation_id to the id file, then a debug record.
// Throws (for whoever runs the exit steps) when the file cannot be written.
void save_conversation_id();

}  // namespace lingofold
