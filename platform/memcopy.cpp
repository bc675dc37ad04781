/*
 * Copies and fills memory in ascending address order, with kernels that differ in piece size and
 * in whether their stores bypass the cache, and tests whether an address range is mapped with the
 * wanted access. Each kernel aligns the destination in small steps, runs its block loops and ends
 * with a 4-, 2- and 1-byte tail; the source is never aligned, so loads must tolerate any address.
 * MEM_copypath only picks a path from the CPU_features flags and calls no kernel itself. The range
 * test feeds map lines to a RangeWalk, either from text in memory or from /proc/self/maps.
 */
#include "platform/memcopy.h"

#include <emmintrin.h>
#include <fcntl.h>
#include <immintrin.h>
#include <unistd.h>

#include "platform/cpu.h"

// The kernels move fixed-size pieces through these helpers so that no piece
// is ever read after the piece before it was written (this file is built
// without the compiler's loop-to-library-call rewriting).
namespace {

using u8 = uint8_t;

inline void Copy1(u8*& d, const u8*& s) { *d++ = *s++; }
inline void Copy2(u8*& d, const u8*& s) {
  uint16_t v;
  __builtin_memcpy(&v, s, 2);
  __builtin_memcpy(d, &v, 2);
  d += 2;
  s += 2;
}
inline void Copy4(u8*& d, const u8*& s) {
  uint32_t v;
  __builtin_memcpy(&v, s, 4);
  __builtin_memcpy(d, &v, 4);
  d += 4;
  s += 4;
}
// The 8-byte "multimedia" move: one 64-bit register load and store.
inline void Copy8(u8*& d, const u8*& s) {
  uint64_t v;
  __builtin_memcpy(&v, s, 8);
  __builtin_memcpy(d, &v, 8);
  d += 8;
  s += 8;
}
// The non-temporal store is weakly ordered, so a kernel that uses it must issue _mm_sfence after
// its last one.
inline void Copy8Stream(u8*& d, const u8*& s) {
  long long v;
  __builtin_memcpy(&v, s, 8);
  _mm_stream_si64(reinterpret_cast<long long*>(d), v);
  d += 8;
  s += 8;
}
inline void Copy16(u8*& d, const u8*& s) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
  d += 16;
  s += 16;
}

// The 1-, 2- and 4-byte tail shared by every copy kernel.
inline void CopyTail(u8*& d, const u8*& s, size_t& n) {
  // Needs n below 8, which the block loops before it guarantee: 7 bytes go as 4 + 2 + 1, while 8
  // would leave one byte uncopied.
  if (n >= 4) Copy4(d, s), n -= 4;
  if (n >= 2) Copy2(d, s), n -= 2;
  if (n >= 1) Copy1(d, s), n -= 1;
}

// Brings the destination to an 8-byte boundary with a 1-, 2- and 4-byte step.
inline void CopyAlign8(u8*& d, const u8*& s, size_t& n) {
  // The steps must run from small to large, since each can carry into the next address bit: an
  // address ending in 5 moves 1 byte to 6, then 2 bytes to 8, and needs no 4-byte step. A step
  // skipped for lack of bytes leaves n too small for any block loop, so those loops see only an
  // aligned destination.
  if (n >= 1 && (reinterpret_cast<uintptr_t>(d) & 1)) Copy1(d, s), n -= 1;
  if (n >= 2 && (reinterpret_cast<uintptr_t>(d) & 2)) Copy2(d, s), n -= 2;
  if (n >= 4 && (reinterpret_cast<uintptr_t>(d) & 4)) Copy4(d, s), n -= 4;
}

inline void Fill1(u8*& d, uint32_t p) { *d++ = static_cast<u8>(p); }
inline void Fill2(u8*& d, uint32_t p) {
  uint16_t v = static_cast<uint16_t>(p);
  __builtin_memcpy(d, &v, 2);
  d += 2;
}
inline void Fill4(u8*& d, uint32_t p) {
  __builtin_memcpy(d, &p, 4);
  d += 4;
}
inline void Fill8(u8*& d, uint64_t p8) {
  __builtin_memcpy(d, &p8, 8);
  d += 8;
}
inline void Fill8Stream(u8*& d, uint64_t p8) {
  _mm_stream_si64(reinterpret_cast<long long*>(d), static_cast<long long>(p8));
  d += 8;
}
// Repeats the pattern in both halves: 0x11223344 becomes 0x1122334411223344.
inline uint64_t Wide(uint32_t p) { return static_cast<uint64_t>(p) << 32 | p; }

