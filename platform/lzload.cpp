/*
 * Reads whole files and expands those whose header LZ_unpackedsize recognises, so a caller gets
 * plain data either way. FILE_loadpacksizequiet does the work: the other loaders reach it directly
 * or through their quiet form, and the reporting forms add a fatalerror when that one fails. A
 * returned block belongs to the caller, while the copying form frees its block itself. The size
 * queries read just the start of the file and unpack nothing.
 */
#include "platform/lzload.h"

#include <cstring>

#include "platform/exit.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/lz.h"
#include "platform/memory.h"

namespace {

// The longest header is 10 bytes: the flag byte, 0xFB and two 4-byte size fields.
constexpr uint32_t kHeaderRead = 128;

}  // namespace

uint32_t FILE_unpacksizequiet(const char* path) {
  uint8_t head[kHeaderRead];
  const uint32_t got = FILE_loadatquiet(path, head, sizeof(head));
  return got ? static_cast<uint32_t>(LZ_unpackedsize(head, got)) : 0;
}

uint32_t FILE_unpacksize(const char* path) {
  uint8_t head[kHeaderRead];
  const uint32_t got = FILE_loadatquiet(path, head, sizeof(head));
  if (!got) {
    fatalerror("FILE_unpacksize - unable to open file %s\n", path ? path : "");
    return 0;
  }
  return static_cast<uint32_t>(LZ_unpackedsize(head, got));
}

void* FILE_loadpacksizequiet(const char* path, uint32_t* size, uint32_t flags) {
  // Cleared first, so a failure further down leaves 0 here.
  if (size) *size = 0;
  uint32_t length = 0;
  void* loaded = FILE_loadsizequiet(path, &length, flags);
  if (!loaded) return nullptr;
  const size_t unpacked = length ? LZ_unpackedsize(loaded, length) : 0;
  // A header whose size field is 0 ends up here too, and its file comes back as raw bytes.
  if (unpacked == 0) {
    if (size) *size = length;
    return loaded;  // not packed
  }
  // The packed bytes move to the other end of the heaps while the unpacked
  // block takes the caller's place.
  void* packed = FILESYS_alloc(path, length, flags ^ MEMF_TOP);
  if (!packed) {
    FILESYS_free(loaded);
    return nullptr;
  }
  std::memcpy(packed, loaded, length);
  // Freed before the output is allocated, so the two never occupy the caller's end together.
  FILESYS_free(loaded);
  void* out = FILESYS_alloc(path, unpacked, flags);
  // The decoder stays inside both blocks and fails a stream whose output
  // differs from its size field.
  if (out && LZ_unpack(packed, length, out, unpacked) != unpacked) {
    FILESYS_free(out);
    out = nullptr;
  }
  FILESYS_free(packed);
  if (out && size) *size = static_cast<uint32_t>(unpacked);
  return out;
}

void* FILE_loadpackquiet(const char* path, uint32_t flags) {
  return FILE_loadpacksizequiet(path, nullptr, flags);
}

void* FILE_loadpack(const char* path, uint32_t flags) {
  void* block = FILE_loadpackquiet(path, flags);
  if (!block) fatalerror("FILE_loadpack - unable to unpack file %s\n", path ? path : "");
  return block;
}

uint32_t FILE_loadpackatquiet(const char* path, void* buffer, int32_t maximum) {
  uint32_t length = 0;
  void* block = FILE_loadpacksizequiet(path, &length, MEMF_TOP);
  if (!block) return 0;
  uint32_t count = length;
  // A maximum of 0 or less sets no limit, so buffer must then have room for all the unpacked data.
  if (maximum > 0 && static_cast<uint32_t>(maximum) < count) count = static_cast<uint32_t>(maximum);
  if (count) std::memcpy(buffer, block, count);
  FILESYS_free(block);
  return count;
}

uint32_t FILE_loadpackat(const char* path, void* buffer, int32_t maximum) {
  const uint32_t count = FILE_loadpackatquiet(path, buffer, maximum);
  if (!count) fatalerror("FILE_loadpackat - unable to unpack file %s\n", path ? path : "");
  return count;
}
