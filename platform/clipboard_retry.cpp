/*
 * Repeats an attempt until it succeeds or its time is up, taking both time and pauses from the
 * clock it is given.
 */
#include "platform/clipboard_retry.h"

#include "platform/clipboard.h"

#include <thread>

namespace platform {

retry_clock steady_retry_clock() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

void retry_clipboard(const clipboard_attempt& attempt, const retry_timing& timing, const retry_clock& clock) {
  const auto first = clock.now();
  for (;;) {
    const std::optional<std::string> failure = attempt();
    if (!failure) return;
    // Checked only after a failed attempt, so even a limit of zero allows one try.
    if (clock.now() - first >= timing.limit) throw clipboard_error(*failure);
    clock.pause(timing.interval);
  }
}

}  // namespace platform
