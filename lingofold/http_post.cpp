/*
 * Sends one HTTPS POST through libcurl's multi interface and returns the status and decoded text
 * of the answer. http_post checks the header fields, builds the request and drives the transfer in
 * a loop that also watches for interrupts and idle time. From within that loop libcurl calls the
 * header, body, progress and TLS callbacks, which share one exchange object with it. A failure in
 * the body callback is kept there and thrown after the loop, with secrets masked.
 */
#include "lingofold/http_post.h"

#include "lingofold/ascii_text.h"
#include "lingofold/ca_bundle.h"
#include "lingofold/content_coding.h"
#include "lingofold/error.h"
#include "lingofold/http_library.h"
#include "lingofold/proxy_settings.h"
#include "lingofold/text_charset.h"
#include "platform/environment.h"
#include "platform/interrupt.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace lingofold {

namespace {

using clock = std::chrono::steady_clock;

constexpr const char* cipher_list =
    "ECDHE+AESGCM:ECDHE+CHACHA20:DHE+AESGCM:DHE+CHACHA20:ECDH+AESGCM:DH+AESGCM:ECDH+AES:DH+AES:RSA+AESGCM:RSA+AES:"
    "!aNULL:!eNULL:!MD5:!DSS";

// Only reached once a request is under way, when the library is loaded.
const http_library& lib() { return loaded_http_library(); }

struct easy_deleter {
  void operator()(CURL* easy) const { lib().easy_cleanup(easy); }
};
struct multi_deleter {
  void operator()(CURLM* multi) const { lib().multi_cleanup(multi); }
};
struct list_deleter {
  void operator()(curl_slist* list) const { lib().slist_free_all(list); }
};
struct url_deleter {
  void operator()(CURLU* url) const { lib().url_cleanup(url); }
};

struct relay_address {
  std::string host;  // without brackets
  bool is_ip = false;
  int port = 443;
};

relay_address parse_address(const std::string& url) {
  std::unique_ptr<CURLU, url_deleter> handle(lib().url());
  if (const CURLUcode code = lib().url_set(handle.get(), CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK) {
    throw error("InvalidURL", std::string("Invalid URL '") + url + "': " + lib().url_strerror(code));
  }
  relay_address address;
  char* part = nullptr;
  if (lib().url_get(handle.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    address.host = part;
    lib().free(part);
  }
  if (lib().url_get(handle.get(), CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    address.port = std::atoi(part);
    lib().free(part);
  }
  if (address.host.size() > 2 && address.host.front() == '[' && address.host.back() == ']') {
    address.host = address.host.substr(1, address.host.size() - 2);
    address.is_ip = true;
  } else {
    in_addr ignored{};
    address.is_ip = inet_pton(AF_INET, address.host.c_str(), &ignored) == 1;
  }
  return address;
}

// What the callbacks see of one exchange.
struct exchange {
  relay_address relay;
  std::optional<relay_address> https_proxy;  // a proxy reached over TLS, which has its own name

  clock::time_point last_activity = clock::now();
  std::size_t header_bytes = 0;
  bool head_complete = false;  // the blank line that ends the final answer's head
  curl_off_t uploaded = 0;
  curl_off_t downloaded = 0;
  curl_off_t upload_size = 0;

  bool switched_protocols = false;  // a 101, which nothing here asks for
  std::string content_type;
  std::string content_encoding;
  std::unique_ptr<content_decoder> decoder;
  std::string body;
  // An exception must not cross libcurl's C frames, so on_body parks it here and http_post throws
  // it later.
  std::optional<error> failure;  // raised inside a callback

  void touch() { last_activity = clock::now(); }
};

// libcurl hands over one complete header line per call, its line end included. A return value
// other than the length would fail the transfer, so lines of no interest return it too.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<exchange*>(user);
  const size_t length = size * count;
  x.header_bytes += length;
  x.touch();
  const std::string_view line(data, length);
  if (line == "\r\n" || line == "\n") {
    x.head_complete = true;
    return length;
  }
  if (line.starts_with("HTTP/")) {
    x.head_complete = false;
    // Each answer (an interim one, then the final one) brings its own fields.
    x.content_type.clear();
    x.content_encoding.clear();
    const auto blank = line.find(' ');
    if (blank != std::string_view::npos && line.substr(blank + 1).starts_with("101")) x.switched_protocols = true;
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = trimmed(line.substr(colon + 1), " \t\r\n");
  if (ascii_iequals(name, "Content-Type")) {
    x.content_type = value;
  } else if (ascii_iequals(name, "Content-Encoding")) {
    // Repeated fields join in order of arrival: "deflate" then "gzip" becomes "deflate, gzip",
    // which keeps the coding applied last at the end, as content_decoder expects.
    if (!x.content_encoding.empty()) x.content_encoding += ", ";
    x.content_encoding += value;
  }
  return length;
}

// Receives the body with its content coding still on. The decoder is made at the first chunk, when
// the answer's header fields are complete; an answer without a body gets none.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<exchange*>(user);
  const size_t length = size * count;
  x.touch();
  try {
    if (!x.decoder) x.decoder = std::make_unique<content_decoder>(x.content_encoding);
    x.decoder->feed(std::string_view(data, length), x.body);
  } catch (const error& e) {
    x.failure = e;
    return 0;  // ends the transfer
  } catch (const std::bad_alloc&) {
    x.failure = error("MemoryError", "Out of memory while reading the answer");
    return 0;
  }
  return length;
}

// libcurl calls this also while nothing moves, so only a changed counter counts as activity. Two
// calls that both report 4096 bytes received and the same upload count leave last_activity alone.
// Returning zero lets the transfer go on.
int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto& x = *static_cast<exchange*>(user);
  if (downloaded != x.downloaded || uploaded != x.uploaded) {
    x.downloaded = downloaded;
    x.uploaded = uploaded;
    x.touch();
  }
  return 0;
}

// The OpenSSL checks return 1 for a match and a negative number on an internal error; comparing
// with 1 makes an error count as no match. `flags` apply to host names only.
bool certificate_names(X509* leaf, const relay_address& peer, unsigned flags) {
  if (peer.is_ip) return lib().x509_check_ip_asc(leaf, peer.host.c_str(), 0) == 1;
  return lib().x509_check_host(leaf, peer.host.c_str(), peer.host.size(), flags, nullptr) == 1;
}

// The chain as OpenSSL verifies it, then the name: the relay's must stand among
// the leaf's subject alternative names, a common name alone does not count. An
// https proxy's own handshake comes through here as well; its certificate may
// name the proxy (libcurl checks each name again after the handshake).
int verify_chain(X509_STORE_CTX* store, void* user) {
  const auto& x = *static_cast<const exchange*>(user);
  const int verified = lib().x509_verify_cert(store);
  if (verified != 1) return verified;
  X509* leaf = lib().x509_store_ctx_get0_cert(store);
  // NEVER_CHECK_SUBJECT shuts out the common name for the relay. NO_PARTIAL_WILDCARDS refuses
  // patterns such as "re*.example.com", while "*.example.com" can still match.
  const bool named = certificate_names(leaf, x.relay, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT |
                                                          X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS) ||
                     (x.https_proxy && certificate_names(leaf, *x.https_proxy, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS));
  if (named) return 1;
  // Records the leaf, its depth 0 and the mismatch code, so that the failed handshake is reported
  // as a wrong name.
  lib().x509_store_ctx_set_current_cert(store, leaf);
  lib().x509_store_ctx_set_error_depth(store, 0);
  lib().x509_store_ctx_set_error(store, x.relay.is_ip ? X509_V_ERR_IP_ADDRESS_MISMATCH : X509_V_ERR_HOSTNAME_MISMATCH);
  return 0;
}

// libcurl calls this when it sets up a TLS context, before the handshake. `user` is the exchange,
// passed on so that verify_chain knows the expected names; relay and https_proxy must be set
// before the transfer starts.
CURLcode on_tls_context(CURL*, void* context, void* user) {
  auto* ctx = static_cast<SSL_CTX*>(context);
  lib().ssl_ctx_set_options(ctx, SSL_OP_NO_COMPRESSION);
  lib().ssl_ctx_set_cert_verify_callback(ctx, verify_chain, user);
  return CURLE_OK;
}

// curl_easy_setopt is variadic and converts nothing to the option's type, so T must be exactly
// what the option expects: long for flags (1L, not 1), curl_off_t for a _LARGE option. Passing by
// value turns arrays and functions into pointers.
template <typename T>
void set_option(CURL* easy, CURLoption option, T value) {
  if (const CURLcode code = lib().easy_setopt(easy, option, value); code != CURLE_OK) {
    throw error("RuntimeError", std::string("The HTTP client refused an option: ") + lib().easy_strerror(code));
  }
}

std::string failure_text(CURLcode code, const char* buffer, const exchange& x, bool handshake_done) {
  // A relay that hangs up before its first byte of answer.
  if (code == CURLE_GOT_NOTHING || (code == CURLE_RECV_ERROR && handshake_done && x.header_bytes == 0)) {
    return "Server disconnected without sending a response.";
  }
  // libcurl keeps a header field in a buffer of at most 100 KB and says only
  // "Out of memory" when a longer one arrives.
  if (code == CURLE_OUT_OF_MEMORY && handshake_done && !x.head_complete) {
    return "The relay's answer could not be read: a header field longer than 100 KB, or no memory left";
  }
  std::string text = buffer && *buffer ? buffer : lib().easy_strerror(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

const char* failure_kind(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return "Timeout";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CIPHER: return "SSLError";
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return "InvalidURL";
    case CURLE_WEIRD_SERVER_REPLY: return "ProtocolError";
    default: return "ConnectionError";
  }
}

}  // namespace

// The cast matters where char is signed: 0xC3 would otherwise be negative and slip under the 0x80
// test. An empty value passes, as do leading blanks and tabs inside.
bool valid_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte == '\0' || byte == '\n' || byte == '\r' || byte == '\f' || byte == '\v') return false;
  }
  return value.empty() || (value.back() != ' ' && value.back() != '\t');
}

