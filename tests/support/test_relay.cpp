/*
 * Serves scripted HTTPS answers over loopback, keeps what clients sent, and builds the
 * event-stream and compressed bodies that answers can carry. Constructing a relay makes a CA and a
 * server certificate, writes the CA to a scratch folder, configures the TLS context and only then
 * starts the server. A connection goes through handshake, request parsing, choice of an answer and
 * sending. A mutex guards the script and the recorded requests, which serving code shares with the
 * test. The TLS context has no such lock, so its limits must be set before clients connect.
 */
#include "tests/support/test_relay.h"

#include "tests/support/loopback_server.h"
#include "tests/support/scratch_dir.h"

#include <nlohmann/json.hpp>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace test_support {

namespace {

using namespace std::chrono_literals;

// How long the relay waits for a client that says nothing.
constexpr auto client_patience = 30s;

struct key_deleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct cert_deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using key_ptr = std::unique_ptr<EVP_PKEY, key_deleter>;
using cert_ptr = std::unique_ptr<X509, cert_deleter>;

// Takes the earliest error from OpenSSL's per-thread queue, so call it straight after the failing
// call.
[[noreturn]] void fail(const std::string& what) {
  char text[256] = "";
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  throw std::runtime_error("test relay: " + what + ": " + text);
}

key_ptr make_key() {
  key_ptr key(EVP_EC_gen("P-256"));
  if (!key) fail("EVP_EC_gen");
  return key;
}

// Adds one extension from its OpenSSL configuration text. X509_add_ext stores a copy at the end of
// the list (-1), so the original is freed here.
void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  if (extension == nullptr) fail("extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

struct issuer {
  X509* cert;  // null: self-signed
  EVP_PKEY* key;
};

// Builds and signs an X.509 certificate for `key`. The order matters: the subject must be set
// before a self-signed certificate copies it as its issuer, the public key before the key
// identifier hashes it, and the signature comes last because it covers everything else.
cert_ptr make_certificate(EVP_PKEY* key, const std::string& common_name, const issuer& by, bool is_ca,
                          bool with_san) {
  // Shared by all certificates of the process, so that two with the same issuer name still differ
  // in serial: the first relay uses 1 for its CA and 2 for its server, the next one 3 and 4.
  static long serial = 1;
  cert_ptr cert(X509_new());
  // The field counts from zero, so 2 means version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Starting an hour in the past keeps the certificate valid for a client whose clock runs
  // slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("lingofold tests"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                             -1, -1, 0);
  X509* issuer_cert = by.cert ? by.cert : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer_cert));

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer_cert, cert.get(), nullptr, nullptr, 0);
  add_extension(cert.get(), &ctx, NID_basic_constraints, is_ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  add_extension(cert.get(), &ctx, NID_key_usage, is_ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  if (!is_ca) add_extension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
  add_extension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
  // The authority key identifier is copied from the issuer's subject key identifier, which the CA
  // received when it was made by this same function.
  if (by.cert) add_extension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
  if (with_san) add_extension(cert.get(), &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  if (X509_sign(cert.get(), by.cert ? by.key : key, EVP_sha256()) == 0) fail("X509_sign");
  return cert;
}

void write_pem(const std::filesystem::path& path, X509* cert) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
  PEM_write_X509(file, cert);
  std::fclose(file);
}

// The four-iterator form of std::equal also compares lengths, so a prefix does not match. The
// casts keep bytes above 0x7F from reaching tolower as negative values, which is undefined.
bool iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                std::tolower(static_cast<unsigned char>(y)); });
}

// Returns the first match, ignoring case, or null. The pointer refers into `fields` and is valid
// only while that vector is unchanged.
const std::string* find_field(const std::vector<std::pair<std::string, std::string>>& fields, std::string_view name) {
  for (const auto& [key, value] : fields) {
    if (iequals(key, name)) return &value;
  }
  return nullptr;
}

