// Engine objects and buffers allocated through the database allocators.
//
// Every block the engine takes (query states, predicate and update copies,
// results, scans, overlays) comes from the current database allocator and
// goes back to the allocator it came from: DB_new puts that allocator in a
// small header in front of the object, so DB_delete frees it correctly even
// when another engine has become current since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "shell/db/dbcontext.h"

namespace dbmem {
constexpr size_t kHeader = 16;  // keeps the object 16-byte aligned

// A block of size bytes from the current allocator (null when it fails).
inline void* AllocTagged(size_t size) {
  DbAllocator* allocator = DbContext::GetAllocator();
  if (!allocator) allocator = DbMallocAllocator::Instance();
  uint8_t* block = static_cast<uint8_t*>(allocator->Alloc(size + kHeader));
  if (!block) return nullptr;
  std::memcpy(block, &allocator, sizeof allocator);
  return block + kHeader;
}

inline void FreeTagged(void* object) {
  if (!object) return;
  uint8_t* block = static_cast<uint8_t*>(object) - kHeader;
  DbAllocator* allocator;
  std::memcpy(&allocator, block, sizeof allocator);
  allocator->Free(block);
}

// As AllocTagged and FreeTagged, for the objects of one kind that every
// query makes and drops (REDUX::DatabaseEngine::SpareKind, one size per
// kind): the current engine's kept block serves first, and a dropped block
// is kept by the current engine when it has none of the kind
// (shell/db/database.cpp).
void* AllocKept(int kind, size_t size);
void FreeKept(int kind, void* object);
}  // namespace dbmem

// Constructs a T in a block of the current database allocator; null when the
// allocator fails.
template <class T, class... Args>
T* DB_new(Args&&... args) {
  void* block = dbmem::AllocTagged(sizeof(T));
  return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// DB_new and DB_delete for the objects every query makes (see
// dbmem::AllocKept).
template <class T, class... Args>
T* DB_newKept(int kind, Args&&... args) {
  void* block = dbmem::AllocKept(kind, sizeof(T));
  return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void DB_deleteKept(int kind, T* object) {
  if (!object) return;
  object->~T();
  dbmem::FreeKept(kind, object);
}

// Destroys an object made by DB_new (through its virtual destructor when it
// has one) and gives its block back.
template <class T>
void DB_delete(T* object) {
  if (!object) return;
  object->~T();
  dbmem::FreeTagged(object);
}

// A growable array of trivially copyable values in blocks of the current
// database allocator; the capacity doubles when it runs out.
template <class T>
class DbArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  DbArray() = default;
  DbArray(const DbArray&) = delete;
  DbArray& operator=(const DbArray&) = delete;
  ~DbArray() { Free(); }

  bool Reserve(size_t capacity) {
    if (capacity <= capacity_) return true;
    size_t grown = capacity_ * 2 > capacity ? capacity_ * 2 : capacity;
    T* block = static_cast<T*>(dbmem::AllocTagged(grown * sizeof(T)));
    if (!block) return false;
    if (data_) {
      std::memcpy(static_cast<void*>(block), data_, size_ * sizeof(T));
      dbmem::FreeTagged(data_);
    }
    data_ = block;
    capacity_ = grown;
    return true;
  }
  bool Push(const T& v) {
    if (size_ == capacity_ && !Reserve(size_ + 1)) return false;
    data_[size_++] = v;
    return true;
  }
  // Size elements, the new ones zero.
  bool Resize(size_t size) {
    if (!Reserve(size)) return false;
    if (size > size_) std::memset(static_cast<void*>(data_ + size_), 0, (size - size_) * sizeof(T));
    size_ = size;
    return true;
  }
  bool Insert(size_t at, const T& v) {
    if (at > size_ || (size_ == capacity_ && !Reserve(size_ + 1))) return false;
    std::memmove(static_cast<void*>(data_ + at + 1), data_ + at, (size_ - at) * sizeof(T));
    data_[at] = v;
    ++size_;
    return true;
  }
  void Erase(size_t at) {
    if (at >= size_) return;
    std::memmove(static_cast<void*>(data_ + at), data_ + at + 1, (size_ - at - 1) * sizeof(T));
    --size_;
  }
  void Clear() { size_ = 0; }
  void Free() {
    dbmem::FreeTagged(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  void Swap(DbArray& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  T* Data() { return data_; }
  const T* Data() const { return data_; }
  size_t Size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
