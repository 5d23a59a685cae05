#include "platform/clipboard.h"

namespace platform {

std::string read_clipboard() { return {}; }
void write_clipboard(std::string_view) {}

}  // namespace platform
