#include "lingofold/chat.h"

#include "lingofold/exit_request.h"

namespace lingofold {

std::string conversation_url(const std::optional<std::string>& base) { return base.value_or("") + "/api/conversation"; }
nlohmann::json fetch_chatgpt(const std::string&, const std::optional<std::string>&) { throw exit_request{1}; }

}  // namespace lingofold
