// The Windows clipboard's rules that need no Win32 call, compiled everywhere.
#include "platform/clipboard_retry.h"

namespace platform {

std::string open_clipboard_failure(std::string_view description) {
  return "Error calling OpenClipboard (" + std::string(description) + ")";
}

}  // namespace platform
