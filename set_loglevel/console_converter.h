// A standard stream on a console that cannot interpret escape sequences itself
// (older Windows): the recognised sequences are carried out as console calls.
#pragma once

#include "platform/std_stream.h"
#include "set_loglevel/console.h"
#include "set_loglevel/escape_sequences.h"

#include <memory>

namespace set_loglevel {

class console_converter final : public platform::stream_sink {
 public:
  explicit console_converter(std::shared_ptr<console> target);
  ~console_converter() override;

  void write(std::string_view bytes) override;
  // Writes out a sequence start still held from the last write, as text.
  void flush();

 private:
  std::shared_ptr<console> console_;
  sequence_splitter splitter_;
  text_style style_;
};

}  // namespace set_loglevel
