/*
 * Turns a text in memory into token codes, one per call of Next. Init must come first: it keeps
 * the caller's pointer, cuts the length at the first end byte and resets the state. Next passes
 * blanks and comments, picks the token kind from one or two bytes, and leaves numbers and strings
 * to helpers that read through At and Skip and collect characters through Keep. Position, line and
 * text buffer are shared by these steps, so a token's text and value last only until the following
 * Next.
 */
#include "vorn/data/datalexer.h"

#include <charconv>
#include <cstring>

namespace VORN {

namespace {

struct Punctuation {
  char c;
  int token;
};
constexpr Punctuation kPunctuation[] = {
    {'!', 0},  {'"', 1},  {'#', 2},  {'$', 3},  {'%', 4},  {'&', 5},  {'\'', 6}, {'(', 7},  {')', 8},
    {'*', 9},  {'+', 10}, {',', 11}, {'-', 12}, {'.', 13}, {'/', 14}, {':', 15}, {';', 16}, {'<', 17},
    {'=', 18}, {'>', 19}, {'?', 20}, {'@', 21}, {'[', 22}, {'\\', 23}, {']', 24}, {'^', 25}, {'_', 26},
    {'`', 27}, {'~', 27}, {'{', 28}, {'|', 29}, {'}', 30},
};

struct Operator {
  char a, b;
  int token;
};
// Tried before kPunctuation when the flag is on: "<=" is then 33, and without the flag 17 followed
// by 18.
constexpr Operator kOperators[] = {
    {'=', '=', 31}, {'!', '=', 32}, {'<', '=', 33}, {'>', '=', 34}, {'+', '=', 35},
    {'-', '=', 36}, {'*', '=', 37}, {'/', '=', 38}, {'+', '+', 39}, {'-', '-', 40},
    {'<', '<', 41}, {'>', '>', 42}, {'&', '&', 43}, {'|', '|', 44},
};

bool IsDigit(uint8_t c) { return DataCharClassOf(c) == DataCharClass::kDigit; }
bool IsLetter(uint8_t c) { return DataCharClassOf(c) == DataCharClass::kLetter; }

}  // namespace

DataCharClass DataCharClassOf(uint8_t c) {
  // Has to precede the blank test, because 0 and 8 are also <= ' '.
  if (c == 0 || c == 8 || c >= 0x80) return DataCharClass::kEnd;
  if (c <= ' ' || c == 127) return DataCharClass::kSpace;
  if (c >= '0' && c <= '9') return DataCharClass::kDigit;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return DataCharClass::kLetter;
  return DataCharClass::kPunctuation;
}

void DataLexer::Init(const char* text, size_t length, bool operators, bool semicolonComments) {
  source_ = text;
  length_ = 0;
  // The text ends at its first end byte (zero, 8, or 0x80 and above).
  while (text && length_ < length && DataCharClassOf(static_cast<uint8_t>(text[length_])) != DataCharClass::kEnd)
    ++length_;
  pos_ = 0;
  operators_ = operators;
  semicolonComments_ = semicolonComments;
  line_ = 1;
  token_ = kTokenEnd;
  int_ = 0;
  float_ = 0;
  kept_ = 0;
  text_[0] = 0;
}

// Init cut the text before any zero byte, so a 0 from here can only mean the end; looking ahead
// needs no length check of its own.
uint8_t DataLexer::At(size_t ahead) const {
  return pos_ + ahead < length_ ? static_cast<uint8_t>(source_[pos_ + ahead]) : 0;
}

void DataLexer::Skip(size_t n) {
  for (size_t i = 0; i < n && pos_ < length_; ++i, ++pos_)
    if (source_[pos_] == '\n') ++line_;
}

void DataLexer::Keep(char c) {
  if (kept_ < sizeof text_ - 1) text_[kept_++] = c;
  text_[kept_] = 0;
}

int DataLexer::Next() {
  kept_ = 0;
  text_[0] = 0;
  int_ = 0;
  float_ = 0;
  for (;;) {
    const uint8_t c = At();
    if (c == 0) return token_ = kTokenEnd;
    if (DataCharClassOf(c) == DataCharClass::kSpace) {
      Skip();
    } else if (c == '/' && At(1) == '/') {
      while (At() && At() != '\n') Skip();
    } else if (c == '/' && At(1) == '*') {
      Skip(2);
      while (At() && !(At() == '*' && At(1) == '/')) Skip();
      Skip(2);
    } else if (c == ';' && semicolonComments_) {
      while (At() && At() != '\n') Skip();
    } else {
      break;
    }
  }
  const uint8_t c = At();
  if (IsLetter(c) || (c == '_' && (IsLetter(At(1)) || IsDigit(At(1)) || At(1) == '_'))) {
    while (IsLetter(At()) || IsDigit(At()) || At() == '_' || At() == ':') {
      Keep(static_cast<char>(At()));
      Skip();
    }
    return token_ = kTokenIdentifier;
  }
  // A minus directly before a digit belongs to the number even after another operand: "a-1" is an
  // identifier and the integer -1.
  if (IsDigit(c) || (c == '-' && IsDigit(At(1)))) return token_ = Number();
  if (c == '"') return token_ = String();
  if (operators_)
    for (const Operator& o : kOperators)
      if (c == static_cast<uint8_t>(o.a) && At(1) == static_cast<uint8_t>(o.b)) {
        Skip(2);
        return token_ = o.token;
      }
  Skip();
  for (const Punctuation& p : kPunctuation)
    if (c == static_cast<uint8_t>(p.c)) return token_ = p.token;
  return token_ = kTokenEnd;  // not reached: every other byte has a class of its own
}

int DataLexer::Number() {
  const bool negative = At() == '-';
  if (negative) {
    Keep('-');
    Skip();
  }
  int64_t value = 0;
  while (IsDigit(At())) {
    value = value * 10 + (At() - '0');
    // The cap keeps value * 10 inside 64 bits however many digits follow, and still lies beyond
    // the 32-bit range: 99999999999 stops at 4294967296 and ends as 2147483647.
    if (value > int64_t{1} << 32) value = int64_t{1} << 32;  // saturated below
    Keep(static_cast<char>(At()));
    Skip();
  }
  if (At() != '.') {
    if (negative) value = -value;
    int_ = static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value);
    return kTokenInteger;
  }
  Keep('.');
  Skip();
  while (IsDigit(At())) {
    Keep(static_cast<char>(At()));
    Skip();
  }
  // Without a digit behind it the 'e' stays unread: "1.5em" is the float 1.5 and the identifier
  // em.
  if ((At() == 'e' || At() == 'E') &&
      (IsDigit(At(1)) || ((At(1) == '+' || At(1) == '-') && IsDigit(At(2))))) {
    Keep('e');
    Skip();
    if (!IsDigit(At())) {
      Keep(static_cast<char>(At()));
      Skip();
    }
    while (IsDigit(At())) {
      Keep(static_cast<char>(At()));
      Skip();
    }
  }
  if (At() == 'f' || At() == 'F') Skip();
  float f = 0;
  // The sign is left out of the parse and applied afterwards: "-1.5f" keeps "-1.5", parses 1.5 and
  // gives -1.5.
  const char* start = text_[0] == '-' ? text_ + 1 : text_;
  std::from_chars(start, text_ + kept_, f);
  float_ = negative ? -f : f;
  return kTokenFloat;
}

int DataLexer::String() {
  Skip();  // the opening quote
  for (;;) {
    const uint8_t c = At();
    if (c == 0) break;
    if (c == '"') {
      Skip();
      break;
    }
    if (c == '\\') {
      const uint8_t e = At(1);
      // A backslash as the last byte is dropped and ends the string.
      if (e == 0) {
        Skip();
        break;
      }
      char out = static_cast<char>(e);
      switch (e) {
        case 'n': case '\n': out = '\n'; break;
        case 'a': out = '\a'; break;
        case 'b': out = '\b'; break;
        case 'f': out = '\f'; break;
        case 'r': out = '\r'; break;
        case 't': out = '\t'; break;
        case 'v': out = '\v'; break;
        default: break;
      }
      Keep(out);
      Skip(2);
      continue;
    }
    Keep(static_cast<char>(c));
    Skip();
  }
  return kTokenString;
}

}  // namespace VORN
