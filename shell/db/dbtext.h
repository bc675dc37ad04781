// Texts held by the database engine: column names in predicates and
// updates, string values, and the texts rows give out.
//
// DbText is a value string with room for 15 characters inside the object;
// longer texts take a block of the database allocator. It stands in for the
// platform's ShortString (and, in DbSetSystemString, SystemString) until the
// string types land; its interface is the small part the engine uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class DbAllocator;

// The two zero-ended names are the same bytes: a loop in place of the
// library's call, for the short table and column names every query
// compares.
inline bool DB_sameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (*a == 0) return true;
  }
}

// The n bytes (1 to 32) at a and b are the same: a few moves of 8, 4 or 1
// bytes (some of them overlapping) in place of a call or a loop.
inline bool DB_sameBytes(const char* a, const char* b, size_t n) {
  auto same = [&](size_t at, size_t size) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a + at, size);
    std::memcpy(&y, b + at, size);
    return x == y;
  };
  if (n > 24) return same(0, 8) && same(8, 8) && same(16, 8) && same(n - 8, 8);
  if (n >= 8) return same(0, 8) && same(n / 2 - 4, 8) && same(n - 8, 8);
  if (n >= 4) return same(0, 4) && same(n - 4, 4);
  return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

class DbText {
 public:
  static constexpr int kInline = 15;

  DbText() { inline_[0] = 0; }
  DbText(const char* text) {  // null gives the empty text
    inline_[0] = 0;
    if (text) Assign(text, std::strlen(text));
  }
  DbText(const char* text, size_t length);
  DbText(const DbText& other) {
    inline_[0] = 0;
    Assign(other.c_str(), other.length_);
  }
  DbText(DbText&& other) noexcept;
  DbText& operator=(const DbText& other);
  DbText& operator=(DbText&& other) noexcept;
  ~DbText() {
    if (heap_) Release();
  }

  // Copies length bytes of text (null: empty). Inline for the short text
  // that nearly every name is, copied into the room with a few moves.
  void Assign(const char* text, size_t length) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(text), room = reinterpret_cast<uintptr_t>(inline_);
    if (text && length <= kInline && !heap_ && (at < room || at >= room + sizeof inline_)) {
      CopyShort(inline_, text, length);
      inline_[length] = 0;
      length_ = length;
      return;
    }
    AssignSlow(text, length);
  }
  const char* c_str() const { return heap_ ? heap_ : inline_; }
  size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  bool Equals(const char* text) const;  // same bytes, same length
  bool operator==(const char* text) const { return Equals(text); }
  bool operator==(const DbText& other) const;

  // Number texts as SystemString::FromInt and SystemString::FromFloat write
  // them ("-7"; "0.300000011").
  static DbText FromInt(int32_t value);
  static DbText FromFloat(float value);

 private:
  // Copies n <= 16 bytes with a few fixed-size moves (two that may overlap)
  // in place of a library call.
  static void CopyShort(char* to, const char* from, size_t n) {
    if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }
  void AssignSlow(const char* text, size_t length);
  void Release();
  char inline_[kInline + 1];
  char* heap_ = nullptr;
  size_t length_ = 0;
  DbAllocator* allocator_ = nullptr;
};
