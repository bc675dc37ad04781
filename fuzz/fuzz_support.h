// Helpers the fuzz targets share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace fuzzsupport {

// An error hook that lets reported failures return instead of ending the run.
inline int QuietHook(const char*, ...) { return 0; }

// The input copied into a 16-byte aligned block (one spare byte), as loaded
// data would be.
struct AlignedCopy {
  explicit AlignedCopy(const uint8_t* data, size_t size)
      : block(static_cast<uint8_t*>(::operator new (size + 1, std::align_val_t{16}))) {
    if (size) std::memcpy(block, data, size);
  }
  ~AlignedCopy() { ::operator delete (block, std::align_val_t{16}); }
  AlignedCopy(const AlignedCopy&) = delete;
  AlignedCopy& operator=(const AlignedCopy&) = delete;
  uint8_t* block;
};

}  // namespace fuzzsupport
