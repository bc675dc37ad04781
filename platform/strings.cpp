/*
 * Holds the text of the string types behind one rule: text_ points either at the object's own
 * inline_ buffer or at a heap block, and comparing the two tells which. Constructors set that
 * state up, Insert and Reserve grow it, and Release frees a block. SystemString and
 * SystemWideString assign by building a temporary and swapping it in, while ShortString refills
 * the buffer it has. FormatString edits its text through Erase and Insert. Conversions between
 * encodings collect their output in a standard string first. The helpers at the end work on plain
 * buffers, one of them static and shared.
 */
#include "platform/strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/allocator.h"
#include "platform/exit.h"
#include "platform/memory.h"

namespace {

// Swaps two strings' texts: an inline text is copied across (its pointer
// then names the new owner's buffer), a heap text changes hands.
template <typename Char, size_t N>
void SwapTexts(Char*& textA, Char (&inlineA)[N], Char*& textB, Char (&inlineB)[N]) {
  Char saved[N];
  // Both flags are read before any pointer changes, because the assignments below alter textA and
  // textB, which the tests depend on.
  const bool aInline = textA == inlineA;
  const bool bInline = textB == inlineB;
  Char* a = textA;
  // A's inline bytes are saved first; when both texts are inline, copying B over inlineA would
  // otherwise destroy what B must receive.
  std::memcpy(saved, inlineA, sizeof(saved));
  if (bInline) {
    std::memcpy(inlineA, inlineB, sizeof(inlineA));
    textA = inlineA;
  } else {
    textA = textB;
  }
  if (aInline) {
    std::memcpy(inlineB, saved, sizeof(saved));
    textB = inlineB;
  } else {
    textB = a;
  }
}

constexpr const char* kStringTag = "SYSTEM::STRING";
// Longest text any string type holds; keeps the size arithmetic in range.
constexpr int64_t kMaxLength = 0x3FFFFFFF;

int TextLength(const char16_t* text) {
  int n = 0;
  while (text[n]) ++n;
  return n;
}

// The capacity leaves out the closing zero, so one byte more is allocated. If fatalerror returns,
// the null goes back to the caller, and InitFrom and Reserve both test for it.
char* AllocNarrow(int capacity) {
  char* p = static_cast<char*>(MEM_alloc(kStringTag, static_cast<size_t>(capacity) + 1, 0));
  if (!p) fatalerror("SystemString - OUT OF MEMORY ALLOCATING SYSTEM::STRING\n");
  return p;
}

char16_t* AllocWide(int capacity) {
  char16_t* p = static_cast<char16_t*>(MEM_alloc(kStringTag, 2 * (static_cast<size_t>(capacity) + 1), 0));
  if (!p) fatalerror("SystemWideString - OUT OF MEMORY ALLOCATING SYSTEM::STRING\n");
  return p;
}

char* AllocShort(int capacity) {
  KivoAllocator* allocator = NUVEL_gameallocator();
  char* p = allocator ? static_cast<char*>(allocator->Alloc(static_cast<size_t>(capacity) + 1)) : nullptr;
  if (!p) fatalerror("ShortString - OUT OF MEMORY\n");
  return p;
}

// Appends the UTF-8 form of a code point below 0x10000.
void AppendUtf8(std::string& out, uint32_t cp) {
  // The prefix bits tell the length. U+00E9 takes two bytes, C3 A9, and U+20AC takes three, E2 82
  // AC.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

SystemString FromStd(const std::string& s) {
  SystemString out;
  out.Insert(out.End(), s.data(), s.data() + s.size());
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// SystemString

SystemString::SystemString() { InitFrom("", 0); }

SystemString::SystemString(const char* text) {
  if (!text) {
    fatalerror("SystemString::SystemString - NULL TEXT\n");
    text = "";
  }
  size_t n = std::strlen(text);
  InitFrom(text, static_cast<int>(std::min<size_t>(n, kMaxLength)));
}

SystemString::SystemString(const SystemString& other) { InitFrom(other.text_, other.length_); }

SystemString::SystemString(int count, char c) {
  InitFrom("", 0);
  if (count <= 0) return;
  Reserve(count);
  // Reserve leaves capacity_ unchanged when it fails, so this test keeps memset inside the inline
  // buffer and the string stays empty.
  if (capacity_ < count) return;
  std::memset(text_, c, static_cast<size_t>(count));
  length_ = count;
  text_[length_] = 0;
}

SystemString::~SystemString() { Release(); }

SystemString& SystemString::operator=(const SystemString& other) {
  if (this != &other) AssignCopy(other);
  return *this;
}

// Sets the members without looking at their old values, so a heap block held before must be
// released first. A text of 63 characters stays inline, one of 64 gets a block of capacity 64. The
// members describe an empty string before the allocation, which is what remains if it fails.
void SystemString::InitFrom(const char* text, int length) {
  text_ = inline_;
  capacity_ = kInlineCapacity;
  length_ = 0;
  inline_[0] = 0;
  if (length > kInlineCapacity) {
    char* block = AllocNarrow(length);
    if (!block) return;
    text_ = block;
    capacity_ = length;
  }
  std::memcpy(text_, text, static_cast<size_t>(length));
  text_[length] = 0;
  length_ = length;
}

// Puts text_ back on the inline buffer but leaves length_ and capacity_ as they were, so a caller
// that goes on using the object must then install a matching text and capacity.
void SystemString::Release() {
  if (text_ != inline_) MEM_free(text_);
  text_ = inline_;
}

// The copy is complete before this string changes, so text may point into this string's own
// buffer. After the swap the old text is freed with the temporary.
void SystemString::Assign(const char* text) {
  SystemString copy(text);
  Swap(copy);
}

void SystemString::AssignCopy(const SystemString& other) {
  SystemString copy(other);
  Swap(copy);
}

void SystemString::Swap(SystemString& other) {
  if (this == &other) return;
  SwapTexts(text_, inline_, other.text_, other.inline_);
  std::swap(length_, other.length_);
  std::swap(capacity_, other.capacity_);
}

SystemString::Iterator SystemString::Begin() { return {text_, text_, text_ + length_}; }
SystemString::Iterator SystemString::End() { return {text_ + length_, text_, text_ + length_}; }
SystemString::Iterator SystemString::At(int position) {
  position = std::clamp(position, 0, length_);
  return {text_ + position, text_, text_ + length_};
}

void SystemString::Reserve(int capacity) {
  if (capacity <= capacity_) return;
  if (capacity <= kInlineCapacity) {
    capacity_ = capacity;
    return;
  }
  if (capacity > kMaxLength) {
    fatalerror("SystemString::Reserve - TEXT TOO LONG\n");
    return;
  }
  char* block = AllocNarrow(capacity);
  if (!block) return;
  // The one extra byte carries the closing zero along. The copy has to come before Release, which
  // frees the block being read.
  std::memcpy(block, text_, static_cast<size_t>(length_) + 1);
  Release();
  text_ = block;
  capacity_ = capacity;
}

void SystemString::Insert(Iterator position, const char* first, const char* last) {
  if (!first || last <= first) return;
  const int64_t count = last - first;
  if (length_ + count > kMaxLength) {
    fatalerror("SystemString::Insert - TEXT TOO LONG\n");
    return;
  }
  // The position becomes an index here because Reserve may replace the buffer that the iterator
  // points into.
  const int at = static_cast<int>(std::clamp<int64_t>(position.cur - text_, 0, length_));
  // A range out of this string's own buffer is copied aside first.
  std::string aside;
  // The test spans the whole buffer with its closing zero. Without the copy, Reserve could free
  // the source, or the memmove below could shift it, before it is read.
  if (first < text_ + capacity_ + 1 && last > text_) {
    aside.assign(first, static_cast<size_t>(count));
    first = aside.data();
  }
  const int needed = static_cast<int>(length_ + count);
  if (needed > capacity_) {
    // Growing by 1.7 keeps repeated appends from reallocating each time: a full inline string,
    // capacity 63, goes to 63 * 17 / 10 = 107, or straight to the needed length if that is larger.
    int grown = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(capacity_) * 17 / 10, kMaxLength));
    Reserve(std::max(grown, needed));
    if (needed > capacity_) return;
  }
  // The tail moves together with its closing zero. Inserting XY at 1 into abc moves three bytes,
  // b, c and the zero, from index 1 to 3, which gives aXYbc.
  std::memmove(text_ + at + count, text_ + at, static_cast<size_t>(length_ - at) + 1);
  std::memcpy(text_ + at, first, static_cast<size_t>(count));
  length_ = needed;
}

// The end is clamped to no less than the start, so a reversed range removes nothing. The result
// points at the character that followed the removed ones, or at the end.
SystemString::Iterator SystemString::Erase(Iterator first, Iterator last) {
  const int from = static_cast<int>(std::clamp<int64_t>(first.cur - text_, 0, length_));
  const int to = static_cast<int>(std::clamp<int64_t>(last.cur - text_, from, length_));
  std::memmove(text_ + from, text_ + to, static_cast<size_t>(length_ - to) + 1);
  length_ -= to - from;
  return At(from);
}

char* SystemString::CopyRange(const char* first, const char* last, char* destination) {
  if (last <= first) return destination;
  std::memmove(destination, first, static_cast<size_t>(last - first));
  return destination + (last - first);
}

void SystemString::Append(const SystemString& other) {
  Insert(End(), other.text_, other.text_ + other.length_);
}

void SystemString::AppendText(const char* text) {
  if (!text) return;
  Insert(End(), text, text + std::strlen(text));
}

SystemString SystemString::Concat(const SystemString& a, const SystemString& b) {
  SystemString out(a);
  out.Append(b);
  return out;
}

SystemString SystemString::ConcatText(const SystemString& a, const char* text) {
  SystemString out(a);
  out.AppendText(text);
  return out;
}

SystemString SystemString::FromInt(int value) {
  char digits[24];
  int n = 0;
  int64_t v = value;
  const bool negative = v < 0;
  if (negative) v = -v;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && n < 16);
  char text[24];
  int len = 0;
  if (negative) text[len++] = '-';
  while (n) text[len++] = digits[--n];
  text[len] = 0;
  return SystemString(text);
}

