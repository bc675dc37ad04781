// Table-driven checksums shared by the heap dump, the comm glue, the
// diagnostics and the data cache.
#pragma once

#include <cstddef>
#include <cstdint>

// Reflected CRC-16 with polynomial 0xA001 (the CRC-16/ARC table), no final
// inversion: for each byte crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF].
uint16_t CRC16_update(const void* data, size_t count, uint16_t crc);

// The data cache's 32-bit check value over the MSB-first 0x04C11DB7 table: 0
// for fewer than 4 bytes; otherwise the first four bytes (big-endian, inverted)
// seed the register and each later byte is shifted in. It is not the published
// CRC-32 of the data: the last four bytes never pass through the table.
uint32_t CRC32_compute(const void* data, size_t count);
