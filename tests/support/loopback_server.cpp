/*
 * Accepts loopback connections on a background thread and runs the handler on that same thread, so
 * a second client waits in the listen queue until the first is done. Stopping rests on a pipe: the
 * destructor writes one byte that nobody reads, so the read end stays readable and run(), wait(),
 * stopping() and pause() can each see it, however often they poll. A handler must return soon
 * after one of these reports the stop, because the destructor joins the thread.
 */
#include "tests/support/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace test_support {

loopback_server::loopback_server(std::function<void(int)> handler) : handler_(std::move(handler)) {
  // A client that hangs up mid-answer must not kill the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname() below finds out which.
  address.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, because run() uses the handler, the listening socket and the pipe at once.
  thread_ = std::thread([this] { run(); });
}

loopback_server::~loopback_server() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(stop_pipe_[1], &byte, 1);
  // Join before closing: the thread may still be polling these descriptors.
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

void loopback_server::run() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    // Non-blocking, so a handler's recv() or send() fails with EAGAIN instead of hanging where the
    // stop signal cannot reach it.
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    ++accepted_;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    try {
      handler_(fd);
    } catch (...) {
      // A broken exchange only ends that connection.
    }
    ::close(fd);
  }
}

loopback_server::wait_result loopback_server::wait(int fd, short events, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Recomputed on each pass, so an interrupted poll resumes with the time left rather than the
    // full limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return wait_result::timed_out;
    pollfd fds[2] = {{fd, events, 0}, {stop_pipe_[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return wait_result::stopped;
    // Stop wins even when fd is ready as well. Ready can also mean a hang-up or an error, which
    // the caller learns from its next read or write.
    if (fds[1].revents != 0) return wait_result::stopped;
    if (n == 0) return wait_result::timed_out;
    return wait_result::ready;
  }
}

bool loopback_server::stopping() const {
  pollfd fd{stop_pipe_[0], POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

bool loopback_server::pause(std::chrono::milliseconds length) const {
  pollfd fd{stop_pipe_[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + length;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    // Polling only the stop pipe is the sleep itself: a timeout or an interruption loops to check
    // the deadline, a readable pipe ends the pause early.
    const int n = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (n > 0) return false;
  }
}

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  // The caller owns the descriptor and must close it.
  return fd;
}

}  // namespace test_support