// Aligns the destination to 4 with a 1- and a 2-byte step of the pattern's
// low byte and low 16 bits.
inline void FillAlign4(u8*& d, uint32_t p, size_t& n) {
  // Whole patterns start at the first 4-byte boundary, not at dst. With p = 0x44332211, an address
  // ending in 1 and n = 8, the bytes written are 11, 11 22, 11 22 33 44 and a tail of 11. The fill
  // kernels all align to 4 this way first, so they write identical bytes.
  if (n >= 1 && (reinterpret_cast<uintptr_t>(d) & 1)) Fill1(d, p), n -= 1;
  if (n >= 2 && (reinterpret_cast<uintptr_t>(d) & 2)) Fill2(d, p), n -= 2;
}
inline void FillTail(u8*& d, uint32_t p, size_t& n) {
  // Each step restarts from the pattern's low end, so a 3-byte tail of 0x44332211 is 11 22 11, not
  // 11 22 33.
  if (n >= 4) Fill4(d, p), n -= 4;
  if (n >= 2) Fill2(d, p), n -= 2;
  if (n >= 1) Fill1(d, p), n -= 1;
}

}  // namespace

// As in the other copy kernels, every piece is loaded before any store can reach it when dst lies
// below an overlapping src; an overlap with dst above src is not handled.
void MEM_copyplain(void* dst, const void* src, size_t n) {
  u8* d = static_cast<u8*>(dst);
  const u8* s = static_cast<const u8*>(src);
  if (n >= 1 && (reinterpret_cast<uintptr_t>(d) & 1)) Copy1(d, s), n -= 1;
  if (n >= 2 && (reinterpret_cast<uintptr_t>(d) & 2)) Copy2(d, s), n -= 2;
  for (; n >= 32; n -= 32)
    for (int i = 0; i < 8; ++i) Copy4(d, s);
  for (; n >= 8; n -= 8) Copy4(d, s), Copy4(d, s);
  CopyTail(d, s, n);
}

void MEM_copymmx(void* dst, const void* src, size_t n) {
  u8* d = static_cast<u8*>(dst);
  const u8* s = static_cast<const u8*>(src);
  CopyAlign8(d, s, n);
  for (; n >= 32; n -= 32) Copy8(d, s), Copy8(d, s), Copy8(d, s), Copy8(d, s);
  for (; n >= 8; n -= 8) Copy8(d, s);
  CopyTail(d, s, n);
}

void MEM_copystream(void* dst, const void* src, size_t n) {
  u8* d = static_cast<u8*>(dst);
  const u8* s = static_cast<const u8*>(src);
  CopyAlign8(d, s, n);
  // Recorded before the loop consumes n, so that copies too short to stream skip the fence. From
  // an aligned destination, 300 bytes go as two streamed blocks of 128, then 32, 8 and a tail of
  // 4.
  bool streamed = n >= 128;
  for (; n >= 128; n -= 128)
    for (int i = 0; i < 16; ++i) Copy8Stream(d, s);
  if (streamed) _mm_sfence();
  for (; n >= 32; n -= 32) Copy8(d, s), Copy8(d, s), Copy8(d, s), Copy8(d, s);
  for (; n >= 8; n -= 8) Copy8(d, s);
  CopyTail(d, s, n);
}

void MEM_copysse(void* dst, const void* src, size_t n) {
  u8* d = static_cast<u8*>(dst);
  const u8* s = static_cast<const u8*>(src);
  CopyAlign8(d, s, n);
  // Extends the alignment from 8 to 32, again smallest step first: an address 8 past a 32-byte
  // boundary takes 8 bytes, then 16. _mm_stream_si128 below faults on a destination that is not
  // 16-byte aligned.
  if (n >= 8 && (reinterpret_cast<uintptr_t>(d) & 8)) Copy8(d, s), n -= 8;
  if (n >= 16 && (reinterpret_cast<uintptr_t>(d) & 16)) Copy16(d, s), n -= 16;
  // Here the destination is 32-byte aligned whenever 32 bytes remain.
  bool streamed = n >= 32;
  for (; n >= 32; n -= 32) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), b);
    d += 32;
    s += 32;
  }
  if (streamed) _mm_sfence();
  for (; n >= 8; n -= 8) Copy8(d, s);
  CopyTail(d, s, n);
}

