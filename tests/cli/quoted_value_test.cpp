// The quoted form of a value in "Invalid value" messages.
#include "lingofold/cli/quoted_value.h"

#include <gtest/gtest.h>

namespace lingofold::cli {
namespace {

TEST(cli_quoted_value, quotes_and_escapes) {
  struct quote_case {
    std::string value, quoted;
  };
  const quote_case cases[] = {
      {"2.5", "'2.5'"},
      {"", "''"},
      {"ab'c", "\"ab'c\""},           // a single quote alone: double quotes
      {"a\"b", "'a\"b'"},
      {"a'b\"c", "'a\\'b\"c'"},       // both: single quotes, the single one escaped
      {"\\x", "'\\\\x'"},
      {"\t\n\r", "'\\t\\n\\r'"},
      {"\x1b\x7f", "'\\x1b\\x7f'"},
      {"\u00a0é", "'\\xa0é'"},        // a no-break space cannot be printed, é can
      {"\u200b\u3000", "'\\u200b\\u3000'"},
      {"中文 ４", "'中文 ４'"},
      {"\U0001F600\U000E0001", "'\U0001F600\\U000e0001'"},
      {"\xed\xa0\x80", "'\\ud800'"},  // a lone surrogate
      {"a\xff", "'a\\udcff'"},        // a byte that is no UTF-8
      {"\xef\xbf\xbd", "'\xef\xbf\xbd'"},  // U+FFFD itself stands
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_value(c.value), c.quoted) << c.value;
}

}  // namespace
}  // namespace lingofold::cli
