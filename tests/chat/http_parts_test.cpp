// The rules of the HTTP client that are finer than a whole exchange shows: header
// values, proxies from the environment, content codings, charsets, the CA choice.
#include "lingofold/ca_bundle.h"
#include "lingofold/content_coding.h"
#include "lingofold/error.h"
#include "lingofold/http_post.h"
#include "lingofold/proxy_settings.h"
#include "lingofold/text_charset.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_relay.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

using namespace lingofold;

// A bad character is refused rather than stripped: a trailing space, tab or line feed fails the
// whole value, while a tab or a double space between visible characters passes. An empty value is
// valid, yet "Bearer " with nothing after the space is not.
TEST(valid_header_value, follows_the_header_rules) {
  struct example {
    std::string value;
    bool valid;
  };
  // The NUL row passes its length, 10, because a string built from the bare literal would stop at
  // the NUL and test the harmless "Bearer a".
  const example examples[] = {
      {"Bearer abc.DEF-123_~", true},
      {"", true},
      {"Bearer ", false},
      {"Bearer abc\t", false},
      {"Bearer abc\n", false},
      {"Bearer a\rb", false},
      {"Bearer a\fb", false},
      {"Bearer a\vb", false},
      {std::string("Bearer a\0b", 10), false},
      {"Bearer \u00e9", false},
      {"Bearer a\tb", true},
      {"Bearer  a", true},
  };
  for (const auto& [value, valid] : examples) EXPECT_EQ(valid_header_value(value), valid) << value;
}

TEST(without_secrets, replaces_every_occurrence) {
  // The longer secret contains the shorter one. Replacing "tok" first would leave "Bearer ***", so
  // the expected text holds only if "Bearer tok" goes as one piece.
  EXPECT_EQ(without_secrets("Bearer tok and tok", {"Bearer tok", "tok"}), "*** and ***");
  // An empty secret has to be skipped, since an empty string matches at each position of the text.
  EXPECT_EQ(without_secrets("nothing", {"", "x"}), "nothing");
}

