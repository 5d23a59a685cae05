// An HTTP proxy for tests on 127.0.0.1 (a free port) that speaks only CONNECT and
// tunnels only to 127.0.0.1; any other target is refused with 403.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace test_support {

class connect_proxy {
 public:
  connect_proxy();
  ~connect_proxy();
  connect_proxy(const connect_proxy&) = delete;
  connect_proxy& operator=(const connect_proxy&) = delete;

  // "http://127.0.0.1:<port>", the value for https_proxy and friends.
  std::string url() const;
  int port() const;
  // The target of every CONNECT seen so far ("127.0.0.1:4433"), in order.
  std::vector<std::string> targets() const;
  // The head of every CONNECT request as it arrived, in order.
  std::vector<std::string> heads() const;

  struct state;

 private:
  std::unique_ptr<state> state_;
};

}  // namespace test_support
