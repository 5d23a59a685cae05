// The process's standard streams as every writer of the process reaches them.
//
// A writer looks the stream up at each write through `write`, so a stream that the
// console colour handling replaced at start-up (a filter, or a converter on old
// Windows consoles) sees every later write of the process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class std_stream { output = 1, error = 2 };

// Thrown when the reading end of a pipe on a standard stream is closed. It is not
// a std::exception on purpose: no handler of ordinary failures may swallow it.
struct broken_pipe {};

// Something that takes the bytes written to a standard stream.
class stream_sink {
 public:
  virtual ~stream_sink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// Writes all of `bytes` to the file descriptor of `stream`, bypassing any
// replacement. Throws broken_pipe on EPIPE and std::system_error on other errors.
// After `ignore_write_errors()` every error is dropped silently.
void write_raw(std_stream stream, std::string_view bytes);

// Writes through the current sink of `stream`: the replacement when one was
// installed, else the raw stream.
void write(std_stream stream, std::string_view bytes);

// The sink that `write` now uses for `stream` (a raw sink when none was
// installed). A holder keeps writing there even if the stream is replaced later.
std::shared_ptr<stream_sink> current_sink(std_stream stream);

// Replaces the sink of `stream` for the rest of the process.
void replace_sink(std_stream stream, std::shared_ptr<stream_sink> sink);

// After a closed pipe the process only wants to end quietly.
void ignore_write_errors();

// Whether the stream is open and an interactive terminal.
bool is_terminal(std_stream stream);

// The terminal's width in columns, when the stream is a terminal that tells it.
std::optional<int> terminal_columns(std_stream stream);

// Reads one line from standard input, without its line break. Returns nothing at
// end of input. Throws platform::interrupted when an interrupt arrives meanwhile.
std::optional<std::string> read_line_from_input();

}  // namespace platform