TEST(proxy_for, reads_the_variables_in_any_letter_case) {
  struct example {
    environment_entries environment;
    std::string host;
    int port;
    std::optional<std::string> proxy;
  };
  const example examples[] = {
      {{}, "relay.example.org", 443, std::nullopt},
      {{{"https_proxy", "http://p:1"}}, "relay.example.org", 443, "http://p:1"},
      {{{"HTTPS_PROXY", "http://p:1"}}, "relay.example.org", 443, "http://p:1"},
      {{{"Https_Proxy", "p:2"}}, "relay.example.org", 443, "http://p:2"},
      {{{"ALL_PROXY", "socks5://s:3"}}, "relay.example.org", 443, "socks5://s:3"},
      {{{"all_proxy", "http://a:1"}, {"https_proxy", "http://h:1"}}, "r", 443, "http://h:1"},
      {{{"http_proxy", "http://p:1"}}, "relay.example.org", 443, std::nullopt},  // another scheme
      {{{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", "http://lower:1"}}, "r", 443, "http://lower:1"},
      {{{"https_proxy", "http://lower:1"}, {"HTTPS_PROXY", "http://upper:1"}}, "r", 443, "http://lower:1"},
      {{{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", ""}}, "r", 443, std::nullopt},
      {{{"HTTPS_PROXY", ""}}, "r", 443, std::nullopt},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "*"}}, "r", 443, std::nullopt},
      {{{"https_proxy", "http://p:1"}, {"NO_PROXY", "other.org, example.org"}}, "relay.example.org", 443,
       std::nullopt},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", ".example.org"}}, "example.org", 443, std::nullopt},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "ample.org"}}, "example.org", 443, "http://p:1"},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "127.0.0.1:8443"}}, "127.0.0.1", 8443, std::nullopt},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "127.0.0.1:9"}}, "127.0.0.1", 8443, "http://p:1"},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "127.0.0.0/8"}}, "127.0.0.1", 443, std::nullopt},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "10.0.0.0/8"}}, "127.0.0.1", 443, "http://p:1"},
      {{{"https_proxy", "http://p:1"}, {"NO_PROXY", "RELAY.example.org"}}, "relay.EXAMPLE.org", 443, std::nullopt},
  };
  for (const auto& [environment, host, port, proxy] : examples) {
    EXPECT_EQ(proxy_for("https", host, port, environment), proxy)
        << (environment.empty() ? "" : environment[0].first) << " " << host;
  }
}

TEST(charset_of, reads_the_parameter) {
  // No charset parameter gives an empty string, which decode_text below reads as UTF-8.
  EXPECT_EQ(charset_of("text/event-stream"), "");
  EXPECT_EQ(charset_of("text/event-stream; charset=utf-8"), "utf-8");
  EXPECT_EQ(charset_of("text/plain;CHARSET=\"ISO-8859-1\";format=flowed"), "ISO-8859-1");
  EXPECT_EQ(charset_of("text/plain; format=flowed; charset = latin1 "), "latin1");
}

TEST(decode_text, converts_and_replaces_what_is_invalid) {
  struct example {
    std::string bytes;
    std::string charset;
    std::string text;
  };
  // Each invalid byte becomes its own U+FFFD, so the three bytes of a surrogate give three. The
  // UCS-4 row turns four bytes into six marks: 0x7fffffff is beyond Unicode and takes six bytes in
  // the old long form of UTF-8, each then replaced. The UTF-16 literal is split after \xfe because
  // the following "a" would otherwise be read as another hex digit.
  const example examples[] = {
      {"caf\xc3\xa9", "", "café"},
      {"caf\xe9", "", "caf\uFFFD"},
      {"caf\xe9", "utf-8", "caf\uFFFD"},
      {"caf\xe9", "ISO-8859-1", "café"},
      {"caf\xe9", "no-such-charset", "caf\uFFFD"},  // unsupported: read as UTF-8
      {"a\x81z", "us-ascii", "a\uFFFDz"},
      {std::string("\xff\xfe" "a\0", 4), "utf-16", "a"},
      {"\xed\xa0\x80", "", "\uFFFD\uFFFD\uFFFD"},  // a surrogate is no character
      // Names that reach iconv's own UTF-8 decoder, which passes six-byte forms.
      {"a\xfd\xb7\xb7\xb7\xb7\xb7z", "UTF-8//IGNORE", "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDz"},
      {std::string("\x7f\xff\xff\xff", 4), "UCS-4", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"", "utf-8", ""},
  };
  for (const auto& [bytes, charset, text] : examples) EXPECT_EQ(decode_text(bytes, charset), text) << charset;
}

// Feeds the bytes in small pieces, as a network would deliver them, so that decoder state has to
// survive from one call to the next. The output gathers in one string across the calls.
std::string decoded(std::string_view coding, const std::string& bytes, std::size_t segment = 7) {
  content_decoder decoder(coding);
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += segment) {
    decoder.feed(std::string_view(bytes).substr(at, segment), out);
  }
  // Cut data looks like data still on its way until the end is declared, so the half packet in the
  // failure test needs this call to be noticed. With empty input the loop never runs and this is
  // the only call; it must not throw then.
  decoder.finish();
  return out;
}

TEST(content_decoder, removes_gzip_and_deflate_in_segments) {
  const std::string text(100000, 'x');
  EXPECT_EQ(decoded("gzip", test_support::gzip_bytes(text)), text);
  // The segment is larger than the packed data, so this row covers a single feed.
  EXPECT_EQ(decoded("GZIP", test_support::gzip_bytes(text), 1 << 20), text);
  EXPECT_EQ(decoded("x-gzip", test_support::gzip_bytes("a")), "a");
  EXPECT_EQ(decoded("deflate", test_support::deflate_bytes(text)), text);
  // The zlib header is told by two bytes, which may arrive apart.
  EXPECT_EQ(decoded("deflate", test_support::deflate_bytes(text), 1), text);
  // Two gzip members back to back are one valid body; stopping at the end of the first would lose
  // "two".
  EXPECT_EQ(decoded("gzip", test_support::gzip_bytes("one ") + test_support::gzip_bytes("two")), "one two");
  // Codings are listed in the order they were applied, so they come off from the last to the
  // first: gzip, then deflate.
  EXPECT_EQ(decoded("deflate, gzip", test_support::gzip_bytes(test_support::deflate_bytes("twice"))), "twice");
  EXPECT_EQ(decoded("identity", "plain"), "plain");
  EXPECT_EQ(decoded("", "plain"), "plain");
  EXPECT_EQ(decoded("br", "not decoded"), "not decoded");
  // One unknown coding leaves the body untouched, even beside a known one. Trying gzip on these
  // bytes would throw.
  EXPECT_EQ(decoded("gzip, br", "not decoded"), "not decoded");
  EXPECT_EQ(decoded("gzip", ""), "");
}

TEST(content_decoder, fails_on_broken_or_cut_data) {
  const std::string packed = test_support::gzip_bytes(std::string(1000, 'y'));
  EXPECT_THROW(decoded("gzip", "this is not gzip"), error);
  EXPECT_THROW(decoded("gzip", packed.substr(0, packed.size() / 2)), error);
  try {
    decoded("gzip", "garbage!");
  } catch (const error& e) {
    EXPECT_EQ(e.kind(), "ContentDecodingError");
    EXPECT_NE(std::string(e.what()).find("content-encoding: gzip"), std::string::npos);
  }
}

// Sets or clears a variable for one test.
class scoped_env {
 public:
  // The old value is copied before the variable changes, because the pointer from getenv may not
  // outlive setenv or unsetenv. No value clears the variable, whereas an empty string sets it to
  // empty; the tests need both.
  scoped_env(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~scoped_env() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name_;
  // Empty when the variable was not set before, which the destructor must tell apart from a
  // variable set to "".
  std::optional<std::string> old_;
};

TEST(choose_ca_bundle, prefers_an_existing_file_then_an_existing_folder) {
  test_support::scratch_dir dir;
  // The content is no certificate: the choice depends on the path being a file, not on what it
  // holds.
  const auto file = dir.write("bundle.pem", "x").string();
  const std::string folder = dir.str();
  const std::string missing = folder + "/missing";
  struct example {
    std::optional<std::string> cert_file, cert_dir;
    ca_bundle::form kind;
    std::string path;
  };
  const example examples[] = {
      {std::nullopt, std::nullopt, ca_bundle::form::folder, "/fixed"},
      {file, folder, ca_bundle::form::file, file},
      {missing, folder, ca_bundle::form::folder, folder},
      {folder, std::nullopt, ca_bundle::form::folder, "/fixed"},  // a folder is no file
      {std::nullopt, file, ca_bundle::form::folder, "/fixed"},    // a file is no folder
      {std::string(), std::string(), ca_bundle::form::folder, "/fixed"},
  };
  for (const auto& [cert_file, cert_dir, kind, path] : examples) {
    // Both guards end with the loop body, so each row starts from the environment the test was run
    // in.
    scoped_env a("SSL_CERT_FILE", cert_file), b("SSL_CERT_DIR", cert_dir);
    // "/fixed" stands for a folder that exists: the scratch folder itself.
    const auto chosen = choose_ca_bundle(folder);
    EXPECT_EQ(chosen.kind, kind);
    EXPECT_EQ(chosen.path, path == "/fixed" ? folder : path);
  }
}

TEST(choose_ca_bundle, a_missing_folder_fails_with_its_path) {
  // Both variables are cleared because a valid setting on the machine would be chosen before the
  // missing folder is tried.
  scoped_env a("SSL_CERT_FILE", std::nullopt), b("SSL_CERT_DIR", std::nullopt);
  try {
    choose_ca_bundle("/no/such/certs");
    FAIL() << "no failure";
  } catch (const error& e) {
    EXPECT_STREQ(e.what(), "Could not find a suitable TLS CA certificate bundle, invalid path: /no/such/certs");
  }
}

}  // namespace
