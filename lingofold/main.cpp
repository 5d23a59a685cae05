// The start-up of lingofold, top to bottom: facilities, logging, the saved
// conversation id, the exit hook, the run's fixed values, then the command line.

#include "lingofold/chat.h"
#include "lingofold/cli/app.h"
#include "lingofold/conversation_state.h"
#include "lingofold/error.h"
#include "lingofold/id_file.h"
#include "lingofold/logger.h"
#include "lingofold/message_id.h"
#include "lingofold/request_body.h"
#include "platform/environment.h"
#include "platform/exit_steps.h"
#include "platform/files.h"
#include "platform/home.h"
#include "platform/interrupt.h"
#include "platform/std_stream.h"
#include "set_loglevel/set_loglevel.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <system_error>

namespace {

using namespace lingofold;

logger::origin top_level(int line) { return {"<module>", line}; }

int start(int argc, char** argv) {
  // Facilities first: the command line's screen settings, the main logger with
  // its own handler, then the log-level package (console colour handling).
  platform::install_interrupt_handler();
  cli::load_screen_settings();

  const auto loguru_level = platform::get_env("LOGURU_LEVEL");
  std::int64_t initial_level = logger::debug_level;
  if (loguru_level) {
    const auto number = logger::level_number(*loguru_level);
    if (!number) throw error("ValueError", "Level '" + *loguru_level + "' does not exist");
    initial_level = *number;
  }
  const bool colour = platform::is_terminal(platform::std_stream::error);
  logger::add_handler({platform::std_stream::error, initial_level, colour});
  platform::register_exit_step("logger.remove", logger::remove_handlers);

  set_loglevel::load_package();

  // Without LOGURU_LEVEL the level comes from LOGLEVEL (environment or .env).
  if (!loguru_level) {
    logger::remove_handlers();
    const std::int64_t level = set_loglevel::set_loglevel();
    logger::add_handler({platform::std_stream::error, level, colour});
  }

  // Where the id file lives.
  const auto home = platform::home_folder();
  if (!home) throw error("RuntimeError", "Could not determine home directory.");
  cache_dir = std::filesystem::path(*home) / ".cache";

  // The saved id, or a fresh one when it cannot be read.
  std::optional<std::string> conversation_id_;
  try {
    conversation_id_ = load_conversation_id(id_file_path());
  } catch (const std::exception& exc_) {
    logger::log(logger::debug_level, std::string(" Failed loading conversation id: ") + exc_.what(),
                top_level(__LINE__));
    conversation_id_ = new_message_id();
  }

  ns.conversation_id = conversation_id_;

  // The folder of the id file: neither the reader nor the writer makes it.
  try {
    platform::create_folders(cache_dir / "lingofold");
  } catch (const std::system_error& e) {
    throw error("OSError", e.what());
  }

  // From here on every orderly end saves the id.
  platform::register_exit_step("save_conversation_id", save_conversation_id);

  // The first request continues the conversation as it stands now.
  define_body(ns.conversation_id);

  // The run's token and relay address, read once (after the .env load).
  access_token_ = platform::get_env("OPENAI_ACCESS_TOKEN");
  url = conversation_url(platform::get_env("LINGOFOLD_RELAY_URL"));

  // The command line; it ends the run.
  return cli::run_app(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  // A failed start-up ends with status 1; the exit steps registered so far
  // (never the save, which comes last) still run.
  int status = 1;
  try {
    status = start(argc, argv);
  } catch (const platform::broken_pipe&) {
    // Standard error is gone: nothing can be reported.
    platform::ignore_write_errors();
  } catch (...) {
    try {
      cli::write_crash_report(std::current_exception());
    } catch (const platform::broken_pipe&) {
      platform::ignore_write_errors();
    } catch (const std::exception&) {
      // The report itself could not be written; the status says enough.
    }
  }
  return platform::run_exit_steps(status);
}