void MEM_fillplain(void* dst, uint32_t p, size_t n) {
  u8* d = static_cast<u8*>(dst);
  FillAlign4(d, p, n);
  for (; n >= 32; n -= 32)
    for (int i = 0; i < 8; ++i) Fill4(d, p);
  for (; n >= 8; n -= 8) Fill4(d, p), Fill4(d, p);
  FillTail(d, p, n);
}

void MEM_fillmmx(void* dst, uint32_t p, size_t n) {
  u8* d = static_cast<u8*>(dst);
  uint64_t p8 = Wide(p);
  FillAlign4(d, p, n);
  for (; n >= 32; n -= 32) Fill8(d, p8), Fill8(d, p8), Fill8(d, p8), Fill8(d, p8);
  for (; n >= 8; n -= 8) Fill8(d, p8);
  FillTail(d, p, n);
}

void MEM_fillsse(void* dst, uint32_t p, size_t n) {
  u8* d = static_cast<u8*>(dst);
  uint64_t p8 = Wide(p);
  FillAlign4(d, p, n);
  if (n >= 4 && (reinterpret_cast<uintptr_t>(d) & 4)) Fill4(d, p), n -= 4;
  if (n >= 8 && (reinterpret_cast<uintptr_t>(d) & 8)) Fill8(d, p8), n -= 8;
  __m128i p16 = _mm_set1_epi32(static_cast<int>(p));
  if (n >= 16 && (reinterpret_cast<uintptr_t>(d) & 16)) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), p16);
    d += 16;
    n -= 16;
  }
  bool streamed = n >= 32;
  for (; n >= 32; n -= 32) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), p16);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), p16);
    d += 32;
  }
  if (streamed) _mm_sfence();
  for (; n >= 8; n -= 8) Fill8(d, p8);
  FillTail(d, p, n);
}

void MEM_fillstream(void* dst, uint32_t p, size_t n) {
  u8* d = static_cast<u8*>(dst);
  uint64_t p8 = Wide(p);
  FillAlign4(d, p, n);
  // Both loops below stream, so 8 remaining bytes already call for the fence. The destination is
  // aligned only to 4 here, which the 64-bit streaming store accepts, unlike the 16-byte one.
  bool streamed = n >= 8;
  for (; n >= 32; n -= 32) Fill8Stream(d, p8), Fill8Stream(d, p8), Fill8Stream(d, p8), Fill8Stream(d, p8);
  for (; n >= 8; n -= 8) Fill8Stream(d, p8);
  if (streamed) _mm_sfence();
  FillTail(d, p, n);
}

// The order of the tests is the preference: a CPU with several of these features gets the first
// match.
MemPath MEM_copypath() {
  if (CPU_features.movnt) return MEMPATH_STREAM;
  if (CPU_features.sse) return MEMPATH_SSE;
  if (CPU_features.mmx) return MEMPATH_MMX;
  return MEMPATH_PLAIN;
}

MemPath MEM_fillpath() { return MEM_copypath(); }

// The count is in bytes, not patterns, and both branches produce the same memory contents.
void MEM_setpattern(void* dst, uint32_t pattern, size_t count) {
  if (CPU_features.mmx)
    MEM_fillmmx(dst, pattern, count);
  else
    MEM_fillplain(dst, pattern, count);
}

void MEM_movesrc(const void* src, void* dst, size_t count) { MEM_move(dst, src, count); }

// ---------------------------------------------------------------------------
// Range test against the process's memory map.

