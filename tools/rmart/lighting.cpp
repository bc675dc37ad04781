// rmart lighting: the light manager's files (docs/formats/lighting.md).
//
// Per lighting condition (od, sd, rd, cn, ss, rn, gf) a light-colour file
// "direct_CODE.ini" (set 0 the colours in the stands' shade, set 1 in the
// open), "baked.ini" for baked lighting, an irradiance file a stadium model
// and condition "i_M_C.irr" (models 1..24, conditions 0..5) with the
// stadium-free "i_xx_C.irr" (conditions 0..6), and a cover map a stadium
// model "covmapMM.fsh" where its stands throw shade on the pitch.
//
// Irradiance is a quadratic form of the surface normal: a hemisphere of sky
// over ground, and a sun whose clamped cosine is taken to its first three
// Legendre terms (max(0, c) ~ 3/32 + c/2 + 15/32 c^2). A grid point near
// deep stands sees less sky; one in their shade gets no sun.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/rmart/art.h"

namespace rmart {
namespace lightart {

constexpr float kPi = 3.14159265f;
const char* const kCodes[7] = {"od", "sd", "rd", "cn", "ss", "rn", "gf"};
// The light manager's grid: x0, x1 and z0, z1, z2.
constexpr float kGridX[2] = {-2200.0f, 2200.0f};
constexpr float kGridZ[3] = {-3000.0f, 0.0f, 3000.0f};

struct Stands {
  float hw, hl;   // the front of the stands (the surrounds' half sizes and the hoarding)
  float depth;    // how far back they reach
  float height;   // the top of the back row and the roof's rim
};

struct Sun {
  float dir[3];  // towards the sun, unit
};

Sun SunFrom(float azimuthDeg, float elevationDeg) {
  const float a = azimuthDeg * kPi / 180.0f, e = elevationDeg * kPi / 180.0f;
  return {{std::cos(e) * std::cos(a), std::sin(e), std::cos(e) * std::sin(a)}};
}

// True when the ray from the ground point towards the sun passes under the
// top of a stand (each side a wall of the stands' height at their back).
bool InShade(const Stands& st, const Sun& sun, float x, float z) {
  if (sun.dir[1] <= 0.0f) return true;
  const float horizontal = std::hypot(sun.dir[0], sun.dir[2]);
  if (horizontal < 1e-6f) return false;
  const float rise = sun.dir[1] / horizontal;  // height gained a unit across the ground
  const float dx = sun.dir[0] / horizontal, dz = sun.dir[2] / horizontal;
  const float backX = st.hw + st.depth, backZ = st.hl + st.depth;
  // The wall at the back of the stands a side, reached after t units across
  // the ground.
  auto blocked = [&](float t, float across, float span) { return t > 0.0f && std::fabs(across) <= span && t * rise < st.height; };
  if (dx > 1e-6f) {
    const float t = (backX - x) / dx;
    if (blocked(t, z + dz * t, backZ)) return true;
  }
  if (dx < -1e-6f) {
    const float t = (-backX - x) / dx;
    if (blocked(t, z + dz * t, backZ)) return true;
  }
  if (dz > 1e-6f) {
    const float t = (backZ - z) / dz;
    if (blocked(t, x + dx * t, backX)) return true;
  }
  if (dz < -1e-6f) {
    const float t = (-backZ - z) / dz;
    if (blocked(t, x + dx * t, backX)) return true;
  }
  return false;
}

// Share of the sky a ground point sees past the stands (1 with none).
float SkyOpenness(const Stands& st, float x, float z) {
  const float d[4] = {st.hw - x, st.hw + x, st.hl - z, st.hl + z};
  float closed = 0.0f;
  for (float dist : d) closed += std::atan2(st.height, std::max(dist, 1.0f)) / (kPi / 2.0f);
  return 1.0f - 0.25f * closed;
}

struct Condition {
  float sky[3], ground[3], sun[3], sunDir[2];
  float multipliers[4];
  float rim[2];     // strength, shadow bias
  float shadow[4];  // shadowScaleR, G, B, shadowToneDown
  float scale;
  float open[12], shade[12];
};

bool ReadCondition(Settings& s, const std::string& code, Condition* c, std::string* error) {
  return s.Numbers("sky-" + code, 3, c->sky, error) && s.Numbers("ground-" + code, 3, c->ground, error) &&
         s.Numbers("sun-" + code, 3, c->sun, error) && s.Numbers("sun-dir-" + code, 2, c->sunDir, error) &&
         s.Numbers("multipliers-" + code, 4, c->multipliers, error) && s.Numbers("rim-" + code, 2, c->rim, error) &&
         s.Numbers("shadow-" + code, 4, c->shadow, error) && s.Number("scale-" + code, &c->scale, error) &&
         s.Numbers("open-" + code, 12, c->open, error) && s.Numbers("shade-" + code, 12, c->shade, error);
}

std::string Num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6f", static_cast<double>(v));
  return b;
}

// The light-colour file: section LIGHTS, set 0 the shade's colours, set 1
// the open's.
std::string ColourText(const float shade[12], const float open[12]) {
  std::string t = "[LIGHTS]\n";
  const float* sets[2] = {shade, open};
  char key[24];
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < 3; ++c) {
        std::snprintf(key, sizeof key, "COL_%d_%d_%d = ", s, i, c);
        t += key + Num(sets[s][3 * i + c]) + "\n";
      }
  return t;
}

