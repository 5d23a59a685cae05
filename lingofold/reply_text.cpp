#include "lingofold/reply_text.h"

namespace lingofold {

std::string reply_text(const nlohmann::json& reply) {
  if (reply.is_string()) return reply.get<std::string>();
  if (reply.is_null()) return {};
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool is_empty_reply(const nlohmann::json& reply) {
  switch (reply.type()) {
    case nlohmann::json::value_t::string:
      return reply.get_ref<const std::string&>().empty();
    case nlohmann::json::value_t::boolean:
      return !reply.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return reply.get<double>() == 0.0;
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
      return reply.empty();
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary:
      return true;
  }
  return true;
}

}  // namespace lingofold
