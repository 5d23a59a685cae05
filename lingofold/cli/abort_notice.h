// What the run says when the user gave up (Ctrl+C, or end of input while a
// line was awaited).
#pragma once

namespace lingofold::cli {

inline constexpr int aborted_status = 1;

// Writes a line break, then "Aborted." (red where the screen takes colours) to
// standard error. Never throws: a stream that cannot be written is left alone.
void write_abort_notice() noexcept;

}  // namespace lingofold::cli
