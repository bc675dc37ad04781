// fuzz-deps: kivo_platform
// Archive indexes from outside: building never reads past the block, and
// every entry found lies inside it and names a listed archive.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/fat.h"
#include "platform/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool heap = MEM_initmainheap(64u << 20) != 0;
  if (!heap) std::abort();
  uint8_t* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(block, data, size);
  System::FAT fat;
  if (fat.Build(block, size)) {
    for (uint32_t i = 0; i < fat.ArchiveCount(); ++i)
      if (!fat.ArchiveName(i)) std::abort();
    for (const char* path : {"", "common.ini", "DATA\\CMN\\ini.big", "x"}) {
      const System::FatEntry* e = fat.Find(path);
      if (!e) continue;
      const uint8_t* p = reinterpret_cast<const uint8_t*>(e);
      if (p < block || p + System::FAT_ENTRYSIZE > block + size) std::abort();
      if (!fat.ArchiveName(e->Archive())) std::abort();
    }
  }
  fat.Clear();
  std::free(block);
  return 0;
}
