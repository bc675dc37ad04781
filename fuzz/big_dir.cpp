// fuzz-deps: kivo_platform
// Archive images from outside: every lookup stays inside the bytes given,
// and every member it hands out lies inside them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/bigfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that a read past it is caught.
  uint8_t* image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(image, data, size);
  (void)BIGFILE_kind(image, size);
  (void)BIGFILE_count(image, size);
  (void)BIGFILE_headerlength(image, size);
  char letter = 0;
  (void)BIGFILE_trailer(image, size, &letter);
  (void)BIGFILE_version(image, size);
  const bool good = BIGFILE_check(image, size) == nullptr;
  char name[BIGFILE_NAMEMAX];
  const uint8_t* hint = nullptr;
  int hintindex = 0;
  for (int i = 0; i < 64; ++i) {
    uint32_t offset = 0, length = 0;
    const char* n = BIGFILE_lookup(image, size, nullptr, i, &offset, &length);
    if (!n) {
      if (good && static_cast<uint32_t>(i) < BIGFILE_count(image, size)) std::abort();
      break;
    }
    if (static_cast<uint64_t>(offset) + length > size) std::abort();
    if (BIGFILE_membername(image, size, i, name) == nullptr) std::abort();
    // By name: the first entry of that name, also inside the image.
    uint32_t o2 = 0, l2 = 0;
    (void)BIGFILE_lookup(image, size, name, 0, &o2, &l2);
    if (static_cast<uint64_t>(o2) + l2 > size) std::abort();
    uint32_t o3 = 0, l3 = 0;
    if (BIGFILE_lookuphint(image, size, nullptr, i, &o3, &l3, &hint, &hintindex) &&
        (o3 != offset || l3 != length))
      std::abort();
    (void)BIGFILE_memberbyindex(image, size, i);
  }
  const uint8_t* out[4];
  (void)BIGFILE_members(image, size, "a,common.ini,,x", out, 4);
  std::free(image);
  return 0;
}
