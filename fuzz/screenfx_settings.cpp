// fuzz-deps: kivo_screenfx_settings
//
// The screen effects' settings file from outside: any bytes read over the
// defaults of the condition the first byte names, then written back and
// read again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/screenfx/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // An exact-size copy so a read past the end is caught.
  std::vector<char> body(data + 1, data + size);
  ScreenFxSettings s = RMSCREENFX_defaults(data[0] % 9 - 1);
  RMSCREENFX_parseSettings(body.empty() ? nullptr : body.data(), body.size(), &s);
  const ScreenFxFog& f = s.fog;
  if (f.enable < 0 || f.enable > 1 || f.red > 255 || f.mode < 0 || f.mode > 3 || !(f.start >= 0.0f) ||
      !(f.end <= 1.0f) || !(f.start <= f.end) || !(f.third >= 0.0f && f.third <= 1.0f))
    std::abort();
  char text[512];
  const size_t n = RMSCREENFX_formatSettings(s, text, sizeof text);
  std::vector<char> again(text, text + n);
  RMSCREENFX_parseSettings(again.data(), again.size(), &s);
  return 0;
}