// The client's ALPN list, kept on the connection for the request record.
int on_alpn(SSL* ssl, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
            unsigned int in_length, void*) {
  auto* offered = static_cast<std::vector<std::string>*>(SSL_get_app_data(ssl));
  bool http11 = false;
  // The list is a run of length-prefixed names: 02 "h2" 08 "http/1.1" is 12 bytes, with names
  // starting at offsets 1 and 4. The loop goes on after finding http/1.1 so that the whole offer
  // is recorded, and stops at a length that would run past the end.
  for (unsigned int i = 0; i < in_length;) {
    const unsigned int length = in[i];
    if (i + 1 + length > in_length) break;
    std::string protocol(reinterpret_cast<const char*>(in + i + 1), length);
    if (protocol == "http/1.1") {
      http11 = true;
      *out = in + i + 1;
      *out_length = static_cast<unsigned char>(length);
    }
    if (offered) offered->push_back(std::move(protocol));
    i += 1 + length;
  }
  // Without http/1.1 in the list, NOACK lets the handshake continue with no protocol selected
  // instead of failing it.
  return http11 ? SSL_TLSEXT_ERR_OK : SSL_TLSEXT_ERR_NOACK;
}

// One TLS connection over a non-blocking socket; every wait watches the stop signal.
class tls_connection {
 public:
  tls_connection(SSL_CTX* ctx, int fd, const loopback_server& server) : fd_(fd), server_(server) {
    ssl_ = SSL_new(ctx);
    SSL_set_fd(ssl_, fd);
    // on_alpn fills this vector through the stored pointer during the handshake, so the object
    // must stay at one address while the connection lives.
    SSL_set_app_data(ssl_, &alpn_offered);
    SSL_set_mode(ssl_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  }
  // SSL_set_fd does not hand over the descriptor, so this leaves the socket open.
  ~tls_connection() { SSL_free(ssl_); }

  bool handshake() {
    for (;;) {
      const int ret = SSL_accept(ssl_);
      if (ret == 1) return true;
      if (!await(ret)) return false;
    }
  }

  // Some bytes appended to `into`; false at the end of the stream or on failure.
  bool read_some(std::string& into) {
    char buffer[65536];
    for (;;) {
      size_t got = 0;
      const int ret = SSL_read_ex(ssl_, buffer, sizeof buffer, &got);
      if (ret == 1) {
        into.append(buffer, got);
        return true;
      }
      if (!await(ret)) return false;
    }
  }

  // Sends in segments of at most 64 KiB. Bytes are dropped from the view only after a successful
  // write, so a retry after a wait offers the same segment again.
  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const size_t segment = std::min<size_t>(bytes.size(), 1 << 16);
      size_t written = 0;
      const int ret = SSL_write_ex(ssl_, bytes.data(), segment, &written);
      if (ret == 1) {
        bytes.remove_prefix(written);
        continue;
      }
      if (!await(ret)) return false;
    }
    return true;
  }

  // close_notify, then our half of the socket, then what the client still sends,
  // so that closing never resets a connection whose answer is still unread.
  void finish() {
    SSL_shutdown(ssl_);
    ::shutdown(fd_, SHUT_WR);
    // These bytes are read from the raw socket and thrown away undecrypted. Draining ends when the
    // client closes, stays silent for 200 ms, or has used up two seconds in total.
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (server_.wait(fd_, POLLIN, 200ms) != loopback_server::wait_result::ready) break;
      if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) break;
    }
  }

  std::string version() const { return SSL_get_version(ssl_); }

  std::vector<std::string> alpn_offered;

 private:
  // Decides whether a TLS call that did not succeed may be repeated: true once the socket is
  // ready, false on end of stream, error, or a wait that ends otherwise. The direction comes from
  // OpenSSL and not from the caller, because a read may need to write and the reverse. The
  // patience applies to each wait, not to the whole exchange.
  bool await(int ret) {
    const int error = SSL_get_error(ssl_, ret);
    short events;
    if (error == SSL_ERROR_WANT_READ) {
      events = POLLIN;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      events = POLLOUT;
    } else {
      // SSL_get_error also looks at the thread's error queue, so leftovers could make a later call
      // on this thread look failed.
      ERR_clear_error();
      return false;
    }
    return server_.wait(fd_, events, client_patience) == loopback_server::wait_result::ready;
  }

  SSL* ssl_ = nullptr;
  int fd_;
  const loopback_server& server_;
};

