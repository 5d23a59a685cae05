/*
 * Undoes the compression of a response body while it arrives in chunks. The constructor turns the
 * content-encoding value into a chain of stages, one per coding, and each stage pushes its output
 * straight into the next, the last one into the caller's string. feed() may be called with chunks
 * of any size; finish() must follow the last one, since only then can a truncated body be told
 * from one still arriving.
 */
#include "lingofold/content_coding.h"

#include "lingofold/ascii_text.h"
#include "lingofold/error.h"

#include <zlib.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace lingofold {

namespace {

std::vector<std::string> coding_list(std::string_view value) {
  std::vector<std::string> codings;
  for (const std::string_view item : comma_items(value)) codings.push_back(ascii_lowered(item));
  return codings;
}

}  // namespace

// One zlib stream; `next` takes its output when another coding lies beneath.
struct content_decoder::stage {
  bool gzip = false;
  bool started = false;
  bool ended = false;
  z_stream stream{};
  std::string label;
  std::string first_byte;  // a deflate body's first byte, until its second shows the header
  std::unique_ptr<stage> next;

  ~stage() {
    // inflateEnd() is due only after inflateInit2() succeeded, which is what `started` records.
    if (started) inflateEnd(&stream);
  }

  [[noreturn]] void broken(const char* why) const {
    throw error("ContentDecodingError",
                "Received response with content-encoding: " + label + ", but failed to decode it: " + why);
  }

  void start(std::string_view first_bytes) {
    // deflate is meant to be zlib-wrapped, but raw streams are common: look at the header.
    int window = 15 + 16;
    if (!gzip) {
      // A zlib header has 8 in the low four bits of its first byte, and its two bytes read as a
      // big-endian number are divisible by 31: 0x78 0x9C is 30876, or 31 * 996. A window of 15
      // makes zlib expect that header, and -15 a raw stream without one.
      const bool zlib_header = first_bytes.size() >= 2 && (static_cast<unsigned char>(first_bytes[0]) & 0x0F) == 8 &&
                               ((static_cast<unsigned char>(first_bytes[0]) << 8) |
                                static_cast<unsigned char>(first_bytes[1])) % 31 == 0;
      window = zlib_header ? 15 : -15;
    }
    if (inflateInit2(&stream, window) != Z_OK) broken("out of memory");
    started = true;
  }

  void feed(std::string_view chunk, std::string& out) {
    // Which deflate form a body is takes its first two bytes, and a chunk may hold one.
    if (!started && !gzip && !chunk.empty() && first_byte.size() + chunk.size() < 2) {
      first_byte.assign(chunk);
      return;
    }
    if (!first_byte.empty()) {
      // The kept byte is taken out before the call, so the nested feed() sees an empty
      // `first_byte` and does not come back here. If `chunk` is empty, the single byte is simply
      // stored again.
      const std::string joined = std::exchange(first_byte, std::string()) + std::string(chunk);
      feed(joined, out);
      return;
    }
    while (!chunk.empty()) {
      if (!started) start(chunk);
      if (ended) {
        // A gzip body may hold several members one after another.
        if (!gzip) broken("data after the end of the compressed stream");
        inflateReset(&stream);
        ended = false;
      }
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
      // zlib counts input in a uInt, which can be narrower than size_t. A larger chunk is offered
      // in parts of at most 1 GiB, and the outer loop brings the rest.
      stream.avail_in = static_cast<uInt>(std::min<std::size_t>(chunk.size(), 1u << 30));
      const std::size_t offered = stream.avail_in;
      char buffer[65536];
      int result = Z_OK;
      do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR) {
          broken(stream.msg ? stream.msg : "invalid compressed data");
        }
        const std::string_view produced(buffer, sizeof buffer - stream.avail_out);
        // Output moves on buffer by buffer, so even a body that expands greatly is not held in
        // full between stages.
        if (next) {
          next->feed(produced, out);
        } else {
          out.append(produced);
        }
        if (result == Z_STREAM_END) {
          ended = true;
          break;
        }
      } while (stream.avail_out == 0 || (stream.avail_in > 0 && result == Z_OK));
      chunk.remove_prefix(offered - stream.avail_in);
      if (result == Z_BUF_ERROR && stream.avail_in > 0) broken("invalid compressed data");
    }
  }

  void finish() {
    // A stage that never received a byte passes, so an empty body is accepted.
    if ((started && !ended) || !first_byte.empty()) broken("the compressed data ends early");
    if (next) next->finish();
  }
};

content_decoder::content_decoder(std::string_view content_encoding) {
  const auto codings = coding_list(content_encoding);
  for (const auto& coding : codings) {
    // One unknown coding leaves the chain empty, and the body then passes through feed() unchanged
    // instead of being decoded in part.
    if (coding != "gzip" && coding != "x-gzip" && coding != "deflate" && coding != "identity") return;
  }
  // Undo the codings from the last applied to the first.
  stage* tail = nullptr;
  // Codings are listed in the order they were applied. For "deflate, gzip" the gzip stage comes
  // first and hands its output to the deflate stage.
  for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
    if (*it == "identity") continue;
    auto added = std::make_unique<stage>();
    added->gzip = *it != "deflate";
    added->label = *it;
    stage* raw = added.get();
    if (tail) {
      tail->next = std::move(added);
    } else {
      first_ = std::move(added);
    }
    tail = raw;
  }
}

// Defined here because deleting the chain needs the complete type of stage.
content_decoder::~content_decoder() = default;

void content_decoder::feed(std::string_view chunk, std::string& out) {
  if (first_) {
    first_->feed(chunk, out);
  } else {
    out.append(chunk);
  }
}

void content_decoder::finish() {
  if (first_) first_->finish();
}

}  // namespace lingofold
