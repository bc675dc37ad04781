// Asset names: one 32-bit word that is either a numeric asset id or an
// interned name.
//
//   0                 no name
//   odd               a numeric id (the whole word, bit 0 included)
//   even, not 0       a VORN::String handle, holding one reference
//
// A text ending in "_0x" and eight hexadecimal digits names the id those
// digits give (read as an unsigned 32-bit number); any other text is a name.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/data/interned.h"

namespace VORN {

class AssetName {
 public:
  constexpr AssetName() = default;
  // SetFromText; when that does not succeed the whole text is held as a
  // name (no name when no memory is left for it).
  explicit AssetName(const char* text);
  AssetName(const AssetName& other);
  AssetName& operator=(const AssetName& other);
  ~AssetName();

  // Drops a held name, then: a text longer than 11 characters whose last 11
  // are "_0x" and eight hexadecimal digits sets an odd id (kStatusOk) or,
  // for an even one, leaves no name (kStatusEvenAssetId); any other text is
  // interned and held (kStatusOk, or kStatusOutOfMemory with no name). A
  // null text leaves no name (kStatusOk).
  int SetFromText(const char* text);
  // Drops a held name and holds the interned text, without reading an id.
  int SetString(const char* text);
  // Drops a held name; no name.
  void Reset();
  // Drops a held name; a non-zero id is kept with bit 0 set, 0 is no name.
  void SetId(uint32_t id);
  // The id as "ASSET_0x%08x" (the buffer must be larger than 17 bytes) or
  // the name (the buffer must be larger than its length + 1); no name is
  // the empty text. kStatusOk, or kStatusBufferTooSmall with nothing
  // written.
  int GetText(char* buffer, size_t size) const;

  uint32_t Word() const { return value_; }
  bool IsId() const { return (value_ & 1) != 0; }
  bool IsName() const { return value_ != 0 && !IsId(); }
  // The held name's text, null for an id or no name.
  const char* Name() const;

  friend bool operator==(const AssetName& a, const AssetName& b) { return a.value_ == b.value_; }

 private:
  void Drop();

  uint32_t value_ = 0;
};
static_assert(sizeof(AssetName) == 4);

}  // namespace VORN
