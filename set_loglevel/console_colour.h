// The console colour handling, switched on once while the package loads: each
// standard stream is left as it is, filtered (recognised escape sequences taken
// out) or converted (carried out as console calls), and every later write of the
// process that looks the stream up goes through that choice.
#pragma once

#include "platform/std_stream.h"
#include "set_loglevel/console.h"

#include <memory>

namespace set_loglevel {

// What the process can learn about its standard streams. On Windows a stream may
// be a console; elsewhere none is.
class console_probe {
 public:
  virtual ~console_probe() = default;
  // The console's screen-buffer query succeeds for the stream.
  virtual bool is_console(platform::std_stream stream) = 0;
  // Reads the console mode, writes it back with virtual-terminal processing
  // added and reads it again: whether the flag is now on. False for a stream
  // without a console or when a query fails.
  virtual bool enable_virtual_terminal(platform::std_stream stream) = 0;
  // Open and an interactive terminal.
  virtual bool is_terminal(platform::std_stream stream) = 0;
  // The console behind the stream (for conversion and the window title), or null.
  virtual std::shared_ptr<console> console_of(platform::std_stream stream) = 0;
};

// This platform's probe.
console_probe& native_console_probe();

struct stream_facts {
  bool console_present = false;   // either standard stream is a console
  bool virtual_terminal = false;  // this stream's console interprets sequences itself
  bool terminal = false;          // this stream is an interactive terminal
};

// Asks `probe` about `stream`; switching virtual-terminal processing on is part of asking.
stream_facts probe_stream(console_probe& probe, platform::std_stream stream);

enum class stream_treatment {
  unchanged,  // the terminal (or a console that shows sequences) gets them as written
  filter,     // the sequences are taken out
  converter,  // the sequences are taken out and carried out on the console
};

stream_treatment treatment_for(const stream_facts& facts);

// Decides for standard output, then standard error, and replaces each stream
// that needs it for the rest of the process.
void switch_on(console_probe& probe);

// At process end, after `switch_on`: hands over anything the replaced streams still hold, then
// resets the colours of standard output as it was before `switch_on` (a console
// call when it is converted, ESC "[0m" when it is a terminal that shows
// sequences, nothing otherwise).
void reset_colours(console_probe& probe);

}  // namespace set_loglevel
