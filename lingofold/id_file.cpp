/*
 * Turns the conversation id into a small pickle and back, and moves it between ns.conversation_id
 * and the disk. Writing picks the shortest opcode form that holds the text's length. Reading is a
 * strict loop over single opcodes that lets one value through and refuses every opcode it does not
 * know. A std::system_error from the disk becomes an "OSError", while bad content comes out as an
 * "UnpicklingError". cache_dir must be set before the path is asked for or the id is saved, since
 * the path is built from it on each call.
 */
#include "lingofold/id_file.h"

#include "lingofold/conversation_state.h"
#include "lingofold/logger.h"
#include "platform/files.h"
#include "unicode/unicode_text.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <system_error>

namespace lingofold {

namespace {

// The pickle opcodes that store one text or the null value.
enum opcode : unsigned char {
  op_proto = 0x80,
  op_frame = 0x95,
  op_none = 0x4E,
  op_short_binunicode = 0x8C,
  op_binunicode = 0x58,
  op_binunicode8 = 0x8D,
  op_memoize = 0x94,
  op_binput = 0x71,
  op_long_binput = 0x72,
  op_stop = 0x2E,
};

constexpr int highest_protocol = 5;  // the reader's
constexpr char written_protocol = 4;

// Appends the lowest `bytes` bytes of `value`, low byte first: 300 in four bytes goes out as 2C 01
// 00 00. Higher bits are dropped silently, so the caller must pick a width that holds the value.
void append_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

[[noreturn]] void unreadable(const std::string& why) { throw error("UnpicklingError", why); }

std::string at_byte(std::size_t offset) { return " at byte " + std::to_string(offset); }

// Walks the bytes, keeping track of the frame the reading is in.
class opcode_reader {
 public:
  explicit opcode_reader(std::string_view bytes) : bytes_(bytes) {}

  // Does more than answer: a frame read to its last byte is closed here, so that the next opcode
  // is measured against the file again. The opcode loop must call it before each opcode; otherwise
  // the byte after a frame would be refused as running past that frame.
  bool at_end() {
    leave_used_frame();
    return pos_ >= bytes_.size();
  }
  std::size_t pos() const { return pos_; }
  bool in_frame() const { return frame_end_ != no_frame; }
  // Has a meaning only while in_frame() holds; outside a frame it would measure the distance to
  // the no_frame marker.
  std::size_t frame_left() const { return frame_end_ - pos_; }

  unsigned char next_byte(const char* what, std::size_t opcode_at) {
    return static_cast<unsigned char>(take(1, what, opcode_at).front());
  }

  // Goes from the highest byte down, shifting as it goes: 2C 01 gives 1 first, then 256 + 44 =
  // 300. A `count` above 8 would push the top bytes out of the result.
  std::uint64_t next_le(int count, const char* what, std::size_t opcode_at) {
    const std::string_view raw = take(static_cast<std::uint64_t>(count), what, opcode_at);
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(raw[static_cast<std::size_t>(i)]);
    return value;
  }

  // `count` bytes, which must end inside the current frame and inside the file.
  std::string_view take(std::uint64_t count, const char* what, std::size_t opcode_at) {
    const std::size_t limit = in_frame() ? frame_end_ : bytes_.size();
    // Compared by subtraction because pos_ + count could wrap around when the file claims a length
    // near 2^64. limit - pos_ cannot wrap, as pos_ never passes the limit.
    if (count > limit - pos_) {
      unreadable(std::string(what) + " of the opcode" + at_byte(opcode_at) + " runs past the end of " +
                 (in_frame() ? "its frame" : "the file"));
    }
    const std::string_view taken = bytes_.substr(pos_, static_cast<std::size_t>(count));
    pos_ += static_cast<std::size_t>(count);
    return taken;
  }

  // Expects pos_ just past the frame header, since `length` counts from there. A length of 0 gives
  // a frame that the next at_end closes at once.
  void start_frame(std::uint64_t length, std::size_t opcode_at) {
    if (length > bytes_.size() - pos_) {
      unreadable("frame of " + std::to_string(length) + " bytes" + at_byte(opcode_at) +
                 " runs past the end of the file");
    }
    frame_end_ = pos_ + static_cast<std::size_t>(length);
  }

 private:
  static constexpr std::size_t no_frame = std::numeric_limits<std::size_t>::max();

  void leave_used_frame() {
    if (in_frame() && pos_ == frame_end_) frame_end_ = no_frame;
  }

