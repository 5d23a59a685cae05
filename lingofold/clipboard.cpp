/*
 * Connects the command to the platform clipboard and sorts its outcomes into two kinds. A
 * clipboard that fails raises the program's own error, while a missing one is only logged as a
 * warning and the caller carries on.
 */
#include "lingofold/clipboard.h"

#include "lingofold/error.h"
#include "lingofold/logger.h"
#include "lingofold/reply_text.h"
#include "platform/clipboard.h"

namespace lingofold {

namespace {

constexpr const char* clipboard_error_kind = "ClipboardError";

}  // namespace

std::string paste_text() {
  std::variant<std::string, platform::no_clipboard> got;
  try {
    got = platform::read_clipboard();
  } catch (const platform::clipboard_error& exc) {
    throw error(clipboard_error_kind, exc.what());
  }
  if (const auto* none = std::get_if<platform::no_clipboard>(&got)) {
    logger::warning("No clipboard to read the text from: " + none->reason);
    // The caller gets the same empty text as from a clipboard that holds none; only the warning
    // record tells the two apart.
    return {};
  }
  return std::get<std::string>(std::move(got));
}

void copy_reply(const nlohmann::ordered_json& reply) {
  // Checked before the platform is called, so a refused reply leaves the clipboard as it was.
  if (reply.is_array() || reply.is_object()) {
    throw error(clipboard_error_kind, std::string("Only text, numbers and truth values can be copied to the "
                                                  "clipboard, not ") +
                                          (reply.is_array() ? "a list" : "an object"));
  }
  std::optional<platform::no_clipboard> none;
  try {
    none = platform::write_clipboard(reply_text(reply));
  } catch (const platform::clipboard_error& exc) {
    throw error(clipboard_error_kind, exc.what());
  }
  if (none) logger::warning("The reply was not copied, there is no clipboard: " + none->reason);
}

}  // namespace lingofold
