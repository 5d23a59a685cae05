// How a reply is shown, and which replies count as empty, when the relay sends
// something other than text.
#include "lingofold/reply_text.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(ReplyText, EveryKindOfJsonValue) {
  struct row {
    json reply;
    std::string shown;
    bool empty;
  };
  const std::vector<row> rows{
      {"早上好\n", "早上好\n", false},
      {"", "", true},
      {"0", "0", false},
      {nullptr, "", true},
      {true, "true", false},
      {false, "false", true},
      {42, "42", false},
      {0, "0", true},
      {-1, "-1", false},
      {1.5, "1.5", false},
      {0.0, "0.0", true},
      {json::array({"a", 1}), "[\"a\",1]", false},
      {json::array(), "[]", true},
      {json::object({{"k", "v"}}), "{\"k\":\"v\"}", false},
      {json::object(), "{}", true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(lingofold::reply_text(r.reply), r.shown) << r.reply.dump();
    EXPECT_EQ(lingofold::is_empty_reply(r.reply), r.empty) << r.reply.dump();
  }
}

}  // namespace
