/*
 * Builds the red notice for standard error and keeps a failed write from reaching the caller.
 */
#include "lingofold/cli/abort_notice.h"

#include "lingofold/cli/screen.h"
#include "lingofold/cli/styled_text.h"
#include "platform/std_stream.h"

namespace lingofold::cli {

void write_abort_notice() noexcept {
  try {
    // The screen is asked for standard error itself, since the two output streams can be
    // redirected separately.
    const screen on = screen_for(platform::std_stream::error);
    write_screen(platform::std_stream::error,
                 "\n" + render(styled_text("Aborted.", style{false, false, colour::red}), on) + "\n", on);
  } catch (const platform::broken_pipe&) {
    platform::ignore_write_errors();
  } catch (...) {
    // Standard error is gone; the status still tells.
  }
}

}  // namespace lingofold::cli
