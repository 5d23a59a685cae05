/*
 * Builds the bytes for one write and hands them to the platform's writer. Whether standard output
 * is a terminal decides if the text goes out as it is or without its escape sequences.
 */
#include "lingofold/echo.h"

#include "platform/std_stream.h"

namespace lingofold {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_parameter(char c) { return (c >= '0' && c <= '9') || c == ';' || c == '?'; }

}  // namespace

std::string strip_escape_sequences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '\x1b' && pos + 1 < text.size() && text[pos + 1] == '[') {
      std::size_t end = pos + 2;
      while (end < text.size() && is_parameter(text[end])) ++end;
      // Only a closed sequence is dropped: "\x1b[1;31mHi" loses seven bytes and gives "Hi".
      // Otherwise the ESC is copied below and the scan resumes at the "[".
      if (end < text.size() && is_ascii_letter(text[end])) {
        pos = end + 1;
        continue;
      }
    }
    out += text[pos++];
  }
  return out;
}

void echo(std::string_view text, line_end end) {
  std::string bytes = platform::is_terminal(platform::std_stream::output) ? std::string(text)
                                                                          : strip_escape_sequences(text);
  if (end == line_end::line_break) bytes += '\n';
  platform::write(platform::std_stream::output, bytes);
}

}  // namespace lingofold
