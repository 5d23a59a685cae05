#include "lingofold/chat.h"

#include "lingofold/answer.h"
#include "lingofold/ascii_text.h"
#include "lingofold/conversation_state.h"
#include "lingofold/error.h"
#include "lingofold/exit_request.h"
#include "lingofold/http_post.h"
#include "lingofold/logger.h"
#include "lingofold/message_id.h"
#include "lingofold/request_body.h"

namespace lingofold {

namespace {

constexpr const char* browser_user_agent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/111.0.0.0 "
    "Safari/537.36";

// One POST of `message` to the relay as it stands now, with a fresh message id.
http_answer post_message(const std::string& message, const conversation_id_argument& conversation_id,
                         const header_fields& headers, const std::vector<std::string>& secrets) {
  const std::string address = url;
  if (address.empty()) {
    throw error("ValueError",
                "LINGOFOLD_RELAY_URL is not set: it names the relay, an https:// address such as "
                "https://relay.example.org");
  }
  if (!ascii_istarts_with(address, "https://")) {
    throw error("ValueError", "LINGOFOLD_RELAY_URL is not an https:// address: " + address);
  }
  const std::string message_id = new_message_id();
  const std::string bytes =
      write_json(body(message, conversation_id, /*parent_message_id=*/"", /*message_id=*/message_id));
  return http_post(address, headers, bytes, secrets);
}

std::string record_text(const nlohmann::ordered_json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>();
  return write_json(value, non_ascii::keep);
}

}  // namespace

std::string conversation_url(const std::optional<std::string>& relay_base) {
  if (!relay_base) return {};
  std::string base = *relay_base;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty()) return {};
  return base + "/api/conversation";
}

nlohmann::ordered_json fetch_chatgpt(const std::string& message, const std::optional<std::string>& access_token) {
  // The token: the caller's, else the one of the start-up. Only null is missing;
  // an empty token still goes out.
  const std::optional<std::string> token = access_token ? access_token : access_token_;
  if (!token) {
    logger::error("acceses_token is None, cant proceed");
    logger::info(
        "\nSupply access token or set OPENAI_ACCESS_TOKEN environ variable from command line, e.g. set "
        "OPENAI_ACCESS_TOKEN=eyJ... or export OPENAI_ACCESS_TOKEN eyJ...");
    throw exit_request{1};
  }

  // The same fields for both requests.
  const header_fields headers{
      {"Authorization", "Bearer " + *token},
      {"content-type", "application/json"},
      {"user-agent", browser_user_agent},
  };
  const std::vector<std::string> secrets{"Bearer " + *token, *token};

  // The first request continues the start-up's conversation.
  http_answer answer;
  try {
    answer = post_message(message, use_default_conversation_id{}, headers, secrets);
  } catch (const std::exception& e) {
    logger::error(without_secrets(e.what(), secrets));
    throw exit_request{1};
  }

  // A refused first answer: once more, at once, in a new conversation; the
  // retry's status is not tested, its body is read all the same.
  if (answer.status < 200 || answer.status > 299) {
    try {
      answer = post_message(message, std::string(), headers, secrets);
    } catch (const std::exception& e) {
      logger::error("Retried with new conversation_id: " + without_secrets(e.what(), secrets));
      throw exit_request{1};
    }
  }

  // Only the final record is cut out; the list of every segment is made only
  // for the records that show it.
  const auto segment = final_segment(answer.text);
  if (!segment) {
    logger::error(segments_list_form(answer.text));
    throw exit_request{1};
  }

  // The final record and the reply in it.
  nlohmann::ordered_json jdata;
  nlohmann::ordered_json res;
  try {
    jdata = parse_record(*segment);
    res = reply_of(jdata);
    if (logger::enabled(logger::debug_level)) logger::debug("res: " + record_text(res));
  } catch (const std::exception& e) {
    if (logger::enabled(logger::debug_level)) logger::debug(segments_list_form(answer.text));
    logger::error(e.what());
    throw;
  }
  answer.text = std::string();  // the rest of the answer is not needed any more

  if (logger::enabled(logger::debug_level)) {
    logger::debug("list_[-2] jdata: " + write_json(jdata, non_ascii::keep));
  }

  // The conversation to continue next time. A value that is neither text nor
  // null cannot be continued, so the id stays as it was.
  const auto id = jdata.find("conversation_id");
  if (id == jdata.end()) {
    logger::warning("Not able to update ns.conversation_id: 'conversation_id'");
  } else if (id->is_null()) {
    ns.conversation_id = std::nullopt;
    logger::debug("ns.conversation_id: null");
  } else if (id->is_string()) {
    ns.conversation_id = id->get<std::string>();
    logger::debug("ns.conversation_id: " + *ns.conversation_id);
  } else {
    logger::warning("Not able to update ns.conversation_id: 'conversation_id' is " +
                    std::string(id->is_number() ? "a number" : id->type_name()) + ", neither a text nor null");
  }

  return res;
}

}  // namespace lingofold
