/*
 * Draws rain by repeating one set of drops, held in unit-cube coordinates, in each visible block
 * of a grid over the pitch. Initialisation binds the settings and registers the rebuild, which
 * purges the old arrays and makes new ones. Each frame then moves the drops and adjusts how many
 * are active before drawing them, since drawing uses that count. All of it works on one shared
 * state whose built flag is set last and cleared first, so update, draw and purge do nothing
 * without a finished build.
 */
#include "render/atmos/rain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "match/core/matchstate.h"
#include "platform/math.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/ticks.h"
#include "presentation/standin_presentation.h"
#include "presentation/standin_replaystate.h"
#include "render/rm/config.h"
#include "render/rm/worldview.h"
#include "render/rmrand.h"
#include "render/sgr/debug.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/objects.h"
#include "vorn/gfx/matrix.h"

namespace {

// Drops pick their table entries by index modulo these sizes. kWinds must stay a multiple of
// kSpeeds: the update looks speed up by wind index, and (i % 16) % 8 equals i % 8.
constexpr int kColourPairs = 32, kSpeeds = 8, kLengths = 8, kWinds = 16;
constexpr int kStep = 50;          // drops added or retired a frame at most
constexpr float kRewind = -16.0f;  // a longer step back is a jump, not time
constexpr float kWindTilt = 0.000029325513f;  // 0.03 / 1023
constexpr int kDropFloats = 8;
constexpr int kTimeLapseShot = 28;

RMRain g_rain;

// Yields 0..1023, so Unit covers 0 to 1 with both ends included.
int Draw() { return RMRAND_next() & 0x3FF; }
float Unit() { return static_cast<float>(Draw()) / 1023.0f; }

// Packs alpha into the top byte, then red, green and blue. The defaults 64, 96, 96, 128 give
// 0x40606080. Each value is masked to its low 8 bits, so 256 becomes 0 and cannot spill into the
// next channel.
uint32_t ColourFromSettings(const char* prefix, const int defaults[4]) {
  static const char kChannels[4] = {'A', 'R', 'G', 'B'};
  SettingsStore* s = SettingsStore::Instance();
  uint32_t colour = 0;
  for (int c = 0; c < 4; ++c) {
    char key[64];
    std::snprintf(key, sizeof key, "RMCONFIG_DATA/%s_%c", prefix, kChannels[c]);
    colour = colour << 8 | (static_cast<uint32_t>(s->GetIntDefault(key, defaults[c])) & 0xFF);
  }
  return colour;
}

// The tip up-wind of the base (above it and a little behind) and the
// drop's colours.
void FinishDrop(RMRain& r, int i) {
  // A drop is eight floats: the base point in 0..3 and the tip in 4..7, each with w = 1. The base
  // must be set before this runs, because the tip is derived from it.
  float* d = r.coords + static_cast<size_t>(i) * kDropFloats;
  const float* w = r.windDirections[i % kWinds];
  const float length = r.streakLengths[i % kLengths];
  for (int a = 0; a < 3; ++a) d[4 + a] = d[a] - length * w[a];
  d[7] = 1.0f;
  r.colours[2 * i] = r.baseColours[i % kColourPairs];
  r.colours[2 * i + 1] = r.tipColours[i % kColourPairs];
}

void InitDrop(RMRain& r, int i) {
  float* d = r.coords + static_cast<size_t>(i) * kDropFloats;
  d[0] = Unit();
  d[1] = Unit();
  d[2] = Unit();
  d[3] = 1.0f;
  FinishDrop(r, i);
}

// Accepts a partly allocated set, and clears the pointers so that a second call does nothing.
void FreeArrays(RMRain& r) {
  if (r.coords) MEM_free(r.coords);
  if (r.colours) MEM_free(r.colours);
  if (r.blocks) MEM_free(r.blocks);
  r.coords = nullptr;
  r.colours = nullptr;
  r.blocks = nullptr;
  r.blockCount = 0;
  r.builtDrops = 0;
}

// Expects the old arrays to be gone already, as RMRAIN_rebuild ensures. Every early return leaves
// built at 0, which keeps the rain off.
void Build(RMRain& r) {
  // 1.
  static const int kBase[4] = {64, 96, 96, 128}, kTip[4] = {12, 96, 96, 128};
  r.baseColour[0] = ColourFromSettings("RMRAIN_BASE0", kBase);
  r.baseColour[1] = ColourFromSettings("RMRAIN_BASE1", kBase);
  r.tipColour[0] = ColourFromSettings("RMRAIN_TIP0", kTip);
  r.tipColour[1] = ColourFromSettings("RMRAIN_TIP1", kTip);
  // 2.
  r.density = 0.05f;
  r.speedLow = 0.03f, r.speedHigh = 0.05f;
  r.lengthLow = 0.14f, r.lengthHigh = 0.16f;
  r.speedSpread = 0.1f, r.lengthSpread = 0.1f;
  r.halfAreaX = WV_state.pitchDims[0] * 0.55f;
  r.halfAreaZ = WV_state.pitchDims[1] * 0.56f;
  // A negative time means no earlier frame, so the first update takes a step of 0.
  r.lastTime = -1.0f;
  const int rx = r.regions[0], ry = r.regions[1], rz = r.regions[2];
  // A grid without blocks would divide by zero, and outsized counts would
  // overflow the sizes: the render configuration is outside data.
  constexpr int kMaxRegions = 64, kMaxDrops = 1 << 20;
  if (rx < 1 || ry < 1 || rz < 1 || rx > kMaxRegions || ry > kMaxRegions || rz > kMaxRegions ||
      r.dropCount < 1 || r.dropCount > kMaxDrops) {
    SGR_log("RMRain: no rain for %d drops in %d x %d x %d blocks\n", r.dropCount, rx, ry, rz);
    return;
  }
  // 3.
  r.blockCount = rx * ry * rz;
  r.blockSize[0] = 2.0f * r.halfAreaX / static_cast<float>(rx);
  // The blocks stack up from the ground to a total height of halfAreaX.
  r.blockSize[1] = r.halfAreaX / static_cast<float>(ry);
  r.blockSize[2] = 2.0f * r.halfAreaZ / static_cast<float>(rz);
  // 0.8660254 is half the square root of 3, so this is half the diagonal of a cube with the
  // block's longest side. The sphere therefore encloses the block whatever its proportions.
  r.blockRadius = std::max({r.blockSize[0], r.blockSize[1], r.blockSize[2]}) * 0.8660254f;
  r.blocks = static_cast<RMRainBlock*>(
      MEM_allocaligned("SGSM::RMRain - RainBlocks", sizeof(RMRainBlock) * r.blockCount, 32, 0, 0));
  // 4.
  const size_t drops = static_cast<size_t>(r.dropCount);
  r.coords = static_cast<float*>(
      MEM_allocaligned("SGSM::RMRain - Coords", drops * kDropFloats * sizeof(float), 32, 0, 0));
  r.colours =
      static_cast<uint32_t*>(MEM_allocaligned("SGSM::RMRain - Colours", drops * 2 * sizeof(uint32_t), 32, 0, 0));
  if (!r.blocks || !r.coords || !r.colours) {
    SGR_log("RMRain: no memory for %d drops\n", r.dropCount);
    FreeArrays(r);
    return;
  }
  r.builtDrops = r.dropCount;
  int b = 0;
  for (int ix = 0; ix < rx; ++ix)
    for (int iy = 0; iy < ry; ++iy)
      for (int iz = 0; iz < rz; ++iz, ++b) {
        RMRainBlock& k = r.blocks[b];
        // With halfAreaX 40 and four regions the block size is 20, and the centres fall at -30,
        // -10, 10 and 30.
        k.centre[0] = r.blockSize[0] / 2 - r.halfAreaX + static_cast<float>(ix) * r.blockSize[0];
        k.centre[1] = r.blockSize[1] / 2 + static_cast<float>(iy) * r.blockSize[1];
        k.centre[2] = r.blockSize[2] / 2 - r.halfAreaZ + static_cast<float>(iz) * r.blockSize[2];
        k.one = 1.0f;
        k.visible = 0;
      }
  // 4. The drops' points are drawn first, as the random order asks, but
  // their tips and colours wait for this build's tables (5-8): a drop
  // active across a rebuild would otherwise keep the last build's streak,
  // or none at all after the first.
  for (int i = 0; i < r.builtDrops; ++i) {
    float* d = r.coords + static_cast<size_t>(i) * kDropFloats;
    d[0] = Unit();
    d[1] = Unit();
    d[2] = Unit();
    d[3] = 1.0f;
  }
  for (int i = 0; i < kColourPairs; ++i) {
    // One draw sets the mix for both ends, so the base and tip of a pair shift together.
    const float t = Unit(), s = 1.0f - t;
    r.baseColours[i] = RMRAIN_mixColours(r.baseColour[0], s, r.baseColour[1], t);
    r.tipColours[i] = RMRAIN_mixColours(r.tipColour[0], s, r.tipColour[1], t);
  }
  for (int i = 0; i < kSpeeds; ++i) {
    // x runs from 0.05 to 0.15, which keeps the speed between 0.031 and 0.033 block heights per
    // time unit before the wind's slant.
    const float x = Unit() * r.speedSpread + r.density;
    r.fallSpeeds[i] = (1.0f - x) * r.speedLow + x * r.speedHigh;
  }
  for (int i = 0; i < kLengths; ++i) {
    const float x = Unit() * r.lengthSpread + r.density;
    r.streakLengths[i] = (1.0f - x) * r.lengthLow + x * r.lengthHigh;
  }
  for (int i = 0; i < kWinds; ++i) {
    // Separate declarators are evaluated in order, so r1 takes the earlier random number.
    const float r1 = static_cast<float>(Draw()), r2 = static_cast<float>(Draw());
    const MathVec3 v = {r1 * kWindTilt + 0.1f, -1.0f, r2 * kWindTilt + 0.1f};
    MathVec3 n;
    // Unit length leaves the speed and streak tables alone in charge of distances.
    MATH_vec3normalize(&v, &n);
    r.windDirections[i][0] = n.x, r.windDirections[i][1] = n.y, r.windDirections[i][2] = n.z;
  }
  for (int i = 0; i < r.builtDrops; ++i) FinishDrop(r, i);
  // 9.
  r.drawArray = SGRDA_createGouraud(r.coords, r.colours);
  if (!r.drawArray) {
    FreeArrays(r);
    return;
  }
  SGRDA_setPrimType(r.drawArray, 0);
  SGRDA_setDepthWrite(r.drawArray, 0);
  SGRDA_setDepthTest(r.drawArray, 1);
  VORN::GeoPrimState* state = SGRDA_getState(r.drawArray);
  // Additive blending gives the same sum in any order, so the drops need no sorting.
  state->SetCustomBlend(5, 2, 1);  // source alpha, one, add
  state->SetTransparencyMethod(1);
  state->SetShading(1);
  state->SetTextureEnable(false);
  state->SetAlphaTestEnable(false);
  state->SetCullEnable(false);
  state->SetDepthTestMethod(4);  // less or equal
  state->SetZWriteEnable(0);
  // The active count carries over, but never past the drops there are.
  r.activeCount = std::min(r.activeCount, r.builtDrops);
  // 10.
  r.built = 1;
}

// Replay time comes first, then the timer scaled to 50 units per frequency's worth of ticks, then
// the match tick. A change of source reaches RMRAIN_updateAt as an ordinary time step.
float FrameTime() {
  if (REPLAY_isPlaying()) return REPLAY_getPlaybackTime();
  const int32_t frequency = TIMER_getfrequency();
  if (CAMERA_getShot() == kTimeLapseShot && frequency > 0)
    return static_cast<float>(TIMER_getticks()) * 50.0f / static_cast<float>(frequency);
  return static_cast<float>(AI_getCurrentTick());
}

}  // namespace

