// The request body to the byte: member order, the left-out conversation id, the
// default id fixed once, and the writer's escapes.
#include "lingofold/request_body.h"

#include <gtest/gtest.h>

namespace {

using namespace lingofold;

const std::string message_id = "aaaaaaaa-aaaa-1aaa-8aaa-aaaaaaaaaaaa";
const std::string conversation = "cccccccc-cccc-1ccc-8ccc-cccccccccccc";

// The full text expected for "hello" with the default conversation id. It is compared as a string
// and not as parsed JSON, so member order and the blanks after separators count too.
const std::string with_id =
    R"({"action": "next", "messages": [{"id": "aaaaaaaa-aaaa-1aaa-8aaa-aaaaaaaaaaaa", "author": {"role": "user"}, )"
    R"("role": "user", "content": {"content_type": "text", "parts": ["hello"]}}], "parent_message_id": "", )"
    R"("conversation_id": "cccccccc-cccc-1ccc-8ccc-cccccccccccc", "model": "text-davinci-002-render"})";
// The same text without the conversation member. That member with its separator takes 59 bytes,
// which is the difference between the sizes 301 and 242 checked below.
const std::string without_id =
    R"({"action": "next", "messages": [{"id": "aaaaaaaa-aaaa-1aaa-8aaa-aaaaaaaaaaaa", "author": {"role": "user"}, )"
    R"("role": "user", "content": {"content_type": "text", "parts": ["hello"]}}], "parent_message_id": "", )"
    R"("model": "text-davinci-002-render"})";

// `define_body` sets a default id that outlives the call and is shared by the whole process. Each
// test therefore starts from the same id and clears it afterwards, so that no test depends on
// which one ran before.
class request_body : public ::testing::Test {
 protected:
  void SetUp() override { define_body(conversation); }
  void TearDown() override { define_body(std::nullopt); }
};

TEST_F(request_body, worked_examples_to_the_byte) {
  const std::string first = write_json(body("hello", use_default_conversation_id{}, "", message_id));
  EXPECT_EQ(first, with_id);
  EXPECT_EQ(first.size(), 301u);
  // An empty string passed by the caller is an explicit choice: it is not replaced by the default
  // id that SetUp defined, and the member is left out.
  const std::string retry = write_json(body("hello", std::string(), "", message_id));
  EXPECT_EQ(retry, without_id);
  EXPECT_EQ(retry.size(), 242u);
}

TEST_F(request_body, the_road_example_is_437_bytes_of_ascii) {
  const std::string message =
      "将以下内容翻成English，不要自由发挥，列出2个版本: \nsome text";
  const std::string written = write_json(body(message, use_default_conversation_id{}, "", message_id));
  EXPECT_EQ(written.size(), 437u);
  for (const char c : written) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_NE(written.find(R"(["\u5c06\u4ee5\u4e0b\u5185\u5bb9\u7ffb\u6210English\uff0c)"), std::string::npos);
  EXPECT_NE(written.find(R"(\u7248\u672c: \nsome text"])"), std::string::npos);
}

TEST_F(request_body, null_and_empty_ids_leave_the_member_out_a_blank_does_not) {
  // Three ways to have no id follow: no default, an empty default, and none passed by the caller.
  // All must give the same bytes.
  define_body(std::nullopt);
  EXPECT_EQ(write_json(body("hello", use_default_conversation_id{}, "", message_id)), without_id);
  define_body(std::string());
  EXPECT_EQ(write_json(body("hello", use_default_conversation_id{}, "", message_id)), without_id);
  EXPECT_EQ(write_json(body("hello", std::nullopt, "", message_id)), without_id);
  // Only an empty string counts as no id. A single blank is kept and sent as it is.
  const auto blank = body("hello", std::string(" "), "", message_id);
  ASSERT_TRUE(blank.contains("conversation_id"));
  EXPECT_EQ(blank["conversation_id"], " ");
}

TEST_F(request_body, defaults_give_empty_ids_and_the_start_up_conversation) {
  const auto made = body("hello");
  EXPECT_EQ(made["messages"][0]["id"], "");
  EXPECT_EQ(made["parent_message_id"], "");
  EXPECT_EQ(made["conversation_id"], conversation);
  std::vector<std::string> keys;
  for (const auto& [key, value] : made.items()) keys.push_back(key);
  // The keys come in insertion order because the value is an ordered JSON object; the plain
  // nlohmann type would sort them by name.
  EXPECT_EQ(keys, (std::vector<std::string>{"action", "messages", "parent_message_id", "conversation_id", "model"}));
}

TEST_F(request_body, the_default_id_is_a_copy_taken_once) {
  std::optional<std::string> state = conversation;
  define_body(state);
  // Changing the caller's variable after the call must not show in later bodies, which would
  // happen if `define_body` kept a reference.
  state = "changed-later";
  EXPECT_EQ(body("hello")["conversation_id"], conversation);
  EXPECT_EQ(body("hello", std::string("new-id"))["conversation_id"], "new-id");
}

TEST_F(request_body, nothing_is_trimmed_and_results_share_nothing) {
  auto one = body("  hi\n", use_default_conversation_id{}, "", message_id);
  const auto two = body("  hi\n", use_default_conversation_id{}, "", message_id);
  EXPECT_EQ(write_json(one), write_json(two));
  EXPECT_NE(write_json(two).find(R"("parts": ["  hi\n"])"), std::string::npos);
  // Writes into one result, then checks a result made earlier and one made afterwards. A template
  // shared between calls would show "changed" in one of them.
  one["messages"][0]["author"]["role"] = "changed";
  EXPECT_EQ(two["messages"][0]["author"]["role"], "user");
  EXPECT_EQ(body("  hi\n")["messages"][0]["author"]["role"], "user");
}

// Each row pairs a text with its exact JSON form. DEL is escaped although JSON does not require
// it, and the slash is left alone. U+1F600 lies above U+FFFF and becomes a surrogate pair: less
// 0x10000 it is 0xF600, whose upper ten bits 0x3D give d83d and lower ten bits 0x200 give de00.
// The row with a NUL passes its length, as the string would otherwise end at "a".
TEST(write_json, escapes) {
  struct example {
    std::string text;
    std::string written;
  };
  const example examples[] = {
      {"\"\\\t/\u00e9\x7f\U0001F600", R"("\"\\\t/\u00e9\u007f\ud83d\ude00")"},
      {"\b\f\n\r\x01\x1f", R"("\b\f\n\r\u0001\u001f")"},
      {"~ !", R"("~ !")"},
      {"\u5c06\uff0c", R"("\u5c06\uff0c")"},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"\xff", R"("\ufffd")"},  // ill-formed UTF-8 goes out as U+FFFD
  };
  for (const auto& [text, written] : examples) {
    EXPECT_EQ(write_json(nlohmann::ordered_json(text)), written) << written;
  }
}

TEST(write_json, compact_form_with_blanks_after_separators) {
  // The input already has the expected form, so it must come back unchanged: keys in the order z,
  // a, m and not sorted, a blank after each comma and colon, and none inside empty brackets.
  const auto value = nlohmann::ordered_json::parse(R"({"z": [1, true, null, {}], "a": [], "m": 2.5})");
  EXPECT_EQ(write_json(value), R"({"z": [1, true, null, {}], "a": [], "m": 2.5})");
  EXPECT_EQ(write_json(nlohmann::ordered_json("\u00e9"), non_ascii::keep), "\"\u00e9\"");
}

}  // namespace
