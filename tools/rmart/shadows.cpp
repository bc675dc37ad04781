/*
 * Turns the shadow table into seven settings texts and one alpha texture. MakeShadows reads the
 * foot and texture keys, which all conditions share, and checks them first. It then has Condition
 * fill one settings record per code, with Groups splitting the light lists, and stores each
 * formatted text in the outputs before drawing and packing the texture. The first fault ends the
 * run with false and a message, and texts already stored stay in the outputs.
 */
#include "tools/rmart/shadows.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/shape.h"
#include "render/rm/shadowsettings.h"
#include "tools/shapetool/shapetool.h"

namespace rmart {

namespace {

// The position here is the number in the file name, so "od" gives shad_0.shd and "gf" shad_6.shd;
// reordering the codes would swap the conditions' settings.
const char* const kCodes[7] = {"od", "sd", "rd", "cn", "ss", "rn", "gf"};

// A key's numbers in groups of `group`, at most four groups.
bool Groups(Settings& s, const std::string& key, size_t group, std::vector<float>* out, std::string* error) {
  std::vector<std::string> words;
  if (!s.List(key, &words, error)) return false;
  // The list must divide evenly: with groups of 7, 14 numbers are two hard shadows and 15 are
  // refused.
  if (words.size() % group != 0 || words.size() > group * RM::kShadowLights)
    return *error = s.At(key) + "shadows: " + std::to_string(group) + " numbers a light, at most four lights",
           false;
  out->clear();
  for (const std::string& w : words) {
    char* end = nullptr;
    const float v = std::strtof(w.c_str(), &end);
    // Refuses a word with no digits, trailing characters as in "1x", and "inf", "nan" or an
    // overflowing number, which strtof itself accepts.
    if (end == w.c_str() || *end != 0 || !std::isfinite(v))
      return *error = s.At(key) + "shadows: not a number: " + w, false;
    out->push_back(v);
  }
  return true;
}

bool Condition(Settings& s, const std::string& code, const float foot[6], RM::ShadowSettings* out,
               std::string* error) {
  float counts[3], alpha[2];
  std::vector<float> hard, soft;
  if (!s.Numbers("counts-" + code, 3, counts, error) || !s.Numbers("soft-alpha-" + code, 2, alpha, error) ||
      !Groups(s, "hard-" + code, 7, &hard, error) || !Groups(s, "soft-" + code, 6, &soft, error))
    return false;
  // Checked while still floats, so that 1.5 is refused instead of being cut to 1 by the casts
  // below.
  for (float c : counts)
    if (c != std::floor(c) || c < 0 || c > RM::kShadowLights)
      return *error = s.At("counts-" + code) + "shadows: counts 0 to 4", false;
  RM::ShadowSettings& r = *out;
  // Light slots past the end of the lists keep these defaults, because the loops below write just
  // the groups given.
  r = RM::ShadowSettingsDefaults();
  r.numHard = static_cast<int32_t>(counts[0]);
  r.numSoft = static_cast<int32_t>(counts[1]);
  r.drawFoot = static_cast<int32_t>(counts[2]);
  r.softMinDistAlpha = alpha[0];
  r.softMaxDistAlpha = alpha[1];
  r.footMinDistance = foot[0];
  r.footMaxDistance = foot[1];
  r.footMinAlpha = foot[2];
  r.footMaxAlpha = foot[3];
  r.footMinSize = foot[4];
  r.footMaxSize = foot[5];
  // Each group is four colour numbers, then three of position: the second shadow's last coordinate
  // is hard[7 + 4 + 2], the 14th number.
  for (size_t k = 0; k < hard.size() / 7; ++k) {
    for (int c = 0; c < 4; ++c) r.hardColour[k][c] = hard[7 * k + c];
    for (int c = 0; c < 3; ++c) r.hardPosition[k][c] = hard[7 * k + 4 + c];
  }
  for (size_t k = 0; k < soft.size() / 6; ++k) {
    for (int c = 0; c < 3; ++c) r.softMult[k][c] = soft[6 * k + c];
    for (int c = 0; c < 3; ++c) r.softPosition[k][c] = soft[6 * k + 3 + c];
  }
  return true;
}

}  // namespace

bool MakeShadows(Settings& s, Outputs* out, std::string* error) {
  float foot[6], size = 0, falloff = 0;
  if (!s.Numbers("foot", 6, foot, error) || !s.Number("soft-size", &size, error) ||
      !s.Number("soft-falloff", &falloff, error))
    return false;
  // Equal heights are refused too, and the negated form also catches a NaN.
  if (!(foot[0] < foot[1])) return *error = s.At("foot") + "shadows: the lowest height below the highest", false;
  const int n = static_cast<int>(size);
  // The cast back exposes a fraction. A power of two has a single bit set, so 64 & 63 is 0 while
  // 96 & 95 is 64 and is refused.
  if (static_cast<float>(n) != size || n < 8 || n > 256 || (n & (n - 1)) != 0)
    return *error = s.At("soft-size") + "shadows: a power of two from 8 to 256", false;
  if (!(falloff > 0)) return *error = s.At("soft-falloff") + "shadows: a power above 0", false;
  for (int c = 0; c < 7; ++c) {
    RM::ShadowSettings settings;
    if (!Condition(s, kCodes[c], foot, &settings, error)) return false;
    char text[8192], name[32];
    const size_t length = RM::FormatShadowSettings(settings, text, sizeof text);
    if (length == 0) return *error = "shadows: settings text too long", false;
    std::snprintf(name, sizeof name, "shad_%d.shd", c);
    out->texts[name] = std::string(text, length);
  }

  // The soft texture: black, alpha (1 - r)^falloff with r the distance from
  // the centre over the half size (pixel centres).
  shapetool::Image soft;
  soft.width = soft.height = n;
  soft.pixels.resize(static_cast<size_t>(n) * static_cast<size_t>(n));
  const float half = 0.5f * static_cast<float>(n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Offsets run evenly about zero: for n = 8, half is 4 and x = 0 to 7 gives -0.875 to 0.875
      // in steps of 0.25.
      const float dx = (static_cast<float>(x) + 0.5f - half) / half, dy = (static_cast<float>(y) + 0.5f - half) / half;
      const float r = std::sqrt(dx * dx + dy * dy);
      // Corner pixels lie beyond the rim (r is about 1.24 for n = 8), where pow would get a
      // negative base, so they take alpha 0 directly.
      const float a = r < 1.0f ? std::pow(1.0f - r, falloff) : 0.0f;
      // Alpha fills the top byte and the colour bytes stay zero. With n = 8 and falloff 1, pixel
      // (7, 4) has r of about 0.884 and gets alpha 30.
      soft.pixels[static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x)] =
          static_cast<uint32_t>(std::lround(a * 255.0f)) << 24;
    }
  out->images["soft"] = soft;
  shapetool::BuildOptions o;
  o.type = SHAPE_8888;
  o.mips = false;
  char layout[64];
  std::snprintf(layout, sizeof layout, "TXLY,soft,1,0,%d,%d,0,x", n, n);
  o.layout = layout;
  shapetool::NamedShape shape{"soft", {}};
  if (!shapetool::BuildShape(soft, o, &shape.chain, error)) return false;
  out->shapes["soft.fsh"] = shapetool::WriteShapeFile({shape});
  return true;
}

}  // namespace rmart
