#include "platform/lz.h"

#include <cstring>

namespace {

// Reads the header: flag byte, 0xFB, one or two size fields. Returns the
// size field the decoder reports (the second when there are two) and the
// offset of the command stream, or false when the header is cut short.
bool ReadHeader(const uint8_t* p, size_t n, uint32_t* size, size_t* start) {
  if (n < 2) return false;
  const size_t field = (p[0] & 0x80) ? 4 : 3;
  size_t pos = 2;
  if (p[0] & 0x01) pos += field;  // the first of two fields is skipped
  if (pos + field > n) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < field; ++i) v = (v << 8) | p[pos + i];
  *size = v;
  *start = pos + field;
  return true;
}

// Bytes of a run command (first byte below 0xE0).
inline size_t RunCommandSize(uint32_t b0) { return b0 < 0x80 ? 2 : b0 < 0xC0 ? 3 : 4; }

// The fields of the run command at p, whose RunCommandSize bytes are there;
// returns that size.
inline size_t DecodeRun(const uint8_t* p, size_t* literals, size_t* offset, size_t* length) {
  const uint32_t b0 = p[0], b1 = p[1];
  if (b0 < 0x80) {
    *literals = b0 & 3;
    *offset = ((b0 & 0x60) << 3) + b1 + 1;
    *length = ((b0 >> 2) & 7) + 3;
    return 2;
  }
  if (b0 < 0xC0) {
    *literals = b1 >> 6;
    *offset = ((b1 & 0x3F) << 8) + p[2] + 1;
    *length = (b0 & 0x3F) + 4;
    return 3;
  }
  *literals = b0 & 3;
  *offset = ((b0 & 0x10) << 12) + (b1 << 8) + p[2] + 1;
  *length = ((b0 & 0x0C) << 6) + p[3] + 5;
  return 4;
}

// Where the offset and length of a run command lie in its first four bytes
// read as one big-endian word w: offset ((w >> offsetShiftA) & offsetMaskA)
// + ((w >> offsetShiftB) & offsetMaskB) + 1, length ((w >> lengthShiftA) &
// lengthMaskA) + (w & lengthMaskB) + lengthBase (the fields DecodeRun reads).
struct RunFields {
  uint32_t offsetShiftA, offsetMaskA, offsetShiftB, offsetMaskB;
  uint32_t lengthShiftA, lengthMaskA, lengthMaskB, lengthBase;
};
constexpr RunFields kRunFields[3] = {
    {21, 0x300, 16, 0xFF, 26, 7, 0, 3},          // 0x00-0x7F
    {8, 0x3FFF, 0, 0, 24, 0x3F, 0, 4},           // 0x80-0xBF
    {12, 0x10000, 8, 0xFFFF, 18, 0x300, 0xFF, 5},  // 0xC0-0xDF
};

// Room the fast loop keeps on both sides: it reads a command and up to 16
// bytes of literals without checking, and its copies may write up to 16
// bytes past the end of what a command produces (bytes a later command or
// the careful loop overwrites).
constexpr size_t kFastIn = 24;
constexpr size_t kFastOut = 32;

inline void Copy8(uint8_t* d, const uint8_t* s) {
  uint64_t v;
  std::memcpy(&v, s, 8);
  std::memcpy(d, &v, 8);
}
inline void Copy16(uint8_t* d, const uint8_t* s) {
  uint64_t a, b;
  std::memcpy(&a, s, 8);
  std::memcpy(&b, s + 8, 8);
  std::memcpy(d, &a, 8);
  std::memcpy(d + 8, &b, 8);
}

// Copies n bytes in 16-byte pieces, up to 15 more than asked. With the
// source 16 or more bytes behind the destination every piece reads only
// bytes already final.
inline void WildCopy16(uint8_t* d, const uint8_t* s, size_t n) {
  uint8_t* const end = d + n;
  do {
    Copy16(d, s);
    d += 16;
    s += 16;
  } while (d < end);
}

// A run whose source overlaps the bytes it produces repeats its last
// offset bytes. Writes exactly length bytes: the first few one at a time
// until a whole number of repeats covers 8 bytes, then 8 at a time from
// that many bytes back.
inline void RepeatCopy(uint8_t* d, size_t offset, size_t length) {
  if (offset == 1) {
    std::memset(d, d[-1], length);
    return;
  }
  size_t i = 0, back = offset;
  if (offset < 8) {
    back = offset * ((7 + offset) / offset);
    for (; i < length && i < back; ++i) d[i] = *(d + i - offset);
  }
  for (; i + 8 <= length; i += 8) Copy8(d + i, d + i - back);
  for (; i < length; ++i) d[i] = *(d + i - back);
}

