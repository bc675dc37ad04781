// Memory copy, fill and move. The public entries take the C library's copy,
// fill and move (chosen per processor when the program loads), which match
// or beat the kernels below at every size; the kernels (non-temporal, SSE,
// 8-byte "MMX" or plain 32-bit) stay for callers and tests that name a path.
// Every path writes the same bytes. The whole program uses MEM_copy, MEM_set
// and MEM_move where the C library's copy, fill and move would stand.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills with a pattern of differing bytes by the rule of MEM_set below.
void MEM_setpattern(void* dst, uint32_t pattern, size_t count);

// The entries are inline so that a small copy costs what the C library's
// does, without a call in front of it. memmove in place of memcpy keeps a
// destination below an overlapping source sound, at the same speed.

// Copies non-overlapping memory (a destination below the source is fine).
inline void MEM_copy(void* dst, const void* src, size_t count) { __builtin_memmove(dst, src, count); }
// Fills with the 32-bit pattern: aligned 32-bit stores of the whole value;
// at an unaligned start and at the end its low byte, low 16 bits or whole
// word as the alignment and the remaining count allow. A byte fill passes
// the byte repeated four times (0x41414141): that writes the byte
// everywhere, whatever the alignment, through the C library's fill.
inline void MEM_set(void* dst, uint32_t pattern, size_t count) {
  if (pattern == (pattern & 0xFFu) * 0x01010101u)
    __builtin_memset(dst, static_cast<int>(pattern & 0xFFu), count);
  else
    MEM_setpattern(dst, pattern, count);
}
inline void MEM_clear(void* dst, size_t count) { __builtin_memset(dst, 0, count); }
// Copies overlapping memory: the bytes of the source as they were before.
inline void MEM_move(void* dst, const void* src, size_t count) { __builtin_memmove(dst, src, count); }
void MEM_movesrc(const void* src, void* dst, size_t count);

// The kernels. Copy kernels take non-overlapping ranges (a destination
// below the source is fine too: each piece is read before it is written).
void MEM_copyplain(void* dst, const void* src, size_t count);
void MEM_copymmx(void* dst, const void* src, size_t count);
void MEM_copystream(void* dst, const void* src, size_t count);
void MEM_copysse(void* dst, const void* src, size_t count);
void MEM_fillplain(void* dst, uint32_t pattern, size_t count);
void MEM_fillmmx(void* dst, uint32_t pattern, size_t count);
void MEM_fillsse(void* dst, uint32_t pattern, size_t count);
void MEM_fillstream(void* dst, uint32_t pattern, size_t count);

// The path the feature flags name for large blocks (the environment
// overrides steer it); MEM_STREAMMIN is the size from which the
// non-temporal kernels pay off.
constexpr size_t MEM_STREAMMIN = 1u << 20;
enum MemPath { MEMPATH_PLAIN = 0, MEMPATH_MMX = 1, MEMPATH_SSE = 2, MEMPATH_STREAM = 3 };
MemPath MEM_copypath();
MemPath MEM_fillpath();

// True when the range can be read and, with writable set, written.
bool MEM_isvalidrange(const void* ptr, size_t bytes, bool writable);
// The same test against a text in the form of /proc/self/maps (malformed
// lines count as no mapping).
bool MEM_rangeinmaps(const char* maps, size_t len, uintptr_t start, size_t bytes, bool writable);
