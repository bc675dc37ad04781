// Wide strings, the 16-bit formatter and string-table images.
#include "platform/wstr.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

// ---- plain string functions -------------------------------------------------

int WSTR_length(const char16_t* s) {
  int n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Copies the terminator too and knows no bound, so dst needs room for the length of src plus one
// unit.
void WSTR_copy(char16_t* dst, const char16_t* src) {
  while ((*dst++ = *src++) != 0) {
  }
}

// Copies at most n units and then terminates, so dst needs n + 1 units. The result points at the
// first source unit not copied: with "abcde" and n = 3, dst holds "abc" and the result points at
// "d", from where a caller can go on. If the whole string fitted, it points at the terminator of
// src.
const char16_t* WSTR_ncopy(char16_t* dst, const char16_t* src, int n) {
  int i = 0;
  for (; i < n && src[i] != 0; ++i) dst[i] = src[i];
  dst[i] = 0;
  return src + i;
}

int WSTR_fromascii(char16_t* dst, const char* text) {
  int n = 0;
  // The cast through unsigned char keeps bytes from 0x80 up positive, so 0xE9 becomes 0x00E9. The
  // formatter's 8-bit text widens with its sign instead.
  for (; text[n] != 0; ++n) dst[n] = static_cast<unsigned char>(text[n]);
  dst[n] = 0;
  return n;
}

// Orders by the numeric value of the 16-bit units, with no case folding or locale. The result is
// the difference of the first unequal pair, so callers should use its sign, not expect -1 or 1.
int WSTR_ncompare(const char16_t* a, const char16_t* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    // Both strings end here together; without this stop the loop would read past the terminators
    // whenever n exceeds their length.
    if (a[i] == 0) break;
  }
  return 0;
}

int WSTR_compare(const char16_t* a, const char16_t* b) {
  for (int i = 0;; ++i) {
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    if (a[i] == 0) return 0;
  }
}

int WSTR_find(const char16_t* s, char16_t c) {
  for (int i = 0; s[i] != 0; ++i) {
    if (s[i] == c) return i;
  }
  return WSTR_NOTFOUND;
}

int WSTR_findstr(const char16_t* s, const char16_t* t) {
  const int tl = WSTR_length(t);
  // An empty pattern matches at 0, even in an empty s, which the loop below would report as not
  // found.
  if (tl == 0) return 0;
  for (int i = 0; s[i] != 0; ++i) {
    // Near the end of s the compare meets its terminator, which differs from the pattern unit
    // there, so it stops without reading beyond s.
    if (WSTR_ncompare(s + i, t, tl) == 0) return i;
  }
  return WSTR_NOTFOUND;
}

// ---- bounded output -----------------------------------------------------------

namespace {

// Writes units into a buffer of a given size, dropping what does not fit
// (one unit is kept for the terminator).
class Sink {
 public:
  Sink(char16_t* out, size_t size) : out_(out), size_(size) {}
  void Put(char16_t c) {
    // With size_ 4, units go in while n_ is 0, 1 or 2, which leaves out_[3] for the terminator. A
    // size of 0 writes nothing, so out_ may then be null.
    if (size_ != 0 && n_ + 1 < size_) out_[n_++] = c;
  }
  void Repeat(char16_t c, long count) {
    for (long i = 0; i < count; ++i) Put(c);
  }
  void Terminate() {
    if (size_ != 0) out_[n_] = 0;
  }
  // Counts the units stored, not those offered: a cut text reports size_ - 1, the same as one that
  // fits exactly.
  int Written() const { return static_cast<int>(n_); }

