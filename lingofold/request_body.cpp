#include "lingofold/request_body.h"

namespace lingofold {

void define_body(std::optional<std::string>) {}
nlohmann::ordered_json body(const std::string&, const conversation_id_argument&, const std::string&,
                            const std::string&) {
  return {};
}
std::string write_json(const nlohmann::ordered_json&) { return {}; }

}  // namespace lingofold
