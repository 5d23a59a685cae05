/*
 * Decides for standard output and standard error how escape sequences are handled, and resets the
 * colours at process end. The answers of a console_probe pass through probe_stream and
 * treatment_for; switch_on then swaps the stream's sink for a sequence_filter or a
 * console_converter, or leaves it alone. The original output sink and the flush callbacks live in
 * one process-wide state that reset_colours reads, so switch_on has to run first.
 */
#include "set_loglevel/console_colour.h"

#include "set_loglevel/console_converter.h"
#include "set_loglevel/sequence_filter.h"

#include <functional>
#include <vector>

namespace set_loglevel {

namespace {

using platform::std_stream;

// The streams as they were before the handling, and what replaced them.
struct installed_handling {
  std::shared_ptr<platform::stream_sink> original_output;
  // Each callback holds a shared pointer to its sink, which keeps the sink alive as long as this
  // state.
  std::vector<std::function<void()>> flushes;
};

installed_handling& installed() {
  static installed_handling state;
  return state;
}

#ifndef _WIN32
// No stream here is a Windows console.
class posix_console_probe final : public console_probe {
 public:
  bool is_console(std_stream) override { return false; }
  bool enable_virtual_terminal(std_stream) override { return false; }
  bool is_terminal(std_stream stream) override { return platform::is_terminal(stream); }
  std::shared_ptr<console> console_of(std_stream) override { return nullptr; }
};
#endif

bool console_present(console_probe& probe) {
  return probe.is_console(std_stream::output) || probe.is_console(std_stream::error);
}

// May be null; the filter is then built without a window.
std::shared_ptr<console> console_window(console_probe& probe) {
  if (auto window = probe.console_of(std_stream::output)) return window;
  return probe.console_of(std_stream::error);
}

}  // namespace

#ifndef _WIN32
console_probe& native_console_probe() {
  static posix_console_probe probe;
  return probe;
}
#endif

stream_facts probe_stream(console_probe& probe, std_stream stream) {
  stream_facts facts;
  facts.console_present = console_present(probe);
  // With no console on either stream, the probe is not asked to change a console mode.
  facts.virtual_terminal = facts.console_present && probe.enable_virtual_terminal(stream);
  facts.terminal = probe.is_terminal(stream);
  return facts;
}

// With output on a console that cannot interpret sequences and errors sent to a file, output is
// converted and errors are filtered. Without a console, a terminal stays unchanged and a pipe is
// filtered.
stream_treatment treatment_for(const stream_facts& facts) {
  const bool conversion_needed = facts.console_present && !facts.virtual_terminal;
  if (conversion_needed && facts.terminal) return stream_treatment::converter;
  if (conversion_needed || !facts.terminal) return stream_treatment::filter;
  return stream_treatment::unchanged;
}

void switch_on(console_probe& probe) {
  auto& state = installed();
  // Taken before the loop can replace it; a second call would record the replacement instead.
  state.original_output = platform::current_sink(std_stream::output);
  for (const std_stream stream : {std_stream::output, std_stream::error}) {
    switch (treatment_for(probe_stream(probe, stream))) {
      case stream_treatment::unchanged:
        break;
      case stream_treatment::filter: {
        auto filter = std::make_shared<sequence_filter>(platform::current_sink(stream), console_window(probe));
        state.flushes.push_back([filter] { filter->flush(); });
        platform::replace_sink(stream, filter);
        break;
      }
      case stream_treatment::converter: {
        auto target = probe.console_of(stream);
        if (!target) break;  // a console that vanished between the queries
        auto converter = std::make_shared<console_converter>(target);
        state.flushes.push_back([converter] { converter->flush(); });
        platform::replace_sink(stream, converter);
        break;
      }
    }
  }
}

void reset_colours(console_probe& probe) {
  auto& state = installed();
  // Held bytes go out first, so that the reset comes after the last text.
  for (const auto& flush : state.flushes) flush();
  switch (treatment_for(probe_stream(probe, std_stream::output))) {
    case stream_treatment::converter:
      if (auto target = probe.console_of(std_stream::output)) target->reset_colours();
      break;
    case stream_treatment::unchanged:
      state.original_output->write("\x1b[0m");
      break;
    case stream_treatment::filter:
      break;  // its sequences are removed: nothing to reset
  }
}

}  // namespace set_loglevel
