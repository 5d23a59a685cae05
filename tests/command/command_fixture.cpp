/*
 * Runs the program as a child process against a scripted relay and reads back what it sent and
 * logged. SetUp scripts a default reply, which a test may replace before it calls run(). env()
 * points the child at the relay and a home folder of the test, and run() also makes that folder
 * its working directory. Afterwards sent_message() takes the prompt from a recorded request and
 * records() picks log messages by level.
 */
#include "tests/command/command_fixture.h"

#include <csignal>
#include <sstream>

namespace command_test {

std::string default_prompt(const std::string& to_lang, const std::string& numb) {
  return "将以下内容翻成" + to_lang + "，不要自由发挥，列出" + numb + "个版本: \n";
}

std::vector<std::string> records(const std::string& err, const std::string& level) {
  std::vector<std::string> found;
  std::string padded = level;
  // Levels are padded to eight characters in the log, so "DEBUG" is searched for as " | DEBUG    |
  // ".
  padded.resize(8, ' ');
  const std::string header = " | " + padded + " | ";
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(header);
    if (at == std::string::npos) continue;
    // Searched from the header on, so an earlier dash does not count and later ones stay in the
    // message. A record without a dash is kept as an empty string and still counts.
    const auto dash = line.find(" - ", at);
    found.push_back(dash == std::string::npos ? std::string() : line.substr(dash + 3));
  }
  return found;
}

void command_fixture::SetUp() {
  // Writing to a child that has already exited then gives an error instead of ending the test
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  answer_with("reply");
}

std::map<std::string, std::string> command_fixture::env() const {
  auto vars = test_support::base_env(home_.str());
  // The relay's variables win over base ones of the same name.
  for (const auto& [name, value] : test_support::relay_env(relay_)) vars[name] = value;
  vars["LOGURU_LEVEL"] = "DEBUG";
  return vars;
}

test_support::run_result command_fixture::run(const std::vector<std::string>& args,
                                              std::map<std::string, std::string> env,
                                              std::optional<std::string> input) const {
  test_support::run_options options;
  options.args = args;
  options.env = std::move(env);
  options.cwd = home_.str();
  options.input = std::move(input);
  return test_support::run_lingofold(options);
}

void command_fixture::answer_with(const std::string& reply) {
  test_support::relay_answer answer;
  answer.body = test_support::event_stream_answer(reply, "c0ffee00-0000-1000-8000-000000000001");
  relay_.script({answer});
}

// Builds the event by hand so that the reply can be any JSON value, not just a string. It is
// wrapped in an array of one, so a list stays a single part.
void command_fixture::answer_with_value(const nlohmann::json& reply) {
  nlohmann::json record;
  record["message"]["content"]["content_type"] = "text";
  record["message"]["content"]["parts"] = nlohmann::json::array({reply});
  record["conversation_id"] = "c0ffee00-0000-1000-8000-000000000002";
  test_support::relay_answer answer;
  answer.body = "data: " + record.dump() + "\n\ndata: [DONE]\n\n";
  relay_.script({answer});
}

std::string command_fixture::sent_message(std::size_t n) const {
  const auto requests = relay_.requests();
  // Returns a marker that names the absent request, so a comparison fails readably instead of
  // reading past the end.
  if (requests.size() <= n) return "<no request " + std::to_string(n) + ">";
  const auto body = nlohmann::json::parse(requests[n].body);
  return body.at("messages").at(0).at("content").at("parts").at(0).get<std::string>();
}

}  // namespace command_test
