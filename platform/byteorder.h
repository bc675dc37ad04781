// Little-endian fields of file and wire records, read and written byte by
// byte (never by copying a struct), at any alignment.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t BYTES_getle16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t BYTES_getle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// An IEEE single by its bit pattern.
inline float BYTES_getlefloat(const uint8_t* p) {
  const uint32_t bits = BYTES_getle32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

inline void BYTES_putle16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void BYTES_putle32(uint8_t* p, uint32_t v) {
  BYTES_putle16(p, v & 0xFFFF);
  BYTES_putle16(p + 2, v >> 16);
}
inline void BYTES_putlefloat(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  BYTES_putle32(p, bits);
}
