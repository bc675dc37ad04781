// Stand-in for the archive side of opening, used until the archive readers
// land and replace this file: plain paths open through the handle table;
// archive paths and the fallback into open archives find nothing. The header
// length reads only the fixed fields of the three image kinds.
#include "platform/fileopenpath.h"

#include <cstring>

#include "os/error.h"
#include "platform/filehandle.h"

namespace {

uint32_t BigEndian(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

int32_t FILE_openpath(const char* path, uint32_t flags, bool lookup) {
  (void)lookup;
  if (path && std::strchr(path, '|')) {
    os::SetLastError(os::ERROR_FILE_NOT_FOUND);
    return 0;
  }
  int32_t handle = 0;
  FILEHANDLE_open(path, flags, &handle);
  return handle;
}

uint32_t FILE_archiveheaderlength(const void* image, size_t available) {
  const uint8_t* p = static_cast<const uint8_t*>(image);
  if (!p || available < 16) return 0;
  if (p[0] == 0xC0 && p[1] == 0xFB) return BigEndian(p + 2, 2) + 4;
  if (std::memcmp(p, "BIGF", 4) == 0) return BigEndian(p + 12, 4);
  if (std::memcmp(p, "BIG", 3) == 0 && p[3] >= '1' && p[3] <= '8') return BigEndian(p + 12, 4);
  return 0;
}
