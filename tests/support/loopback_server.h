// What the test servers share: a listening socket on 127.0.0.1 (a free port), a
// thread that hands each accepted connection to a handler, one at a time, and a
// stop signal that every wait of the handler watches, so that the destructor
// never waits on a stuck client.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

class loopback_server {
 public:
  // The handler owns nothing: the server closes the descriptor after it returns.
  explicit loopback_server(std::function<void(int fd)> handler);
  ~loopback_server();
  loopback_server(const loopback_server&) = delete;
  loopback_server& operator=(const loopback_server&) = delete;

  int port() const { return port_; }
  int accepted() const { return accepted_.load(); }

  enum class wait_result { ready, timed_out, stopped };
  // Waits until `fd` is ready for `events` (POLLIN, POLLOUT), the time runs out,
  // or the server is stopping.
  wait_result wait(int fd, short events, std::chrono::milliseconds limit) const;
  // Whether the destructor has asked the thread to stop.
  bool stopping() const;
  // Sleeps, unless the server is stopping; false then.
  bool pause(std::chrono::milliseconds length) const;

 private:
  void run();

  std::function<void(int)> handler_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// Connects to 127.0.0.1:port, blocking; -1 on failure.
int connect_loopback(int port);

}  // namespace test_support
