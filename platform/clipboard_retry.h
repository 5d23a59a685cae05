// Retrying a clipboard that another program holds for a moment: attempt after
// attempt, every 10 ms, until half a second has passed since the first one.
// Shared by the clipboard of every platform.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct retry_timing {
  std::chrono::milliseconds interval{10};
  std::chrono::milliseconds limit{500};
};

// Where the loop reads the time and how it waits between attempts; tests give fakes.
struct retry_clock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> pause;
};

// The steady clock and a real sleep.
retry_clock steady_retry_clock();

// One attempt at the clipboard: nothing when it succeeded, else the text of the
// error to raise should it be the last attempt.
using clipboard_attempt = std::function<std::optional<std::string>()>;

// Runs `attempt` until it succeeds. After a failure it pauses `timing.interval`
// and tries again, unless `timing.limit` has passed since the first attempt began;
// then it throws clipboard_error with the text of the last failure. Whatever
// `attempt` throws passes through untouched.
void retry_clipboard(const clipboard_attempt& attempt, const retry_timing& timing = {},
                     const retry_clock& clock = steady_retry_clock());

// Windows: the text of an opening that never succeeded,
// "Error calling OpenClipboard (<description of the last error>)".
std::string open_clipboard_failure(std::string_view description);

}  // namespace platform