// Masks each secret in turn: "key abc, abc" with "abc" becomes "key ***, ***". The search resumes
// behind the three asterisks, so a secret such as "*" cannot match its own mask for ever. An empty
// secret is skipped because find would report it at every position.
std::string without_secrets(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

http_answer http_post(const std::string& url, const header_fields& headers, const std::string& body,
                      const std::vector<std::string>& secrets) {
  for (const auto& [name, value] : headers) {
    if (!valid_header_value(value)) {
      // The value itself may be a secret: name the field only.
      throw error("InvalidHeader", "Invalid value for header field '" + name +
                                       "' (not shown): it must be ASCII, hold no NUL, line break, form feed or "
                                       "vertical tab, and not end with a blank or tab");
    }
  }
  lib();  // a library that cannot be loaded fails the request first
  const ca_bundle bundle = choose_ca_bundle();

  // libcurl gets the address of x for its callbacks, so x is declared before the handles and
  // outlives them.
  exchange x;
  x.relay = parse_address(url);
  x.upload_size = static_cast<curl_off_t>(body.size());
  const auto proxy = proxy_for("https", x.relay.host, x.relay.port, platform::environment_snapshot());
  if (proxy && ascii_istarts_with(*proxy, "https://")) x.https_proxy = parse_address(*proxy);

  // The client's own fields, then the caller's; an empty "Expect:" keeps curl
  // from asking for 100 Continue before a large body.
  header_fields fields{{"Accept", "*/*"}, {"Accept-Encoding", "gzip, deflate"}, {"Connection", "keep-alive"}};
  fields.insert(fields.end(), headers.begin(), headers.end());
  std::unique_ptr<curl_slist, list_deleter> list;
  // slist_append returns the list's head, the same pointer once the list holds something.
  // Releasing first keeps reset from freeing the list it is about to own; on failure the old list
  // still belongs to `list`.
  const auto add = [&](const std::string& line) {
    curl_slist* grown = lib().slist_append(list.get(), line.c_str());
    if (grown == nullptr) throw error("MemoryError", "Out of memory while building the request");
    list.release();
    list.reset(grown);
  };
  // libcurl reads "Name:" as an order to drop the field; "Name;" sends it with an empty value.
  for (const auto& [name, value] : fields) add(value.empty() ? name + ";" : name + ": " + value);
  add("Expect:");

  std::unique_ptr<CURL, easy_deleter> easy(lib().easy_init());
  std::unique_ptr<CURLM, multi_deleter> multi(lib().multi_init());
  if (!easy || !multi) throw error("MemoryError", "Out of memory while starting the request");
  char error_buffer[CURL_ERROR_SIZE] = "";
  CURL* e = easy.get();
  set_option(e, CURLOPT_ERRORBUFFER, error_buffer);
  set_option(e, CURLOPT_URL, url.c_str());
  set_option(e, CURLOPT_PROTOCOLS_STR, "https");
  set_option(e, CURLOPT_NOSIGNAL, 1L);
  set_option(e, CURLOPT_POST, 1L);
  // libcurl keeps the pointer and copies nothing, so `body` must stay unchanged until the transfer
  // ends. The explicit size lets it hold NUL bytes.
  set_option(e, CURLOPT_POSTFIELDS, body.data());
  set_option(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  set_option(e, CURLOPT_HTTPHEADER, list.get());
  set_option(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // A redirect is not followed: its 3xx status goes back to the caller like another answer.
  set_option(e, CURLOPT_FOLLOWLOCATION, 0L);
  set_option(e, CURLOPT_FRESH_CONNECT, 1L);
  set_option(e, CURLOPT_FORBID_REUSE, 1L);
  set_option(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  set_option(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count() * 1000));
  // Sets no limit on the whole transfer: a long answer may run on while data keeps moving, and the
  // loop below enforces the idle limit.
  set_option(e, CURLOPT_TIMEOUT_MS, 0L);
  set_option(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  set_option(e, CURLOPT_SSL_CIPHER_LIST, cipher_list);
  set_option(e, CURLOPT_SSL_ENABLE_ALPN, 1L);
  set_option(e, CURLOPT_SSL_VERIFYPEER, 1L);
  set_option(e, CURLOPT_SSL_VERIFYHOST, 2L);
  set_option(e, CURLOPT_SSL_CTX_FUNCTION, on_tls_context);
  set_option(e, CURLOPT_SSL_CTX_DATA, &x);
  if (bundle.kind == ca_bundle::form::file) {
    set_option(e, CURLOPT_CAINFO, bundle.path.c_str());
    set_option(e, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  } else {
    // Off explicitly: libcurl's compiled-in bundle file would be parsed whole.
    set_option(e, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set_option(e, CURLOPT_CAPATH, bundle.path.c_str());
  }
  // An empty proxy also keeps libcurl from reading the variables by its own rules.
  set_option(e, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
  set_option(e, CURLOPT_HEADERFUNCTION, on_header);
  set_option(e, CURLOPT_HEADERDATA, &x);
  set_option(e, CURLOPT_WRITEFUNCTION, on_body);
  set_option(e, CURLOPT_WRITEDATA, &x);
  set_option(e, CURLOPT_NOPROGRESS, 0L);
  set_option(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  set_option(e, CURLOPT_XFERINFODATA, &x);
  if (lib().multi_add_handle(multi.get(), e) != CURLM_OK) throw error("RuntimeError", "The request could not start");

  // Detach before the handles go, whichever way this ends.
  struct detach {
    CURLM* multi;
    CURL* easy;
    ~detach() { lib().multi_remove_handle(multi, easy); }
  } detach_guard{multi.get(), e};

  const auto handshake_done = [e] {
    curl_off_t handshake_time = 0;
    lib().easy_getinfo(e, CURLINFO_APPCONNECT_TIME_T, &handshake_time);
    return handshake_time > 0;
  };
  const int wake_fd = platform::interrupt_wake_fd();
  bool connected = false;  // the idle time-out counts from the end of the handshake
  for (;;) {
    int running = 0;
    if (const CURLMcode code = lib().multi_perform(multi.get(), &running); code != CURLM_OK) {
      throw error("ConnectionError", lib().multi_strerror(code));
    }
    // Checked before the loop may end, so an interrupt wins over a transfer that has just
    // finished.
    platform::throw_if_interrupted();
    if (running == 0) break;

    const auto now = clock::now();
    if (!connected) {
      if (handshake_done()) {
        connected = true;
        // Starts the idle clock afresh; the time spent connecting falls under connect_timeout
        // instead.
        x.last_activity = now;
      }
    } else if (now - x.last_activity >= idle_timeout) {
      // curl's own low-speed limit would also fail a slow but steady trickle.
      const bool sending = x.uploaded < x.upload_size;
      throw error("Timeout", std::string(sending ? "Write" : "Read") + " timed out: no data " +
                                 (sending ? "could be sent" : "arrived") + " for " +
                                 std::to_string(idle_timeout.count()) + " seconds");
    }

    int wait_ms = 50;  // before the handshake ends: notice its end soon
    if (connected) {
      // The cast cuts off fractions of a millisecond, so one is added to avoid waking just before
      // the limit: 249.6 ms left becomes a wait of 250. The cap of 1000 brings the loop back to
      // its checks about once a second.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(x.last_activity + idle_timeout - now);
      wait_ms = static_cast<int>(std::clamp<long long>(left.count() + 1, 1, 1000));
    }
    curl_waitfd extra{};
    extra.fd = wake_fd;
    extra.events = CURL_WAIT_POLLIN;
    if (lib().multi_poll(multi.get(), wake_fd >= 0 ? &extra : nullptr, wake_fd >= 0 ? 1 : 0, wait_ms, nullptr) !=
        CURLM_OK) {
      throw error("ConnectionError", "Waiting for the relay failed");
    }
    // The wake descriptor lets an interrupt end the wait at once; when it is negative, the wait's
    // own time-out bounds the delay.
    if (wake_fd >= 0 && (extra.revents & CURL_WAIT_POLLIN)) throw platform::interrupted{};
    platform::throw_if_interrupted();
  }
  if (x.switched_protocols) {
    throw error("ProtocolError", "The relay switched protocols (101), which the request never asked for");
  }
  CURLcode result = CURLE_OK;
  int left = 0;
  // The loop ends on success and failure alike; the transfer's result comes only with its DONE
  // message.
  while (CURLMsg* message = lib().multi_info_read(multi.get(), &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == e) result = message->data.result;
  }
  // Comes before the result: on_body's return of 0 makes libcurl report a write error, which would
  // hide the real cause.
  if (x.failure) throw error(x.failure->kind(), without_secrets(x.failure->what(), secrets));
  if (result != CURLE_OK) {
    throw error(failure_kind(result), without_secrets(failure_text(result, error_buffer, x, handshake_done()), secrets));
  }

  http_answer answer;
  lib().easy_getinfo(e, CURLINFO_RESPONSE_CODE, &answer.status);
  // Without a decoder no body arrived and there is nothing to finish. Otherwise this must follow
  // the last chunk, so that a compressed stream cut short raises an error before its partial text
  // is returned.
  if (x.decoder) {
    try {
      x.decoder->finish();
    } catch (const error& e2) {
      throw error(e2.kind(), without_secrets(e2.what(), secrets));
    }
  }
  answer.text = decode_text(std::move(x.body), charset_of(x.content_type));
  return answer;
}

}  // namespace lingofold
