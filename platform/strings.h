// Value string types and text helpers.
//
// SystemString keeps up to 63 characters inside the object and longer texts in
// heap blocks tagged "SYSTEM::STRING"; ShortString keeps 15 and takes longer
// ones from the game allocator; SystemWideString is the 16-bit (UTF-16 unit)
// form of SystemString; FormatString fills numbered placeholders "{0}", "{1}".
// Copying copies the text; the text is always zero-terminated.
#pragma once

#include <cstdint>

class SystemWideString;

class SystemString {
 public:
  static constexpr int kInlineCapacity = 63;

  // A position inside a string: {current, start of the text, end of the text}.
  struct Iterator {
    char* cur;
    char* start;
    char* end;
  };

  SystemString();
  // Copies the text. A null text is refused (reported) and gives the empty string.
  SystemString(const char* text);  // NOLINT: converting, as the string type of the program
  SystemString(const SystemString& other);
  SystemString(int count, char c);
  ~SystemString();
  SystemString& operator=(const SystemString& other);

  void Assign(const char* text);
  void AssignCopy(const SystemString& other);
  void Swap(SystemString& other);

  Iterator Begin();
  Iterator End();
  Iterator At(int position);
  void Insert(Iterator position, const char* first, const char* last);
  Iterator Erase(Iterator first, Iterator last);
  static char* CopyRange(const char* first, const char* last, char* destination);

  void Append(const SystemString& other);
  void AppendText(const char* text);
  static SystemString Concat(const SystemString& a, const SystemString& b);
  static SystemString ConcatText(const SystemString& a, const char* text);

  static SystemString FromInt(int value);
  static SystemString FromIntOf(const int* field);
  static SystemString FromFloat(float value);
  int ToInt() const;
  // Upper-cases the ASCII letters in place (other bytes stay).
  void MakeUpper();
  SystemWideString ToWide() const;
  SystemString Latin1ToUTF8() const;

  void Reserve(int capacity);
  const char* Text() const { return text_; }
  int Length() const { return length_; }
  int Capacity() const { return capacity_; }
  bool IsInline() const { return text_ == inline_; }

 private:
  void InitFrom(const char* text, int length);
  void Release();

  int32_t length_;
  int32_t capacity_;
  char inline_[kInlineCapacity + 1];
  char* text_;
};

class ShortString {
 public:
  static constexpr int kInlineCapacity = 15;

  ShortString();
  ShortString(const char* text);  // NOLINT: null gives the empty string
  ShortString(const ShortString& other);
  ~ShortString();
  ShortString& operator=(const ShortString& other);

  void Fill(int count, char c);
  void Append(const ShortString& other);
  void Insert(int position, const char* first, const char* last);
  void Reserve(int capacity);

  const char* Text() const { return text_; }
  int Length() const { return length_; }
  int Capacity() const { return capacity_; }
  bool IsInline() const { return text_ == inline_; }

 private:
  void Release();

  int32_t length_;
  int32_t capacity_;
  char inline_[kInlineCapacity + 1];
  char* text_;
};

class SystemWideString {
 public:
  static constexpr int kInlineCapacity = 63;

  SystemWideString();
  // Copies zero-terminated 16-bit text; null is refused (reported) and gives
  // the empty string.
  SystemWideString(const char16_t* text);  // NOLINT
  SystemWideString(int count, char16_t unit);
  SystemWideString(const SystemWideString& other);
  ~SystemWideString();
  SystemWideString& operator=(const SystemWideString& other);

  void Assign(const SystemWideString& other);
  void Swap(SystemWideString& other);
  SystemString ToUTF8() const;

  // Builds the string from a range of units (used by the UTF-8 decoder).
  static SystemWideString FromUnits(const char16_t* units, int count);

  const char16_t* Text() const { return text_; }
  int Length() const { return length_; }
  int Capacity() const { return capacity_; }
  bool IsInline() const { return text_ == inline_; }

 private:
  void InitFrom(const char16_t* units, int count);
  void Release();

  int32_t length_;
  int32_t capacity_;
  char16_t inline_[kInlineCapacity + 1];
  char16_t* text_;
};

class FormatString : public SystemString {
 public:
  explicit FormatString(const char* format) : SystemString(format) {}

  // Each replaces every "{n}" of the next placeholder number n by its argument.
  FormatString& Arg(int value);
  FormatString& ArgText(const char* text);
  FormatString& ArgString(const SystemString& text);
  FormatString& ArgByte(uint8_t value);

  static SystemString ApplyTwoInts(const char* format, int first, int second);
  static SystemString ApplyString(const char* format, const SystemString& text);
  static SystemString ApplyText(const char* format, const char* text);
  static SystemString ApplyByte(const char* format, uint8_t value);

  int NextPlaceholder() const { return next_; }

 private:
  void Replace(const char* text);

  int32_t next_ = 0;
};

// Decodes one UTF-8 sequence (1 to 3 bytes) and advances the cursor. When a
// needed byte is 0 the result is 0 and the cursor stops on that zero. A byte
// that begins no sequence gives U+FFFD and the cursor moves past it.
uint32_t UTF8_decodeChar(const char** cursor);

// Copies at most n characters, each byte widened with its sign, and terminates
// (the buffer holds n + 1 units).
char16_t* STR_narrowToWideN(const char* text, char16_t* buffer, int n);
// Keeps the low byte of each of at most n units and terminates (n + 1 bytes).
char* STR_wideToNarrowN(const char16_t* text, char* buffer, int n);
constexpr int STR_NARROWBUFFERSIZE = 8192;
// The whole text into one static buffer shared by all callers (the next call
// overwrites it); texts longer than 8191 units are cut.
const char* STR_wideToNarrow(const char16_t* text);
// Copies at most n units; when the source ends first the rest of the n units are 0.
char16_t* STR_copyWideN(char16_t* destination, const char16_t* source, int n);
// Writes the value in the base (2 to 36, digits then lower-case letters); only
// base 10 is signed. Returns the buffer (34 bytes hold any value).
char* STR_intToText(int value, char* buffer, int base);
