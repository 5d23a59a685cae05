/*
 * Relays CONNECT requests to loopback ports and records them for tests to inspect. The
 * loopback_server thread calls serve() with one client at a time; serve() reads the request head,
 * stores it, answers with a status and, on success, hands both sockets to tunnel() until a side
 * closes, a transfer fails or the server stops. The recorded lists are shared between that thread
 * and the test's own under one mutex, and the getters return copies.
 */
#include "tests/support/connect_proxy.h"

#include "tests/support/loopback_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

namespace test_support {

namespace {

using namespace std::chrono_literals;

bool send_all(int fd, std::string_view bytes, const loopback_server& server) {
  while (!bytes.empty()) {
    // send() may take only part of the bytes, so the sent prefix is dropped and the loop goes on
    // with the rest.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (server.wait(fd, POLLOUT, 30s) != loopback_server::wait_result::ready) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Copies bytes both ways until either side closes.
void tunnel(int client, int target, const loopback_server& server) {
  char buffer[65536];
  for (;;) {
    pollfd fds[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
    // This poll does not watch the stop signal, so the 100 ms limit is what gets stopping()
    // checked while both sides are silent.
    if (::poll(fds, 2, 100) < 0 && errno != EINTR) return;
    if (server.stopping()) return;
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a hang-up without data must reach recv(), whose 0 or
      // error ends the tunnel.
      if (fds[i].revents == 0) continue;
      const int from = fds[i].fd;
      const int to = i == 0 ? target : client;
      const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return;
      if (!send_all(to, std::string_view(buffer, static_cast<std::size_t>(n)), server)) return;
    }
  }
}

}  // namespace

struct connect_proxy::state {
  mutable std::mutex mutex;
  std::vector<std::string> targets;
  std::vector<std::string> heads;
  std::unique_ptr<loopback_server> server;

  void serve(int client) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      // The head may arrive in pieces; the size check keeps a client that never sends the blank
      // line from growing it without end.
      if (head.size() > 65536 || server->wait(client, POLLIN, 30s) != loopback_server::wait_result::ready) return;
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    // "CONNECT host:port HTTP/1.1"
    const std::string line = head.substr(0, head.find("\r\n"));
    const std::size_t first = line.find(' ');
    const std::size_t second = line.find(' ', first + 1);
    if (line.compare(0, first, "CONNECT") != 0 || second == std::string::npos) {
      send_all(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", *server);
      return;
    }
    const std::string target = line.substr(first + 1, second - first - 1);
    {
      // Recorded before the target is checked, so refused targets are listed too. The lock ends
      // with this block and is not held while tunnelling.
      std::lock_guard lock(mutex);
      targets.push_back(target);
      heads.push_back(head.substr(0, head.find("\r\n\r\n") + 4));
    }
    const std::size_t colon = target.rfind(':');
    const std::string host = target.substr(0, colon);
    int port = 0;
    try {
      // A missing or non-numeric port leaves 0, which the next check turns into a 403.
      port = colon == std::string::npos ? 0 : std::stoi(target.substr(colon + 1));
    } catch (...) {
    }
    // Tests never reach anything but this machine's loopback address.
    if ((host != "127.0.0.1" && host != "localhost") || port <= 0) {
      send_all(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", *server);
      return;
    }
    const int upstream = connect_loopback(port);
    if (upstream < 0) {
      send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", *server);
      return;
    }
    if (send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n", *server)) {
      // Bytes after the head already belong to the tunnel.
      const std::string early = head.substr(head.find("\r\n\r\n") + 4);
      if (early.empty() || send_all(upstream, early, *server)) tunnel(client, upstream, *server);
    }
    ::close(upstream);
  }
};

connect_proxy::connect_proxy() : state_(std::make_unique<state>()) {
  state_->server = std::make_unique<loopback_server>([this](int fd) { state_->serve(fd); });
}

connect_proxy::~connect_proxy() { state_->server.reset(); }

std::string connect_proxy::url() const { return "http://127.0.0.1:" + std::to_string(port()); }
int connect_proxy::port() const { return state_->server->port(); }

std::vector<std::string> connect_proxy::targets() const {
  std::lock_guard lock(state_->mutex);
  return state_->targets;
}

std::vector<std::string> connect_proxy::heads() const {
  std::lock_guard lock(state_->mutex);
  return state_->heads;
}

}  // namespace test_support
