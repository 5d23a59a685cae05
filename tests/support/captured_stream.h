// What the program writes to one of its standard streams, caught in memory while
// this lives. The stream's previous destination comes back at the end of the
// scope, also when a failed assertion ends the test early.
#pragma once

#include "platform/std_stream.h"

#include <memory>
#include <string>
#include <string_view>

namespace test_support {

class captured_stream {
 public:
  explicit captured_stream(platform::std_stream stream)
      : stream_(stream), previous_(platform::current_sink(stream)), sink_(std::make_shared<collector>()) {
    platform::replace_sink(stream_, sink_);
  }
  ~captured_stream() { platform::replace_sink(stream_, previous_); }
  captured_stream(const captured_stream&) = delete;
  captured_stream& operator=(const captured_stream&) = delete;

  // Everything written so far.
  const std::string& text() const { return sink_->text; }

 private:
  struct collector : platform::stream_sink {
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
  };

  platform::std_stream stream_;
  std::shared_ptr<platform::stream_sink> previous_;
  std::shared_ptr<collector> sink_;
};

}  // namespace test_support