RMRain& RMRAIN_state() { return g_rain; }

uint32_t RMRAIN_mixColours(uint32_t a, float s, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto scale = [shift](uint32_t c, float f) {
      // Each product is truncated before the sum, so mixing 96 with 96 at 0.3 and 0.7 gives 28 +
      // 67 = 95.
      const int v = static_cast<int>(static_cast<float>((c >> shift) & 0xFF) * f);
      return std::clamp(v, 0, 255);
    };
    out |= static_cast<uint32_t>(std::min(scale(a, s) + scale(b, t), 255)) << shift;
  }
  return out;
}

void RMRAIN_init(SGRObject*, void*) {
  RM_addConfigReloadCallback(RMRAIN_rebuild);
  SettingsStore* s = SettingsStore::Instance();
  s->BindInt("RMCONFIG_DATA/RMRAIN_ENABLED", &g_rain.enabled);
  s->BindInt("RMCONFIG_DATA/RMRAIN_NUM_DROPS", &g_rain.dropCount);
  s->BindInt("RMCONFIG_DATA/RMRAIN_REGIONS_X", &g_rain.regions[0]);
  s->BindInt("RMCONFIG_DATA/RMRAIN_REGIONS_Y", &g_rain.regions[1]);
  s->BindInt("RMCONFIG_DATA/RMRAIN_REGIONS_Z", &g_rain.regions[2]);
  if (g_rain.enabled != 0 && s->GetInt("OPTIONS/WEATHER") == 1) RMRAIN_rebuild();
}

