// libcurl is opened when a request is made, not by the loader at start-up: a run
// that makes no request starts without it and the thirty libraries it brings.
#include "platform/shared_library.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_relay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(http_library, only_a_run_that_makes_a_request_loads_libcurl) {
  test_support::scratch_dir home;
  test_support::test_relay relay;
  relay.script({{.body = test_support::event_stream_answer("Good morning", "conv-1")}});
  struct run_case {
    std::vector<std::string> args;
    bool requests;
  };
  const std::vector<run_case> cases{
      {{"--version"}, false},
      {{"--help"}, false},
      {{"--numb", "many", "hello"}, false},  // a usage error
      {{"hello"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    test_support::run_options options;
    options.args = c.args;
    options.env = test_support::base_env(home.str());
    for (const auto& [name, value] : test_support::relay_env(relay)) options.env[name] = value;
    options.env["LOGURU_LEVEL"] = "INFO";
    // The loader names every object it loads on standard error.
    options.env["LD_DEBUG"] = "files";
    const auto result = test_support::run_lingofold(options);
    EXPECT_NE(result.status, 1) << result.err;
    for (const std::string name : {"file=libcurl.so", "file=libssl.so", "file=libcrypto.so"}) {
      if (c.requests) {
        EXPECT_THAT(result.err, HasSubstr(name));
      } else {
        EXPECT_THAT(result.err, Not(HasSubstr(name)));
      }
    }
    if (c.requests) {
      EXPECT_EQ(result.out, "hello\nGood morning\n");
    }
  }
}

TEST(shared_library, names_a_library_that_cannot_be_opened) {
  try {
    platform::open_library("libno-such-library.so.0");
    FAIL() << "opened a library that does not exist";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("libno-such-library.so.0"));
  }
}

// The HTTP client takes OpenSSL's functions through libcurl's handle, so that they
// are those of the OpenSSL that libcurl itself was loaded with.
TEST(shared_library, finds_symbols_in_the_library_and_in_what_it_loaded) {
  const auto curl = platform::open_library("libcurl.so.4");
  EXPECT_NE(platform::library_symbol(curl, "curl_easy_init"), nullptr);
  EXPECT_NE(platform::library_symbol(curl, "SSL_CTX_new"), nullptr);
  EXPECT_EQ(platform::library_symbol(curl, "no_such_function_anywhere"), nullptr);
}

}  // namespace
