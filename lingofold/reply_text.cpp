/*
 * Sorts a JSON reply by its type alone, once to get the text to show and once to tell whether it
 * counts as empty; neither function keeps state.
 */
#include "lingofold/reply_text.h"

namespace lingofold {

std::string reply_text(const nlohmann::ordered_json& reply) {
  if (reply.is_string()) return reply.get<std::string>();
  if (reply.is_null()) return {};
  // The replace handler writes U+FFFD for ill-formed UTF-8 in nested strings or keys; the default
  // handler would throw there. A plain string returned above skips this check.
  return reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool is_empty_reply(const nlohmann::ordered_json& reply) {
  switch (reply.type()) {
    case nlohmann::ordered_json::value_t::string:
      return reply.get_ref<const std::string&>().empty();
    case nlohmann::ordered_json::value_t::boolean:
      return !reply.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
    case nlohmann::ordered_json::value_t::number_float:
      return reply.get<double>() == 0.0;
    case nlohmann::ordered_json::value_t::array:
    case nlohmann::ordered_json::value_t::object:
      return reply.empty();
    case nlohmann::ordered_json::value_t::null:
    case nlohmann::ordered_json::value_t::discarded:
    case nlohmann::ordered_json::value_t::binary:
      return true;
  }
  return true;
}

}  // namespace lingofold