void RMRAIN_render(SGRObject*, void*) {
  if (!g_rain.built) return;
  if (RMRAIN_update()) RMRAIN_draw();
}

void RMRAIN_purge(SGRObject*, void*) {
  // Nothing is left to free when built is 0, because a failed build frees its own arrays.
  if (!g_rain.built) return;
  g_rain.built = 0;
  g_rain.drawArray = nullptr;
  FreeArrays(g_rain);
}

void RMRAIN_rebuild() {
  RMRAIN_purge(nullptr, nullptr);
  Build(g_rain);
}

bool RMRAIN_update() { return RMRAIN_updateAt(FrameTime()); }

bool RMRAIN_updateAt(float t) {
  RMRain& r = g_rain;
  if (!r.built) return false;
  // 2.
  float dt = r.lastTime >= 0.0f ? t - r.lastTime : 0.0f;
  // Stored before the step is corrected, so after a jump the next frame measures from the new
  // time.
  r.lastTime = t;
  // A step of -10 is kept and runs the rain backwards, while -20 becomes 0.
  if (dt < kRewind) dt = 0.0f;
  // 3.
  const int target = std::min(static_cast<int>(static_cast<float>(r.builtDrops) * 0.05f), r.builtDrops);
  // Set by whichever step first writes coordinates, so begin and end stay paired and a frame that
  // writes none calls neither.
  bool begun = false;
  // 4.
  if (dt != 0.0f) {
    SGRDA_beginUpdate(r.drawArray);
    begun = true;
    float offsets[kWinds][3];
    for (int k = 0; k < kWinds; ++k)
      for (int a = 0; a < 3; ++a) offsets[k][a] = r.fallSpeeds[k % kSpeeds] * r.windDirections[k][a] * dt;
    const int moving = std::min(target, r.builtDrops);
    for (int i = 0; i < moving; ++i) {
      float* d = r.coords + static_cast<size_t>(i) * kDropFloats;
      const float* o = offsets[i % kWinds];
      for (int a = 0; a < 3; ++a) {
        d[a] += o[a];
        // The tip gets the same offset as the base, which preserves the streak's length and slant.
        d[4 + a] += o[a];
      }
      for (int a = 0; a < 3; ++a) {
        if (d[a] < 0.0f || d[a] > 1.0f) {
          // floor handles both directions and steps of more than one block: -0.1 becomes 0.9 and
          // 2.3 becomes 0.3. The tip shifts by the same whole number, so it may lie outside 0..1
          // but the streak is not stretched.
          const float whole = std::floor(d[a]);
          d[a] -= whole;
          d[4 + a] -= whole;
        }
      }
    }
  }
  // 5.
  if (target > r.activeCount) {
    if (!begun) {
      SGRDA_beginUpdate(r.drawArray);
      begun = true;
    }
    // With 120 active and a target of 200, this frame reaches 170 and the next 200.
    const int count = std::min(r.activeCount + kStep, target);
    for (int i = r.activeCount; i < count; ++i) InitDrop(r, i);
    r.activeCount = count;
  } else if (target < r.activeCount) {
    // Retiring only lowers the count; a drop that returns later is placed afresh by InitDrop.
    r.activeCount = std::max(r.activeCount - kStep, target);
  }
  // 6.
  if (begun) SGRDA_endUpdate(r.drawArray);
  return r.activeCount != 0;
}

