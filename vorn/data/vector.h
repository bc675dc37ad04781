// VornCore::VectorAlloc: the data side's one container, a growable array of
// elements of one type.
//
// A vector is {storage, count, capacity}; an empty one is all zeros. Its
// memory comes through the container hooks (alloc.h) with a tag naming the
// operation, and every free passes the byte count (elements x element size)
// that was allocated:
//
//   "VornCore::VectorAlloc::Grow new"       first storage: 4 elements, doubled
//                                           further while the request needs it
//   "VornCore::VectorAlloc::Grow increase"  the capacity doubled until count +
//                                           n fits
//   "VornCore::VectorAlloc shrink"          count x 2 once fewer than a quarter
//                                           of the capacity is used
//   "VornCore::VectorAlloc::Copy"           a copy's storage, the same capacity
//
// Elements move by copy construction and are destroyed in their old place,
// so elements holding strings keep their reference counts. When no memory is
// left an operation returns kOutOfMemory and leaves the vector as it was.
// Main thread only.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "vorn/data/alloc.h"

namespace VornCore {

template <typename T>
class VectorAlloc {
 public:
  static constexpr int kOk = 1;
  static constexpr int kOutOfMemory = -98;

  VectorAlloc() = default;
  // The same count and capacity; storage only when the capacity is not 0.
  // When the storage cannot be had the copy is empty (see CopyFrom).
  VectorAlloc(const VectorAlloc& other) { CopyFrom(other); }
  VectorAlloc& operator=(const VectorAlloc& other) {
    if (this != &other) {
      Clear();
      CopyFrom(other);
    }
    return *this;
  }
  ~VectorAlloc() { Clear(); }

  // An empty vector object of its own (16-byte aligned, VornCore::Alloc);
  // null when no memory is left. Destroy releases it.
  static VectorAlloc* Create() {
    void* p = Alloc(sizeof(VectorAlloc), 16, "VornCore::VectorAlloc::Create", 0);
    return p ? new (p) VectorAlloc() : nullptr;
  }
  static void Destroy(VectorAlloc* v) {
    if (!v) return;
    v->~VectorAlloc();
    Free(v, sizeof(VectorAlloc));
  }

  // Room for n more elements.
  int Grow(int32_t n) {
    if (capacity_ != 0 && n <= capacity_ - count_) return kOk;
    int64_t capacity = capacity_ ? int64_t{capacity_} * 2 : 4;
    while (capacity - count_ < n) capacity *= 2;
    return Reallocate(capacity, capacity_ ? "VornCore::VectorAlloc::Grow increase" : "VornCore::VectorAlloc::Grow new");
  }

  int PushBack(const T& element) {
    if (const int status = Grow(1); status != kOk) return status;
    new (data_ + count_) T(element);
    ++count_;
    return kOk;
  }

  // Removes element i; the later ones move down in order. Then Shrink.
  void RemoveAt(int32_t i) {
    if (i < 0 || i >= count_) return;
    for (int32_t j = i; j + 1 < count_; ++j) {
      data_[j].~T();
      new (data_ + j) T(data_[j + 1]);
    }
    data_[count_ - 1].~T();
    --count_;
    Shrink();
  }

  // With fewer than a quarter of the places used: no storage at a count of
  // 0, else storage for count x 2 (kept as it is when none can be had).
  void Shrink() {
    if (int64_t{count_} * 4 >= capacity_) return;
    if (count_ == 0) {
      ContainerFree(data_, Bytes(capacity_));
      data_ = nullptr;
      capacity_ = 0;
      return;
    }
    Reallocate(int64_t{count_} * 2, "VornCore::VectorAlloc shrink");
  }

  void Clear() {
    for (int32_t i = 0; i < count_; ++i) data_[i].~T();
    if (capacity_ > 0) ContainerFree(data_, Bytes(capacity_));
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
  }

  // Makes this (empty) vector a copy of another: kOk, or kOutOfMemory with
  // this vector left empty.
  int CopyFrom(const VectorAlloc& other) {
    if (other.capacity_ <= 0) return kOk;
    void* p = ContainerAlloc(Bytes(other.capacity_), "VornCore::VectorAlloc::Copy");
    if (!p) return kOutOfMemory;
    data_ = static_cast<T*>(p);
    capacity_ = other.capacity_;
    for (int32_t i = 0; i < other.count_; ++i) new (data_ + i) T(other.data_[i]);
    count_ = other.count_;
    return kOk;
  }

  // For plain elements: the count becomes n, growing first when n exceeds
  // it (new elements are zero).
  int SetLength(int32_t n)
    requires std::is_trivially_copyable_v<T>
  {
    if (n < 0) return kOk;
    if (n > count_) {
      if (const int status = Grow(n - count_); status != kOk) return status;
      for (int32_t i = count_; i < n; ++i) new (data_ + i) T();
    }
    count_ = n;
    return kOk;
  }

  T* Data() { return data_; }
  const T* Data() const { return data_; }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  T& operator[](int32_t i) { return data_[i]; }
  const T& operator[](int32_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }

 private:
  static uint32_t Bytes(int64_t elements) { return static_cast<uint32_t>(elements * int64_t{sizeof(T)}); }

  // Moves the elements into storage for `capacity` elements.
  int Reallocate(int64_t capacity, const char* tag) {
    if (capacity > INT32_MAX || capacity * int64_t{sizeof(T)} > int64_t{0x7F000000}) return kOutOfMemory;
    T* fresh = static_cast<T*>(ContainerAlloc(Bytes(capacity), tag));
    if (!fresh) return kOutOfMemory;
    for (int32_t i = 0; i < count_; ++i) {
      new (fresh + i) T(data_[i]);
      data_[i].~T();
    }
    if (capacity_ > 0) ContainerFree(data_, Bytes(capacity_));
    data_ = fresh;
    capacity_ = static_cast<int32_t>(capacity);
    return kOk;
  }

  T* data_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace VornCore