// Reads one request head and its body; false when the client gave up first.
bool read_request(tls_connection& tls, recorded_request& request) {
  std::string data;
  std::size_t head_end;
  // A read may end anywhere, so bytes are gathered until the blank line appears. The size check
  // before each read ends a head that has passed 1 MiB without one.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > (1 << 20) || !tls.read_some(data)) return false;
  }
  const std::string head = data.substr(0, head_end);
  // The last read may already have brought in part of the body; reading continues from these
  // bytes.
  std::string rest = data.substr(head_end + 4);
  std::size_t line_end = head.find("\r\n");
  request.request_line = head.substr(0, line_end);
  while (line_end != std::string::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    // At the last line `line_end` is npos, which takes the rest of the head and ends the loop. It
    // has already moved on by this point, so skipping a line without a colon still makes progress.
    const std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    // Only blanks before the value are removed; those after it are recorded as sent.
    const std::size_t first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? "" : value.substr(first);
    request.headers.emplace_back(line.substr(0, colon), value);
  }

  // Content-Length wins if both fields are present. With neither, the body stays empty and nothing
  // more is read.
  if (const auto* length = find_field(request.headers, "Content-Length")) {
    const std::size_t wanted = std::stoull(*length);
    while (rest.size() < wanted) {
      if (!tls.read_some(rest)) return false;
    }
    request.body = rest.substr(0, wanted);
  } else if (const auto* coding = find_field(request.headers, "Transfer-Encoding");
             coding && iequals(*coding, "chunked")) {
    for (;;) {
      std::size_t size_end;
      while ((size_end = rest.find("\r\n")) == std::string::npos) {
        if (!tls.read_some(rest)) return false;
      }
      // The size is hexadecimal, and parsing stops at the first other character, so a chunk
      // extension after ";" is ignored.
      const std::size_t size = std::stoull(rest.substr(0, size_end), nullptr, 16);
      // Waits for the size line, the data and both line ends. For "4\r\nWiki\r\n", size_end is 1
      // and 1 + 2 + 4 + 2 = 9 bytes are needed; "Wiki" is appended and all 9 are erased, leaving
      // the next size line at the front.
      while (rest.size() < size_end + 2 + size + 2) {
        if (!tls.read_some(rest)) return false;
      }
      request.body += rest.substr(size_end + 2, size);
      rest.erase(0, size_end + 2 + size + 2);
      if (size == 0) break;
    }
  }
  return true;
}

std::string answer_head(const relay_answer& answer) {
  std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
  for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
  // A length given by the test is sent unchanged, even if it disagrees with the body.
  if (!find_field(answer.headers, "Content-Length")) {
    std::size_t length = answer.body.size();
    if (!answer.trickle.empty()) {
      length = 0;
      for (const auto& segment : answer.trickle) length += segment.second.size();
    }
    head += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  head += "Connection: close\r\n\r\n";
  return head;
}

}  // namespace

// The connection handler and everything it uses. `mutex` guards `answers` and `requests`; the
// paths and the context are set before the server starts.
struct test_relay::state {
  scratch_dir folder;
  SSL_CTX* ctx = nullptr;
  std::filesystem::path ca_pem;
  std::filesystem::path ca_hashed_folder;

  mutable std::mutex mutex;
  std::vector<relay_answer> answers;
  std::vector<recorded_request> requests;

  // Last, so that it stops before anything it uses goes away.
  std::unique_ptr<loopback_server> server;

