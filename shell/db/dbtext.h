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

class DbAllocator;

class DbText {
 public:
  static constexpr int kInline = 15;

  DbText() { inline_[0] = 0; }
  DbText(const char* text);  // null gives the empty text
  DbText(const char* text, size_t length);
  DbText(const DbText& other);
  DbText(DbText&& other) noexcept;
  DbText& operator=(const DbText& other);
  DbText& operator=(DbText&& other) noexcept;
  ~DbText();

  void Assign(const char* text, size_t length);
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
  void Release();
  char inline_[kInline + 1];
  char* heap_ = nullptr;
  size_t length_ = 0;
  DbAllocator* allocator_ = nullptr;
};
