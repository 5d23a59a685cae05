// The JSON writer of the request body on values built from arbitrary bytes, and
// `body` itself on arbitrary texts:
// - the wire form is printable ASCII, with ", " and ": " as the only blanks
//   outside strings;
// - it parses back to the same value, members in the same order (strings that
//   are not UTF-8 come back as UTF-8 with U+FFFD in place of the bad bytes);
// - the readable form (non-ASCII kept, for log records) is UTF-8 and parses back
//   to what the wire form parses back to.
#include "lingofold/request_body.h"
#include "unicode/unicode_text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using json = nlohmann::ordered_json;

json make_value(FuzzedDataProvider& in, int depth) {
  switch (in.ConsumeIntegralInRange(0, depth < 8 ? 7 : 5)) {
    case 0: return nullptr;
    case 1: return in.ConsumeBool();
    case 2: return in.ConsumeIntegral<std::int64_t>();
    case 3: return in.ConsumeIntegral<std::uint64_t>();
    case 4: {
      const double d = in.ConsumeFloatingPoint<double>();
      return std::isfinite(d) ? json(d) : json(nullptr);
    }
    case 5: return in.ConsumeRandomLengthString(64);
    case 6: {
      json array = json::array();
      for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) array.push_back(make_value(in, depth + 1));
      return array;
    }
    default: {
      json object = json::object();
      for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) {
        const std::string key = in.ConsumeRandomLengthString(16);
        object[key] = make_value(in, depth + 1);
      }
      return object;
    }
  }
}

// Whether every string of `value`, keys included, is well-formed UTF-8.
bool all_utf8(const json& value) {
  if (value.is_string()) return unicode::is_well_formed_utf8(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (!unicode::is_well_formed_utf8(key) || !all_utf8(member)) return false;
    }
  }
  if (value.is_array()) {
    for (const auto& element : value) {
      if (!all_utf8(element)) return false;
    }
  }
  return true;
}

void check_wire_form(const std::string& wire) {
  bool in_string = false;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    const char c = wire[i];
    if (c < 0x20 || c > 0x7E) std::abort();
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') in_string = true;
    if ((c == ',' || c == ':') && (i + 1 >= wire.size() || wire[i + 1] != ' ')) std::abort();
    if (c == ' ' && (i == 0 || (wire[i - 1] != ',' && wire[i - 1] != ':'))) std::abort();
  }
  if (in_string) std::abort();
}

void check(const json& value) {
  const std::string wire = lingofold::write_json(value);
  check_wire_form(wire);
  const json back = json::parse(wire);
  if (all_utf8(value) && back != value) std::abort();
  if (!all_utf8(back)) std::abort();
  const std::string readable = lingofold::write_json(value, lingofold::non_ascii::keep);
  if (!unicode::is_well_formed_utf8(readable) || json::parse(readable) != back) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    check(make_value(in, 0));
    return 0;
  }
  const std::string message = in.ConsumeRandomLengthString(256);
  const std::string conversation_id = in.ConsumeRandomLengthString(64);
  const std::string parent = in.ConsumeRandomLengthString(64);
  const std::string message_id = in.ConsumeRemainingBytesAsString();
  const json made = lingofold::body(message, conversation_id, parent, message_id);
  check(made);
  // The object holds every argument whole, and leaves out only an empty id.
  if (made.contains("conversation_id") == conversation_id.empty()) std::abort();
  if (all_utf8(made)) {
    const json back = json::parse(lingofold::write_json(made));
    if (back["messages"][0]["content"]["parts"][0] != message || back["parent_message_id"] != parent ||
        back["messages"][0]["id"] != message_id) {
      std::abort();
    }
  }
  return 0;
}
