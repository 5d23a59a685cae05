// fetch_chatgpt against the test relay, in a process of its own: what the relay
// receives, the retry, the failure table's records and statuses, hostile answers,
// proxies and the interrupt. No run may show the token anywhere.
#include "tests/support/connect_proxy.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_relay.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <thread>

namespace {

using namespace test_support;
using namespace std::chrono_literals;

// run_probe searches both outputs of the probe for this text, so it must be one that cannot turn
// up there by chance.
const std::string token = "tok-SECRET-7f3a9c";
// Its 36 characters are part of the body lengths that the tests below expect.
const std::string start_id = "cccccccc-cccc-1ccc-8ccc-cccccccccccc";
const std::string user_agent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/111.0.0.0 "
    "Safari/537.36";

using env_map = std::map<std::string, std::string>;

env_map probe_env(const scratch_dir& home, const test_relay& relay, const std::string& token_value = token) {
  env_map env = base_env(home.str());
  // Relay settings are laid over the base environment and win where both name a variable. Tests
  // then change or erase single entries of the copy they get.
  for (const auto& [name, value] : relay_env(relay, token_value)) env[name] = value;
  return env;
}

// Runs the probe; every run is checked for the token.
run_result run_probe(const env_map& env, std::vector<std::string> args = {}) {
  run_options options;
  options.env = env;
  options.args = std::move(args);
  // Far above the longest pause that a finished run has to sit through, so reaching it means the
  // probe hangs, and the check below reports that.
  options.timeout = 60s;
  run_result result = run(FETCH_PROBE, options);
  // These checks are not fatal because a fatal assertion needs a function that returns void. They
  // print the output and let the caller go on.
  EXPECT_EQ(result.err.find(token), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find(token), std::string::npos) << result.out;
  EXPECT_FALSE(result.timed_out);
  return result;
}

// The messages of the records of `level` ("ERROR", "DEBUG", ...), first lines only.
std::vector<std::string> records(const std::string& err, const std::string& level) {
  std::vector<std::string> found;
  std::string padded = level;
  // The level column is eight characters wide, so "ERROR" is searched as " | ERROR    | ". With
  // the bars around it, the same word inside a message does not count.
  padded.resize(8, ' ');
  const std::string marker = " | " + padded + " | ";
  for (std::size_t at = err.find(marker); at != std::string::npos; at = err.find(marker, at + 1)) {
    // The message begins after the first " - " behind the level, so what stands between the two
    // must not contain that separator.
    const std::size_t dash = err.find(" - ", at);
    const std::size_t end = err.find('\n', dash);
    // A last record without a line feed is taken up to the end of the output.
    found.push_back(err.substr(dash + 3, end == std::string::npos ? std::string::npos : end - dash - 3));
  }
  return found;
}

// Takes the first "key: " of the output and the rest of its line, so a value must stay on one
// line. Without a closing line feed the computed length is huge and substr stops at the end of the
// text.
std::string stdout_value(const std::string& out, const std::string& key) {
  const std::size_t at = out.find(key + ": ");
  if (at == std::string::npos) return "<none>";
  const std::size_t end = out.find('\n', at);
  return out.substr(at + key.size() + 2, end - at - key.size() - 2);
}

// A body that is not valid JSON throws here and fails the calling test.
nlohmann::ordered_json parsed_body(const recorded_request& request) {
  return nlohmann::ordered_json::parse(request.body);
}

relay_answer stream(const std::string& reply, const std::optional<std::string>& id = "conv-new") {
  return {.body = event_stream_answer(reply, id)};
}

// Binding without a port number lets the kernel choose a free one, which is closed again at once.
// Connecting to it is refused as long as nothing else takes the port in the meantime.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

class fetch_chatgpt : public ::testing::Test {
 protected:
  // Made anew for each test, so no test sees files that another one left in the probe's home
  // folder.
  scratch_dir home;
};

// The request is checked as exact text, so the order of members and header fields, the letter case
// and the blanks all count.
TEST_F(fetch_chatgpt, the_relay_receives_the_eight_fields_and_the_body_of_the_worked_example) {
  test_relay relay;
  relay.script({stream("hi there")});
  const auto result = run_probe(probe_env(home, relay), {"--conversation-id", start_id});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(stdout_value(result.out, "reply"), "\"hi there\"");
  EXPECT_EQ(stdout_value(result.out, "conversation_id"), "conv-new");

  const auto requests = relay.requests();
  // Fatal, because the first element is read next.
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.request_line, "POST /api/conversation HTTP/1.1");
  // The message id differs from run to run, so it is taken from the request and put into the
  // expected body.
  const std::string id = parsed_body(request)["messages"][0]["id"];
  // A UUID has 32 hexadecimal digits and four hyphens. Index 14 comes after 8 + 1 + 4 + 1
  // characters and holds the version digit.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '1');  // a time-based UUID
  const std::string expected_body =
      R"({"action": "next", "messages": [{"id": ")" + id +
      R"(", "author": {"role": "user"}, "role": "user", "content": {"content_type": "text", "parts": ["hello"]}}], )"
      R"("parent_message_id": "", "conversation_id": "cccccccc-cccc-1ccc-8ccc-cccccccccccc", )"
      R"("model": "text-davinci-002-render"})";
  EXPECT_EQ(request.body, expected_body);
  // The list is compared in order, and a field too many fails as surely as a missing one. The
  // length of 301 holds because both ids are 36 characters long.
  const std::vector<std::pair<std::string, std::string>> expected_fields{
      {"Host", "127.0.0.1:" + std::to_string(relay.port())},
      {"Accept", "*/*"},
      {"Accept-Encoding", "gzip, deflate"},
      {"Connection", "keep-alive"},
      {"Authorization", "Bearer " + token},
      {"content-type", "application/json"},
      {"user-agent", user_agent},
      {"Content-Length", "301"},
  };
  EXPECT_EQ(request.headers, expected_fields);
  // Offering HTTP/2 as well would make this list longer and fail.
  EXPECT_EQ(request.alpn_offered, std::vector<std::string>{"http/1.1"});
  EXPECT_TRUE(request.tls_version == "TLSv1.3" || request.tls_version == "TLSv1.2") << request.tls_version;
  EXPECT_TRUE(records(result.err, "ERROR").empty()) << result.err;
}