  // A view, not a copy: the bytes given to the constructor must outlive the reader and every view
  // that take hands out.
  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::size_t frame_end_ = no_frame;
};

}  // namespace

std::filesystem::path id_file_path() { return cache_dir / "lingofold" / "conversation_id"; }

std::string pickle_conversation_id(const std::optional<std::string>& id) {
  std::string out{static_cast<char>(op_proto), written_protocol};
  if (!id) {
    out.push_back(static_cast<char>(op_none));
    out.push_back(static_cast<char>(op_stop));
    return out;
  }
  const std::uint64_t n = id->size();
  // Texts below 64 KiB go in a frame: the frame length counts everything after
  // its header up to and including STOP.
  if (n <= 0xFF) {
    out.push_back(static_cast<char>(op_frame));
    // The 4 stands for the text opcode, its one length byte, MEMOIZE and STOP: an id of 36 bytes
    // gives a frame of 40.
    append_le(out, n + 4, 8);
    out.push_back(static_cast<char>(op_short_binunicode));
    append_le(out, n, 1);
  } else if (n <= 0xFFFF) {
    out.push_back(static_cast<char>(op_frame));
    // Three more than in the short form, because the length field takes four bytes instead of one:
    // 300 bytes of text give 307.
    append_le(out, n + 7, 8);
    out.push_back(static_cast<char>(op_binunicode));
    append_le(out, n, 4);
  } else if (n <= 0xFFFFFFFF) {
    out.push_back(static_cast<char>(op_binunicode));
    append_le(out, n, 4);
  } else {
    out.push_back(static_cast<char>(op_binunicode8));
    append_le(out, n, 8);
  }
  out += *id;
  out.push_back(static_cast<char>(op_memoize));
  out.push_back(static_cast<char>(op_stop));
  return out;
}

std::optional<std::string> unpickle_conversation_id(std::string_view bytes) {
  if (bytes.empty()) unreadable("the file is empty");
  opcode_reader reader(bytes);
  // Kept apart from `value` because null is a valid value: an empty optional alone could not tell
  // "null was read" from "nothing read yet".
  bool have_value = false;
  std::optional<std::string> value;

  const auto read_text = [&](std::uint64_t length, std::size_t opcode_at) {
    const std::string_view text = reader.take(length, "the text", opcode_at);
    if (!unicode::is_well_formed_utf8(text, true)) unreadable("the text" + at_byte(opcode_at) + " is not well-formed UTF-8");
    value = std::string(text);
  };
  const auto one_value = [&](std::size_t opcode_at) {
    if (have_value) unreadable("a second value" + at_byte(opcode_at));
    have_value = true;
  };
  const auto after_value = [&](std::size_t opcode_at) {
    if (!have_value) unreadable("a memo opcode before the value" + at_byte(opcode_at));
  };

  // Left by returning at STOP or by throwing; bytes after STOP are not looked at.
  for (;;) {
    if (reader.at_end()) unreadable("the file ends before STOP");
    // Taken before the reading moves on, so that error texts point at the opcode itself and not at
    // its operands.
    const std::size_t at = reader.pos();
    const unsigned char op = reader.next_byte("", at);
    switch (op) {
      case op_proto: {
        const unsigned protocol = reader.next_byte("the protocol number", at);
        if (protocol > highest_protocol) unreadable("unsupported protocol " + std::to_string(protocol));
        break;
      }
      case op_frame: {
        // Inside a frame, a FRAME may only be its last nine bytes: its length
        // must be what is left.
        if (reader.in_frame() && reader.frame_left() != 8) unreadable("a frame opcode inside a frame" + at_byte(at));
        const std::uint64_t length = reader.next_le(8, "the frame length", at);
        reader.start_frame(length, at);
        break;
      }
      case op_none:
        one_value(at);
        value = std::nullopt;
        break;
      case op_short_binunicode:
        one_value(at);
        read_text(reader.next_le(1, "the text length", at), at);
        break;
      case op_binunicode:
        one_value(at);
        read_text(reader.next_le(4, "the text length", at), at);
        break;
      case op_binunicode8:
        one_value(at);
        read_text(reader.next_le(8, "the text length", at), at);
        break;
      // The memo opcodes leave the result as it is: no accepted opcode fetches from the memo, so
      // an index is read just to step over it.
      case op_memoize:
        after_value(at);
        break;
      case op_binput:
        after_value(at);
        reader.next_le(1, "the memo index", at);
        break;
      case op_long_binput:
        after_value(at);
        reader.next_le(4, "the memo index", at);
        break;
      case op_stop:
        if (!have_value) unreadable("STOP before the value" + at_byte(at));
        return value;
      default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x", op);
        unreadable(std::string("no id pickle: opcode ") + hex + at_byte(at));
      }
    }
  }
}

std::optional<std::string> load_conversation_id(const std::filesystem::path& path) {
  std::string bytes;
  try {
    bytes = platform::read_file(path);
  } catch (const std::system_error& e) {
    throw error("OSError", e.what());
  }
  return unpickle_conversation_id(bytes);
}

// Takes the id as it stands at the time of the call. The debug record comes after the write, so it
// appears only when replacing the file did not throw.
void save_conversation_id() {
  const std::optional<std::string>& id = ns.conversation_id;
  const std::filesystem::path path = id_file_path();
  try {
    platform::replace_file(path, pickle_conversation_id(id));
  } catch (const std::system_error& e) {
    throw error("OSError", e.what());
  }
  // A null id reads as in the chat exchange's records.
  logger::debug(" ns.conversation_id: " + id.value_or("null") + " saved");
}

}  // namespace lingofold
