// A standard stream that takes the recognised escape sequences out of the text,
// for a stream that is not a terminal (or a console that cannot show them).
#pragma once

#include "platform/std_stream.h"
#include "set_loglevel/console.h"
#include "set_loglevel/escape_sequences.h"

#include <memory>

namespace set_loglevel {

class sequence_filter final : public platform::stream_sink {
 public:
  // Writes the remaining text to `target`. A title sequence sets the title of
  // `window` when there is one.
  sequence_filter(std::shared_ptr<platform::stream_sink> target, std::shared_ptr<console> window);
  ~sequence_filter() override;

  void write(std::string_view bytes) override;
  // Writes out a sequence start still held from the last write, as text.
  void flush();

 private:
  std::shared_ptr<platform::stream_sink> target_;
  std::shared_ptr<console> window_;
  sequence_splitter splitter_;
};

}  // namespace set_loglevel
