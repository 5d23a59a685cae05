/*
 * Cuts a stream of writes into plain text and recognised escape sequences and passes each piece to
 * a handler in stream order. feed joins the bytes kept from the last write to the new ones; scan
 * then asks match_at at each possible start and either reports a sequence, steps over one byte as
 * text, or keeps an unfinished tail in held_. finish scans that tail again with nothing left to
 * wait for, so it belongs after the last feed.
 */
#include "set_loglevel/escape_sequences.h"

#include <algorithm>

namespace set_loglevel {

namespace {

constexpr char start_marker = '\x01';
constexpr char end_marker = '\x02';
constexpr char escape = '\x1b';
constexpr char bell = '\x07';

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_parameter(char c) { return (c >= '0' && c <= '9') || c == ';'; }

enum class match_kind { none, partial, complete };

struct match {
  match_kind kind = match_kind::none;
  std::size_t length = 0;
  bool control = false;        // form (a), else form (b)
  std::string_view body;       // the parameters, or the command text
  char command = 0;
};

// The sequence starting at `at`, if any; `partial` when the bytes end inside one.
match match_at(std::string_view b, std::size_t at) {
  match m;
  match partial;
  partial.kind = match_kind::partial;
  std::size_t i = at;
  if (b[i] == start_marker) ++i;
  // A start marker as the last byte may still be followed by ESC in the next write, so it counts
  // as partial, not as text.
  if (i == b.size()) return partial;
  if (b[i] != escape) return m;
  if (++i == b.size()) return partial;
  if (b[i] == '[') {
    const std::size_t body = ++i;
    while (i < b.size() && is_parameter(b[i])) ++i;
    if (i == b.size()) return partial;
    if (!is_ascii_letter(b[i])) return m;
    m.control = true;
    m.body = b.substr(body, i - body);
    m.command = b[i++];
  } else if (b[i] == ']') {
    const std::size_t body = ++i;
    const std::size_t bel = b.find(bell, body);
    if (bel == std::string_view::npos) return partial;
    m.body = b.substr(body, bel - body);
    i = bel + 1;
  } else {
    return m;
  }
  if (i < b.size() && b[i] == end_marker) ++i;
  m.kind = match_kind::complete;
  m.length = i - at;
  return m;
}

}  // namespace

void sequence_splitter::feed(std::string_view bytes, sequence_handler& handler) {
  if (held_.empty()) {
    scan(bytes, false, handler);
    return;
  }
  std::string joined = std::move(held_);
  // scan may store a new tail in held_, so the old one is moved out and held_ emptied first. The
  // views given to the handler point into joined and end with this call.
  held_.clear();
  joined.append(bytes);
  scan(joined, false, handler);
}

void sequence_splitter::finish(sequence_handler& handler) {
  if (held_.empty()) return;
  std::string rest = std::move(held_);
  held_.clear();
  scan(rest, true, handler);
}

void sequence_splitter::scan(std::string_view b, bool final, sequence_handler& handler) {
  std::size_t text_start = 0;
  const auto flush_text = [&](std::size_t end) {
    if (end > text_start) handler.text(b.substr(text_start, end - text_start));
  };
  for (std::size_t i = 0; i < b.size();) {
    if (b[i] != escape && b[i] != start_marker) {
      // Only these two can start a sequence; jump to the next one.
      const std::size_t next = b.find_first_of("\x1b\x01", i);
      i = next == std::string_view::npos ? b.size() : next;
      continue;
    }
    const match m = match_at(b, i);
    // An unfinished tail of 1024 bytes is still held; at 1025 its first byte falls through to the
    // text branch below.
    if (m.kind == match_kind::partial && !final && b.size() - i <= max_held) {
      flush_text(i);
      held_.assign(b.substr(i));
      return;
    }
    if (m.kind != match_kind::complete) {
      // Moving on by one byte finds a sequence that begins inside a failed one: ESC ESC [31m gives
      // the text ESC, then the control "31" with 'm'.
      ++i;
      continue;
    }
    flush_text(i);
    if (m.control) {
      handler.control(m.body, m.command);
    } else {
      handler.operating_system_command(m.body);
    }
    i += m.length;
    text_start = i;
  }
  flush_text(b.size());
}

std::optional<std::string_view> title_of(std::string_view command_text) {
  // "0;a;b" has two semicolons and so no title, while "2;" gives an empty title, which differs
  // from none.
  if (std::count(command_text.begin(), command_text.end(), ';') != 1) return std::nullopt;
  const std::size_t semicolon = command_text.find(';');
  const std::string_view kind = command_text.substr(0, semicolon);
  if (kind != "0" && kind != "2") return std::nullopt;
  return command_text.substr(semicolon + 1);
}

}  // namespace set_loglevel
