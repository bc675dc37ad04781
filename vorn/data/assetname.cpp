/*
 * Packs an id or a counted reference to interned text into one word, with bit 0 telling them
 * apart. The setters first go through Drop, which gives back a held reference, and then store the
 * new word.
 */
#include "vorn/data/assetname.h"

#include <cstdio>
#include <cstring>

namespace VORN {

namespace {

constexpr size_t kSuffix = 11;  // "_0x" and eight hexadecimal digits

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The id a text's "_0x" suffix gives; false when the text has none.
bool SuffixId(const char* text, uint32_t* id) {
  const size_t length = std::strlen(text);
  // A text that is nothing but the suffix stays a name, as something must precede it.
  if (length <= kSuffix) return false;
  const char* s = text + length - kSuffix;
  if (s[0] != '_' || s[1] != '0' || s[2] != 'x') return false;
  uint32_t v = 0;
  for (int i = 3; i < 11; ++i) {
    const int d = HexDigit(s[i]);
    if (d < 0) return false;
    // Eight digits of four bits fill the word exactly: "gun_0x0000001F" gives 31.
    v = v << 4 | static_cast<uint32_t>(d);
  }
  *id = v;
  return true;
}

}  // namespace

AssetName::AssetName(const char* text) {
  // "rock_0x00000010" has an even id, which SetFromText refuses, so the whole text becomes the
  // name.
  if (SetFromText(text) <= 0) SetString(text);
}

AssetName::AssetName(const AssetName& other) : value_(other.value_) {
  if (IsName()) StringEntry::AddRef(value_);
}

AssetName& AssetName::operator=(const AssetName& other) {
  const uint32_t value = other.value_;  // other may be this one
  // The new reference is taken before the old is dropped; otherwise self-assignment could release
  // the last one.
  if (other.IsName()) StringEntry::AddRef(value);
  Drop();
  value_ = value;
  return *this;
}

AssetName::~AssetName() { Drop(); }

void AssetName::Drop() {
  if (IsName()) StringEntry::Release(value_);
  value_ = 0;
}

int AssetName::SetFromText(const char* text) {
  Drop();
  if (!text) return kStatusOk;
  uint32_t id;
  if (SuffixId(text, &id)) {
    // An even word would read as a string handle, so it is never stored as an id.
    if ((id & 1) == 0) return kStatusEvenAssetId;
    value_ = id;
    return kStatusOk;
  }
  return SetString(text);
}

int AssetName::SetString(const char* text) {
  Drop();
  int status;
  String s = String::Intern(text, &status);
  // The reference moves from s into value_, and Drop later releases it.
  value_ = s.TakeWord();
  return status;
}

void AssetName::Reset() { Drop(); }

void AssetName::SetId(uint32_t id) {
  Drop();
  // Id 6 is kept as 7.
  value_ = id ? (id | 1) : 0;
}

const char* AssetName::Name() const {
  return IsName() ? reinterpret_cast<const char*>(static_cast<uintptr_t>(value_)) : nullptr;
}

int AssetName::GetText(char* buffer, size_t size) const {
  if (IsId()) {
    // Eight characters of prefix, eight digits and the terminator take 17 bytes; 18 is the
    // smallest size accepted.
    if (size <= 17) return kStatusBufferTooSmall;
    std::snprintf(buffer, size, "ASSET_0x%08x", value_);
    return kStatusOk;
  }
  const char* name = IsName() ? Name() : "";
  const size_t length = std::strlen(name);
  // A three-letter name takes four bytes with its terminator but needs a buffer of five.
  if (length + 1 >= size) return kStatusBufferTooSmall;
  std::memcpy(buffer, name, length + 1);
  return kStatusOk;
}

}  // namespace VORN
