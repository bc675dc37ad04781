// A 32-bit word that holds the address of a game object.
//
// Records whose layout is fixed at 32-bit words (match event payloads, images
// relocated in place) keep references in such words. The program is linked
// without PIE and every game heap is mapped below 2 GiB, so the address of
// any static, function or heap block of the game fits; objects of system
// libraries never go into one. Debug builds check the range when a word is
// made from an address.
#pragma once

#include <cassert>
#include <cstdint>

template <typename T>
class Ptr32 {
 public:
  constexpr Ptr32() = default;
  Ptr32(T* p) : word_(Encode(p)) {}  // NOLINT: a reference word stands for its address

  T* get() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(word_)); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return word_ != 0; }
  uint32_t word() const { return word_; }
  static Ptr32 FromWord(uint32_t w) {
    Ptr32 p;
    p.word_ = w;
    return p;
  }
  friend bool operator==(Ptr32 a, Ptr32 b) { return a.word_ == b.word_; }

 private:
  static uint32_t Encode(T* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    assert(a < (uintptr_t{1} << 31) && "a game object lies below 2 GiB");
    return static_cast<uint32_t>(a);
  }

  uint32_t word_ = 0;
};
static_assert(sizeof(Ptr32<int>) == 4);
