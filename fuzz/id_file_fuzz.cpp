// The id-file reader on arbitrary bytes, and the writer on texts of every length class:
// - the reader either fails with our error or gives a value, which the writer
//   writes in its canonical form and the reader reads back equal;
// - a text of n UTF-8 bytes is written in n + 15, n + 18 or n + 9 bytes (below 256,
//   below 65536, beyond), and reads back equal; text that is not UTF-8 is refused.
#include "lingofold/id_file.h"
#include "unicode/unicode_text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check_written(const std::string& text) {
  const std::string bytes = lingofold::pickle_conversation_id(text);
  const std::size_t n = text.size();
  if (bytes.size() != n + (n < 256 ? 15 : n < 65536 ? 18 : 9)) std::abort();
  try {
    if (lingofold::unpickle_conversation_id(bytes) != text) std::abort();
    if (!unicode::is_well_formed_utf8(text, true)) std::abort();
  } catch (const lingofold::error&) {
    // Ill-formed UTF-8 is refused by the reader, which keeps it out of the next run.
    if (unicode::is_well_formed_utf8(text, true)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const auto value = lingofold::unpickle_conversation_id(bytes);
    if (lingofold::unpickle_conversation_id(lingofold::pickle_conversation_id(value)) != value) std::abort();
  } catch (const lingofold::error&) {
  }
  check_written(std::string(bytes.substr(0, 300)));
  // The longer forms: the input repeated up to a length its first bytes choose.
  if (size >= 2) {
    const std::size_t length = (static_cast<std::size_t>(data[0]) << 8 | data[1]) * 2;  // up to 131070 bytes
    std::string text;
    while (text.size() < length) text.append(bytes.substr(2).empty() ? std::string_view("x") : bytes.substr(2));
    text.resize(length);
    check_written(text);
  }
  return 0;
}
