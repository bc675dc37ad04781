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

// Runs the command stream from *pos. With dst null nothing is written, but
// every bound is checked as if it were. With an in-place base (the packed
// block lying at dst + base) a command whose output would overtake the
// stream's unread bytes fails the stream. Returns the number of bytes
// produced, or -1 for a malformed stream.
int64_t RunCommands(const uint8_t* p, size_t n, size_t* pos, uint8_t* dst, size_t cap,
                    const size_t* inplacebase = nullptr) {
  size_t in = *pos;
  size_t out = 0;
  for (;;) {
    if (in >= n) break;
    const uint32_t b0 = p[in];
    size_t literals = 0, offset = 0, length = 0, cmd = 1;
    bool end = false;
    if (b0 < 0x80) {
      if (in + 2 > n) break;
      const uint32_t b1 = p[in + 1];
      cmd = 2;
      literals = b0 & 3;
      offset = ((b0 & 0x60) << 3) + b1 + 1;
      length = ((b0 >> 2) & 7) + 3;
    } else if (b0 < 0xC0) {
      if (in + 3 > n) break;
      const uint32_t b1 = p[in + 1], b2 = p[in + 2];
      cmd = 3;
      literals = b1 >> 6;
      offset = ((b1 & 0x3F) << 8) + b2 + 1;
      length = (b0 & 0x3F) + 4;
    } else if (b0 < 0xE0) {
      if (in + 4 > n) break;
      const uint32_t b1 = p[in + 1], b2 = p[in + 2], b3 = p[in + 3];
      cmd = 4;
      literals = b0 & 3;
      offset = ((b0 & 0x10) << 12) + (b1 << 8) + b2 + 1;
      length = ((b0 & 0x0C) << 6) + b3 + 5;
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
        // Short runs and runs that overlap themselves (they repeat their
        // source) byte by byte; others as one block.
        uint8_t* d = dst + out;
        const uint8_t* s = d - offset;
        if (length < 16) {
          for (size_t i = 0; i < length; ++i) d[i] = s[i];
        } else if (offset >= length) {
          std::memcpy(d, s, length);
        } else if (offset == 1) {
          std::memset(d, *s, length);
        } else {
          for (size_t i = 0; i < length; ++i) d[i] = s[i];
        }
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
  const int64_t out = RunCommands(p, packedsize, &pos, static_cast<uint8_t*>(dst), dstsize);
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