  void serve(int fd) {
    tls_connection tls(ctx, fd, *server);
    // Read before the handshake, so that the number is taken as close as possible to this
    // connection's own acceptance.
    const int connection = server->accepted();
    if (!tls.handshake()) return;
    recorded_request request;
    if (!read_request(tls, request)) return;
    request.connection = connection;
    request.tls_version = tls.version();
    request.alpn_offered = tls.alpn_offered;

    relay_answer answer;
    {
      std::lock_guard lock(mutex);
      // The index is the number of requests recorded before this one: with two answers, the third
      // request gives min(2, 1) = 1, the second answer again. An empty script leaves the default
      // answer, a 200 with no body.
      if (!answers.empty()) answer = answers[std::min(requests.size(), answers.size() - 1)];
      // Recorded before anything is sent, so a client that has its answer can count on finding its
      // request here. Failed handshakes and incomplete requests are not recorded.
      requests.push_back(std::move(request));
    }

    if (answer.close_without_answer) {
      // Returning without finish() sends no close_notify, so the client sees the stream cut off.
      if (!answer.without_close_notify) tls.finish();
      return;
    }
    if (!server->pause(answer.pause_before)) return;
    if (answer.interim_continue && !tls.write_all("HTTP/1.1 100 Continue\r\n\r\n")) return;
    if (!tls.write_all(answer_head(answer))) return;
    if (answer.trickle.empty()) {
      if (!tls.write_all(answer.body)) return;
    } else {
      // Each segment is written on its own after its pause. A failed pause or write drops the rest
      // and skips the orderly close.
      for (const auto& [pause, segment] : answer.trickle) {
        if (!server->pause(pause) || !tls.write_all(segment)) return;
      }
    }
    tls.finish();
  }
};

test_relay::test_relay(certificate_kind kind) : state_(std::make_unique<state>()) {
  auto& s = *state_;
  const key_ptr ca_key = make_key();
  const cert_ptr ca = make_certificate(ca_key.get(), "lingofold test CA", {nullptr, nullptr}, true, false);
  const key_ptr server_key = make_key();
  // A self-signed server certificate has no link to the CA, yet the CA files are still written, so
  // a client trusting only them has to refuse it.
  const issuer signer = kind == certificate_kind::self_signed ? issuer{nullptr, nullptr} : issuer{ca.get(), ca_key.get()};
  const cert_ptr server_cert = make_certificate(server_key.get(), "127.0.0.1", signer, false,
                                                kind != certificate_kind::common_name_only);

  s.ca_pem = s.folder.path() / "ca.pem";
  write_pem(s.ca_pem, ca.get());
  s.ca_hashed_folder = s.folder.path() / "ca-folder";
  std::filesystem::create_directories(s.ca_hashed_folder);
  char hashed_name[32];
  // OpenSSL looks up a CA in a folder by subject hash, as eight hexadecimal digits and a counter:
  // a hash of 0x1a2b3c becomes "001a2b3c.0".
  std::snprintf(hashed_name, sizeof hashed_name, "%08lx.0", X509_subject_name_hash(ca.get()));
  write_pem(s.ca_hashed_folder / hashed_name, ca.get());

  s.ctx = SSL_CTX_new(TLS_server_method());
  if (s.ctx == nullptr) fail("SSL_CTX_new");
  // The context takes its own references, so the local key and certificate may be freed when the
  // constructor returns. Setting the key also fails if it does not match the certificate.
  if (SSL_CTX_use_certificate(s.ctx, server_cert.get()) != 1 || SSL_CTX_use_PrivateKey(s.ctx, server_key.get()) != 1) {
    fail("server certificate");
  }
  SSL_CTX_set_alpn_select_cb(s.ctx, on_alpn, nullptr);
  s.server = std::make_unique<loopback_server>([this](int fd) { state_->serve(fd); });
}

test_relay::~test_relay() {
  // The server must go first, since its handler creates connections from the context freed next.
  state_->server.reset();
  SSL_CTX_free(state_->ctx);
}

// Replaces the script but does not restart the count: if one request has been recorded, a new
// script {a, b} answers the next one with b.
void test_relay::script(std::vector<relay_answer> answers) {
  std::lock_guard lock(state_->mutex);
  state_->answers = std::move(answers);
}

void test_relay::limit_tls(tls_ceiling ceiling) {
  switch (ceiling) {
    case tls_ceiling::tls1_3:
      // Zero lifts the ceiling to the newest version the library supports.
      SSL_CTX_set_max_proto_version(state_->ctx, 0);
      break;
    case tls_ceiling::tls1_2:
      SSL_CTX_set_max_proto_version(state_->ctx, TLS1_2_VERSION);
      break;
    case tls_ceiling::tls1_1:
      // OpenSSL refuses TLS 1.1 at its default security level.
      SSL_CTX_set_security_level(state_->ctx, 0);
      SSL_CTX_set_min_proto_version(state_->ctx, TLS1_1_VERSION);
      SSL_CTX_set_max_proto_version(state_->ctx, TLS1_1_VERSION);
      break;
  }
}

