// The id file byte for byte: what the writer produces, what the reader accepts,
// and how loading and saving meet the file system.
#include "lingofold/conversation_state.h"
#include "lingofold/error.h"
#include "lingofold/id_file.h"
#include "lingofold/logger.h"
#include "tests/support/captured_stream.h"
#include "tests/support/scratch_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>

namespace {

using lingofold::load_conversation_id;
using lingofold::pickle_conversation_id;
using lingofold::unpickle_conversation_id;
using testing::HasSubstr;

// Gives upper-case pairs with one space between them and none at the ends, the same form bytes()
// reads, so a failed comparison shows readable bytes.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char would index before the table. For 0x8C the indexes are 8 and
  // 12, giving "8C".
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// "80 04 4E 2E" -> bytes.
std::string bytes(const std::string& hex_text) {
  std::string out;
  // The step depends on what is found: one character for a space, two for a pair. Zero bytes are
  // pushed like any other, so the result can hold them.
  for (std::size_t i = 0; i < hex_text.size();) {
    if (hex_text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(hex_text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// 36 characters, the 0x24 in the length byte of the pickles below.
const std::string uuid_text = "cccccccc-cccc-1ccc-8ccc-cccccccccccc";

// The 51-byte worked example, with a frame length and a protocol of the test's choosing.
std::string uuid_pickle(int frame_length = 40, int protocol = 4) {
  // The layout is 2 bytes for the protocol, 9 for the frame opcode with its eight-byte length, 2
  // for the text opcode and length, 36 of text and 2 to close: 51 in all. The frame covers what
  // follows its length, 2 + 36 + 2 = 40. Another frame_length changes the stated number alone, so
  // the content no longer fits it.
  std::string out = bytes("80");
  out.push_back(static_cast<char>(protocol));
  out += bytes("95");
  out.push_back(static_cast<char>(frame_length));
  out += bytes("00 00 00 00 00 00 00 8C 24") + uuid_text + bytes("94 2E");
  return out;
}

// The message of the lingofold::error that `action` throws, or a note that it threw none.
template <typename Action>
std::string failure_of(Action action) {
  // Catches lingofold::error only. An exception of another type escapes and fails the test, so the
  // checks also pin the type.
  try {
    action();
  } catch (const lingofold::error& e) {
    return e.what();
  }
  // Contains none of the expected descriptions, so input that was wrongly accepted fails the
  // comparison.
  return "(no failure)";
}

std::string unpickle_failure(const std::string& data) {
  return failure_of([&] { unpickle_conversation_id(data); });
}

// ---------------------------------------------------------------------------
// The writer

TEST(IdFileWriter, WorkedExamples) {
  // Null is written without a frame. The empty string has one, of 4 bytes: 8C 00 94 2E.
  EXPECT_EQ(hex(pickle_conversation_id(std::nullopt)), "80 04 4E 2E");
  EXPECT_EQ(hex(pickle_conversation_id(std::string())), "80 04 95 04 00 00 00 00 00 00 00 8C 00 94 2E");

  const std::string uuid = pickle_conversation_id(uuid_text);
  EXPECT_EQ(uuid.size(), 51u);
  EXPECT_EQ(uuid, uuid_pickle());

  // 300 is 0x012C, too long for a one-byte length, so the text gets opcode 58 with four length
  // bytes, lowest first. The frame is 5 + 300 + 2 = 307, or 0x0133, and the file 11 + 307 = 318.
  const std::string long_text = pickle_conversation_id(std::string(300, 'a'));
  EXPECT_EQ(long_text.size(), 318u);
  EXPECT_EQ(hex(long_text.substr(0, 16)), "80 04 95 33 01 00 00 00 00 00 00 58 2C 01 00 00");
  EXPECT_EQ(long_text.substr(16, 300), std::string(300, 'a'));
  EXPECT_EQ(hex(long_text.substr(316)), "94 2E");
}

// One text on either side of a limit where the writer changes its form, with the size and leading
// bytes expected for it.
struct length_class {
  std::string name;
  std::string text;
  std::size_t file_size;
  std::string header;  // the bytes before the text
};

std::string e_acute(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "\xC3\xA9";
  return out;
}

// Two limits are crossed. From 256 bytes on the length takes four bytes and not one, and from
// 65536 on the frame is dropped: 2 + 5 + 65536 + 2 = 65545. The text of 65535 bytes still has a
// frame, although its length of 65542 is above that limit. 128 times e-acute would fit the short
// form if characters were counted, but its 256 bytes do not.
TEST(IdFileWriter, LengthClassesCountUtf8Bytes) {
  const std::vector<length_class> cases = {
      {"255 bytes, short form", std::string(255, 'x'), 270, "80 04 95 03 01 00 00 00 00 00 00 8C FF"},
      {"256 bytes, framed four-byte form", std::string(256, 'x'), 274,
       "80 04 95 07 01 00 00 00 00 00 00 58 00 01 00 00"},
      {"65535 bytes, framed, frame length 65542", std::string(65535, 'x'), 65553,
       "80 04 95 06 00 01 00 00 00 00 00 58 FF FF 00 00"},
      {"65536 bytes, no frame", std::string(65536, 'x'), 65545, "80 04 58 00 00 01 00"},
      {"200 x e-acute are 400 bytes", e_acute(200), 418, "80 04 95 97 01 00 00 00 00 00 00 58 90 01 00 00"},
      {"128 x e-acute are 256 bytes", e_acute(128), 274, "80 04 95 07 01 00 00 00 00 00 00 58 00 01 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = pickle_conversation_id(c.text);
    // The header is turned back into bytes for its length, which gives the place where the text
    // starts and, with the text's size, where the last two bytes are.
    const std::string header = bytes(c.header);
    EXPECT_EQ(file.size(), c.file_size);
    EXPECT_EQ(hex(file.substr(0, header.size())), c.header);
    EXPECT_EQ(file.substr(header.size(), c.text.size()), c.text);
    EXPECT_EQ(hex(file.substr(header.size() + c.text.size())), "94 2E");
    EXPECT_EQ(unpickle_conversation_id(file), c.text);
  }
}

// Null and the empty string are different values and must stay so: one reads back as no value, the
// other as a value that is "".
TEST(IdFileWriter, EveryFormReadsBack) {
  EXPECT_EQ(unpickle_conversation_id(pickle_conversation_id(std::nullopt)), std::nullopt);
  const auto empty = unpickle_conversation_id(pickle_conversation_id(std::string()));
  // Fatal, because the next line dereferences the optional.
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, "");
  EXPECT_EQ(unpickle_conversation_id(pickle_conversation_id(uuid_text)), uuid_text);
  // A lone surrogate from an answer survives the round trip.
  EXPECT_EQ(unpickle_conversation_id(pickle_conversation_id("a\xED\xA0\x80z")), "a\xED\xA0\x80z");
}

// ---------------------------------------------------------------------------
// The reader

struct readable {
  // An accepted input with the value it gives; no value stands for a pickled null.
  std::string name;
  std::string data;
  std::optional<std::string> value;
};

TEST(IdFileReader, AcceptsTheFormsOfProtocolsOneToFive) {
  // Protocol, text opcode, a length of 3 in four bytes, "abc", a memo opcode with its index, STOP.
  // Dropping the first two bytes leaves the protocol 1 form, which has no PROTO.
  const std::string abc3 = bytes("80 03 58 03 00 00 00 61 62 63 71 00 2E");
  // Reading stops at STOP, so further bytes do not matter. Memo opcodes may follow the value in
  // any number. A frame may end before STOP: 39 bytes cover the uuid pickle up to the 94. A new
  // frame may open when the current one is used up, or as its last nine bytes: the frame of 10
  // holds 4E and the whole nine-byte opcode of the next, whose single byte is STOP.
  const std::vector<readable> cases = {
      {"the worked example followed by further bytes", uuid_pickle() + "trailing\x80\x06", uuid_text},
      {"protocol 5", uuid_pickle(40, 5), uuid_text},
      {"frame length 39: STOP after the frame", uuid_pickle(39), uuid_text},
      {"protocol 3 form of abc", abc3, "abc"},
      {"protocol 2 form of abc", bytes("80 02 58 03 00 00 00 61 62 63 71 00 2E"), "abc"},
      {"protocol 1 form of abc", abc3.substr(2), "abc"},
      {"LONG_BINPUT", bytes("80 04 8C 03 61 62 63 72 00 00 00 00 2E"), "abc"},
      {"several memo opcodes", bytes("8C 01 61 94 71 00 94 2E"), "a"},
      {"BINUNICODE8", bytes("80 04 8D 02 00 00 00 00 00 00 00 68 69 94 2E"), "hi"},
      {"null in protocol 2", bytes("80 02 4E 2E"), std::nullopt},
      {"null without PROTO", bytes("4E 2E"), std::nullopt},
      {"a framed null", bytes("80 04 95 02 00 00 00 00 00 00 00 4E 2E"), std::nullopt},
      {"an empty frame", bytes("80 04 95 00 00 00 00 00 00 00 00 4E 2E"), std::nullopt},
      {"a frame opcode as a frame's last nine bytes",
       bytes("95 0A 00 00 00 00 00 00 00 4E 95 01 00 00 00 00 00 00 00 2E"), std::nullopt},
      {"a second frame after the first is used up",
       bytes("95 02 00 00 00 00 00 00 00 8C 00 95 02 00 00 00 00 00 00 00 94 2E"), ""},
      {"three-byte surrogate forms", bytes("8C 06 ED A0 80 ED BF BF 2E"), "\xED\xA0\x80\xED\xBF\xBF"},
      {"four-byte form of U+10FFFF", bytes("8C 04 F4 8F BF BF 2E"), "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the macro so that its result can be compared afterwards.
    std::optional<std::string> value;
    // The reader runs a second time only when the assertion fails, to put its description into the
    // message.
    ASSERT_NO_THROW(value = unpickle_conversation_id(c.data)) << unpickle_failure(c.data);
    EXPECT_EQ(value, c.value);
  }
}

struct unreadable {
  std::string name;
  std::string data;
  // Matched as a substring, so the rest of the wording may change.
  std::string description;  // a part of the failure's description
};

TEST(IdFileReader, RefusesEverythingElse) {
  // Byte positions in the descriptions count from the start of the file, so the opcode after PROTO
  // is at byte 2. With a frame of 32 the text needs 2 + 36 = 38 bytes and overruns it; with 41 the
  // frame would end at 52 in a file of 51. The nested frame is followed by zeros so that the outer
  // 20 bytes fit the file; otherwise the end of the file would be reported instead. Lengths of
  // eight FF bytes would wrap around if added to a position.
  const std::vector<unreadable> cases = {
      {"empty file", "", "empty"},
      {"protocol 6", uuid_pickle(40, 6), "protocol 6"},
      {"protocol 0 form of abc", bytes("56 61 62 63 0A 70 30 0A 2E"), "0x56 at byte 0"},
      {"the pickled number 5", bytes("80 04 4B 05 2E"), "0x4b at byte 2"},
      {"a zlib stream", bytes("78 9C 6B 60 00 00"), "0x78 at byte 0"},
      {"frame length 32: the text runs past the frame", uuid_pickle(32), "past the end of its frame"},
      {"frame length 41: the frame runs past the file", uuid_pickle(41), "past the end of the file"},
      {"the file ends before STOP", bytes("80 03 58 03 00 00 00 61 62 63 71 00"), "ends before STOP"},
      {"a framed file cut short", uuid_pickle().substr(0, 50), "frame of 40 bytes at byte 2 runs past the end of the file"},
      {"unframed text cut short", bytes("8C 05 61 62"), "past the end of the file"},
      {"length cut short", bytes("80 04 58 03 00"), "past the end of the file"},
      {"frame length cut short", bytes("80 04 95 04 00"), "past the end of the file"},
      {"PROTO without its number", bytes("80"), "past the end of the file"},
      {"STOP before the value", bytes("80 04 2E"), "STOP before the value"},
      {"a memo opcode before the value", bytes("80 04 94 4E 2E"), "memo opcode before the value"},
      {"BINPUT before the value", bytes("71 00 4E 2E"), "memo opcode before the value"},
      {"two values", bytes("80 04 4E 4E 2E"), "second value"},
      {"a text after null", bytes("4E 8C 00 2E"), "second value"},
      {"a frame opcode in the middle of a frame",
       bytes("95 14 00 00 00 00 00 00 00 95 02 00 00 00 00 00 00 00 4E 2E 00 00 00 00 00 00 00 00 00 00 00"),
       "frame opcode inside a frame"},
      {"BINUNICODE8 longer than the file", bytes("8D FF FF FF FF FF FF FF FF 61 2E"), "past the end of the file"},
      {"frame longer than any file", bytes("95 FF FF FF FF FF FF FF FF 4E 2E"), "past the end of the file"},
      {"overlong form", bytes("8C 02 C0 AF 94 2E"), "not well-formed UTF-8"},
      {"stray continuation byte", bytes("8C 01 80 94 2E"), "not well-formed UTF-8"},
      {"missing continuation byte", bytes("8C 02 E2 82 94 2E"), "not well-formed UTF-8"},
      {"above U+10FFFF", bytes("8C 04 F4 90 80 80 94 2E"), "not well-formed UTF-8"},
      {"a pickled list", bytes("80 04 5D 94 2E"), "0x5d"},
      {"a pickled truth value", bytes("80 04 88 2E"), "0x88"},
  };
  for (const auto& c : cases) {
    // In the UTF-8 rows, E2 82 lacks its third byte, and the 94 behind the text would pass for it,
    // so the check must stop at the text's own end.
    SCOPED_TRACE(c.name);
    EXPECT_THAT(unpickle_failure(c.data), HasSubstr(c.description));
  }
}

// ---------------------------------------------------------------------------
// Loading and saving

class IdFileOnDisk : public testing::Test {
 protected:
  // Points the program's cache folder into the scratch home and makes the folder for the id file,
  // since saving makes none. The file itself does not exist when a test starts.
  void SetUp() override {
    lingofold::cache_dir = home.path() / ".cache";
    std::filesystem::create_directories(lingofold::cache_dir / "lingofold");
  }
  // Handlers are kept outside the fixture, so one added by a test would go on writing records
  // during the next.
  void TearDown() override { lingofold::logger::remove_handlers(); }

  std::string load_failure(const std::filesystem::path& path) {
    return failure_of([&] { load_conversation_id(path); });
  }

  std::filesystem::path id_file() const { return lingofold::id_file_path(); }

  test_support::scratch_dir home;
};

TEST_F(IdFileOnDisk, PathIsUnderTheCacheFolder) {
  EXPECT_EQ(id_file(), home.path() / ".cache" / "lingofold" / "conversation_id");
}

TEST_F(IdFileOnDisk, LoadReadsTheFileAndNamesThePathWhenItCannot) {
  // Each failure is checked for the path and for the system's reason, as a user needs both to find
  // the trouble.
  EXPECT_THAT(load_failure(id_file()), HasSubstr(id_file().string()));
  EXPECT_THAT(load_failure(id_file()), HasSubstr("No such file or directory"));

  std::filesystem::create_directory(id_file());
  EXPECT_THAT(load_failure(id_file()), HasSubstr(id_file().string()));
  EXPECT_THAT(load_failure(id_file()), HasSubstr("Is a directory"));
  // The folder has to go before a file can be written at the same path.
  std::filesystem::remove(id_file());

  home.write(".cache/lingofold/conversation_id", uuid_pickle());
  EXPECT_EQ(load_conversation_id(id_file()), uuid_text);
}

TEST_F(IdFileOnDisk, SaveWritesTheIdThenItsDebugRecord) {
  const test_support::captured_stream capture(platform::std_stream::error);
  // The debug level is needed, as the record of a save is a debug record.
  lingofold::logger::add_handler({platform::std_stream::error, lingofold::logger::debug_level, false});

  lingofold::ns.conversation_id = uuid_text;
  lingofold::save_conversation_id();
  // The file must equal the hand-built pickle, so the check does not rest on the writer it tests.
  EXPECT_EQ(test_support::read_file(id_file()), uuid_pickle());
  EXPECT_THAT(capture.text(),
              HasSubstr("| DEBUG    | lingofold:save_conversation_id:"));
  EXPECT_THAT(capture.text(), HasSubstr(" -  ns.conversation_id: " + uuid_text + " saved\n"));

  lingofold::ns.conversation_id = std::nullopt;
  lingofold::save_conversation_id();
  EXPECT_EQ(hex(test_support::read_file(id_file())), "80 04 4E 2E");
  // A missing id is written as "null" in the log while the file holds the pickled null.
  EXPECT_THAT(capture.text(), HasSubstr(" -  ns.conversation_id: null saved\n"));
}

TEST_F(IdFileOnDisk, SaveReplacesTheWholeFileAndLeavesNothingElse) {
  // Much longer than the new content, so a save that overwrote in place without truncating would
  // leave a tail of z behind.
  home.write(".cache/lingofold/conversation_id", std::string(5000, 'z'));
  ::chmod(id_file().c_str(), 0640);
  lingofold::ns.conversation_id = "abc";
  lingofold::save_conversation_id();
  EXPECT_EQ(unpickle_conversation_id(test_support::read_file(id_file())), "abc");
  // 2 for the protocol, 9 for the frame and its length, 2 for the text opcode and length, 3 of
  // text and 2 to close.
  EXPECT_EQ(test_support::read_file(id_file()).size(), 18u);

  struct stat state {};
  ASSERT_EQ(::stat(id_file().c_str(), &state), 0);
  // The mask drops the file type bits, which st_mode holds along with the permissions.
  EXPECT_EQ(state.st_mode & 07777, 0640u) << "the replaced file's permissions carry over";

  // The id file is the one entry expected, so anything else left in the folder raises the count.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(id_file().parent_path())) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file stays behind";
}

TEST_F(IdFileOnDisk, SaveThroughALinkWritesTheLinkedFile) {
  const auto elsewhere = home.write("dotfiles/conversation_id", "old");
  // The link sits at the id path and its target in another folder. Replacing the path itself would
  // turn the link into a plain file and leave "old" in the target.
  std::filesystem::create_symlink(elsewhere, id_file());
  lingofold::ns.conversation_id = "abc";
  lingofold::save_conversation_id();
  // is_symlink looks at the link and does not follow it.
  EXPECT_TRUE(std::filesystem::is_symlink(id_file()));
  EXPECT_EQ(unpickle_conversation_id(test_support::read_file(elsewhere)), "abc");
}

// The function is passed as the action itself, so each call makes one attempt to save with the id
// held in ns at that moment.
std::string save_failure() { return failure_of(lingofold::save_conversation_id); }

TEST_F(IdFileOnDisk, SaveFailureNamesThePathAndLeavesTheFolderAsItWas) {
  const test_support::captured_stream capture(platform::std_stream::error);
  lingofold::logger::add_handler({platform::std_stream::error, lingofold::logger::debug_level, false});
  lingofold::ns.conversation_id = uuid_text;

  // A folder at the file's path.
  std::filesystem::create_directory(id_file());
  // The save must neither replace the folder nor remove it, which is checked below.
  std::string failure = save_failure();
  EXPECT_THAT(failure, HasSubstr(id_file().string()));
  EXPECT_THAT(failure, HasSubstr("Is a directory"));
  EXPECT_TRUE(std::filesystem::is_directory(id_file()));
  // remove() takes a folder only when it is empty, so this one goes before its parent. The removal
  // of the parent then throws if the failed save left a file there.
  std::filesystem::remove(id_file());

  // The folder of the id file removed during the run: the save makes no folder.
  std::filesystem::remove(id_file().parent_path());
  failure = save_failure();
  EXPECT_THAT(failure, HasSubstr(id_file().string()));
  EXPECT_THAT(failure, HasSubstr("No such file or directory"));
  EXPECT_FALSE(std::filesystem::exists(id_file().parent_path()));

  // Covers both attempts, since the capture started before the first. The record may follow only a
  // save that succeeded.
  EXPECT_THAT(capture.text(), testing::Not(HasSubstr("saved"))) << "no debug record after a failed save";
}

}  // namespace