// The ten rows (red, green, blue) at a grid point.
void GridRecord(const Condition& c, const Stands* st, float x, float z, float rows[10][3]) {
  const float open = st ? SkyOpenness(*st, x, z) : 1.0f;
  const Sun sun = SunFrom(c.sunDir[0], c.sunDir[1]);
  const float lit = st && InShade(*st, sun, x, z) ? 0.0f : 1.0f;
  const float* s = sun.dir;
  // Quadratic, linear and constant parts of the sun's clamped cosine.
  const float q[6] = {s[0] * s[0], s[1] * s[1], s[2] * s[2], 2 * s[0] * s[1], 2 * s[0] * s[2], 2 * s[1] * s[2]};
  for (int ch = 0; ch < 3; ++ch) {
    const float sky = c.sky[ch] * open, ground = c.ground[ch], sunc = c.sun[ch] * lit;
    rows[0][ch] = 0.5f * (sky + ground) + sunc * 3.0f / 32.0f;
    for (int k = 0; k < 6; ++k) rows[1 + k][ch] = sunc * 15.0f / 32.0f * q[k];
    rows[7][ch] = sunc * 0.5f * s[0];
    rows[8][ch] = 0.5f * (sky - ground) + sunc * 0.5f * s[1];
    rows[9][ch] = sunc * 0.5f * s[2];
  }
}

std::string IrradianceText(const Condition& c, const Stands* st) {
  std::string t;
  t += "irradMultiplierLow " + Num(c.multipliers[0]) + "\n";
  t += "irradMultiplierHigh " + Num(c.multipliers[1]) + "\n";
  t += "irradMultiplierLowPos " + Num(c.multipliers[2]) + "\n";
  t += "irradMultiplierHighPos " + Num(c.multipliers[3]) + "\n";
  t += "rimShadowBias " + Num(c.rim[1]) + "\n";
  t += "shadowScaleR " + Num(c.shadow[0]) + "\n";
  t += "shadowScaleG " + Num(c.shadow[1]) + "\n";
  t += "shadowScaleB " + Num(c.shadow[2]) + "\n";
  t += "shadowToneDown " + Num(c.shadow[3]) + "\n";
  t += "irradianceScale " + Num(c.scale) + "\n";
  t += "x0 " + Num(kGridX[0]) + "\nx1 " + Num(kGridX[1]) + "\n";
  t += "z0 " + Num(kGridZ[0]) + "\nz1 " + Num(kGridZ[1]) + "\nz2 " + Num(kGridZ[2]) + "\n";
  t += "# grid blocks 3 xi + zi: rows 0-9 red, green, blue\n";
  for (int xi = 0; xi < 2; ++xi)
    for (int zi = 0; zi < 3; ++zi) {
      float rows[10][3];
      GridRecord(c, st, kGridX[xi], kGridZ[zi], rows);
      for (auto& r : rows) t += Num(r[0]) + ", " + Num(r[1]) + ", " + Num(r[2]) + "\n";
      t += "# end of block " + std::to_string(3 * xi + zi) + "\n";
    }
  // The rim: light on normals across the view, none on those along the
  // vertical (rows xx and zz).
  for (int r = 0; r < 10; ++r) t += Num(r == 1 || r == 3 ? c.rim[0] : 0.0f) + "\n";
  return t;
}

}  // namespace lightart

