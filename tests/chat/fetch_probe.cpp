// A small program around fetch_chatgpt, so that tests see it as the command does:
// its records on standard error, its exit status, and its own peak memory.
//   fetch_probe [--level N] [--caller-token T] [--conversation-id X | --null-conversation-id]
//               [--message M | --message-file PATH]
// Reads LINGOFOLD_RELAY_URL and OPENAI_ACCESS_TOKEN like the start-up. Writes
// "reply: ..." on success, then always "conversation_id: ..." and "peak_rss_kb: N".
// Status: 0, the exit request's status, 3 when a failure was passed on, 130 on an
// interrupt.
#include "lingofold/chat.h"
#include "lingofold/conversation_state.h"
#include "lingofold/error.h"
#include "lingofold/exit_request.h"
#include "lingofold/logger.h"
#include "lingofold/request_body.h"
#include "platform/environment.h"
#include "platform/interrupt.h"
#include "platform/std_stream.h"

#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace lingofold;

namespace {

void say(const std::string& line) { platform::write(platform::std_stream::output, line + "\n"); }

int finish(int status) {
  say("conversation_id: " + (ns.conversation_id ? *ns.conversation_id : std::string("null")));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  say("peak_rss_kb: " + std::to_string(usage.ru_maxrss));
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  platform::install_interrupt_handler();
  int level = logger::debug_level;
  std::optional<std::string> caller_token;
  std::string message = "hello";
  ns.conversation_id = "cccccccc-cccc-1ccc-8ccc-cccccccccccc";
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (word == "--level") level = std::stoi(value());
    if (word == "--caller-token") caller_token = value();
    if (word == "--conversation-id") ns.conversation_id = value();
    if (word == "--null-conversation-id") ns.conversation_id = std::nullopt;
    if (word == "--message") message = value();
    if (word == "--message-file") {
      std::ifstream file(value(), std::ios::binary);
      message.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
  }
  logger::add_handler({platform::std_stream::error, level, false});
  define_body(ns.conversation_id);
  access_token_ = platform::get_env("OPENAI_ACCESS_TOKEN");
  url = conversation_url(platform::get_env("LINGOFOLD_RELAY_URL"));

  try {
    const nlohmann::json reply = fetch_chatgpt(message, caller_token);
    say("reply: " + write_json(nlohmann::ordered_json(reply), non_ascii::keep));
    return finish(0);
  } catch (const exit_request& request) {
    return finish(request.status);
  } catch (const platform::interrupted&) {
    return finish(130);
  } catch (const lingofold::error& e) {
    say("passed on: " + e.kind() + ": " + e.what());
    return finish(3);
  }
}