namespace {

// Leaves p on the first character that is not a hex digit, so the caller can check the separator.
// Fails on no digits, or on a 17th, which would shift the top bits out of a 64-bit value.
bool ParseHex(const char*& p, const char* end, uintptr_t* out) {
  uintptr_t v = 0;
  int digits = 0;
  for (; p < end; ++p, ++digits) {
    char c = *p;
    unsigned x;
    if (c >= '0' && c <= '9')
      x = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      x = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      x = static_cast<unsigned>(c - 'A' + 10);
    else
      break;
    if (digits >= 16) return false;
    v = v << 4 | x;
  }
  *out = v;
  return digits > 0;
}

// One line "start-end perms ...": false for a malformed line.
bool ParseMapsLine(const char* p, const char* end, uintptr_t* lo, uintptr_t* hi, bool* r, bool* w) {
  if (!ParseHex(p, end, lo) || p >= end || *p != '-') return false;
  ++p;
  if (!ParseHex(p, end, hi) || p >= end || *p != ' ' || *hi < *lo) return false;
  ++p;
  if (end - p < 2) return false;
  *r = p[0] == 'r';
  *w = p[1] == 'w';
  return true;
}

// Walks the mappings (ascending, as the kernel lists them), moving a cursor
// through the range while each mapping covers it with the access asked for.
struct RangeWalk {
  uintptr_t cursor;
  uintptr_t end;  // one past the range (no wrap: checked by the caller)
  bool writable;
  bool done = false;
  bool ok = false;

  void Line(const char* p, const char* e) {
    if (done) return;
    uintptr_t lo, hi;
    bool r, w;
    if (!ParseMapsLine(p, e, &lo, &hi, &r, &w)) return;
    if (hi <= cursor) return;
    if (lo > cursor || !r || (writable && !w)) {
      done = true;
      return;
    }
    cursor = hi;
    if (cursor >= end) done = ok = true;
  }
};

bool WalkText(RangeWalk& walk, const char* text, size_t len) {
  size_t line = 0;
  while (line < len && !walk.done) {
    size_t e = line;
    while (e < len && text[e] != '\n') ++e;
    walk.Line(text + line, text + e);
    line = e + 1;
  }
  return walk.ok;
}

}  // namespace

bool MEM_rangeinmaps(const char* maps, size_t len, uintptr_t start, size_t bytes, bool writable) {
  if (bytes == 0) return true;
  // Rejects a range that wraps, including one that ends exactly at the top of the address space,
  // where the sum becomes 0.
  if (start + bytes < start) return false;
  RangeWalk walk{start, start + bytes, writable};
  return WalkText(walk, maps, len);
}

// Null is refused even for zero bytes, unlike in MEM_rangeinmaps. Failure to open the map also
// counts as not valid.
bool MEM_isvalidrange(const void* ptr, size_t bytes, bool writable) {
  uintptr_t start = reinterpret_cast<uintptr_t>(ptr);
  if (!ptr) return false;
  if (bytes == 0) return true;
  if (start + bytes < start) return false;
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Read in blocks, handing over whole lines; no allocation (the heap checks
  // call this with their lock held).
  RangeWalk walk{start, start + bytes, writable};
  char buffer[4096];
  size_t have = 0;
  bool skipping = false;  // inside a line longer than the buffer
  for (;;) {
    // The space asked for is never zero, since a full buffer is always at least partly consumed
    // below; a zero-size read would return 0 and look like the end of the file.
    ssize_t got = read(fd, buffer + have, sizeof(buffer) - have);
    if (got <= 0) break;
    have += static_cast<size_t>(got);
    size_t used = 0;
    for (size_t i = 0; i < have; ++i) {
      if (buffer[i] != '\n') continue;
      if (!skipping) walk.Line(buffer + used, buffer + i);
      skipping = false;
      used = i + 1;
    }
    // Once the start of an overlong line has been judged, skipping discards the rest up to its
    // newline, so that the middle of the line is not parsed as a new one.
    if (used == 0 && have == sizeof(buffer)) {
      // A line longer than the buffer: its start is all that matters.
      if (!skipping) walk.Line(buffer, buffer + have);
      skipping = true;
      used = have;
    }
    // Moves the unfinished line to the front so the next read continues it.
    for (size_t i = used; i < have; ++i) buffer[i - used] = buffer[i];
    have -= used;
    if (walk.done) break;
  }
  // Handles a last line that has no newline.
  if (!walk.done && have > 0 && !skipping) walk.Line(buffer, buffer + have);
  close(fd);
  return walk.ok;
}
