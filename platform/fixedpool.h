// A free list of fixed-size records laid over a caller's block.
//
// Free items hold the address of the next free item in their first word; the
// pool never grows. Users take an item with Pop and give it back with Push.
#pragma once

#include <cstddef>

struct FixedPool {
  void* block = nullptr;
  size_t itemsize = 0;
  void* head = nullptr;

  // Links the block's size / itemsize items into the free list (the last one
  // pointing to null); the head is the first item. Items must have room for
  // the link (at least the size of a pointer).
  void Init(void* block, size_t size, size_t itemsize);
  // The head item, or null when every item is taken.
  void* Pop();
  // Gives an item back; it becomes the head.
  void Push(void* item);
};
