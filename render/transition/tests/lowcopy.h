// A file's bytes copied below 2 GiB, as the game heaps hold loaded data, so
// that the relocatable tree's fix-up can store its 32-bit addresses.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/relocnode.h"

class LowCopy {
 public:
  explicit LowCopy(const std::vector<uint8_t>& bytes) : size_(bytes.size()) {
    length_ = (size_ + 4095) / 4096 * 4096 + 4096;
    void* m = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (m == MAP_FAILED) std::abort();
    data_ = static_cast<uint8_t*>(m);
    if (size_) std::memcpy(data_, bytes.data(), size_);
  }
  ~LowCopy() { munmap(data_, length_); }
  LowCopy(const LowCopy&) = delete;
  LowCopy& operator=(const LowCopy&) = delete;
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  const uint8_t* end() const { return data_ + size_; }
  RelocNode* Fixup() { return RelocNode::Fixup(reinterpret_cast<RelocNode*>(data_), 1, data_, size_); }

 private:
  uint8_t* data_;
  size_t size_, length_;
};