 private:
  char16_t* out_;
  size_t size_;
  size_t n_ = 0;
};

void Subst(char16_t* out, size_t outsize, const char16_t* format, const char16_t* first,
           const char16_t* second) {
  Sink sink(out, outsize);
  for (const char16_t* f = format; *f != 0; ++f) {
    // Looking at f[1] is fine even on the last unit, since it is then the terminator. A '%' before
    // anything but 1 or 2 is copied as it stands, so "%%1" gives '%' followed by the first text.
    if (f[0] == u'%' && (f[1] == u'1' || f[1] == u'2')) {
      const char16_t* text = f[1] == u'1' ? first : second;
      if (text != nullptr) {
        // Inserted text goes straight to the sink and is not scanned again, so a "%2" inside the
        // first text stays literal.
        for (; *text != 0; ++text) sink.Put(*text);
      }
      ++f;
    } else {
      sink.Put(*f);
    }
  }
  sink.Terminate();
}

}  // namespace

void WSTR_subst2(char16_t* out, size_t outsize, const char16_t* format, const char16_t* first,
                 const char16_t* second) {
  Subst(out, outsize, format, first, second);
}

void WSTR_subst1(char16_t* out, size_t outsize, const char16_t* format, const char16_t* first) {
  // With a null second text, any "%2" in the format disappears from the output.
  Subst(out, outsize, format, first, nullptr);
}

// ---- formatter ------------------------------------------------------------------

namespace {

struct Conversion {
  bool space = false, alt = false, plus = false, left = false, zero = false;
  long width = 0;
  int precision = 6;
};

// Precision beyond this adds nothing a label could show.
constexpr int kMaxPrecision = 400;
// Widths beyond this are cut (the output is bounded in any case).
constexpr long kMaxWidth = 1 << 20;

long ClampWidth(long w) { return w > kMaxWidth ? kMaxWidth : w; }

// Digits of an unsigned value in a base, most significant first.
std::string Digits(uint64_t v, unsigned base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buf[32];
  int n = 0;
  // The test comes last so that 0 still yields one digit. Digits come out lowest first and are
  // reversed below; 32 places are ample, as 64 bits in octal take 22.
  do {
    buf[n++] = set[v % base];
    v /= base;
  } while (v != 0);
  std::string s;
  while (n > 0) s += buf[--n];
  return s;
}

// Lays out a number: digits zero-filled to the width (zero flag, not left-
// justified), then the prefix (sign or radix mark) in front, then spaces to
// the width on the left, or on the right when left-justified.
void EmitNumber(Sink& sink, const Conversion& fmt, std::string digits, const char* prefix) {
  if (fmt.zero && !fmt.left) {
    // The fill counts digits only and the prefix comes on top: width 5 with -42 gives "00042" and
    // then "-00042", six units wide.
    const long fill = fmt.width - static_cast<long>(digits.size());
    if (fill > 0) digits.insert(0, static_cast<size_t>(fill), '0');
  }
  std::string field = prefix;
  field += digits;
  const long pad = fmt.width - static_cast<long>(field.size());
  if (!fmt.zero && !fmt.left && pad > 0) sink.Repeat(u' ', pad);
  for (char c : field) sink.Put(static_cast<unsigned char>(c));
  if (!fmt.zero && fmt.left && pad > 0) sink.Repeat(u' ', pad);
}

// Sign of a decimal number: "-" for negatives, "+" with the plus flag, a
// space with the space flag; zero gets a space with the plus flag.
const char* DecimalSign(const Conversion& fmt, bool negative, bool iszero) {
  if (negative) return "-";
  if (fmt.plus) return iszero ? " " : "+";
  if (fmt.space) return " ";
  return "";
}

// Strings and characters: padded with spaces to the width.
template <typename Unit>
void EmitText(Sink& sink, const Conversion& fmt, const Unit* text, size_t length) {
  const long pad = fmt.width - static_cast<long>(length);
  if (!fmt.left && pad > 0) sink.Repeat(u' ', pad);
  for (size_t i = 0; i < length; ++i) {
    // 8-bit text widens with its sign: 0x80..0xFF become 0xFF80..0xFFFF.
    if constexpr (sizeof(Unit) == 1) {
      sink.Put(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(text[i]))));
    } else {
      sink.Put(text[i]);
    }
  }
  if (fmt.left && pad > 0) sink.Repeat(u' ', pad);
}

