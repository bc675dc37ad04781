// Channel records put together byte by byte at their stored offsets (never
// through the encoder), in game-heap memory so that pointer fields can hold
// 32-bit addresses.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/vornanim/checks.h"

namespace animtest {

struct Bytes {
  std::vector<uint8_t> data;
  size_t Size() const { return data.size(); }
  void Grow(size_t at, size_t n) {
    if (data.size() < at + n) data.resize(at + n, 0);
  }
  void U8(size_t at, uint32_t v) {
    Grow(at, 1);
    data[at] = static_cast<uint8_t>(v);
  }
  void U16(size_t at, uint32_t v) {
    Grow(at, 2);
    data[at] = static_cast<uint8_t>(v);
    data[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void U32(size_t at, uint32_t v) {
    Grow(at, 4);
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void F32(size_t at, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    U32(at, w);
  }
  const uint8_t* P() const { return data.data(); }
  // The bytes as a record of its whole size inside a block of the same bytes.
  VornAnim::RecordBytes Record(size_t at = 0) const {
    return {data.data() + at, static_cast<uint32_t>(data.size() - at), data.data(),
            data.data() + data.size()};
  }
};

inline uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// A destination map: entry 0 then one entry per channel.
inline std::vector<uint16_t> Map(std::vector<uint16_t> dofs) {
  dofs.insert(dofs.begin(), static_cast<uint16_t>(dofs.size()));
  return dofs;
}

// Appends a destination map (entry 0 the count) to the record's bytes and
// points the 32-bit field at `field` to it; add it after every other byte.
inline void AppendMap(Bytes& b, size_t field, const std::vector<uint16_t>& dofs) {
  size_t at = b.Size();
  if (at & 1) ++at;
  b.U16(at, static_cast<uint32_t>(dofs.size()));
  for (size_t i = 0; i < dofs.size(); ++i) b.U16(at + 2 + 2 * i, dofs[i]);
  b.U32(field, Word(b.P() + at));
}

}  // namespace animtest
