#include "set_loglevel/sequence_filter.h"

#include <string>

namespace set_loglevel {

namespace {

// Gathers the text of one write so that it reaches the target in a single write.
class dropping_handler final : public sequence_handler {
 public:
  explicit dropping_handler(console* window) : window_(window) {}
  void text(std::string_view bytes) override { kept.append(bytes); }
  void control(std::string_view, char) override {}
  void operating_system_command(std::string_view text) override {
    if (window_ == nullptr) return;
    if (const auto title = title_of(text)) window_->set_title(*title);
  }
  std::string kept;

 private:
  console* window_;
};

}  // namespace

sequence_filter::sequence_filter(std::shared_ptr<platform::stream_sink> target, std::shared_ptr<console> window)
    : target_(std::move(target)), window_(std::move(window)) {}

sequence_filter::~sequence_filter() {
  try {
    flush();
  } catch (...) {
    // The process is going away; a held sequence start is all that is lost.
  }
}

void sequence_filter::write(std::string_view bytes) {
  dropping_handler handler(window_.get());
  splitter_.feed(bytes, handler);
  if (!handler.kept.empty()) target_->write(handler.kept);
}

void sequence_filter::flush() {
  dropping_handler handler(window_.get());
  splitter_.finish(handler);
  if (!handler.kept.empty()) target_->write(handler.kept);
}

}  // namespace set_loglevel
