#include "lingofold/cli/app.h"

#include "platform/std_stream.h"

namespace lingofold::cli {

void load_screen_settings() {}
int run_app(int, char**) { return 0; }
void write_crash_report(std::exception_ptr) { platform::write(platform::std_stream::error, "error\n"); }

}  // namespace lingofold::cli
