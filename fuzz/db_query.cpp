// fuzz-deps: kivo_shell
// Database images under queries and changes: the input is an image; the
// workload creates overlays of its tables, runs queries with joins and
// predicates, updates, inserts and deletes, in whole-image mode and in paged
// mode with small pages. Both must stay inside their buffers and read the
// same values.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shell/db/database.h"
#include "shell/db/dbmemoryreader.h"
#include "shell/db/tests/dbworkload.h"

namespace {
uint64_t Run(const uint8_t* data, size_t size, int pageSize, int bufferSize) {
  DbMemoryReader reader(data, size);
  if (pageSize == 0) pageSize = bufferSize = static_cast<int>(size);
  std::vector<uint8_t> buffer(bufferSize > 0 ? bufferSize : 1);
  REDUX::Database db;
  db.Create(&reader, DbMallocAllocator::Instance(), buffer.data(), bufferSize, pageSize);
  return DB_runWorkload(db);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  if (Run(data, size, 0, 0) != Run(data, size, 16, 64)) std::abort();
  return 0;
}
