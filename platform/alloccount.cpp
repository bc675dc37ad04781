#include "platform/alloccount.h"

std::atomic<uint64_t> ALLOC_newCount{0};
std::atomic<uint64_t> ALLOC_mallocCount{0};
std::atomic<uint64_t> ALLOC_memAllocCount{0};

// Programs without the counting malloc answer false (weak: the counting
// malloc's own answer wins where it is linked).
__attribute__((weak)) bool ALLOC_countsMalloc() { return false; }
