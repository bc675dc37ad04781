#include "platform/bigheader.h"

#include <cstring>

namespace {

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

}  // namespace

bool BigHeader_pathof(const char* archive, char* out, size_t cap) {
  if (!archive || !out || cap == 0) return false;
  out[0] = 0;
  const size_t n = std::strlen(archive);
  if (n < 4 || n - 4 + 4 > cap) return false;
  for (size_t i = 0; i < n - 4; ++i) out[i] = archive[i] == '/' ? '\\' : archive[i];
  std::memcpy(out + n - 4, ".bh", 4);
  return true;
}

bool BigHeader_parse(const void* block, size_t size, uint32_t* count, const uint8_t** table) {
  *count = 0;
  *table = nullptr;
  const uint8_t* p = static_cast<const uint8_t*>(block);
  if (!p || size < BIGHEADER_TABLE) return false;
  const uint32_t n = Be32(p + 8);
  if (n > (size - BIGHEADER_TABLE) / BIGHEADER_ENTRYSIZE) return false;
  *count = n;
  *table = p + BIGHEADER_TABLE;
  return true;
}

bool BigHeader_row(const uint8_t* table, uint32_t count, uint32_t index, uint32_t* offset, uint32_t* size) {
  *offset = 0;
  *size = 0;
  if (!table || index >= count) return false;
  *offset = Be32(table + index * BIGHEADER_ENTRYSIZE);
  *size = Be32(table + index * BIGHEADER_ENTRYSIZE + 4);
  return true;
}
