// fuzz-deps: kivo_rm_light kivo_platform
//
// The light manager's files from outside: an irradiance text, a light-colour
// ini text and a cover-map shape file. The first byte picks which (0, 1, 2).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/settings.h"
#include "render/rm/lightman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int which = data[0] % 3;
  // Exact-size copies so a read past the end is caught.
  std::vector<char> body(data + 1, data + size);
  const char* text = body.empty() ? nullptr : body.data();
  RM::LightMan lm;
  lm.ResetDefaults();
  const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float points[3][3] = {{0, 0, 0}, {-1e9f, 0, 1e9f}, {3000, 0, -2000}};
  if (which == 0) {
    lm.ParseIrradiance(text, body.size());
  } else if (which == 1) {
    // The store's block must lie below 2 GiB: a static one does.
    static uint8_t block[1 << 16];
    SettingsStore* store = SettingsStore::Instance();
    if (!store->IsInitialised()) store->Init(256, block, sizeof block);
    lm.LoadColourText(*store, text, body.size());
  } else {
    lm.SetCoverExtent(3600, 2300);
    lm.SetCoverMap(text, body.size());
  }
  for (const auto& p : points) lm.GetLighting(p, true, identity, 500.0f);
  return 0;
}
