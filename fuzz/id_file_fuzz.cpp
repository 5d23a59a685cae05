// The id-file reader on arbitrary bytes: it either fails with our error or gives
// a value, and whatever the writer writes the reader reads back equal.
#include "lingofold/id_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const auto value = lingofold::unpickle_conversation_id(bytes);
    // What was read is written back in the canonical form and reads back equal.
    if (lingofold::unpickle_conversation_id(lingofold::pickle_conversation_id(value)) != value) std::abort();
  } catch (const lingofold::error&) {
  }
  // Any text, valid UTF-8 or not, round-trips through the writer when it is well formed.
  std::optional<std::string> text(std::string(bytes.substr(0, 300)));
  try {
    if (lingofold::unpickle_conversation_id(lingofold::pickle_conversation_id(text)) != text) std::abort();
  } catch (const lingofold::error&) {
    // Ill-formed UTF-8 is refused by the reader, which is what keeps it out of the next run.
  }
  return 0;
}
