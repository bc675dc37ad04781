// The lexer of the data-description language (typedb.h).
//
// The text is read byte by byte up to its length; a byte of 0x80 or above
// reads as a zero byte, and a zero byte, the byte 8 and the end of the text
// end it. Tokens:
//
//   46  end                 48  identifier        49  integer
//   50  float               51  string
//   0..30  single punctuation characters:
//       ! 0   " 1   # 2   $ 3   % 4   & 5   ' 6   ( 7   ) 8   * 9   + 10
//       , 11  - 12  . 13  / 14  : 15  ; 16  < 17  = 18  > 19  ? 20  @ 21
//       [ 22  \ 23  ] 24  ^ 25  _ 26  ` and ~ 27  { 28  | 29  } 30
//   31..44 with the operator flag: == != <= >= += -= *= /= ++ -- << >> && ||
//
// An identifier starts with a letter, or '_' and a letter, digit or '_', and
// runs over letters, digits, '_' and ':' ("KV::Math::Matrix44" is one). A
// number starts with a digit, or '-' and a digit: digits are an integer;
// digits, '.', digits, an exponent ('e' or 'E', a sign, digits) and an 'f'
// or 'F', all but the '.' optional, a float. A string runs between double
// quotes (or to the end of the text) with the escapes \n (also a backslash
// before a line break), \a \b \f \r \t \v; a backslash keeps any other
// character. "//" and "/*" ... "*/" are comments, and with the
// semicolon-comment flag ';' to the end of the line. Token texts keep their
// first 255 characters; lines count from 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VORN {

enum class DataCharClass : uint8_t { kEnd, kSpace, kDigit, kLetter, kPunctuation };
DataCharClass DataCharClassOf(uint8_t byte);

constexpr int kTokenStar = 9;
constexpr int kTokenComma = 11;
constexpr int kTokenDot = 13;
constexpr int kTokenSlash = 14;
constexpr int kTokenSemicolon = 16;
constexpr int kTokenOpenBracket = 22;
constexpr int kTokenCloseBracket = 24;
constexpr int kTokenOpenBrace = 28;
constexpr int kTokenCloseBrace = 30;
constexpr int kTokenEnd = 46;
constexpr int kTokenIdentifier = 48;
constexpr int kTokenInteger = 49;
constexpr int kTokenFloat = 50;
constexpr int kTokenString = 51;

class DataLexer {
 public:
  void Init(const char* text, size_t length, bool operators, bool semicolonComments);
  // The next token's code; kTokenEnd from the end of the text on.
  int Next();
  // The last token's value when it was an integer (saturated to 32 bits) or
  // a float; else 0.
  int32_t GetInt() const { return token_ == kTokenInteger ? int_ : 0; }
  float GetFloat() const { return token_ == kTokenFloat ? float_ : 0.0f; }
  // The last token's text (identifier, number or string contents).
  const char* Text() const { return text_; }
  int Line() const { return line_; }

 private:
  uint8_t At(size_t ahead = 0) const;
  void Skip(size_t n = 1);
  void Keep(char c);
  int Number();
  int String();

  const char* source_ = nullptr;
  size_t length_ = 0;
  size_t pos_ = 0;
  bool operators_ = false;
  bool semicolonComments_ = false;
  int line_ = 1;
  int token_ = kTokenEnd;
  int32_t int_ = 0;
  float float_ = 0;
  size_t kept_ = 0;
  char text_[256] = {};
};

}  // namespace VORN
