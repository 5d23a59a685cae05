/*
 * Checks whole-number parsing, white-space stripping, UTF-8 validation and repair, upper-casing
 * and display width against fixed inputs. Non-ASCII text is spelled as byte escapes, so the cases
 * do not depend on the source file's encoding.
 */
#include "unicode/unicode_text.h"

#include <gtest/gtest.h>

namespace {

// Values are compared as text because the 23-digit case does not fit in 64 bits. The assertion
// stops the test before an empty result is dereferenced.
TEST(WholeNumber, AcceptsTheIntegerRule) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"10", "10"},        {" 10 ", "10"},  {"+10", "10"},   {"010", "10"},  {"1_0", "10"},
      {"-5", "-5"},        {"-0", "0"},     {"\xef\xbc\x94", "4"} /* full-width 4 */,
      {"\xd9\xa3", "3"} /* Arabic-Indic 3 */, {"\xe3\x80\x80" "7\t", "7"} /* U+3000 around */,
      {"99999999999999999999999", "99999999999999999999999"},
  };
  for (const auto& c : cases) {
    const auto parsed = unicode::parse_whole_number(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->to_string(), c.value) << c.text;
  }
}

TEST(WholeNumber, RefusesEverythingElse) {
  // Some literals are split because a hexadecimal escape takes every hex digit after it: "\x8b1"
  // would be one escape, not a byte and the digit 1.
  for (const char* text : {"", " ", "10.0", "0x10", "1__0", "_10", "10_", "+", "- 5", "1e3", "debug",
                           "\xe2\x80\x8b" "1" /* U+200B is no white space */}) {
    EXPECT_FALSE(unicode::parse_whole_number(text).has_value()) << text;
  }
}

TEST(WholeNumber, ClampsToInt64) {
  EXPECT_EQ(unicode::parse_whole_number("99999999999999999999")->clamped(), INT64_MAX);
  EXPECT_EQ(unicode::parse_whole_number("-99999999999999999999")->clamped(), INT64_MIN);
  // The lowest 64-bit value itself, which fits without clamping.
  EXPECT_EQ(unicode::parse_whole_number("-9223372036854775808")->clamped(), INT64_MIN);
  EXPECT_EQ(unicode::parse_whole_number("-12")->clamped(), -12);
}

// Only the ends are stripped, so inner runs of spaces stay. U+3000, U+0085 and the separators 0x1C
// and 0x1F count as white space; U+200B does not.
TEST(Strip, UsesTheWhiteSpaceSet) {
  EXPECT_EQ(unicode::strip("  hello   world  "), "hello   world");
  EXPECT_EQ(unicode::strip("\xe3\x80\x80x\xe3\x80\x80"), "x");
  EXPECT_EQ(unicode::strip("\xe2\x80\x8bx"), "\xe2\x80\x8bx");
  EXPECT_EQ(unicode::strip("\x1c\x1fx\xc2\x85"), "x");
  EXPECT_EQ(unicode::strip(" \t\n"), "");
}

TEST(Utf8, WellFormedness) {
  EXPECT_TRUE(unicode::is_well_formed_utf8("abc \xc3\xa9 \xf0\x9f\x98\x80"));
  EXPECT_FALSE(unicode::is_well_formed_utf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(unicode::is_well_formed_utf8("\xf4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(unicode::is_well_formed_utf8("\x80"));
  EXPECT_FALSE(unicode::is_well_formed_utf8("\xe2\x82"));
  // These bytes encode the surrogate U+D800, which is refused unless the second argument is true.
  EXPECT_FALSE(unicode::is_well_formed_utf8("\xed\xa0\x80"));
  EXPECT_TRUE(unicode::is_well_formed_utf8("\xed\xa0\x80", true));
  // Eight digits and a two-byte character come first, so the surrogate starts at byte 10.
  EXPECT_EQ(unicode::first_ill_formed_byte("12345678\xc3\xa9\xed\xa0\x80"), 10u);  // past an ASCII run
  EXPECT_EQ(unicode::first_ill_formed_byte("\xc3\xa9"), std::string_view::npos);
  EXPECT_EQ(unicode::to_valid_utf8("a\xff" "b"), "a\xef\xbf\xbd" "b");
}

TEST(Text, UpperAndWidth) {
  EXPECT_EQ(unicode::to_upper("debug"), "DEBUG");
  EXPECT_EQ(unicode::to_upper("\xc4\xb1nfo"), "INFO");  // dotless i
  // Two ideographs of two columns each give 4, although they take six bytes.
  EXPECT_EQ(unicode::display_width("\xe4\xb8\xad\xe6\x96\x87"), 4);
  EXPECT_EQ(unicode::display_width("abc"), 3);
}

}  // namespace