bool MakeLighting(Settings& s, Outputs* out, std::string* error) {
  float around[2], tier[2], roof = 0, hoarding = 0, pitch[2], coverSun[2], coverSize[2], coverShade = 0;
  float capacity[RMART_STADIUM_MODELS];
  if (!s.Numbers("surrounds", 2, around, error) || !s.Numbers("tier", 2, tier, error) ||
      !s.Number("hoarding", &hoarding, error) || !s.Number("roof", &roof, error) ||
      !s.Numbers("model-capacity", RMART_STADIUM_MODELS, capacity, error) || !s.Numbers("pitch", 2, pitch, error) ||
      !s.Numbers("cover-sun", 2, coverSun, error) || !s.Numbers("cover-size", 2, coverSize, error) ||
      !s.Number("cover-shade", &coverShade, error))
    return false;
  if (around[0] <= 0 || around[1] <= 0 || tier[0] <= 0 || tier[1] <= 0 || pitch[0] <= 0 || pitch[1] <= 0 ||
      coverSize[0] < 1 || coverSize[0] > 512 || coverSize[1] < 1 || coverSize[1] > 512 || coverShade < 0 ||
      coverShade > 254) {
    *error = "lighting: sizes out of range (positive sizes, a cover map of 1 to 512 pixels a side, shade 0 to 254)";
    return false;
  }
  lightart::Condition conditions[7];
  for (int c = 0; c < 7; ++c)
    if (!lightart::ReadCondition(s, lightart::kCodes[c], &conditions[c], error)) return false;
  float bakedOpen[12], bakedShade[12];
  if (!s.Numbers("baked-open", 12, bakedOpen, error) || !s.Numbers("baked-shade", 12, bakedShade, error)) return false;

  for (int c = 0; c < 7; ++c) {
    out->texts[std::string("direct_") + lightart::kCodes[c] + ".ini"] = lightart::ColourText(conditions[c].shade, conditions[c].open);
    out->texts["i_xx_" + std::to_string(c) + ".irr"] = lightart::IrradianceText(conditions[c], nullptr);
  }
  out->texts["baked.ini"] = lightart::ColourText(bakedShade, bakedOpen);

  const lightart::Sun coverLight = lightart::SunFrom(coverSun[0], coverSun[1]);
  const int rowsN = static_cast<int>(coverSize[0]), columnsN = static_cast<int>(coverSize[1]);
  // The map's extent as the light manager reads it: rows along x over
  // (pitch half width + 300), columns along -z over the pitch's half length,
  // 0.99 of the image used.
  const float X = pitch[0] / 2 + 300.0f, Z = pitch[1] / 2;
  for (int m = 1; m <= RMART_STADIUM_MODELS; ++m) {
    const int rows = StadiumTiers(capacity[m - 1]);
    const lightart::Stands st{around[0] / 2 + hoarding, around[1] / 2 + hoarding, tier[0] * static_cast<float>(rows),
                    tier[1] * static_cast<float>(rows) + roof};
    for (int c = 0; c < 6; ++c)
      out->texts["i_" + std::to_string(m) + "_" + std::to_string(c) + ".irr"] = lightart::IrradianceText(conditions[c], &st);

    // Four samples a pixel soften the shade's edge.
    shapetool::Image map;
    map.width = columnsN;
    map.height = rowsN;
    map.pixels.resize(static_cast<size_t>(rowsN) * static_cast<size_t>(columnsN));
    bool shaded = false;
    for (int r = 0; r < rowsN; ++r)
      for (int col = 0; col < columnsN; ++col) {
        int inShade = 0;
        for (int k = 0; k < 4; ++k) {
          const float fr = (static_cast<float>(r) + 0.25f + 0.5f * static_cast<float>(k & 1)) /
                           (0.99f * static_cast<float>(rowsN));
          const float fc = (static_cast<float>(col) + 0.25f + 0.5f * static_cast<float>(k >> 1)) /
                           (0.99f * static_cast<float>(columnsN));
          inShade += lightart::InShade(st, coverLight, fr * 2 * X - X, Z - fc * 2 * Z) ? 1 : 0;
        }
        shaded = shaded || inShade > 0;
        const float v = 255.0f - (255.0f - coverShade) * static_cast<float>(inShade) / 4.0f;
        const uint32_t a = static_cast<uint32_t>(std::lround(v));
        map.pixels[static_cast<size_t>(r) * static_cast<size_t>(columnsN) + static_cast<size_t>(col)] =
            (a << 24) | (a << 16) | (a << 8) | a;
      }
    // A map with no shade would read as flat, which the light manager
    // takes as shade everywhere: such a stadium has no map.
    if (!shaded) continue;
    char name[16];
    std::snprintf(name, sizeof name, "covmap%02d", m);
    shapetool::BuildOptions o;
    o.type = SHAPE_A8;
    shapetool::NamedShape shape{"cov0", {}};
    if (!shapetool::BuildShape(map, o, &shape.chain, error)) return false;
    out->shapes[std::string(name) + ".fsh"] = shapetool::WriteShapeFile({shape});
  }
  return true;
}

}  // namespace rmart
