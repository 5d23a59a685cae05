// Reading the answer: the cut, the final record's parse with its depth limit, the
// reply's path, and the list form of the segments.
#include "lingofold/answer.h"
#include "lingofold/error.h"
#include "tests/support/test_relay.h"

#include <gtest/gtest.h>

namespace {

using namespace lingofold;

// The text is split at each "data:" and the last piece but one is wanted. "data: A\n\ndata:
// [DONE]\n\n" splits into "", " A\n\n" and " [DONE]\n\n", so the result is " A\n\n".
TEST(final_segment, is_the_segment_before_the_last) {
  struct example {
    std::string text;
    std::optional<std::string> segment;
  };
  const example examples[] = {
      {"", std::nullopt},
      {"no separator at all", std::nullopt},
      {"data: {\"a\": 1}", ""},  // one record: the segment before it is empty
      {"data: A\n\ndata: [DONE]\n\n", " A\n\n"},
      {"data: A\n\ndata: B\n\ndata: [DONE]", " B\n\n"},
      {"head data:x", "head "},
      {"data:data:", ""},
      {"Data: A\n\ndata: B", "Data: A\n\n"},  // case-sensitive
  };
  for (const auto& [text, segment] : examples) {
    const auto found = final_segment(text);
    // Fatal, because the next step reads the optional and must not do so when it is empty.
    ASSERT_EQ(found.has_value(), segment.has_value()) << text;
    if (segment) {
      EXPECT_EQ(std::string(*found), *segment) << text;
    }
  }
}

// The expected texts are raw strings, so their backslashes are characters of the output: the quote
// and the backslash gain one, control bytes become escapes, and the printable é stays as it is.
TEST(segments_list_form, quotes_and_escapes_each_segment) {
  EXPECT_EQ(segments_list_form(""), "['']");
  EXPECT_EQ(segments_list_form("data: {\"a\": 1}\n\ndata: [DONE]\n\n"), R"(['', ' {"a": 1}\n\n', ' [DONE]\n\n'])");
  EXPECT_EQ(segments_list_form("it's \\ \t\r\x01\x7f \u00e9"), R"(['it\'s \\ \t\r\x01\x7f é'])");
}

// A segment ends with the blank line of its record, so trailing line breaks must pass. Anything
// else after the value is an error, including a further event line or a second JSON value.
TEST(parse_record, allows_white_space_around_one_value) {
  EXPECT_EQ(parse_record(" \t\n{\"a\": [1]}\r\n\n")["a"][0], 1);
  EXPECT_THROW(parse_record(""), error);
  EXPECT_THROW(parse_record(" {\"a\": 1}\nevent: x\n"), error);
  EXPECT_THROW(parse_record("{\"a\": 1} {}"), error);
}

// An object that sorted its keys would begin with "a".
TEST(parse_record, keeps_the_order_of_the_answer) {
  const auto record = parse_record(R"({"z": 1, "a": 2})");
  EXPECT_EQ(record.begin().key(), "z");
}

// Nesting exactly at the limit is accepted. Far beyond it the parser must throw an error that can
// be caught; running out of stack would end the whole test process.
TEST(parse_record, refuses_deep_nesting_without_recursing) {
  const std::string at_limit = std::string(max_json_depth, '[') + std::string(max_json_depth, ']');
  EXPECT_NO_THROW(parse_record(at_limit));
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  try {
    parse_record(deep);
    FAIL() << "no failure";
  } catch (const error& e) {
    EXPECT_EQ(e.kind(), "JSONDecodeError");
    EXPECT_NE(std::string(e.what()).find("deeper than 1000"), std::string::npos);
  }
  // Objects nest through their member values, so the limit is checked for braces as well as for
  // brackets.
  const std::string deep_objects = [] {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "{\"a\": ";
    return text + "1" + std::string(100000, '}');
  }();
  EXPECT_THROW(parse_record(deep_objects), error);
}

// The cases walk the path message, content, parts, first part, and break it one step at a time. An
// absent member is a KeyError, a wrong type a TypeError and an empty array an IndexError.
TEST(reply_of, names_what_is_missing_or_of_the_wrong_kind) {
  struct example {
    std::string record;
    std::string kind;
    std::string text;
  };
  const example examples[] = {
      {R"({"x": 1})", "KeyError", "'message'"},
      {R"({"message": {}})", "KeyError", "'content'"},
      {R"({"message": {"content": {}}})", "KeyError", "'parts'"},
      {R"({"message": {"content": {"parts": []}}})", "IndexError", "'parts' is empty"},
      {R"({"message": {"content": {"parts": "x"}}})", "TypeError", "'parts' is a string, not an array"},
      {R"({"message": "x"})", "TypeError", "'message' is a string, not an object"},
      {R"([1])", "TypeError", "the final record is an array, not an object"},
  };
  for (const auto& [text, kind, message] : examples) {
    auto record = parse_record(text);
    try {
      reply_of(record);
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << text;
    } catch (const error& e) {
      EXPECT_EQ(e.kind(), kind) << text;
      EXPECT_EQ(e.what(), message) << text;
    }
  }
  auto record = parse_record(R"({"message": {"content": {"parts": ["hi", "ignored"]}}})");
  EXPECT_EQ(reply_of(record), "hi");
}

TEST(answer, an_event_stream_gives_its_final_reply) {
  const std::string answer = test_support::event_stream_answer("the whole reply", "conv-9");
  auto record = parse_record(*final_segment(answer));
  EXPECT_EQ(reply_of(record), "the whole reply");
  // Read after reply_of, which must therefore leave the other members of the record in place.
  EXPECT_EQ(record["conversation_id"], "conv-9");
}

}  // namespace
