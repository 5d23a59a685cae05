// The integer rule shared by LOGLEVEL and --numb: never reads past its input, and
// what it accepts prints back as a number that it accepts again with the same value.
#include "unicode/unicode_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto parsed = unicode::parse_whole_number(text);
  if (!parsed) return 0;
  const auto again = unicode::parse_whole_number(parsed->to_string());
  if (!again || again->to_string() != parsed->to_string()) std::abort();
  if (parsed->digits.empty() || (parsed->digits.size() > 1 && parsed->digits[0] == '0')) std::abort();
  return 0;
}
