// Steps that run when the process ends normally, last registered first.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Registers `step` under `name` (the name appears in the report of a failed step).
void register_exit_step(std::string name, std::function<void()> step);

// Runs the registered steps, last registered first, each once. A step that throws
// is reported on standard error; the later steps still run. Returns `status`
// unchanged. Call it once, on the way out of ::main.
int run_exit_steps(int status);

}  // namespace platform
