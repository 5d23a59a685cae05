// The HTTP client of the chat exchange: one POST over a fresh HTTPS connection.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lingofold {

// Header fields in the order they go out, names in the case they go out.
using header_fields = std::vector<std::pair<std::string, std::string>>;

struct http_answer {
  long status = 0;   // of the final answer; interim 1xx answers are passed over
  std::string text;  // the body without its content coding, as UTF-8 text
};

// Whether `value` can stand in a header field: ASCII, no NUL, line break, form
// feed or vertical tab, and no blank or tab at its end.
bool valid_header_value(std::string_view value);

// Time-outs: for connecting (TLS and proxy included), and for each wait to send
// or to receive data. None for the exchange as a whole.
inline constexpr std::chrono::seconds connect_timeout{5};
inline constexpr std::chrono::seconds idle_timeout{5};

// Posts `body` (sent whole, with Content-Length) to the https `url`. Fields go out
// as Host, Accept, Accept-Encoding, Connection, then `headers`, then
// Content-Length; nothing else. HTTP/1.1 on a connection of its own, closed
// afterwards; redirects are not followed; TLS 1.2 or newer, the host matched
// against the certificate's subject alternative names only; proxies from the
// environment. The answer's gzip or deflate coding is removed and its charset
// turned into UTF-8.
// Throws lingofold::error with the failure's text for every failure but the
// status, which the caller tests; no text shows any of `secrets`. Throws
// platform::interrupted as soon as the user interrupts.
http_answer http_post(const std::string& url, const header_fields& headers, const std::string& body,
                      const std::vector<std::string>& secrets);

// `text` with every occurrence of each non-empty secret replaced by "***".
std::string without_secrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace lingofold
