// The answer body before it is text: the removal of its content coding as it
// arrives in chunks, and its charset.
// - what zlib compresses as gzip (one or two members), zlib-wrapped or raw
//   deflate comes back whole, however the body is cut into chunks;
// - arbitrary bytes decode to the same result, or fail, however they are cut;
// - whatever the charset, the text is well-formed UTF-8, and UTF-8 stays as it was.
#include "lingofold/content_coding.h"
#include "lingofold/error.h"
#include "lingofold/text_charset.h"
#include "unicode/unicode_text.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

enum class form { gzip, zlib, raw };

std::string compressed(std::string_view plain, form f) {
  z_stream z{};
  const int window = f == form::gzip ? 15 + 16 : f == form::zlib ? 15 : -15;
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&z, static_cast<uLong>(plain.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The decoded body, or nothing when decoding fails; `cuts` gives the chunk sizes.
std::optional<std::string> decode(std::string_view encoding, std::string_view body, std::string_view cuts) {
  lingofold::content_decoder decoder(encoding);
  std::string out;
  try {
    std::size_t i = 0;
    while (!body.empty()) {
      const std::size_t size = cuts.empty() ? body.size() : 1 + static_cast<unsigned char>(cuts[i++ % cuts.size()]) % 64;
      const std::string_view chunk = body.substr(0, size);
      body.remove_prefix(chunk.size());
      decoder.feed(chunk, out);
    }
    decoder.finish();
  } catch (const lingofold::error& e) {
    if (e.kind() != "ContentDecodingError") std::abort();
    return std::nullopt;
  }
  return out;
}

void check_charset(std::string_view content_type, const std::string& bytes) {
  const std::string charset = lingofold::charset_of(content_type);
  if (content_type.find(charset) == std::string_view::npos) std::abort();
  const std::string text = lingofold::decode_text(bytes, charset);
  if (!unicode::is_well_formed_utf8(text)) std::abort();
  if ((charset.empty() || charset == "utf-8") && unicode::is_well_formed_utf8(bytes) && text != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeIntegralInRange(0, 4);
  const std::string header = in.ConsumeRandomLengthString(48);
  const std::string body = in.ConsumeRandomLengthString(4096);
  const std::string cuts = in.ConsumeRemainingBytesAsString();

  if (mode < 3) {
    // A body that zlib made, under the coding's usual names.
    const form f = static_cast<form>(mode);
    std::string coded = compressed(body, f);
    if (f == form::gzip && !cuts.empty() && cuts[0] % 2 == 0) coded += compressed(cuts, form::gzip);
    const char* name = f == form::gzip ? (header.size() % 2 ? "x-gzip" : "gzip") : "deflate";
    const auto got = decode(name, coded, cuts);
    const std::string expected = coded.size() > compressed(body, f).size() ? body + cuts : body;
    if (!got || *got != expected) std::abort();
  } else if (mode == 3) {
    // Arbitrary bytes under an arbitrary list of codings.
    const auto whole = decode(header, body, {});
    const auto cut = decode(header, body, cuts.empty() ? std::string_view("\x01") : std::string_view(cuts));
    if (whole != cut) std::abort();
  } else {
    check_charset(header, body);
  }
  return 0;
}