SystemString SystemString::FromIntOf(const int* field) { return FromInt(field ? *field : 0); }

SystemString SystemString::FromFloat(float value) {
  if (value != value) value = 0.0f;  // NaN has no digits
  // Values beyond the 32-bit range keep the nearest integer part and no fraction.
  if (value >= 2147483648.0f) return ConcatText(FromInt(2147483647), ".0");
  if (value <= -2147483648.0f) return ConcatText(FromInt(-2147483647 - 1), ".0");
  const int whole = static_cast<int>(value);
  SystemString out = FromInt(whole);
  if (value < 0.0f && whole == 0) out = ConcatText(SystemString("-"), out.Text());
  // The digits come from the float's exact value: its difference from the
  // integer part is exact in double, and so is the product's integer part for
  // every fraction a float holds (a float product would round 0.3 to "0.3").
  double fraction = static_cast<double>(value) - static_cast<double>(whole);
  if (fraction < 0.0) fraction = -fraction;
  // Nine digits are taken as one whole number and cut, not rounded: the float nearest 0.3 gives
  // 300000011.
  uint32_t nines = static_cast<uint32_t>(fraction * 1e9);
  if (nines > 999999999u) nines = 999999999u;
  char digits[10];
  // Filling from the right keeps leading zeros: 0.0625 becomes 062500000, and the trimming below
  // leaves 0625. At least one digit remains, so 2 is written as 2.0.
  for (int i = 8; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + nines % 10);
    nines /= 10;
  }
  int keep = 9;
  while (keep > 1 && digits[keep - 1] == '0') --keep;
  digits[keep] = 0;
  out.AppendText(".");
  out.AppendText(digits);
  return out;
}