// "%f" of the magnitude: precision digits after the point, in the "C" form
// whatever the locale.
std::string FixedDigits(double magnitude, int precision, bool alt) {
  if (std::isnan(magnitude)) return "nan";
  if (std::isinf(magnitude)) return "inf";
  // The largest double has 309 digits before the point, so 330 plus the precision holds any finite
  // value and to_chars cannot run out of room.
  std::string buf(static_cast<size_t>(330 + precision), '\0');
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::fixed, precision);
  buf.resize(static_cast<size_t>(r.ptr - buf.data()));
  // to_chars leaves out the point at precision 0; the '#' flag asks for it back, so 3 prints as
  // "3.".
  if (alt && precision == 0) buf += '.';
  return buf;
}

}  // namespace

// Walks the format once and takes arguments strictly in order: a '*' width first, then a '*'
// precision, then the value. Each conversion must consume the argument type its letter stands for,
// or all later ones read the wrong data. The result is the number of units stored, without the
// terminator.
int WSTR_vsprintf(char16_t* out, size_t outsize, const char16_t* format, va_list args) {
  Sink sink(out, outsize);
  const char16_t* f = format;
  while (*f != 0) {
    if (*f != u'%') {
      sink.Put(*f++);
      continue;
    }
    ++f;
    Conversion fmt;
    // Flags may come in any order and repeat. A leading 0 is always taken here, so the width
    // digits below start at 1 to 9.
    for (;; ++f) {
      if (*f == u' ') {
        fmt.space = true;
      } else if (*f == u'#') {
        fmt.alt = true;
      } else if (*f == u'+') {
        fmt.plus = true;
      } else if (*f == u'-') {
        fmt.left = true;
      } else if (*f == u'0') {
        fmt.zero = true;
      } else {
        break;
      }
    }
    if (*f == u'*') {
      long w = va_arg(args, int);
      // A negative '*' width means left-justified in its magnitude: -8 acts like "%-8".
      if (w < 0) {
        fmt.left = true;
        w = -w;
      }
      fmt.width = ClampWidth(w);
      ++f;
    } else {
      long w = 0;
      // Clamping after every digit keeps w * 10 from overflowing however many digits the format
      // holds.
      for (; *f >= u'0' && *f <= u'9'; ++f) w = ClampWidth(w * 10 + (*f - u'0'));
      fmt.width = w;
    }
    if (*f == u'.') {
      ++f;
      // A '.' with no digits after it means precision 0, while a negative '*' falls back to the
      // default 6. Only the floating-point conversions use the value.
      long p = 0;
      if (*f == u'*') {
        p = va_arg(args, int);
        if (p < 0) p = 6;
        ++f;
      } else {
        for (; *f >= u'0' && *f <= u'9'; ++f) {
          p = p * 10 + (*f - u'0');
          if (p > kMaxPrecision) p = kMaxPrecision;
        }
      }
      fmt.precision = static_cast<int>(p > kMaxPrecision ? kMaxPrecision : p);
    }
    const char16_t conv = *f;
    // The format ended inside a conversion: this leaves the outer loop before ++f could step over
    // the terminator, and the text so far is kept.
    if (conv == 0) break;
    ++f;
    switch (conv) {
      case u'd':
      case u'i': {
        const int32_t v = va_arg(args, int32_t);
        // Negating in unsigned arithmetic is defined for the lowest value too: -2147483648 gives
        // the magnitude 2147483648, which an int32_t could not hold.
        const uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        EmitNumber(sink, fmt, Digits(mag, 10, false), DecimalSign(fmt, v < 0, v == 0));
        break;
      }
      case u'u':
        EmitNumber(sink, fmt, Digits(va_arg(args, uint32_t), 10, false), "");
        break;
      case u'o':
        EmitNumber(sink, fmt, Digits(va_arg(args, uint32_t), 8, false), fmt.alt ? "0" : "");
        break;
      case u'x':
      case u'X':
        EmitNumber(sink, fmt, Digits(va_arg(args, uint32_t), 16, conv == u'X'), fmt.alt ? "0x" : "");
        break;
      case u'p':
      case u'P': {
        // At least 8 digits; addresses above 4 GiB take the digits they need.
        std::string d = Digits(reinterpret_cast<uintptr_t>(va_arg(args, void*)), 16, conv == u'P');
        while (d.size() < 8) d.insert(d.begin(), '0');
        EmitNumber(sink, fmt, d, "");
        break;
      }
      case u'c': {
        const char16_t c = static_cast<char16_t>(va_arg(args, int));
        EmitText(sink, fmt, &c, 1);
        break;
      }
      case u'C': {
        const char c = static_cast<char>(va_arg(args, int));
        EmitText(sink, fmt, &c, 1);
        break;
      }
      case u's': {
        const char16_t* s = va_arg(args, const char16_t*);
        if (s == nullptr) {
          EmitText(sink, fmt, "(null)", 6);
        } else {
          EmitText(sink, fmt, s, static_cast<size_t>(WSTR_length(s)));
        }
        break;
      }
      case u'S': {
        const char* s = va_arg(args, const char*);
        if (s == nullptr) s = "(null)";
        EmitText(sink, fmt, s, std::strlen(s));
        break;
      }
      case u'f':
      case u'e':
      case u'E':
      case u'g':
      case u'G': {
        // All five letters print in fixed notation, so "%e" of 1500.0 gives "1500.000000".
        const double v = va_arg(args, double);
        // signbit also catches -0.0, which prints with a minus; a NaN never counts as negative.
        const bool negative = std::signbit(v) && !std::isnan(v);
        EmitNumber(sink, fmt, FixedDigits(std::fabs(v), fmt.precision, fmt.alt),
                   DecimalSign(fmt, negative, v == 0.0));
        break;
      }
      case u'n':
        // Storing through an argument is not supported; skip the pointer.
        (void)va_arg(args, void*);
        // Taking the pointer off the list keeps the conversions after it matched to their own
        // arguments.
        break;
      default:
        // Covers "%%", which prints one '%'. Any other unknown letter prints as itself and takes
        // no argument.
        sink.Put(conv);
        break;
    }
  }
  sink.Terminate();
  return sink.Written();
}

