// The data-description lexer: token codes, identifiers over "::", numbers,
// string escapes, comments and the end of the text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vorn/data/datalexer.h"

namespace {

// Collects codes up to the first end token, then asks once more, since the lexer must keep
// reporting the end.
std::vector<int> Tokens(const std::string& text, bool operators = true, bool semicolonComments = false) {
  VORN::DataLexer lex;
  lex.Init(text.data(), text.size(), operators, semicolonComments);
  std::vector<int> out;
  for (int t = lex.Next(); t != VORN::kTokenEnd; t = lex.Next()) out.push_back(t);
  EXPECT_EQ(lex.Next(), VORN::kTokenEnd);
  return out;
}

TEST(VornDataLexer, TokenCodes) {
  struct Case {
    const char* text;
    std::vector<int> tokens;
  };
  // Code 1 would be the quote, which opens a string instead. A lone "_" is 26 but "__" is an
  // identifier, and "`" and "~" share 27. In "7e" the exponent has no digits, so it splits into
  // integer 49 and identifier 48.
  const Case cases[] = {
      {"!\"", {0, 51}},  // a quote opens a string that the end closes
      {"#$%&'()*+,-.", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"/ :;< = >?@[\\]^", {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
      {"_ ` ~ { | }", {26, 27, 27, 28, 29, 30}},
      {"== != <= >= += -= *= /= ++ -- << >> && ||", {31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44}},
      {"KV::Math::Matrix44 _x9 __ a_b", {48, 48, 48, 48}},
      {"12 -3 1.5 -1.5e3f 2.e-2F 7e", {49, 49, 50, 50, 50, 49, 48}},
      {"a // to the end\nb /* over\nlines */ c /* cut", {48, 48, 48}},
      {"\x01\x7F\t\n a", {48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Tokens(c.text), c.tokens);
  }
  // With operators off, "==" stays two single "=" tokens.
  EXPECT_EQ(Tokens("==", false), (std::vector<int>{18, 18}));
  EXPECT_EQ(Tokens("a ; comment\nb", true, true), (std::vector<int>{48, 48}));
}

TEST(VornDataLexer, ValuesTextsAndLines) {
  const std::string text =
      "KV::Math::Matrix44 -1.5e3f 2147483648 \"a\\nb\\\nc\\a\\b\\f\\r\\t\\v\\q\\\"\" \"open";
  VORN::DataLexer lex;
  lex.Init(text.data(), text.size(), true, false);
  EXPECT_EQ(lex.Next(), VORN::kTokenIdentifier);
  EXPECT_STREQ(lex.Text(), "KV::Math::Matrix44");
  EXPECT_EQ(lex.Next(), VORN::kTokenFloat);
  EXPECT_FLOAT_EQ(lex.GetFloat(), -1500.0f);
  // The integer value is 0 when the token is a float.
  EXPECT_EQ(lex.GetInt(), 0);
  EXPECT_EQ(lex.Next(), VORN::kTokenInteger);
  EXPECT_EQ(lex.GetInt(), 2147483647);  // saturated
  EXPECT_EQ(lex.Next(), VORN::kTokenString);
  // A backslash before a real line break keeps the break, and an unknown escape such as \q gives
  // the bare letter.
  EXPECT_STREQ(lex.Text(), "a\nb\nc\a\b\f\r\t\vq\"");
  // Only the real line break inside the string advances the line; the escaped \n does not.
  EXPECT_EQ(lex.Line(), 2);
  EXPECT_EQ(lex.Next(), VORN::kTokenString);
  EXPECT_STREQ(lex.Text(), "open");
  EXPECT_EQ(lex.Next(), VORN::kTokenEnd);

  const std::string longName(300, 'n');
  lex.Init(longName.data(), longName.size(), true, false);
  EXPECT_EQ(lex.Next(), VORN::kTokenIdentifier);
  // Text is cut to 255 characters, but all 300 are consumed, so no second identifier follows.
  EXPECT_EQ(std::strlen(lex.Text()), 255u);
  EXPECT_EQ(lex.Next(), VORN::kTokenEnd);

  // A byte of 0x80 or above, and the byte 8, end the text.
  EXPECT_EQ(Tokens("a \x80 b"), (std::vector<int>{48}));
  // Byte 8 differs from bytes 1 and 0x7F, which the token table shows being skipped.
  EXPECT_EQ(Tokens("a \x08 b"), (std::vector<int>{48}));
}

}  // namespace
