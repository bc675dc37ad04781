// fuzz-deps: kivo_platform
// Archive header files (".bh") from outside: the table the reader keeps lies
// inside the file, and rows outside it are refused.
#include "platform/bigheader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(block, data, size);
  uint32_t count = 0, offset = 0, length = 0;
  const uint8_t* table = nullptr;
  if (BigHeader_parse(block, size, &count, &table)) {
    if (table + static_cast<uint64_t>(count) * BIGHEADER_ENTRYSIZE > block + size) std::abort();
    for (uint32_t i = 0; i < count && i < 4096; ++i) (void)BigHeader_row(table, count, i, &offset, &length);
    if (BigHeader_row(table, count, count, &offset, &length)) std::abort();
  }
  std::free(block);
  return 0;
}