int WSTR_sprintf(char16_t* out, size_t outsize, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = WSTR_vsprintf(out, outsize, format, args);
  va_end(args);
  return n;
}

// ---- table images -----------------------------------------------------------------

uint32_t TABLE_readint(int size, const void* p) {
  if (size < 1 || size > 4) return 0;
  const auto* b = static_cast<const uint8_t*>(p);
  uint32_t v = 0;
  // Low byte first, built byte by byte, so neither alignment nor the host's byte order matters:
  // bytes 34 12 read as 0x1234.
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

void TABLE_writeint(uint32_t value, int size, void* p) {
  if (size < 1 || size > 4) return;
  auto* b = static_cast<uint8_t*>(p);
  for (int i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
}

namespace {

// Reads a field of `bytes` bytes at `offset`, when it lies inside the image.
bool ReadField(const uint8_t* image, size_t size, uint64_t offset, int bytes, uint32_t* value) {
  // The offset is tested before the subtraction, so size - offset cannot wrap. On failure *value
  // is left untouched.
  if (image == nullptr || offset > size || size - offset < static_cast<uint64_t>(bytes)) return false;
  *value = TABLE_readint(bytes, image + offset);
  return true;
}

// Offset of the current sub-table and its entry count; false when damaged.
bool CurrentSubTable(const uint8_t* image, size_t size, uint32_t* offset, uint32_t* entries) {
  uint32_t tables, current;
  if (!ReadField(image, size, 12, 2, &tables) || !ReadField(image, size, 14, 2, &current)) return false;
  if (current >= tables) return false;
  // The header is followed by 4-byte sub-table offsets from byte 16, so sub-table 2 has its offset
  // at byte 24. Bytes 12 and 14 hold the number of sub-tables and the current one.
  if (!ReadField(image, size, 16 + 4ull * current, 4, offset)) return false;
  return ReadField(image, size, static_cast<uint64_t>(*offset) + 12, 4, entries);
}

}  // namespace

// Answers by what: 0 the current sub-table, 1 the number of sub-tables, 2 the entries in the
// current one, 3 whether ids go through a key table. Damaged images and unknown requests give 0,
// which callers cannot tell from a real 0.
int TABLE_info(const uint8_t* image, size_t size, int what) {
  uint32_t v = 0;
  switch (what) {
    case 0:
      return ReadField(image, size, 14, 2, &v) ? static_cast<int>(v) : 0;
    case 1:
      return ReadField(image, size, 12, 2, &v) ? static_cast<int>(v) : 0;
    case 2: {
      uint32_t offset;
      if (!CurrentSubTable(image, size, &offset, &v)) return 0;
      return static_cast<int>(v > INT32_MAX ? INT32_MAX : v);
    }
    case 3:
      return ReadField(image, size, 8, 4, &v) ? static_cast<int>(v & 1) : 0;
    default:
      return 0;
  }
}

// The choice is stored in the image itself, so the image must be writable and later TABLE_info and
// TABLE_entry calls on it follow the new sub-table. A non-zero flag or an index out of range
// changes nothing.
void TABLE_select(uint8_t* image, size_t size, int flag, int index) {
  uint32_t tables, current;
  if (flag != 0 || !ReadField(image, size, 12, 2, &tables) || !ReadField(image, size, 14, 2, &current))
    return;
  if (index < 0 || static_cast<uint32_t>(index) >= tables) return;
  TABLE_writeint(static_cast<uint32_t>(index), 2, image + 14);
}

// Binary search over 4-byte pairs, a 16-bit key and then its 16-bit index, starting at byte 16.
// The keys must ascend as unsigned values. A missing key, an empty table or a damaged one gives
// -1.
int TABLE_lookupkey(const uint8_t* keytable, size_t size, int key) {
  uint32_t count;
  if (!ReadField(keytable, size, 8, 4, &count)) return -1;
  // Dividing the space left, rather than multiplying count by 4, avoids overflow; the size test
  // comes first so that size - 16 cannot wrap.
  if (size < 16 || count > (size - 16) / 4) return -1;
  long lo = 0, hi = static_cast<long>(count) - 1;
  while (lo <= hi) {
    const long mid = lo + (hi - lo) / 2;
    const uint8_t* pair = keytable + 16 + 4 * mid;
    const int k = static_cast<int>(TABLE_readint(2, pair));
    if (k == key) return static_cast<int>(TABLE_readint(2, pair + 2));
    if (k < key) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

// Turns an id into a pointer into the image, which stays valid only as long as the image does.
// With flag bit 0 set the id is a key to look up, otherwise it is the index itself. Null means not
// found or damaged.
const uint8_t* TABLE_entry(const uint8_t* image, size_t size, int id) {
  uint32_t flags;
  if (!ReadField(image, size, 8, 4, &flags)) return nullptr;
  long index = id;
  if (flags & 1) {
    uint32_t keyoffset;
    if (!ReadField(image, size, 4, 4, &keyoffset) || keyoffset > size) return nullptr;
    // The lookup sees only the bytes from the key table to the image's end, so its own bounds
    // checks hold for the image. Its -1 is caught by the index test below.
    index = TABLE_lookupkey(image + keyoffset, size - keyoffset, id);
  }
  uint32_t suboffset, entries;
  if (index < 0 || !CurrentSubTable(image, size, &suboffset, &entries)) return nullptr;
  if (static_cast<uint64_t>(index) >= entries) return nullptr;
  uint32_t entryoffset;
  if (!ReadField(image, size, static_cast<uint64_t>(suboffset) + 16 + 4ull * index, 4, &entryoffset))
    return nullptr;
  // Entry offsets count from the sub-table, not the image: with the sub-table at 32, index 3 reads
  // its offset at 32 + 16 + 12 = 60, and a 40 found there puts the entry at 72. The 64-bit sum
  // cannot wrap.
  const uint64_t at = static_cast<uint64_t>(suboffset) + entryoffset;
  if (at >= size) return nullptr;
  return image + at;
}
