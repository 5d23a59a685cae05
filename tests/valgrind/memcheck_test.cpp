// The whole program under Valgrind's memcheck, one translation against the test
// relay: on the main road, and on requests that fail (the relay refusing both the
// request and its retry, a connection refused). Valgrind's own status (99) says
// that it saw a memory error or a leak (definite, indirect or possible); the
// program's status and output say that the run took the road it should.
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_relay.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::relay_answer;

constexpr int memcheck_found_something = 99;

struct memcheck_case {
  const char* name;
  std::optional<std::vector<relay_answer>> script;  // nullopt: nothing listens at the relay's address
  int status;
  std::string out;         // standard output, exactly
  std::string err_holds;   // a text that standard error holds
};

void PrintTo(const memcheck_case& c, std::ostream* out) { *out << c.name; }

relay_answer refusal() {
  relay_answer answer;
  answer.status = 500;
  answer.reason = "Internal Server Error";
  answer.headers = {{"Content-Type", "application/json"}};
  answer.body = R"({"detail": "busy"})";
  return answer;
}

relay_answer translation() {
  relay_answer answer;
  answer.body = test_support::event_stream_answer("Good morning", "cccccccc-cccc-1ccc-8ccc-cccccccccccc");
  return answer;
}

const memcheck_case cases[] = {
    {"main_road", std::vector<relay_answer>{translation()}, 0, "hello\nGood morning\n", "not copied"},
    {"refused_twice", std::vector<relay_answer>{refusal(), refusal()}, 1, "", R"(['{"detail": "busy"}'])"},
    {"connection_refused", std::nullopt, 1, "", "onnect"},
};

// A port on 127.0.0.1 that refuses connections for as long as this lives: bound,
// never listening.
class refusing_port {
 public:
  refusing_port() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot bind a port on 127.0.0.1";
    }
    port_ = ntohs(address.sin_port);
  }
  ~refusing_port() { ::close(fd_); }
  refusing_port(const refusing_port&) = delete;
  refusing_port& operator=(const refusing_port&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

class memcheck : public testing::TestWithParam<memcheck_case> {};

TEST_P(memcheck, finds_no_error_and_no_leak) {
  const memcheck_case& c = GetParam();
  test_support::scratch_dir home;
  test_support::test_relay relay;
  refusing_port refusing;
  test_support::run_options options;
  options.env = test_support::base_env(home.str());
  for (const auto& [name, value] : test_support::relay_env(relay)) options.env[name] = value;
  if (c.script) {
    relay.script(*c.script);
  } else {
    options.env["LINGOFOLD_RELAY_URL"] = "https://127.0.0.1:" + std::to_string(refusing.port());
  }
  options.args = {"--error-exitcode=" + std::to_string(memcheck_found_something),
                  "--leak-check=full",
                  "--errors-for-leak-kinds=definite,indirect,possible",
                  "--show-leak-kinds=definite,indirect,possible",
                  test_support::lingofold_binary(),
                  "-t",
                  "English",
                  "hello"};
  options.timeout = std::chrono::seconds(240);

  const auto result = test_support::run(LINGOFOLD_VALGRIND, options);
  ASSERT_FALSE(result.timed_out) << result.err;
  EXPECT_NE(result.status, memcheck_found_something) << result.err;
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(result.out, c.out) << result.err;
  EXPECT_NE(result.err.find(c.err_holds), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("ERROR SUMMARY: 0 errors"), std::string::npos) << result.err;
  // The exit hook ran under memcheck too.
  EXPECT_TRUE(std::filesystem::exists(home.path() / ".cache" / "lingofold" / "conversation_id"));
  if (c.script) {
    EXPECT_EQ(relay.requests().size(), c.script->size());
  }
}

INSTANTIATE_TEST_SUITE_P(lingofold, memcheck, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<memcheck_case>& info) { return info.param.name; });

}  // namespace
