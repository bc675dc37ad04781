// A database reader over bytes in memory (tools, tests, benchmarks), which
// counts its reads.
#pragma once

#include <cstdint>
#include <cstring>

#include "shell/db/dbcontext.h"

// Serves reads straight from the caller's bytes, which it neither copies nor frees, so they must
// outlive it.
class DbMemoryReader : public DbReader {
 public:
  DbMemoryReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  int GetSize() override { return size_ > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size_); }
  void Read(int offset, int size, void* destination) override {
    // Counted before the range check, so a rejected read still raises Reads().
    ++reads_;
    if (offset < 0 || size <= 0 || static_cast<size_t>(offset) >= size_) return;
    size_t n = static_cast<size_t>(size);
    // With 10 bytes held, a read of 8 at offset 6 copies 4; the rest of destination stays
    // untouched.
    if (n > size_ - offset) n = size_ - offset;
    std::memcpy(destination, data_ + offset, n);
    bytesRead_ += n;
  }

  int Reads() const { return reads_; }
  uint64_t BytesRead() const { return bytesRead_; }

 private:
  const uint8_t* data_;
  size_t size_;
  int reads_ = 0;
  uint64_t bytesRead_ = 0;
};
