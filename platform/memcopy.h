// Memory copy, fill and move through the fastest path the processor offers
// (non-temporal, SSE, MMX-style 8-byte or plain 32-bit kernels), chosen by
// the feature flags of the processor detection and the size of the block.
// Every path writes the same bytes. The whole program uses MEM_copy, MEM_set and MEM_move where the C
// library's copy, fill and move would stand.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies non-overlapping memory.
void MEM_copy(void* dst, const void* src, size_t count);
// Fills with the 32-bit pattern: aligned 32-bit stores of the whole value;
// at an unaligned start and at the end its low byte, low 16 bits or whole
// word as the alignment and the remaining count allow. A byte fill passes
// the byte repeated four times (0x41414141).
void MEM_set(void* dst, uint32_t pattern, size_t count);
void MEM_clear(void* dst, size_t count);
// Copies; when the destination starts inside the source range, byte by byte
// from the end, else through MEM_copy.
void MEM_move(void* dst, const void* src, size_t count);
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

// The path MEM_copy and MEM_set take with the current feature flags for
// blocks of MEM_STREAMMIN bytes or more; smaller blocks take the cached
// 8-byte kernel (plain without MMX) in place of the non-temporal ones.
constexpr size_t MEM_STREAMMIN = 1u << 20;
enum MemPath { MEMPATH_PLAIN = 0, MEMPATH_MMX = 1, MEMPATH_SSE = 2, MEMPATH_STREAM = 3 };
MemPath MEM_copypath();
MemPath MEM_fillpath();

// True when the range can be read and, with writable set, written.
bool MEM_isvalidrange(const void* ptr, size_t bytes, bool writable);
// The same test against a text in the form of /proc/self/maps (malformed
// lines count as no mapping).
bool MEM_rangeinmaps(const char* maps, size_t len, uintptr_t start, size_t bytes, bool writable);