// The decoder's fast loop over a destination that does not overlap the
// stream: while kFastIn bytes of stream and kFastOut bytes of room remain,
// each command is decoded and checked in full before anything is written,
// and copies move 8 or 16 bytes at a time into the slack. A command it does
// not take (the end command, one that would leave the slack or fail a
// check) is left unread for the careful loop, which gives the same result
// and the same failure a byte-by-byte run would.
void RunFast(const uint8_t* p, size_t n, size_t* pos, uint8_t* dst, size_t cap, size_t* produced) {
  size_t in = *pos;
  size_t out = *produced;
  if (n < kFastIn || cap < kFastOut) return;
  const size_t inEnd = n - kFastIn;
  const size_t outEnd = cap - kFastOut;
  while (in <= inEnd && out <= outEnd) {
    const uint32_t b0 = p[in];
    if (b0 >= 0xE0) {
      if (b0 >= 0xFC) break;  // the end command: the careful loop checks and takes it
      const size_t literals = ((b0 & 0x1F) + 1) * 4;
      if (literals > inEnd - in - 1 + 8 || literals > outEnd - out + 16) break;
      WildCopy16(dst + out, p + in + 1, literals);
      in += 1 + literals;
      out += literals;
      continue;
    }
    // The three run commands differ only in which bits hold each field, so
    // they are decoded without a branch on the kind (text mixes the kinds
    // unpredictably). The size and the literals, which the next command's
    // position waits for, come from plain arithmetic on the command byte;
    // the table read only feeds the copy.
    const uint32_t upper = b0 >= 0x80, top = b0 >= 0xC0;
    const RunFields& f = kRunFields[upper + top];
    uint32_t w;
    std::memcpy(&w, p + in, 4);
    w = __builtin_bswap32(w);
    const size_t cmd = 2 + upper + top;
    const size_t literals = (w >> (24 - 2 * (upper & ~top))) & 3;
    const size_t offset = ((w >> f.offsetShiftA) & f.offsetMaskA) + ((w >> f.offsetShiftB) & f.offsetMaskB) + 1;
    const size_t length = ((w >> f.lengthShiftA) & f.lengthMaskA) + (w & f.lengthMaskB) + f.lengthBase;
    // Up to three literals: one 4-byte move inside the slack.
    const size_t runAt = out + literals;
    if (offset > runAt || length > outEnd - runAt + 16) break;
    std::memcpy(dst + out, p + in + cmd, 4);
    in += cmd + literals;
    uint8_t* d = dst + runAt;
    if (offset >= 16) {
      // Most runs are short: one move, and a loop only for the rest.
      Copy16(d, d - offset);
      if (length > 16) WildCopy16(d + 16, d + 16 - offset, length - 16);
    } else if (offset >= 8) {
      // Each 8-byte move reads only bytes already final.
      uint8_t* const end = d + length;
      do {
        Copy8(d, d - offset);
        d += 8;
      } while (d < end);
    } else {
      RepeatCopy(d, offset, length);
    }
    out = runAt + length;
  }
  *pos = in;
  *produced = out;
}

// Runs the command stream from *pos. With dst null nothing is written, but
// every bound is checked as if it were. With an in-place base (the packed
// block lying at dst + base) a command whose output would overtake the
// stream's unread bytes fails the stream. The first fastroom bytes of dst
// may take the fast loop's wide copies (0: none). Returns the number of
// bytes produced, or -1 for a malformed stream.
int64_t RunCommands(const uint8_t* p, size_t n, size_t* pos, uint8_t* dst, size_t cap,
                    const size_t* inplacebase = nullptr, size_t fastroom = 0) {
  size_t in = *pos;
  size_t out = 0;
  if (dst && fastroom) RunFast(p, n, &in, dst, fastroom < cap ? fastroom : cap, &out);
  for (;;) {
    if (in >= n) break;
    const uint32_t b0 = p[in];
    size_t literals = 0, offset = 0, length = 0, cmd = 1;
    bool end = false;
    if (b0 < 0xE0) {
      cmd = RunCommandSize(b0);
      if (in + cmd > n) break;
      DecodeRun(p + in, &literals, &offset, &length);
    } else if (b0 < 0xFC) {
      literals = ((b0 & 0x1F) + 1) * 4;
    } else {
      literals = b0 & 3;
      end = true;
    }
    in += cmd;
    if (literals > n - in || literals > cap - out) break;
    // In place the literals may overlap their destination (which lies
    // before them): a forward move.
    if (dst) std::memmove(dst + out, p + in, literals);
    in += literals;
    out += literals;
    if (length) {
      if (offset > out || length > cap - out) break;
      if (dst) {
        uint8_t* d = dst + out;
        if (offset >= length)
          std::memcpy(d, d - offset, length);
        else
          RepeatCopy(d, offset, length);
      }
      out += length;
    }
    if (inplacebase && out > *inplacebase + in) break;
    if (end) {
      *pos = in;
      return static_cast<int64_t>(out);
    }
  }
  *pos = in;
  return -1;
}

