/*
 * Turns one settings text into per-stadium screen effect files and a square page of grey noise.
 * The dry and rain sets are read and checked first, and a night set is made as a copy of the dry
 * one with its own fog. Each stadium number then gets a dry or night file and a rain file,
 * formatted by the render code's own RMSCREENFX functions. The noise comes from a seeded
 * generator, so the same source gives the same pixels, and it goes out both as an image and as a
 * shape file.
 */
#include "tools/rmart/screenfx.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/shape.h"
#include "render/screenfx/settings.h"
#include "tools/shapetool/shapetool.h"

namespace rmart {

namespace {

// Reads through Numbers and then insists on whole values, so 2.5 is an error instead of being cut
// to 2. The buffer limits count to 10, which the sky row uses in full.
bool Ints(Settings& s, const std::string& key, int count, int32_t* out, std::string* error) {
  float v[10];
  if (!s.Numbers(key, count, v, error)) return false;
  for (int i = 0; i < count; ++i) {
    if (v[i] != std::floor(v[i])) return *error = s.At(key) + "screenfx: whole numbers wanted", false;
    out[i] = static_cast<int32_t>(v[i]);
  }
  return true;
}

// The keys are built from the prefix, so "dry" reads dry-fog, dry-grain, dry-sky and
// dry-grain-scale. All four must be in the text.
bool ReadSet(Settings& s, const std::string& prefix, ScreenFxSettings* out, std::string* error) {
  float fog[8], scale[2];
  int32_t grain[6], sky[10];
  if (!s.Numbers(prefix + "-fog", 8, fog, error) || !Ints(s, prefix + "-grain", 6, grain, error) ||
      !Ints(s, prefix + "-sky", 10, sky, error) || !s.Numbers(prefix + "-grain-scale", 2, scale, error))
    return false;
  ScreenFxSettings& r = *out;
  // Starts from the defaults so that any field not set below still has a defined value.
  r = RMSCREENFX_defaults(0);
  // Values 4 to 6 of the row stay floats and the others become integers, which is why the fog is
  // read with Numbers and not Ints.
  r.fog = {static_cast<int32_t>(fog[0]), static_cast<int32_t>(fog[1]), static_cast<int32_t>(fog[2]),
           static_cast<int32_t>(fog[3]), fog[4], fog[5], fog[6], static_cast<int32_t>(fog[7])};
  r.grain.enable = grain[0];
  r.grain.alpha = grain[1];
  r.grain.red = grain[2];
  r.grain.green = grain[3];
  r.grain.blue = grain[4];
  r.grain.blendMode = grain[5];
  r.grain.scaleU = scale[0];
  r.grain.scaleV = scale[1];
  r.sky.enable = sky[0];
  for (int k = 0; k < 4; ++k) {
    // The sky row is enable, four values of colour1, four of colour2, then the blend mode. For k =
    // 3 this takes sky[4] and sky[8], leaving sky[9] for the mode.
    r.sky.colour1[k] = sky[1 + k];
    r.sky.colour2[k] = sky[5 + k];
  }
  r.sky.blendMode = sky[9];
  // What the game would read back must be what the table says: the fog's
  // clamps change nothing.
  ScreenFxFog clamped = r.fog;
  RMSCREENFX_clampFog(&clamped);
  if (clamped.enable != r.fog.enable || clamped.red != r.fog.red || clamped.start != r.fog.start ||
      clamped.end != r.fog.end || clamped.third != r.fog.third || clamped.mode != r.fog.mode)
    return *error = s.At(prefix + "-fog") + "screenfx: fog values outside their ranges", false;
  return true;
}

}  // namespace

bool MakeScreenFx(Settings& s, Outputs* out, std::string* error) {
  int32_t stadiums[2], size = 0, seed = 0, range[2];
  if (!Ints(s, "stadiums", 2, stadiums, error) || !Ints(s, "noise-size", 1, &size, error) ||
      !Ints(s, "noise-seed", 1, &seed, error) || !Ints(s, "noise-range", 2, range, error))
    return false;
  if (stadiums[0] < 0 || stadiums[1] < stadiums[0] || stadiums[1] > 999)
    return *error = s.At("stadiums") + "screenfx: stadium numbers 0 to 999 in order", false;
  // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64 and
  // is refused.
  if (size < 8 || size > 256 || (size & (size - 1)) != 0)
    return *error = s.At("noise-size") + "screenfx: a power of two from 8 to 256", false;
  // Equal ends are allowed and give one flat grey. The order check also keeps the span used as a
  // divisor below at 1 or more.
  if (range[0] < 0 || range[1] > 255 || range[0] > range[1])
    return *error = s.At("noise-range") + "screenfx: grey levels 0 to 255 in order", false;
  ScreenFxSettings dry, rain;
  if (!ReadSet(s, "dry", &dry, error) || !ReadSet(s, "rain", &rain, error)) return false;
  // The stadiums lit as night (their lighting code in the meta database's
  // stadium data) take the night's fog in their dry file.
  ScreenFxSettings night = dry;
  float nightFog[8];
  std::vector<std::string> nightWords;
  if (!s.Numbers("night-fog", 8, nightFog, error) || !s.List("night-stadiums", &nightWords, error)) return false;
  night.fog = {static_cast<int32_t>(nightFog[0]), static_cast<int32_t>(nightFog[1]),
               static_cast<int32_t>(nightFog[2]), static_cast<int32_t>(nightFog[3]), nightFog[4], nightFog[5],
               nightFog[6], static_cast<int32_t>(nightFog[7])};
  ScreenFxFog clamped = night.fog;
  RMSCREENFX_clampFog(&clamped);
  if (std::memcmp(&clamped, &night.fog, sizeof clamped) != 0)
    return *error = s.At("night-fog") + "screenfx: fog values outside their ranges", false;
  // A set, so a stadium listed twice counts once. At least one night stadium has to be named,
  // since a key without values does not parse.
  std::set<int> nights;
  for (const std::string& w : nightWords) {
    char* end = nullptr;
    const long n = std::strtol(w.c_str(), &end, 10);
    // The whole word must be a decimal number inside the stadium range, so "12x" or a stadium that
    // gets no file stops the run.
    if (w.empty() || *end != '\0' || n < stadiums[0] || n > stadiums[1])
      return *error = s.At("night-stadiums") + "screenfx: '" + w + "' is no stadium number of the range", false;
    nights.insert(static_cast<int>(n));
  }
  char text[512], name[32];
  // Both ends of the range are included. Night stadiums differ only in their dry file; the rain
  // file has the same contents for every stadium.
  for (int n = stadiums[0]; n <= stadiums[1]; ++n) {
    RMSCREENFX_formatSettings(nights.count(n) ? night : dry, text, sizeof text);
    std::snprintf(name, sizeof name, "scfx%d.txt", n);
    out->texts[name] = text;
    RMSCREENFX_formatSettings(rain, text, sizeof text);
    std::snprintf(name, sizeof name, "scfxR%d.txt", n);
    out->texts[name] = text;
  }

  // The noise: grey levels from the classic 15-bit generator, opaque.
  shapetool::Image noise;
  noise.width = noise.height = size;
  noise.pixels.resize(static_cast<size_t>(size) * static_cast<size_t>(size));
  uint32_t x = static_cast<uint32_t>(seed);
  // Both ends count, so 100 to 155 gives 56 levels.
  const uint32_t span = static_cast<uint32_t>(range[1] - range[0] + 1);
  for (uint32_t& p : noise.pixels) {
    // The state wraps at 32 bits, and bits 16 to 30 are the random value. Seed 1 gives 2745024
    // first, whose upper part is 41; with the range 100 to 155 the first pixel is 100 + 41 % 56 =
    // 141. Changing the constants or the pixel order changes the page for every seed.
    x = x * 214013u + 2531011u;
    const uint32_t grey = static_cast<uint32_t>(range[0]) + ((x >> 16) & 0x7FFF) % span;
    p = 0xFF000000u | grey << 16 | grey << 8 | grey;
  }
  out->images["noiz"] = noise;
  shapetool::BuildOptions o;
  o.type = SHAPE_8888;
  o.mips = false;
  char layout[64];
  // The layout text repeats the image's width and height, so it is built from size and not fixed.
  std::snprintf(layout, sizeof layout, "TXLY,noiz,1,0,%d,%d,0,x", size, size);
  o.layout = layout;
  shapetool::NamedShape shape{"noiz", {}};
  if (!shapetool::BuildShape(noise, o, &shape.chain, error)) return false;
  out->shapes["noiz.fsh"] = shapetool::WriteShapeFile({shape});
  return true;
}

}  // namespace rmart
