// fuzz-deps: kivo_shell
// Database images: the input is an image, read in whole-image mode and in
// paged mode with small pages; both must stay inside their buffers and read
// the same values.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shell/db/database.h"
#include "shell/db/dbmemoryreader.h"
#include "shell/db/tests/dbwalk.h"

namespace {
uint64_t Walk(const uint8_t* data, size_t size, int pageSize, int bufferSize) {
  DbMemoryReader reader(data, size);
  if (pageSize == 0) pageSize = bufferSize = static_cast<int>(size);
  // The buffer is exactly as large as asked, so the sanitizer sees any
  // access past it.
  std::vector<uint8_t> buffer(bufferSize > 0 ? bufferSize : 1);
  REDUX::Database db;
  db.Create(&reader, DbMallocAllocator::Instance(), buffer.data(), bufferSize, pageSize);
  uint64_t sum = DB_walkImage(db, 8, 64);
  for (const char* name : {"players", "teams", "leagues", "t", ""}) sum += db.FindTable(name);
  return sum;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  if (Walk(data, size, 0, 0) != Walk(data, size, 16, 64)) std::abort();
  return 0;
}
