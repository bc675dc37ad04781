// Helpers the fuzz targets share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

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

// The input copied below 2 GiB (its addresses fit 32-bit words) so that it
// ends where a no-access page begins: a read past its end faults at once.
struct GuardedCopy {
  GuardedCopy(const uint8_t* data, size_t size) : size(size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    length = (size + 15 + page - 1) / page * page + page;
    void* m = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (m == MAP_FAILED) std::abort();
    base = static_cast<uint8_t*>(m);
    mprotect(base + length - page, page, PROT_NONE);
    block = base + length - page - size;
    if (size && data) std::memcpy(block, data, size);
  }
  ~GuardedCopy() { munmap(base, length); }
  GuardedCopy(const GuardedCopy&) = delete;
  GuardedCopy& operator=(const GuardedCopy&) = delete;
  size_t size;
  uint8_t* base;
  uint8_t* block;
  size_t length;
};

}  // namespace fuzzsupport
