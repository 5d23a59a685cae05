// A chat relay for tests: an HTTPS server on 127.0.0.1 (a free port) with a CA and
// a server certificate made at test time. It records each request exactly as it
// arrived and answers from a script.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// One scripted answer. The relay answers the n-th request with the n-th answer
// (the last one repeats when the script runs out).
struct relay_answer {
  int status = 200;
  std::string reason = "OK";
  // Header fields in order. Content-Length is added from the body unless given
  // here (so a test can lie about it); Connection: close is always added.
  std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", "text/event-stream"}};
  std::string body;

  bool close_without_answer = false;        // read the request, then close the connection
  bool interim_continue = false;            // send "100 Continue" before the answer
  std::chrono::milliseconds pause_before{0};  // after the request, before the status line
  // The body in pieces with a pause before each piece (trickle); when set, `body`
  // is ignored for sending but its length still gives Content-Length if that
  // is not among `headers`.
  std::vector<std::pair<std::chrono::milliseconds, std::string>> trickle;
};

struct recorded_request {
  std::string request_line;                                   // "POST /api/conversation HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;   // in order, names as sent
  std::string body;                                           // exact bytes
};

enum class certificate_kind {
  with_san,          // subjectAltName IP:127.0.0.1 and DNS:localhost
  common_name_only,  // CN=127.0.0.1 and no subjectAltName: must be refused
  self_signed,       // not signed by the CA the test trusts
};

class test_relay {
 public:
  explicit test_relay(certificate_kind kind = certificate_kind::with_san);
  ~test_relay();
  test_relay(const test_relay&) = delete;
  test_relay& operator=(const test_relay&) = delete;

  void script(std::vector<relay_answer> answers);

  // "https://127.0.0.1:<port>", the value for LINGOFOLD_RELAY_URL.
  std::string base_url() const;
  int port() const;
  // PEM file of the CA that signed the server certificate, for SSL_CERT_FILE.
  std::filesystem::path ca_file() const;

  // Every request seen so far (thread-safe copy).
  std::vector<recorded_request> requests() const;
};

// A well-formed event-stream answer: a few records building up `reply`, the final
// record with message.content.parts = [reply] and conversation_id (left out when
// nullopt is given for `conversation_id`... use json_null_conversation_id for null),
// then "data: [DONE]".
std::string event_stream_answer(const std::string& reply, const std::optional<std::string>& conversation_id);

// The environment entries that point the program at `relay` with `token`:
// LINGOFOLD_RELAY_URL, SSL_CERT_FILE, OPENAI_ACCESS_TOKEN.
std::vector<std::pair<std::string, std::string>> relay_env(const test_relay& relay,
                                                           const std::string& token = "test-token-123");

}  // namespace test_support
