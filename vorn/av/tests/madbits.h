// Hand-built MAD chunks for the tests: bits written one code at a time,
// independently of the encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace madtest {

// 16-bit little-endian words, most significant bit first.
struct Bits {
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int count = 0;

  Bits& Put(uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) {
      acc = (acc << 1) | ((value >> i) & 1);
      if (++count == 16) Flush();
    }
    return *this;
  }
  // A string of '0' and '1' (spaces ignored).
  Bits& Put(const char* text) {
    for (const char* c = text; *c; ++c)
      if (*c == '0' || *c == '1') Put(*c == '1', 1);
    return *this;
  }
  // Small code: "0", or "1" and five bits (n - 1 for 1..16, n for -16..-1).
  Bits& Small(int v) {
    if (v == 0) return Put(0, 1);
    Put(1, 1);
    return Put(static_cast<uint32_t>(v > 0 ? v - 1 : v) & 31, 5);
  }
  // A flat intra block: DC then end of block.
  Bits& Flat(int dc) { return Put(static_cast<uint32_t>(dc) & 0xFF, 8).Put("10"); }
  void Flush() {
    bytes.push_back(static_cast<uint8_t>(acc));
    bytes.push_back(static_cast<uint8_t>(acc >> 8));
    acc = 0;
    count = 0;
  }
  std::vector<uint8_t> Finish() {
    while (count != 0) Put(0, 1);
    return bytes;
  }
};

inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// A chunk: tag, size, period (16.16 ms), width, height, q, then the bits.
inline std::vector<uint8_t> MadChunk(const char* tag, int width, int height, Bits bits, int q = 2,
                                     uint32_t period = 0x215555) {
  std::vector<uint8_t> stream = bits.Finish();
  std::vector<uint8_t> c(24, 0);
  for (int i = 0; i < 4; ++i) c[i] = static_cast<uint8_t>(tag[i]);
  Put32(c, 12, period);
  c[16] = static_cast<uint8_t>(width);
  c[17] = static_cast<uint8_t>(width >> 8);
  c[18] = static_cast<uint8_t>(height);
  c[19] = static_cast<uint8_t>(height >> 8);
  c[21] = static_cast<uint8_t>(q);
  c.insert(c.end(), stream.begin(), stream.end());
  Put32(c, 4, static_cast<uint32_t>(c.size()));
  return c;
}

}  // namespace madtest
