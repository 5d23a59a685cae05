// A real X display for clipboard tests: an Xvfb server on a free display number,
// stopped when the test ends, and xclip to look at its clipboard.
#pragma once

#include <string>
#include <sys/types.h>

namespace command_test {

class xvfb_display {
 public:
  // Starts Xvfb and waits until it accepts clients. Throws std::runtime_error when
  // it cannot (Xvfb not installed, or it did not come up).
  xvfb_display();
  ~xvfb_display();
  xvfb_display(const xvfb_display&) = delete;
  xvfb_display& operator=(const xvfb_display&) = delete;

  // ":<number>", the value for DISPLAY.
  const std::string& name() const { return name_; }

  // Puts `text` on the clipboard (xclip keeps serving it in the background).
  void set_clipboard(const std::string& text) const;

  // The clipboard's text as another program pastes it; nothing on it gives "".
  std::string clipboard() const;

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace command_test
