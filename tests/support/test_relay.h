// A chat relay for tests: an HTTPS server on 127.0.0.1 (a free port) with a CA and
// a server certificate made at test time. It records each request exactly as it
// arrived and answers from a script.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
  // A gzip body: a Content-Encoding field here and gzip_bytes(...) as the body.
  std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", "text/event-stream"}};
  std::string body{};

  bool close_without_answer = false;        // read the request, then close the connection
  bool without_close_notify = false;        // with close_without_answer: drop the TCP connection bare
  bool interim_continue = false;            // send "100 Continue" before the answer
  std::chrono::milliseconds pause_before{0};  // after the request, before the status line
  // The body in segments with a pause before each segment (trickle); when set, `body`
  // is ignored and Content-Length (unless among `headers`) is the segments' total.
  std::vector<std::pair<std::chrono::milliseconds, std::string>> trickle{};
};

struct recorded_request {
  std::string request_line;                                   // "POST /api/conversation HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;   // in order, names as sent
  std::string body;                                           // exact bytes (chunks joined)
  int connection = 0;                                         // 1 for the first connection accepted, ...
  std::string tls_version;                                    // "TLSv1.3", ...
  std::vector<std::string> alpn_offered;                      // the client's ALPN list, in order
};

enum class certificate_kind {
  with_san,          // subjectAltName IP:127.0.0.1 and DNS:localhost
  common_name_only,  // CN=127.0.0.1 and no subjectAltName: must be refused
  self_signed,       // not signed by the CA the test trusts
};

// The newest TLS version the relay accepts.
enum class tls_ceiling {
  tls1_3,
  tls1_2,
  tls1_1,  // also the oldest: a client that wants TLS 1.2 or newer cannot connect
};

class test_relay {
 public:
  explicit test_relay(certificate_kind kind = certificate_kind::with_san);
  ~test_relay();
  test_relay(const test_relay&) = delete;
  test_relay& operator=(const test_relay&) = delete;

  void script(std::vector<relay_answer> answers);
  // Before the first request.
  void limit_tls(tls_ceiling ceiling);

  // "https://127.0.0.1:<port>", the value for LINGOFOLD_RELAY_URL.
  std::string base_url() const;
  int port() const;
  // PEM file of the CA that signed the server certificate, for SSL_CERT_FILE.
  std::filesystem::path ca_file() const;
  // A hashed certificate folder holding only that CA, for SSL_CERT_DIR.
  std::filesystem::path ca_dir() const;

  // Every request seen so far (thread-safe copy).
  std::vector<recorded_request> requests() const;
  // Connections accepted so far, a request read from them or not.
  int connections() const;

  struct state;

 private:
  std::unique_ptr<state> state_;
};

// A well-formed event-stream answer: three records building up `reply`, the final
// record with message.content.parts = [reply] and conversation_id (left out when
// nullopt), then "data: [DONE]". Each record is "data: <json>\n\n".
std::string event_stream_answer(const std::string& reply, const std::optional<std::string>& conversation_id);
// The same with "conversation_id": null in every record.
std::string event_stream_answer_null_id(const std::string& reply);

// `bytes` with the gzip content coding (RFC 1952) or the deflate one (zlib, RFC 1950).
std::string gzip_bytes(std::string_view bytes);
std::string deflate_bytes(std::string_view bytes);

// The environment entries that point the program at `relay` with `token`:
// LINGOFOLD_RELAY_URL, SSL_CERT_FILE, OPENAI_ACCESS_TOKEN.
std::vector<std::pair<std::string, std::string>> relay_env(const test_relay& relay,
                                                           const std::string& token = "test-token-123");

}  // namespace test_support
