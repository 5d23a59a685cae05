// The test relay and the CONNECT proxy on their own, driven by plain libcurl, so
// that a fault in them does not pass for a fault of the program.
#include "tests/support/connect_proxy.h"
#include "tests/support/test_relay.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace test_support;
using namespace std::chrono_literals;

// The outcome of one transfer. `code` says whether libcurl finished it and `status` is what the
// server answered, so the two are checked apart: a 302 still comes with CURLE_OK. `status` stays 0
// when no response arrived.
struct curl_result {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

// The write callback of libcurl. One body may arrive in several calls, so it appends and never
// assigns. It must return the full byte count, since libcurl takes any smaller number as a write
// error and ends the transfer.
size_t collect(char* data, size_t size, size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// Each call makes and destroys its own handle, so no connection is kept for the next one. The
// tests that count connections rely on this.
curl_result post(const test_relay& relay, const std::string& body, const std::string& proxy = "") {
  curl_result result;
  CURL* curl = curl_easy_init();
  const std::string address = relay.base_url() + "/api/conversation";
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  // libcurl keeps this pointer and does not copy the text, so `body` has to live until the
  // transfer ends. The length is taken up to the first NUL.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, relay.ca_file().c_str());
  // An empty string is not the same as leaving the option out: it turns proxies off even when the
  // environment names one, so the direct tests do reach the relay directly.
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  // Asking for these encodings also makes libcurl unpack the answer, so `result.body` holds the
  // decoded text.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  // A relay that never answers then ends as a failed check after 20 seconds and does not hang the
  // test run.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  result.code = curl_easy_perform(curl);
  // The status belongs to the handle, so it is read before the cleanup frees it.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_cleanup(curl);
  return result;
}

TEST(test_relay, records_the_request_and_answers_from_the_script) {
  test_relay relay;
  relay.script({{.status = 201, .reason = "Created", .body = "first"}, {.body = "second"}});
  const auto one = post(relay, "{\"a\": 1}");
  const auto two = post(relay, "x");
  const auto three = post(relay, "y");
  ASSERT_EQ(one.code, CURLE_OK) << curl_easy_strerror(one.code);
  EXPECT_EQ(one.status, 201);
  EXPECT_EQ(one.body, "first");
  EXPECT_EQ(two.body, "second");
  EXPECT_EQ(three.body, "second");  // the last answer repeats

  const auto requests = relay.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].request_line, "POST /api/conversation HTTP/1.1");
  EXPECT_EQ(requests[0].body, "{\"a\": 1}");
  ASSERT_FALSE(requests[0].headers.empty());
  EXPECT_EQ(requests[0].headers[0].first, "Host");
  EXPECT_EQ(requests[0].headers[0].second, "127.0.0.1:" + std::to_string(relay.port()));
  EXPECT_EQ(requests[0].connection, 1);
  // Three posts on three handles open three connections, numbered from 1, so the last request
  // carries number 3.
  EXPECT_EQ(requests[2].connection, 3);
  EXPECT_FALSE(requests[0].tls_version.empty());
  EXPECT_EQ(relay.connections(), 3);
}

TEST(test_relay, answers_interim_gzip_trickle_and_lying_lengths) {
  test_relay relay;
  // The five answers are used up in order, one for each post below, so the posts can't be
  // reordered or dropped without shifting the rest.
  relay.script({
      {.headers = {{"Content-Encoding", "gzip"}}, .body = gzip_bytes("unpacked"), .interim_continue = true},
      {.trickle = {{10ms, "ab"}, {10ms, "cd"}}},
      {.headers = {{"Content-Length", "1099511627776"}}, .body = "short"},
      {.status = 302, .reason = "Found", .headers = {{"Location", "https://127.0.0.1:1/"}}},
      {.headers = {{"X-Big", std::string(1 << 20, 'b')}}, .body = "big head"},
  });
  const auto gzip = post(relay, "1");
  EXPECT_EQ(gzip.code, CURLE_OK) << curl_easy_strerror(gzip.code);
  EXPECT_EQ(gzip.status, 200);
  EXPECT_EQ(gzip.body, "unpacked");
  EXPECT_EQ(post(relay, "2").body, "abcd");
  // The head promises 1099511627776 bytes (2 to the power 40) but only the 5 of "short" follow
  // before the connection ends, which libcurl reports as a partial file.
  EXPECT_EQ(post(relay, "3").code, CURLE_PARTIAL_FILE);
  // `post` does not ask libcurl to follow redirects, so the 302 itself is the result and nothing
  // has to listen on port 1.
  EXPECT_EQ(post(relay, "4").status, 302);
  EXPECT_NE(post(relay, "5").code, CURLE_OK);  // curl refuses a field that long
}

TEST(test_relay, closes_without_answering) {
  test_relay relay;
  relay.script({{.close_without_answer = true}});
  EXPECT_EQ(post(relay, "x").code, CURLE_GOT_NOTHING);
  // The relay records the request even though it sends nothing back.
  EXPECT_EQ(relay.requests().size(), 1u);
}

TEST(test_relay, a_self_signed_certificate_fails_verification) {
  test_relay relay(certificate_kind::self_signed);
  EXPECT_EQ(post(relay, "x").code, CURLE_PEER_FAILED_VERIFICATION);
  // Verification fails during the TLS handshake, before libcurl sends any HTTP, so there is no
  // request to record.
  EXPECT_TRUE(relay.requests().empty());
}

TEST(test_relay, a_hashed_folder_verifies_like_the_file) {
  test_relay relay;
  relay.script({{.body = "ok"}});
  CURL* curl = curl_easy_init();
  const std::string address = relay.base_url() + "/";
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  // A null file clears the default bundle built into libcurl. The folder set next is then the only
  // source of trust, and success proves that its hashed names work.
  curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(curl, CURLOPT_CAPATH, relay.ca_dir().c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_easy_cleanup(curl);
  EXPECT_EQ(body, "ok");
}

TEST(connect_proxy, tunnels_to_the_relay_and_records_the_target) {
  test_relay relay;
  connect_proxy proxy;
  relay.script({{.body = "through"}});
  const auto result = post(relay, "x", proxy.url());
  EXPECT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
  EXPECT_EQ(result.body, "through");
  // Stops here when the list is empty, since the next line reads its first element.
  ASSERT_EQ(proxy.targets().size(), 1u);
  EXPECT_EQ(proxy.targets()[0], "127.0.0.1:" + std::to_string(relay.port()));
}

TEST(event_stream_answer, builds_records_up_to_the_reply) {
  const std::string answer = event_stream_answer("hello", "conv-1");
  // The end marker is 14 bytes long: 12 characters and two newlines. Finding its last occurrence
  // at size minus 14 means that nothing follows it.
  EXPECT_EQ(answer.rfind("data: [DONE]\n\n"), answer.size() - 14);
  EXPECT_NE(answer.find("\"parts\": [\"hello\"]"), std::string::npos);
  EXPECT_NE(answer.find("\"conversation_id\": \"conv-1\""), std::string::npos);
  // A missing id and a null id are different answers: `nullopt` leaves the member out, while the
  // other builder writes it with the JSON value null.
  EXPECT_EQ(event_stream_answer("hello", std::nullopt).find("conversation_id"), std::string::npos);
  EXPECT_NE(event_stream_answer_null_id("x").find("\"conversation_id\": null"), std::string::npos);
}

}  // namespace
