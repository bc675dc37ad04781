// fuzz-deps: kivo_rm_light kivo_platform
//
// A lighting condition's shadow settings text from outside ("shad_%i.shd"):
// read over the defaults, the switches worked out from it, written back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/rm/shadowsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy so a read past the end is caught.
  std::vector<char> body(data, data + size);
  RM::ShadowSettings settings = RM::ShadowSettingsDefaults();
  RM::ParseShadowSettings(body.empty() ? nullptr : body.data(), body.size(), &settings);
  for (int replace = 0; replace < 2; ++replace) RM::ShadowSwitchesFor(1, 0, replace, settings);
  static char out[8192];
  RM::FormatShadowSettings(settings, out, sizeof out);
  return 0;
}
