// Database handles: every object of a database image, and of the in-memory
// overlays of changed tables, is addressed by a 32-bit handle.
//
//   bits 0-25   byte offset (in the image file, or in an overlay's buffer)
//   bits 26-30  overlay slot: 0 the image, 1-31 the overlay in engine slot n
//   bit 31      with a non-zero slot: the offset is in the overlay's string
//               heap instead of its record buffer
//
// The value -1 means "no record" and is never resolved.
#pragma once

#include <cstdint>

using DbHandle = uint32_t;

constexpr DbHandle DB_NOHANDLE = 0xFFFFFFFFu;
constexpr DbHandle DB_OFFSETMASK = 0x3FFFFFFu;
constexpr DbHandle DB_OVERLAYBITS = 0xFC000000u;
constexpr DbHandle DB_STRINGHEAPBIT = 0x80000000u;
constexpr int DB_SLOTSHIFT = 26;
constexpr int DB_MAXSLOTS = 32;
constexpr uint32_t DB_MAXIMAGESIZE = 0x4000000u;  // 64 MiB: the offsets a handle can hold

inline bool DB_isOverlayHandle(DbHandle h) { return (h & DB_OVERLAYBITS) != 0; }
inline int DB_slotOf(DbHandle h) { return static_cast<int>((h >> DB_SLOTSHIFT) & 31); }

// Bits needed for v: 32 for -1, 1 for 0, otherwise the position of the
// highest set bit plus one (a negative v counts as its unsigned pattern).
inline int DB_bitsFor(int32_t v) {
  if (v == 0) return 1;
  return 32 - __builtin_clz(static_cast<uint32_t>(v));
}
