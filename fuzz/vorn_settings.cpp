// fuzz-deps: kivo_vorn
//
// Settings text from loaded objects, split into items, without a
// terminating zero: every name and value is read back to its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vorn/gfx/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VORN::SettingsText text(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const VORN::SettingItem& item : text) {
    total += std::strlen(item.name);
    for (uint32_t i = 0; i < item.count; ++i) total += std::strlen(item.values[i]);
  }
  if (total > size) std::abort();  // names and values never share a byte
  return 0;
}