void SystemString::MakeUpper() {
  for (int i = 0; i < length_; ++i)
    if (text_[i] >= 'a' && text_[i] <= 'z') text_[i] = static_cast<char>(text_[i] - 'a' + 'A');
}

// One byte that is not a digit after the optional minus makes the result 0, so 12a gives 0 and not
// 12. An empty text also gives 0. Unsigned arithmetic wraps on overflow without undefined
// behaviour: 4294967297 gives 1.
int SystemString::ToInt() const {
  const char* p = text_;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  uint32_t value = 0;
  for (const char* end = text_ + length_; p < end; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10u + static_cast<uint32_t>(*p - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

SystemWideString SystemString::ToWide() const {
  std::u16string units;
  const char* cursor = text_;
  const char* end = text_ + length_;
  while (cursor < end) {
    const char* start = cursor;
    // A zero byte inside the text is told from a cut sequence by its start byte: the first is kept
    // as a zero unit, the second is dropped.
    uint32_t cp = UTF8_decodeChar(&cursor);
    if (cp == 0 && *start != 0) continue;  // a sequence cut short by the end
    units += static_cast<char16_t>(cp);
  }
  return SystemWideString::FromUnits(units.data(), static_cast<int>(units.size()));
}

SystemString SystemString::Latin1ToUTF8() const {
  std::string out;
  // The cast to uint8_t keeps bytes from 0x80 up as code points 128 to 255; a signed char would
  // widen 0xE9 to 0xFFFFFFE9.
  for (int i = 0; i < length_; ++i) AppendUtf8(out, static_cast<uint8_t>(text_[i]));
  return FromStd(out);
}

// ---------------------------------------------------------------------------
// ShortString

ShortString::ShortString() : length_(0), capacity_(kInlineCapacity), text_(inline_) { inline_[0] = 0; }

ShortString::ShortString(const char* text) : ShortString() {
  if (!text) return;
  const size_t n = std::strlen(text);
  Reserve(static_cast<int>(std::min<size_t>(n, kMaxLength)));
  Insert(0, text, text + n);
}

ShortString::ShortString(const ShortString& other) : ShortString() {
  Reserve(other.length_);
  Insert(0, other.text_, other.text_ + other.length_);
}

ShortString::~ShortString() { Release(); }

ShortString& ShortString::operator=(const ShortString& other) {
  if (this != &other) {
    // The text is emptied but its buffer kept, so an assignment that fits the present capacity
    // allocates nothing. If growth fails, the string is left empty.
    length_ = 0;
    text_[0] = 0;
    Insert(0, other.text_, other.text_ + other.length_);
  }
  return *this;
}

void ShortString::Release() {
  if (text_ != inline_) {
    // The game allocator is asked for anew at release, so it must still be the one that AllocShort
    // took the block from.
    if (KivoAllocator* allocator = NUVEL_gameallocator())
      allocator->Free(text_);
    else
      MEM_free(text_);
  }
  text_ = inline_;
}

void ShortString::Reserve(int capacity) {
  if (capacity <= capacity_) return;
  if (capacity <= kInlineCapacity) {
    capacity_ = capacity;
    return;
  }
  if (capacity > kMaxLength) {
    fatalerror("ShortString::Reserve - TEXT TOO LONG\n");
    return;
  }
  char* block = AllocShort(capacity);
  if (!block) return;
  std::memcpy(block, text_, static_cast<size_t>(length_) + 1);
  Release();
  text_ = block;
  capacity_ = capacity;
}

void ShortString::Insert(int position, const char* first, const char* last) {
  if (!first || last <= first) return;
  const int64_t count = last - first;
  if (length_ + count > kMaxLength) {
    fatalerror("ShortString::Insert - TEXT TOO LONG\n");
    return;
  }
  const int at = std::clamp(position, 0, static_cast<int>(length_));
  std::string aside;
  if (first < text_ + capacity_ + 1 && last > text_) {
    aside.assign(first, static_cast<size_t>(count));
    first = aside.data();
  }
  const int needed = static_cast<int>(length_ + count);
  if (needed > capacity_) {
    int grown = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(capacity_) * 2, kMaxLength));
    Reserve(std::max(grown, needed));
    if (needed > capacity_) return;
  }
  std::memmove(text_ + at + count, text_ + at, static_cast<size_t>(length_ - at) + 1);
  std::memcpy(text_ + at, first, static_cast<size_t>(count));
  length_ = needed;
}

void ShortString::Fill(int count, char c) {
  std::string run(static_cast<size_t>(std::max(count, 0)), c);
  length_ = 0;
  text_[0] = 0;
  Insert(0, run.data(), run.data() + run.size());
}

void ShortString::Append(const ShortString& other) {
  Insert(length_, other.text_, other.text_ + other.length_);
}

// ---------------------------------------------------------------------------
// SystemWideString

SystemWideString::SystemWideString() { InitFrom(u"", 0); }

SystemWideString::SystemWideString(const char16_t* text) {
  if (!text) {
    fatalerror("SystemWideString::SystemWideString - NULL TEXT\n");
    text = u"";
  }
  InitFrom(text, static_cast<int>(std::min<int64_t>(TextLength(text), kMaxLength)));
}

SystemWideString::SystemWideString(int count, char16_t unit) {
  count = std::max(count, 0);
  std::u16string run(static_cast<size_t>(count), unit);
  InitFrom(run.data(), count);
}

SystemWideString::SystemWideString(const SystemWideString& other) { InitFrom(other.text_, other.length_); }

SystemWideString::~SystemWideString() { Release(); }

SystemWideString& SystemWideString::operator=(const SystemWideString& other) {
  if (this != &other) Assign(other);
  return *this;
}

SystemWideString SystemWideString::FromUnits(const char16_t* units, int count) {
  SystemWideString out;
  // InitFrom overwrites text_ without freeing it, so Release comes first.
  out.Release();
  out.InitFrom(units, count);
  return out;
}

void SystemWideString::InitFrom(const char16_t* units, int count) {
  text_ = inline_;
  capacity_ = kInlineCapacity;
  length_ = 0;
  inline_[0] = 0;
  if (count > kInlineCapacity) {
    char16_t* block = AllocWide(count);
    if (!block) return;
    text_ = block;
    capacity_ = count;
  }
  if (count) std::memcpy(text_, units, 2 * static_cast<size_t>(count));
  text_[count] = 0;
  length_ = count;
}

void SystemWideString::Release() {
  if (text_ != inline_) MEM_free(text_);
  text_ = inline_;
}

void SystemWideString::Assign(const SystemWideString& other) {
  SystemWideString copy(other);
  Swap(copy);
}

void SystemWideString::Swap(SystemWideString& other) {
  if (this == &other) return;
  SwapTexts(text_, inline_, other.text_, other.inline_);
  std::swap(length_, other.length_);
  std::swap(capacity_, other.capacity_);
}

SystemString SystemWideString::ToUTF8() const {
  std::string out;
  for (int i = 0; i < length_; ++i) AppendUtf8(out, text_[i]);
  return FromStd(out);
}

// ---------------------------------------------------------------------------
// FormatString

void FormatString::Replace(const char* argument) {
  // The argument is copied first because it may point into this very text, which Erase and Insert
  // move about.
  const SystemString arg(argument ? argument : "");
  char placeholder[16];
  const int placeholderLength = std::snprintf(placeholder, sizeof(placeholder), "{%d}", next_);
  int from = 0;
  for (;;) {
    const char* found = std::strstr(Text() + from, placeholder);
    if (!found) break;
    const int at = static_cast<int>(found - Text());
    if (at > 0 && Text()[at - 1] == '\\') break;
    Erase(At(at), At(at + placeholderLength));
    Insert(At(at), arg.Text(), arg.Text() + arg.Length());
    // The search resumes behind the inserted text, so an argument that contains its own
    // placeholder is not expanded again and the loop ends.
    from = at + arg.Length();
  }
  // The number rises even when no placeholder matched, so arguments pair with numbers by the order
  // of the calls: {0} of {1} with 3 and then 7 becomes 3 of 7.
  ++next_;
}

FormatString& FormatString::Arg(int value) {
  Replace(SystemString::FromInt(value).Text());
  return *this;
}

FormatString& FormatString::ArgText(const char* text) {
  Replace(text);
  return *this;
}

FormatString& FormatString::ArgString(const SystemString& text) {
  Replace(text.Text());
  return *this;
}

// The byte goes in as a number, so 65 is written as 65 and not as the letter A.
FormatString& FormatString::ArgByte(uint8_t value) { return Arg(value); }

SystemString FormatString::ApplyTwoInts(const char* format, int first, int second) {
  FormatString f(format);
  f.Arg(first).Arg(second);
  return f;
}

SystemString FormatString::ApplyString(const char* format, const SystemString& text) {
  FormatString f(format);
  f.ArgString(text);
  return f;
}

SystemString FormatString::ApplyText(const char* format, const char* text) {
  FormatString f(format);
  f.ArgText(text);
  return f;
}

SystemString FormatString::ApplyByte(const char* format, uint8_t value) {
  FormatString f(format);
  f.ArgByte(value);
  return f;
}

// ---------------------------------------------------------------------------
// Free helpers

uint32_t UTF8_decodeChar(const char** cursor) {
  // Bytes are read as unsigned so that the prefix tests and shifts see 0x80 to 0xFF. For E2 82 AC
  // the parts 2, 2 and 0x2C join to 0x20AC.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*cursor);
  const uint32_t lead = p[0];
  if (lead < 0x80) {
    *cursor += 1;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    if (p[1] == 0) {
      *cursor += 1;
      return 0;
    }
    *cursor += 2;
    return ((lead & 0x1F) << 6) | (p[1] & 0x3F);
  }
  if ((lead & 0xF0) == 0xE0) {
    if (p[1] == 0) {
      *cursor += 1;
      return 0;
    }
    if (p[2] == 0) {
      *cursor += 2;
      return 0;
    }
    *cursor += 3;
    return ((lead & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3F);
  }
  *cursor += 1;
  // Four-byte leads end up here too, and their continuation bytes follow one by one, so such a
  // sequence yields four U+FFFD.
  return 0xFFFD;
}

char16_t* STR_narrowToWideN(const char* text, char16_t* buffer, int n) {
  int i = 0;
  // The byte 0xE9 becomes the unit 0xFFE9; STR_wideToNarrowN takes the low byte and gets 0xE9
  // back.
  for (; i < n && text[i]; ++i)
    buffer[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
  buffer[i] = 0;
  return buffer;
}

char* STR_wideToNarrowN(const char16_t* text, char* buffer, int n) {
  int i = 0;
  for (; i < n && text[i]; ++i) buffer[i] = static_cast<char>(text[i] & 0xFF);
  buffer[i] = 0;
  return buffer;
}

const char* STR_wideToNarrow(const char16_t* text) {
  static char buffer[STR_NARROWBUFFERSIZE];
  if (!text) {
    buffer[0] = 0;
    return buffer;
  }
  return STR_wideToNarrowN(text, buffer, STR_NARROWBUFFERSIZE - 1);
}

// No closing zero is written when the source has n units or more; a caller that needs one must
// provide it.
char16_t* STR_copyWideN(char16_t* destination, const char16_t* source, int n) {
  int i = 0;
  for (; i < n && source[i]; ++i) destination[i] = source[i];
  for (; i < n; ++i) destination[i] = 0;
  return destination;
}

char* STR_intToText(int value, char* buffer, int base) {
  if (base < 2 || base > 36) {
    buffer[0] = 0;
    return buffer;
  }
  char digits[34];
  int n = 0;
  uint32_t v;
  bool negative = false;
  if (base == 10 && value < 0) {
    negative = true;
    v = 0u - static_cast<uint32_t>(value);
  } else {
    // Other bases show the bit pattern: -1 in base 16 is ffffffff. The longest case, base 2, needs
    // 32 digits.
    v = static_cast<uint32_t>(value);
  }
  do {
    uint32_t d = v % static_cast<uint32_t>(base);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    v /= static_cast<uint32_t>(base);
  } while (v);
  int len = 0;
  if (negative) buffer[len++] = '-';
  while (n) buffer[len++] = digits[--n];
  buffer[len] = 0;
  return buffer;
}