bool KnownToDecoder(uint8_t flags) {
  const uint8_t f = flags & 0xFE;
  return f == 0x10 || f == 0x90;
}

}  // namespace

size_t LZ_decode(void* dst, size_t dstsize, const void* packed, size_t packedsize, size_t* consumed) {
  if (consumed) *consumed = 0;
  if (!packed) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(packed);
  uint32_t size = 0;
  size_t pos = 0;
  if (!ReadHeader(p, packedsize, &size, &pos)) return 0;
  if (!dst) dstsize = 0;
  // The fast loop's wide copies stay inside the output the header promises,
  // so a successful unpack writes nothing past it, and they never touch a
  // destination that overlaps the stream, whose unread bytes they could
  // overwrite.
  const uintptr_t d0 = reinterpret_cast<uintptr_t>(dst), p0 = reinterpret_cast<uintptr_t>(p);
  const bool apart = d0 + dstsize <= p0 || p0 + packedsize <= d0;
  const int64_t out =
      RunCommands(p, packedsize, &pos, static_cast<uint8_t*>(dst), dstsize, nullptr, apart ? size : 0);
  if (consumed) *consumed = pos;
  if (out < 0 || static_cast<uint64_t>(out) != size) return 0;
  return size;
}

size_t LZ_unpack(const void* packed, size_t packedsize, void* dst, size_t dstsize) {
  if (!packed || packedsize < 2) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(packed);
  if (p[1] != 0xFB || !KnownToDecoder(p[0])) return 0;
  return LZ_decode(dst, dstsize, packed, packedsize, nullptr);
}

size_t LZ_unpackedsize(const void* packed, size_t packedsize) {
  if (!packed || packedsize < 2) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(packed);
  if (p[1] != 0xFB || p[0] < 0x10 || p[0] >= 200) return 0;
  switch (p[0] & 0x7E) {
    case 0x10:
    case 0x18:
    case 0x1A:
    case 0x1E:
    case 0x30:
    case 0x32:
    case 0x34:
    case 0x46:
      break;
    default:
      return 0;
  }
  const size_t field = (p[0] & 0x80) ? 4 : 3;
  if (2 + field > packedsize) return 0;
  uint32_t v = 0;
  for (size_t i = 0; i < field; ++i) v = (v << 8) | p[2 + i];
  return v;
}

size_t LZ_packedlength(const void* packed, size_t packedsize, size_t* length) {
  if (length) *length = 0;
  if (!packed) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(packed);
  uint32_t size = 0;
  size_t pos = 0;
  if (!ReadHeader(p, packedsize, &size, &pos)) return 0;
  const int64_t out = RunCommands(p, packedsize, &pos, nullptr, size);
  if (out < 0 || static_cast<uint64_t>(out) != size) return 0;
  if (length) *length = pos;
  return size;
}

bool LZ_inplacesafe(const void* packed, size_t packedsize, size_t blocksize) {
  if (!packed || packedsize > blocksize) return false;
  const uint8_t* p = static_cast<const uint8_t*>(packed);
  uint32_t size = 0;
  size_t pos = 0;
  if (packedsize < 2 || p[1] != 0xFB || !KnownToDecoder(p[0])) return false;
  if (!ReadHeader(p, packedsize, &size, &pos) || size > blocksize) return false;
  const size_t base = blocksize - packedsize;
  const int64_t out = RunCommands(p, packedsize, &pos, nullptr, size, &base);
  return out >= 0 && static_cast<uint64_t>(out) == size && pos == packedsize;
}

size_t LZ_unpackinplace(void* block, size_t blocksize, size_t packedsize) {
  if (!block || packedsize > blocksize) return 0;
  uint8_t* b = static_cast<uint8_t*>(block);
  const uint8_t* packed = b + blocksize - packedsize;
  if (!LZ_inplacesafe(packed, packedsize, blocksize)) return 0;
  return LZ_unpack(packed, packedsize, b, blocksize);
}
