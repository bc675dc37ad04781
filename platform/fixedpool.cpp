/*
 * Threads a free list through the caller's block itself, so taking or returning a record touches
 * only the head and one link.
 */
#include "platform/fixedpool.h"

#include <cstring>

#include "platform/exit.h"

namespace {
// Links are read and written bytewise: items need not be pointer-aligned.
void* LoadLink(const void* item) {
  void* next;
  std::memcpy(&next, item, sizeof(next));
  return next;
}
void StoreLink(void* item, void* next) { std::memcpy(item, &next, sizeof(next)); }
}  // namespace

void FixedPool::Init(void* b, size_t size, size_t isize) {
  block = b;
  itemsize = isize;
  head = nullptr;
  // The head is already null here, so after a refused size or a null block Pop just returns null.
  if (isize < sizeof(void*)) {
    fatalerror("FixedPool::Init - ITEM SIZE TOO SMALL\n");
    return;
  }
  if (!b) return;
  // A remainder stays unused: 100 bytes at 24 per item give four items.
  size_t count = size / isize;
  unsigned char* base = static_cast<unsigned char*>(b);
  for (size_t i = 0; i < count; ++i)
    StoreLink(base + i * isize, i + 1 < count ? base + (i + 1) * isize : nullptr);
  head = count ? b : nullptr;
}

void* FixedPool::Pop() {
  void* item = head;
  if (item) head = LoadLink(item);
  return item;
}

void FixedPool::Push(void* item) {
  if (!item) return;
  // The link overwrites the item's first bytes, so its contents are lost once pushed.
  StoreLink(item, head);
  head = item;
}