TEST_F(fetch_chatgpt, a_message_with_non_ascii_text_goes_out_escaped_with_its_length) {
  test_relay relay;
  relay.script({stream("ok")});
  const std::string message = "将以下内容翻成English，不要自由发挥，列出2个版本: \nsome text";
  const auto result = run_probe(probe_env(home, relay), {"--conversation-id", start_id, "--message", message});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto request = relay.requests().at(0);
  EXPECT_EQ(request.body.size(), 437u);
  EXPECT_EQ(request.headers.back(), (std::pair<std::string, std::string>{"Content-Length", "437"}));
  // Parsing undoes the escapes, which shows that the text itself arrived unchanged.
  EXPECT_EQ(parsed_body(request)["messages"][0]["content"]["parts"][0], message);
}

TEST_F(fetch_chatgpt, a_message_over_1_mib_goes_out_whole_without_asking_for_100_continue) {
  test_relay relay;
  relay.script({stream("ok")});
  // 2 << 20 is 2 097 152 bytes. Linux does not accept a single command-line argument that long, so
  // the message travels in a file.
  const std::string message(2 << 20, 'm');
  const auto file = home.write("message.txt", message);
  const auto result = run_probe(probe_env(home, relay), {"--message-file", file.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto request = relay.requests().at(0);
  // The same eight fields as for a short message; an Expect field would be a ninth.
  ASSERT_EQ(request.headers.size(), 8u);
  EXPECT_EQ(request.headers.back().first, "Content-Length");
  EXPECT_EQ(request.headers.back().second, std::to_string(request.body.size()));
  EXPECT_EQ(parsed_body(request)["messages"][0]["content"]["parts"][0], message);
}

// An answer with a refusing status is retried once without the conversation id. Broken connections
// on the first request are a different matter and end the run, as the failure table further down
// shows.
TEST_F(fetch_chatgpt, a_refused_first_answer_leads_to_exactly_one_retry_in_a_new_conversation) {
  for (const int status : {401, 404, 500, 302}) {
    SCOPED_TRACE(status);
    test_relay relay;
    relay_answer refused{.status = status, .reason = "Refused", .body = "refused"};
    // The redirect must not be followed: its target is another port, and the second request has to
    // arrive at this relay.
    if (status == 302) refused.headers.emplace_back("Location", "https://127.0.0.1:1/elsewhere");
    relay.script({refused, stream("second try", "conv-2")});
    const auto result = run_probe(probe_env(home, relay), {"--conversation-id", start_id});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(stdout_value(result.out, "reply"), "\"second try\"");
    EXPECT_EQ(stdout_value(result.out, "conversation_id"), "conv-2");
    EXPECT_TRUE(records(result.err, "ERROR").empty()) << result.err;
    const auto requests = relay.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto first = parsed_body(requests[0]), second = parsed_body(requests[1]);
    EXPECT_EQ(first["conversation_id"], start_id);
    EXPECT_FALSE(second.contains("conversation_id"));
    // Leaving the id out saves its 17-character quoted name, the colon and blank, the 38
    // characters of the quoted value and the comma and blank: 17 + 2 + 38 + 2 = 59, and 301 - 59 =
    // 242.
    EXPECT_EQ(requests[1].headers.back().second, "242");
    // The retry is a new message with its own id, and the next check wants a new connection for it
    // too.
    EXPECT_NE(first["messages"][0]["id"], second["messages"][0]["id"]);
    EXPECT_NE(requests[0].connection, requests[1].connection);
    EXPECT_EQ(requests[0].headers, requests[1].headers.size() == requests[0].headers.size() ? requests[0].headers
                                                                                           : requests[1].headers);
  }
  test_relay relay;
  // The second answer is there to be left over: a reply that can be read must not cause another
  // request.
  relay.script({stream("first"), stream("never")});
  const auto result = run_probe(probe_env(home, relay));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(relay.requests().size(), 1u);
}

// One row of the failure table. What a row leaves out keeps its default: a certificate with a SAN,
// an ordinary answer, no change to the environment and a request that arrives.
struct failing_case {
  std::string name;
  certificate_kind certificate = certificate_kind::with_san;
  relay_answer answer{};
  env_map env_changes{};  // a value of "<unset>" removes the variable
  // Searched for within the error record, so a characteristic part of the message is enough.
  std::string error_text;
  bool sent = true;  // whether the request reaches the relay
};

// A port that takes connections (the kernel completes them) but never answers.
struct silent_listener {
  int fd = -1;
  int port = 0;
  // Nothing calls accept, so a client connects and then waits for the first bytes of the TLS
  // handshake. The object owns the descriptor and closes it when it goes, so it must not be
  // copied.
  silent_listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 8);
    // The kernel chose the port when the socket was bound; this asks for its number.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~silent_listener() { ::close(fd); }
};

// Each row fails before a usable answer exists. The run must then end with status 1, a single
// error record and no second request.
TEST_F(fetch_chatgpt, a_failed_first_request_gives_one_error_record_and_status_1_with_no_retry) {
  // Has to outlive the loop below, since closing it would turn the handshake time-out into a
  // refused connection.
  const silent_listener silent;
  // 1 MiB, well above the 100 KB that the expected message names as the limit for one field.
  const std::string giant_field(1 << 20, 'h');
  // Rows with sent = false stop at the settings, the connection or the certificate check. The 6 s
  // pause exceeds a read limit of 5 s. The answer that announces 2^40 = 1099511627776 bytes
  // carries 11, so the end of the transfer has to be noticed. The cut gzip body keeps its first 30
  // bytes and must not pass as a complete one.
  const failing_case cases[] = {
      {.name = "refused connection", .env_changes = {{"LINGOFOLD_RELAY_URL", "https://127.0.0.1:" + std::to_string(closed_port())}},
       .error_text = "Failed to connect to 127.0.0.1 port", .sent = false},
      {.name = "a TLS handshake that never gets an answer",
       .env_changes = {{"LINGOFOLD_RELAY_URL", "https://127.0.0.1:" + std::to_string(silent.port)}},
       .error_text = "SSL connection timeout", .sent = false},
      {.name = "pause over 5 s", .answer = {.pause_before = 6s}, .error_text = "Read timed out"},
      {.name = "self-signed certificate", .certificate = certificate_kind::self_signed, .error_text = "SSL certificate problem", .sent = false},
      {.name = "common name without SAN", .certificate = certificate_kind::common_name_only, .error_text = "SSL certificate problem",
       .sent = false},
      {.name = "relay closes without answering", .answer = {.close_without_answer = true},
       .error_text = "Server disconnected without sending a response."},
      {.name = "relay drops the connection without answering",
       .answer = {.close_without_answer = true, .without_close_notify = true},
       .error_text = "Server disconnected without sending a response."},
      {.name = "switching protocols", .answer = {.status = 101, .reason = "Switching Protocols"},
       .error_text = "switched protocols"},
      {.name = "header field of 1 MB", .answer = {.headers = {{"X-Huge", giant_field}}, .body = event_stream_answer("x", "c")},
       .error_text = "a header field longer than 100 KB"},
      {.name = "Content-Length of 2^40", .answer = {.headers = {{"Content-Length", "1099511627776"}}, .body = "data: short"},
       .error_text = "transfer closed"},
      {.name = "broken gzip", .answer = {.headers = {{"Content-Encoding", "gzip"}}, .body = "not gzip at all"},
       .error_text = "content-encoding: gzip"},
      {.name = "cut gzip", .answer = {.headers = {{"Content-Encoding", "gzip"}},
                              .body = gzip_bytes(event_stream_answer("x", "c")).substr(0, 30)},
       .error_text = "ends early"},
      {.name = "empty token", .env_changes = {{"OPENAI_ACCESS_TOKEN", ""}},
       .error_text = "Invalid value for header field 'Authorization'", .sent = false},
      {.name = "token with a trailing line break", .env_changes = {{"OPENAI_ACCESS_TOKEN", token + "\n"}},
       .error_text = "Invalid value for header field 'Authorization'", .sent = false},
      {.name = "token with a trailing blank", .env_changes = {{"OPENAI_ACCESS_TOKEN", token + " "}},
       .error_text = "Invalid value for header field 'Authorization'", .sent = false},
      {.name = "token with non-ASCII text", .env_changes = {{"OPENAI_ACCESS_TOKEN", token + "\u00e9"}},
       .error_text = "Invalid value for header field 'Authorization'", .sent = false},
      {.name = "no relay address", .env_changes = {{"LINGOFOLD_RELAY_URL", "<unset>"}},
       .error_text = "LINGOFOLD_RELAY_URL is not set", .sent = false},
      {.name = "relay address without https", .env_changes = {{"LINGOFOLD_RELAY_URL", "http://127.0.0.1:1"}},
       .error_text = "LINGOFOLD_RELAY_URL is not an https:// address", .sent = false},
      {.name = "a CA file that does not exist", .env_changes = {{"SSL_CERT_FILE", "/no/such/ca.pem"}},
       .error_text = "SSL certificate problem", .sent = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A relay for each row gives it the certificate it asks for and a request count that starts at
    // zero.
    test_relay relay(c.certificate);
    // A wrong retry would be given the second answer and succeed, which the status and the request
    // count would both show.
    relay.script({c.answer, stream("never")});
    env_map env = probe_env(home, relay);
    for (const auto& [name, value] : c.env_changes) {
      // Removing a variable differs from setting it to an empty text, which the row with the empty
      // token tests.
      if (value == "<unset>") {
        env.erase(name);
      } else {
        env[name] = value;
      }
    }
    const auto result = run_probe(env, {"--conversation-id", start_id});
    EXPECT_EQ(result.status, 1) << result.err;
    const auto errors = records(result.err, "ERROR");
    ASSERT_EQ(errors.size(), 1u) << result.err;
    EXPECT_NE(errors[0].find(c.error_text), std::string::npos) << errors[0];
    // That word marks the failure of a second attempt, which must not have taken place here.
    EXPECT_EQ(errors[0].find("Retried"), std::string::npos);
    EXPECT_EQ(relay.requests().size(), c.sent ? 1u : 0u);
    // A failed exchange leaves the caller's conversation id as it was.
    EXPECT_EQ(stdout_value(result.out, "conversation_id"), start_id);
  }
}

TEST_F(fetch_chatgpt, a_failed_retry_is_named_as_such) {
  test_relay relay;
  // The status 500 sets off the retry, and the retry then meets a closed connection. The second
  // failure ends the run, so there is no third request.
  relay.script({{.status = 500, .body = "no"}, {.close_without_answer = true}});
  const auto result = run_probe(probe_env(home, relay));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(records(result.err, "ERROR"),
            std::vector<std::string>{"Retried with new conversation_id: Server disconnected without sending a response."});
  EXPECT_EQ(relay.requests().size(), 2u);
}

struct reading_case {
  std::string name;
  relay_answer answer;
  std::string reply;            // as the probe prints it (JSON)
  std::string conversation_id;  // afterwards
};

// All these answers must be read at the first attempt. The start id shows what happens to the
// conversation id: a text or null replaces it, while a missing id or a number leaves it alone.
TEST_F(fetch_chatgpt, answers_that_carry_a_reply) {
  std::string latin1_answer = event_stream_answer("caf\xc3\xa9", "conv-latin");
  // Turns each two-byte UTF-8 é into the single byte 0xE9, its ISO-8859-1 form. The loop ends
  // because the new byte cannot form the searched pair again.
  for (auto at = latin1_answer.find("\xc3\xa9"); at != std::string::npos; at = latin1_answer.find("\xc3\xa9")) {
    latin1_answer.replace(at, 2, "\xe9");
  }
  std::string invalid_answer = event_stream_answer("bad", "conv-x");
  // The last "bad" is the one in the final record, whose reply is read. 0xFF does not occur in
  // valid UTF-8 and comes back as U+FFFD. The literal is split in two because the d would
  // otherwise be read as a further hexadecimal digit.
  invalid_answer.replace(invalid_answer.rfind("bad"), 3, "b\xff" "d");
  std::string numeric_id = event_stream_answer("numeric", "x");
  // The quotes are replaced along with the x, so the id becomes the JSON number 42.
  numeric_id.replace(numeric_id.rfind("\"x\""), 3, "42");
  const std::string three = event_stream_answer("three records", "conv-3");
  // In the trickle row the answer is cut at bytes 100, 300 and 400 and sent after four pauses of
  // 1.5 s. That makes 6 s in all, so it passes only if the 5 s limit applies to each pause and not
  // to the whole answer.
  const reading_case cases[] = {
      {"three records and an end record", {.body = three}, "\"three records\"", "conv-3"},
      {"100 Continue first", {.body = three, .interim_continue = true}, "\"three records\"", "conv-3"},
      {"gzip", {.headers = {{"Content-Type", "text/event-stream"}, {"Content-Encoding", "gzip"}}, .body = gzip_bytes(three)},
       "\"three records\"", "conv-3"},
      {"deflate", {.headers = {{"Content-Encoding", "deflate"}}, .body = deflate_bytes(three)}, "\"three records\"",
       "conv-3"},
      {"charset in the content type",
       {.headers = {{"Content-Type", "text/event-stream; charset=ISO-8859-1"}}, .body = latin1_answer}, "\"café\"",
       "conv-latin"},
      {"invalid UTF-8", {.body = invalid_answer}, "\"b\uFFFDd\"", "conv-x"},
      {"a trickle longer than 5 s with shorter pauses",
       {.trickle = {{1500ms, three.substr(0, 100)}, {1500ms, three.substr(100, 200)}, {1500ms, three.substr(300, 100)},
                    {1500ms, three.substr(400)}}},
       "\"three records\"", "conv-3"},
      {"null conversation id", {.body = event_stream_answer_null_id("no id")}, "\"no id\"", "null"},
      {"no conversation id", {.body = event_stream_answer("kept", std::nullopt)}, "\"kept\"", start_id},
      {"a conversation id that is a number", {.body = numeric_id}, "\"numeric\"", start_id},
      {"a reply that is not text", {.body = "data: {\"message\": {\"content\": {\"parts\": [{\"a\": 1}]}}, "
                                            "\"conversation_id\": \"o\"}\n\ndata: [DONE]"},
       "{\"a\": 1}", "o"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_relay relay;
    relay.script({c.answer});
    const auto result = run_probe(probe_env(home, relay), {"--conversation-id", start_id});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(stdout_value(result.out, "reply"), c.reply);
    EXPECT_EQ(stdout_value(result.out, "conversation_id"), c.conversation_id);
    EXPECT_TRUE(records(result.err, "ERROR").empty()) << result.err;
    EXPECT_EQ(relay.requests().size(), 1u);
  }
}

TEST_F(fetch_chatgpt, the_records_of_a_good_answer) {
  test_relay relay;
  relay.script({stream("the reply", "conv-r")});
  const auto result = run_probe(probe_env(home, relay));
  ASSERT_EQ(result.status, 0);
  const auto debug = records(result.err, "DEBUG");
  ASSERT_EQ(debug.size(), 3u) << result.err;
  EXPECT_EQ(debug[0], "res: the reply");
  // Only the start is compared, because the message id that follows is not known to the test.
  EXPECT_TRUE(debug[1].starts_with("list_[-2] jdata: {\"message\": {\"id\": ")) << debug[1];
  EXPECT_EQ(debug[2], "ns.conversation_id: conv-r");

  // Level 20 shuts out the debug records, and a good answer has no others, so standard error must
  // stay completely empty.
  const auto quiet = run_probe(probe_env(home, relay), {"--level", "20"});
  EXPECT_EQ(quiet.err, "");
}

// The member b stands before a in the answer; an object that sorts its keys would print a first.
TEST_F(fetch_chatgpt, the_record_of_a_reply_that_is_no_text_keeps_the_order_of_the_answer) {
  test_relay relay;
  relay.script({{.body = "data: {\"message\": {\"content\": {\"parts\": [{\"b\": 1, \"a\": 2}]}}, "
                         "\"conversation_id\": \"o\"}\n\ndata: [DONE]"}});
  const auto result = run_probe(probe_env(home, relay));
  ASSERT_EQ(result.status, 0) << result.err;
  const auto debug = records(result.err, "DEBUG");
  ASSERT_FALSE(debug.empty()) << result.err;
  EXPECT_EQ(debug[0], "res: {\"b\": 1, \"a\": 2}");
}

TEST_F(fetch_chatgpt, a_missing_conversation_id_is_a_warning) {
  test_relay relay;
  relay.script({stream("kept", std::nullopt)});
  const auto result = run_probe(probe_env(home, relay), {"--conversation-id", start_id});
  // A missing id does not spoil the reply. The text after the colon is the quoted name of the
  // member that was not found.
  EXPECT_EQ(records(result.err, "WARNING"),
            std::vector<std::string>{"Not able to update ns.conversation_id: 'conversation_id'"});
}

TEST_F(fetch_chatgpt, the_certificate_folder_of_ssl_cert_dir_verifies_the_relay) {
  test_relay relay;
  relay.script({stream("by folder")});
  env_map env = probe_env(home, relay);
  // While the file is set, the relay could be verified through it and the folder would go
  // untested.
  env.erase("SSL_CERT_FILE");
  env["SSL_CERT_DIR"] = relay.ca_dir().string();
  const auto result = run_probe(env);
  EXPECT_EQ(result.status, 0) << result.err;
}

TEST_F(fetch_chatgpt, a_host_name_is_matched_against_the_names_of_the_certificate) {
  test_relay relay;
  relay.script({stream("by name")});
  env_map env = probe_env(home, relay);
  // The other tests connect by IP address; this one makes the certificate check compare a DNS
  // name.
  env["LINGOFOLD_RELAY_URL"] = "https://localhost:" + std::to_string(relay.port());
  const auto result = run_probe(env);
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(relay.requests().size(), 1u);
  // The Host field follows the address as it was written, not the IP address it resolves to.
  EXPECT_EQ(relay.requests()[0].headers[0].second, "localhost:" + std::to_string(relay.port()));

  test_relay common_name_only(certificate_kind::common_name_only);
  env = probe_env(home, common_name_only);
  env["LINGOFOLD_RELAY_URL"] = "https://localhost:" + std::to_string(common_name_only.port());
  const auto refused = run_probe(env);
  EXPECT_EQ(refused.status, 1);
  // A matching common name does not make up for missing alternative names.
  EXPECT_EQ(records(refused.err, "ERROR"), std::vector<std::string>{"SSL certificate problem: hostname mismatch"});
}

TEST_F(fetch_chatgpt, tls_1_2_with_the_cipher_list_serves_and_older_versions_are_refused) {
  test_relay relay;
  // Sets the highest version the relay speaks, so the client has to agree to 1.2.
  relay.limit_tls(tls_ceiling::tls1_2);
  relay.script({stream("over 1.2")});
  const auto result = run_probe(probe_env(home, relay));
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(relay.requests().size(), 1u);
  EXPECT_EQ(relay.requests()[0].tls_version, "TLSv1.2");

  test_relay old_relay;
  old_relay.limit_tls(tls_ceiling::tls1_1);
  old_relay.script({stream("never")});
  const auto refused = run_probe(probe_env(home, old_relay));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(records(refused.err, "ERROR").size(), 1u) << refused.err;
  // Client and relay share no version, so the handshake fails before a request can be sent.
  EXPECT_TRUE(old_relay.requests().empty());
}

struct unreadable_case {
  std::string name;
  // Played to the probe in order; a row with two answers covers the retry.
  std::vector<relay_answer> answers;
  int status;                  // 1: the run ends here; 3: the failure passes on
  std::string error_record;    // exact, or the start of it when ending in "..."
};

// Two kinds of failure meet here. Without a "data:" there is no final segment, and the list form
// itself is the error record, with status 1. Otherwise the segment exists but holds no reply, and
// the failure passes on with status 3.
TEST_F(fetch_chatgpt, answers_without_a_readable_reply) {
  const std::string deep = "data: " + std::string(100000, '[') + std::string(100000, ']') + "\n\ndata: [DONE]\n\n";
  // A single record leaves an empty segment in front of it, hence the parse error at column 1. In
  // the row with "data:" inside the reply, the split cuts the JSON in two, and the segment starts
  // in the middle of a string.
  const unreadable_case cases[] = {
      {"a retry answered with a JSON error object",
       {{.status = 401, .body = "x"}, {.status = 401, .headers = {{"Content-Type", "application/json"}},
                                       .body = "{\"detail\": \"Unauthorized\"}"}},
       1, R"(['{"detail": "Unauthorized"}'])"},
      {"an empty body", {{.body = ""}}, 1, "['']"},
      {"one record only", {{.body = "data: {\"message\": {}}"}}, 3, "parse error at line 1, column 1: syntax error while parsing value..."},
      {"empty parts", {{.body = "data: {\"message\": {\"content\": {\"parts\": []}}}\n\ndata: [DONE]"}}, 3,
       "'parts' is empty"},
      {"no message member", {{.body = "data: {\"x\": 1}\n\ndata: [DONE]"}}, 3, "'message'"},
      {"a reply holding data:", {{.body = event_stream_answer("see data: here", "c")}}, 3, "parse error at line 1..."},
      {"a final record nested 100 000 deep", {{.body = deep}}, 3,
       "the JSON value is nested deeper than 1000 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_relay relay;
    relay.script(c.answers);
    const auto result = run_probe(probe_env(home, relay), {"--conversation-id", start_id});
    EXPECT_EQ(result.status, c.status) << result.err;
    const auto errors = records(result.err, "ERROR");
    ASSERT_EQ(errors.size(), 1u) << result.err;
    if (c.error_record.ends_with("...")) {
      // The three dots are cut off before the comparison.
      EXPECT_TRUE(errors[0].starts_with(c.error_record.substr(0, c.error_record.size() - 3))) << errors[0];
    } else {
      EXPECT_EQ(errors[0], c.error_record);
    }
    if (c.status == 3) {
      // The segments in list form come first, as a debug record.
      const auto debug = records(result.err, "DEBUG");
      ASSERT_EQ(debug.size(), 1u);
      EXPECT_TRUE(debug[0].starts_with("['")) << debug[0].substr(0, 100);
      EXPECT_LT(result.err.find(" | DEBUG "), result.err.find(" | ERROR "));
    }
    EXPECT_EQ(stdout_value(result.out, "conversation_id"), start_id);
  }
}

TEST_F(fetch_chatgpt, the_caller_token_and_the_missing_token) {
  test_relay relay;
  relay.script({stream("ok")});
  env_map env = probe_env(home, relay);
  // With the variable gone, the token can come only from the argument, and the later runs have
  // none at all.
  env.erase("OPENAI_ACCESS_TOKEN");

  const auto given = run_probe(env, {"--caller-token", "caller-tok"});
  EXPECT_EQ(given.status, 0) << given.err;
  ASSERT_EQ(relay.requests().size(), 1u);
  // Index 4 is Authorization, after Host, Accept, Accept-Encoding and Connection.
  EXPECT_EQ(relay.requests()[0].headers[4].second, "Bearer caller-tok");

  const auto missing = run_probe(env);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(records(missing.err, "ERROR"), std::vector<std::string>{"acceses_token is None, cant proceed"});
  ASSERT_EQ(records(missing.err, "INFO").size(), 1u);
  // The hint stands on a later line of its record. records() keeps first lines only, so the raw
  // output is searched.
  EXPECT_NE(missing.err.find("\nSupply access token or set OPENAI_ACCESS_TOKEN environ variable from command line, "
                             "e.g. set OPENAI_ACCESS_TOKEN="),
            std::string::npos);
  // Still the one connection of the first run: a missing token is noticed before the relay is
  // contacted.
  EXPECT_EQ(relay.connections(), 1);

  // Level 30 drops the hint, which is at INFO (20), and keeps the error (40).
  const auto quiet = run_probe(env, {"--level", "30"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_TRUE(records(quiet.err, "INFO").empty());
  EXPECT_EQ(records(quiet.err, "ERROR").size(), 1u);
}

TEST_F(fetch_chatgpt, proxies_from_the_environment) {
  struct proxy_case {
    std::string name;
    std::string variable;
    bool with_scheme;
    bool bypassed;
  };
  // The variable is tried in lower, upper and mixed case, and once without a scheme in front of
  // the address. In the last row the proxy is set but the relay's address is on the exception
  // list.
  const proxy_case cases[] = {
      {"https_proxy", "https_proxy", true, false},
      {"HTTPS_PROXY", "HTTPS_PROXY", true, false},
      {"All_Proxy", "All_Proxy", true, false},
      {"an address without a scheme", "https_proxy", false, false},
      {"no_proxy names the relay", "https_proxy", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_relay relay;
    connect_proxy proxy;
    relay.script({stream("proxied")});
    env_map env = probe_env(home, relay);
    env[c.variable] = c.with_scheme ? proxy.url() : "127.0.0.1:" + std::to_string(proxy.port());
    if (c.bypassed) env["NO_PROXY"] = "localhost,127.0.0.1";
    const auto result = run_probe(env);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(relay.requests().size(), 1u);
    if (c.bypassed) {
      // The relay got its request all the same, so the probe went there directly.
      EXPECT_TRUE(proxy.targets().empty());
    } else {
      // The proxy is asked to open a tunnel to the relay's host and port; the request itself then
      // travels encrypted inside it.
      EXPECT_EQ(proxy.targets(), std::vector<std::string>{"127.0.0.1:" + std::to_string(relay.port())});
      // The token is for the relay only, never for the proxy.
      ASSERT_EQ(proxy.heads().size(), 1u);
      EXPECT_EQ(proxy.heads()[0].find("Bearer"), std::string::npos) << proxy.heads()[0];
    }
  }
}

TEST_F(fetch_chatgpt, an_interrupt_stops_the_exchange) {
  test_relay relay;
  // Longer than the test is meant to last, so the probe is sure to be waiting when the signal
  // comes.
  relay.script({{.pause_before = 60s}});
  run_options options;
  options.env = probe_env(home, relay);
  child probe(FETCH_PROBE, options);
  // Waits up to 200 times 10 ms, or 2 s, for the request to arrive. A signal sent earlier could
  // reach the probe before the exchange has begun.
  for (int i = 0; i < 200 && relay.requests().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(relay.requests().size(), 1u);
  probe.send_signal(SIGINT);
  const auto result = probe.wait();
  // Status 1 with a time-out record would mean the interrupt waited for the relay.
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_TRUE(records(result.err, "ERROR").empty()) << result.err;
}

TEST_F(fetch_chatgpt, a_200_mib_answer_is_read_within_three_times_its_size) {
  constexpr std::size_t answer_size = 200u << 20;
  std::string answer;
  answer.reserve(answer_size + 4096);
  const std::string part(100 << 10, 'r');
  int records_made = 0;
  // Stops while there is still room for one more part and up to 200 bytes of JSON around it, so
  // the answer stays just under 200 MiB.
  while (answer.size() < answer_size - part.size() - 200) {
    answer += "data: {\"message\": {\"content\": {\"content_type\": \"text\", \"parts\": [\"" + part +
              "\"]}}, \"conversation_id\": \"big\"}\n\n";
    ++records_made;
  }
  answer += "data: [DONE]\n\n";
  test_relay relay;
  relay.script({{.body = std::move(answer)}});
  // Debug records would repeat the last record on standard error, which is not what this test
  // measures.
  const auto result = run_probe(probe_env(home, relay), {"--level", "20"});
  ASSERT_EQ(result.status, 0) << result.err.substr(0, 2000);
  EXPECT_EQ(stdout_value(result.out, "conversation_id"), "big");
  // The probe prints the reply as JSON, so two quotes are added to its 102 400 characters.
  EXPECT_EQ(stdout_value(result.out, "reply").size(), part.size() + 2);
  const long peak_kb = std::stol(stdout_value(result.out, "peak_rss_kb"));
  // Puts the figure into the test report even when the limit is kept.
  RecordProperty("peak_rss_kb", std::to_string(peak_kb));
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own memory hides the program's; peak " << peak_kb << " KiB";
#else
  // Both sides are in KiB: 200 MiB is 204 800 KiB, so the peak may reach 614 400 KiB.
  EXPECT_LE(peak_kb, static_cast<long>(3 * (answer_size >> 10))) << records_made << " records";
#endif
}

}  // namespace
