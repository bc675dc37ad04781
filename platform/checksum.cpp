/*
 * Computes two table-driven checksums, with both tables built at compile time: a 16-bit one that
 * can be carried on across blocks by passing the last result back in, and a 32-bit one over a
 * single whole block.
 */
#include "platform/checksum.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    table[i] = crc;
  }
  return table;
}

constexpr auto kCrc16 = MakeCrc16Table();
constexpr auto kCrc32 = MakeCrc32Table();

}  // namespace

uint16_t CRC16_update(const void* data, size_t count, uint16_t crc) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < count; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ kCrc16[(crc ^ p[i]) & 0xFF]);
  return crc;
}

uint32_t CRC32_compute(const void* data, size_t count) {
  if (count < 4) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // For exactly 4 bytes the loop does not run and the two inversions cancel, so 01 02 03 04 gives
  // 0x01020304.
  uint32_t r = ~((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
  for (size_t i = 4; i < count; ++i) {
    // The top byte is saved first because the shift pushes it out of the register.
    uint32_t top = r >> 24;
    r = ((r << 8) | p[i]) ^ kCrc32[top];
  }
  return ~r;
}
