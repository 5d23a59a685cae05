// Finds the escape sequences that the console colour handling recognises in a
// stream of writes:
//   (a) [0x01] ESC "[" {digit or ";"} letter [0x02]
//   (b) [0x01] ESC "]" {anything but BEL} BEL [0x02]
// Anything else, other escape sequences included, is text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace set_loglevel {

class sequence_handler {
 public:
  virtual ~sequence_handler() = default;
  virtual void text(std::string_view bytes) = 0;
  // Form (a): the parameters (digits and ";") and the letter.
  virtual void control(std::string_view parameters, char command) = 0;
  // Form (b): what stands between "ESC]" and BEL.
  virtual void operating_system_command(std::string_view text) = 0;
};

// Splits writes into text and sequences. A sequence cut by the end of a write is
// held and completed by the next one, so a writer that splits it loses nothing;
// a held start that grows past `max_held` bytes is text after all.
class sequence_splitter {
 public:
  static constexpr std::size_t max_held = 1024;

  void feed(std::string_view bytes, sequence_handler& handler);
  // Hands what is still held over as text (at the end of the process).
  void finish(sequence_handler& handler);

 private:
  void scan(std::string_view bytes, bool final, sequence_handler& handler);
  std::string held_;
};

// The window-title rule of form (b): exactly one ";" with "0" or "2" before it.
// Returns the title, or nothing.
std::optional<std::string_view> title_of(std::string_view command_text);

}  // namespace set_loglevel