std::string test_relay::base_url() const { return "https://127.0.0.1:" + std::to_string(port()); }
int test_relay::port() const { return state_->server->port(); }
std::filesystem::path test_relay::ca_file() const { return state_->ca_pem; }
std::filesystem::path test_relay::ca_dir() const { return state_->ca_hashed_folder; }

std::vector<recorded_request> test_relay::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

int test_relay::connections() const { return state_->server->accepted(); }

namespace {

// The longest prefix of `text` of at most `length` bytes that ends on a character boundary.
std::string utf8_prefix(const std::string& text, std::size_t length) {
  // Steps back while the byte after the cut is a continuation byte (10xxxxxx). Cutting the two
  // bytes C3 A9 at 1 would split a character, so the result is empty.
  length = std::min(length, text.size());
  while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return text.substr(0, length);
}

// JSON as the service writes its records: ", " between items, ": " after keys.
void write_spaced(const nlohmann::ordered_json& value, std::string& out) {
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += nlohmann::json(key).dump() + ": ";
      write_spaced(member, out);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) out += ", ";
      write_spaced(value[i], out);
    }
    out += ']';
  } else {
    // Bytes that are not valid UTF-8 become U+FFFD here, where the default handler would throw.
    out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

// Each record repeats the reply from its start: "Good morning" (12 bytes) yields "Good", "Good
// mor" and the full text. A null pointer leaves conversation_id out, while a pointer to a JSON
// null writes it as null. The ordered type keeps the keys in the order they are added.
std::string answer_with_id(const std::string& reply, const nlohmann::json* conversation_id) {
  std::string answer;
  const std::string prefixes[] = {utf8_prefix(reply, reply.size() / 3), utf8_prefix(reply, 2 * reply.size() / 3),
                                  reply};
  for (const auto& part : prefixes) {
    nlohmann::ordered_json record = {
        {"message",
         {{"id", "bbbbbbbb-bbbb-1bbb-8bbb-bbbbbbbbbbbb"},
          {"author", {{"role", "assistant"}, {"name", nullptr}, {"metadata", nlohmann::json::object()}}},
          {"create_time", nullptr},
          {"content", {{"content_type", "text"}, {"parts", {part}}}},
          {"end_turn", nullptr},
          {"weight", 1.0},
          {"recipient", "all"}}},
    };
    if (conversation_id) record["conversation_id"] = *conversation_id;
    record["error"] = nullptr;
    answer += "data: ";
    write_spaced(record, answer);
    answer += "\n\n";
  }
  answer += "data: [DONE]\n\n";
  return answer;
}

// Compresses in one call. deflateBound gives room for the worst case, so Z_FINISH can reach the
// end of the stream at once, and the string is then cut to the bytes produced.
std::string deflate_with(std::string_view bytes, int window_bits) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

}  // namespace

std::string event_stream_answer(const std::string& reply, const std::optional<std::string>& conversation_id) {
  if (!conversation_id) return answer_with_id(reply, nullptr);
  const nlohmann::json id = *conversation_id;
  return answer_with_id(reply, &id);
}

std::string event_stream_answer_null_id(const std::string& reply) {
  const nlohmann::json id = nullptr;
  return answer_with_id(reply, &id);
}

// 15 is the largest window, 32 KiB; adding 16 makes zlib write a gzip header and trailer instead
// of its own.
std::string gzip_bytes(std::string_view bytes) { return deflate_with(bytes, 15 + 16); }
std::string deflate_bytes(std::string_view bytes) { return deflate_with(bytes, 15); }

std::vector<std::pair<std::string, std::string>> relay_env(const test_relay& relay, const std::string& token) {
  return {{"LINGOFOLD_RELAY_URL", relay.base_url()},
          {"SSL_CERT_FILE", relay.ca_file().string()},
          {"OPENAI_ACCESS_TOKEN", token}};
}

}  // namespace test_support
