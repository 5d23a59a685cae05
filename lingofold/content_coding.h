// Removing the gzip or deflate content coding of an answer body as it arrives.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace lingofold {

// Decodes a body whose Content-Encoding is `content_encoding` (a list, the coding
// applied last at its end). gzip, x-gzip and deflate (zlib or raw) are removed;
// when any other coding is listed the body passes through unchanged.
class content_decoder {
 public:
  explicit content_decoder(std::string_view content_encoding);
  ~content_decoder();
  content_decoder(const content_decoder&) = delete;
  content_decoder& operator=(const content_decoder&) = delete;

  // Appends what `chunk` decodes to. Throws lingofold::error ("ContentDecodingError").
  void feed(std::string_view chunk, std::string& out);
  // The body ended: fails when a compressed stream was cut short.
  void finish();

 private:
  struct stage;
  std::unique_ptr<stage> first_;  // the coding applied last, undone first
};

}  // namespace lingofold