void RMRAIN_draw() {
  RMRain& r = g_rain;
  if (!r.built) return;
  // 1.
  bool any = false;
  for (int b = 0; b < r.blockCount; ++b) {
    r.blocks[b].visible = SGR_isSphereVisible(r.blocks[b].centre, r.blockRadius) ? 1 : 0;
    any = any || r.blocks[b].visible;
  }
  if (!any) return;
  // 2.
  VORN::Matrix44 m = {};
  // The diagonal scales the unit cube to one block, and row 3 holds the translation.
  m.m[0][0] = r.blockSize[0];
  m.m[1][1] = r.blockSize[1];
  m.m[2][2] = r.blockSize[2];
  m.m[3][3] = 1.0f;
  const int count = std::min(r.activeCount, r.builtDrops);
  for (int b = 0; b < r.blockCount; ++b) {
    if (!r.blocks[b].visible) continue;
    // Drops run from 0 to 1, so the origin is the block's low corner: centre 10 and size 20 give
    // 0, and a drop at 0.5 lands at 10.
    for (int a = 0; a < 3; ++a) m.m[3][a] = r.blocks[b].centre[a] - r.blockSize[a] * 0.5f;
    SGRDA_setModelMatrix(r.drawArray, m);
    // Each block draws the same drops, so one that wraps out of a block is matched by its copy
    // entering the neighbour.
    SGRDA_draw(r.drawArray, count);
  }
}
