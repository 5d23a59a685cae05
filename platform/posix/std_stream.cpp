/*
 * Routes output to the standard streams through replaceable sinks, and reads lines and terminal
 * facts straight from the descriptors. A write fetches the stream's current sink under a lock and
 * then calls it; the initial sinks pass the bytes on to write_raw, which loops until all are
 * written or an error ends it. The sinks and the switch that silences write errors are shared by
 * the whole process.
 */
#include "platform/std_stream.h"

#include "platform/interrupt.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

std::atomic<bool> write_errors_ignored{false};

class raw_sink final : public stream_sink {
 public:
  explicit raw_sink(std_stream stream) : stream_(stream) {}
  void write(std::string_view bytes) override { write_raw(stream_, bytes); }

 private:
  std_stream stream_;
};

struct sinks {
  std::mutex mutex;
  std::array<std::shared_ptr<stream_sink>, 2> current{std::make_shared<raw_sink>(std_stream::output),
                                                      std::make_shared<raw_sink>(std_stream::error)};
};

// Built on first use, so a write during static initialisation elsewhere finds the sinks ready.
sinks& the_sinks() {
  static sinks instance;
  return instance;
}

// Must match the order of the initial sinks in `current`.
std::size_t index_of(std_stream stream) { return stream == std_stream::output ? 0 : 1; }

}  // namespace

void write_raw(std_stream stream, std::string_view bytes) {
  // The enum's values are the descriptor numbers, 1 and 2.
  const int fd = static_cast<int>(stream);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) {
      // A write may take only part of the bytes; the rest goes in the next round.
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (write_errors_ignored.load()) return;
    if (errno == EPIPE) throw broken_pipe{};
    throw std::system_error(errno, std::generic_category(),
                            stream == std_stream::output ? "write to standard output" : "write to standard error");
  }
}

// The lock is already released when the sink runs, so a sink may itself look up or replace sinks.
// The returned shared_ptr keeps it alive until its write ends, even if it is replaced meanwhile.
void write(std_stream stream, std::string_view bytes) { current_sink(stream)->write(bytes); }

std::shared_ptr<stream_sink> current_sink(std_stream stream) {
  auto& s = the_sinks();
  std::lock_guard lock(s.mutex);
  return s.current[index_of(stream)];
}

void replace_sink(std_stream stream, std::shared_ptr<stream_sink> sink) {
  auto& s = the_sinks();
  std::lock_guard lock(s.mutex);
  s.current[index_of(stream)] = std::move(sink);
}

void ignore_write_errors() { write_errors_ignored.store(true); }

bool is_terminal(std_stream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

std::optional<int> terminal_columns(std_stream stream) {
  winsize size{};
  // A width of 0 means the terminal does not know its size.
  if (::ioctl(static_cast<int>(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return static_cast<int>(size.ws_col);
}

std::optional<std::string> read_line_from_input() {
  std::string line;
  char c;
  for (;;) {
    // One byte at a time, so that nothing past the line break is taken from later readers of
    // standard input.
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) {
      if (c == '\n') return line;
      line += c;
      continue;
    }
    if (n < 0 && errno == EINTR) {
      // Throws only if Ctrl+C was the signal; after another one the read is repeated with the
      // partial line kept.
      throw_if_interrupted();
      continue;
    }
    // End of input (or an unreadable one) ends the wait like Ctrl+D does.
    return std::nullopt;
  }
}

}  // namespace platform
