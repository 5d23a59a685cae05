#include "lingofold/id_file.h"

#include "lingofold/conversation_state.h"

namespace lingofold {

std::filesystem::path id_file_path() { return cache_dir / "lingofold" / "conversation_id"; }
std::string pickle_conversation_id(const std::optional<std::string>&) { return {}; }
std::optional<std::string> unpickle_conversation_id(std::string_view) { throw error("UnpicklingError", "stub"); }
std::optional<std::string> load_conversation_id(const std::filesystem::path&) { throw error("OSError", "stub"); }
void save_conversation_id() {}

}  // namespace lingofold
