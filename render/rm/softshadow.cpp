/*
 * Turns the lighting condition's settings and the figures' positions into one batch of flat quads
 * on the ground each frame. Load requests the settings file and works with counts of 1 until the
 * loader calls the parse, which fills the settings and, for a whole file, recomputes the switches.
 * Init or setArray has to supply the buffers and their fixed fields first, because buildQuads
 * writes just x, z and colour. Render puts buildQuads between RMDA_begin and RMDA_end, and the
 * array's used count carries the number of triangles from the quad builders to the draw. Settings,
 * switches and array live together in the static g, which has no locking.
 */
#include "render/rm/softshadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/asynchloader.h"
#include "platform/settings.h"
#include "render/rm/appearance.h"
#include "render/rm/rmplayer.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/spritearray.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/frame.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "shell/diag.h"

namespace {

constexpr const char* kTag = "Effects";
constexpr int kPriority = 9;
constexpr uint32_t kTextFlags = 0x100;
// Room for 156 quads, one more than the worst frame needs. More lights, figures or blobs need a
// larger number here, since quads that do not fit are dropped.
constexpr int kTriangles = 312;
constexpr int kFloats = 4;  // a vertex's position: x, y, z, w
// The fallback height of 178 gives 178 x 0.5249344, about 93.4 units.
constexpr float kCentimetre = 0.5249344f;  // world units a centimetre of figure height
constexpr float kHalfWidth = 0.33802816f;
constexpr float kBallTop = 16.0f;

// The texture corners of a quad's six vertices: N1, N2, F1 and N2, F1, F2.
constexpr float kCorners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 1}};

struct State {
  RM::ShadowSettings settings = RM::ShadowSettingsDefaults();
  RM::ShadowSwitches switches{};
  SpriteArray array{};
};
State g;

struct Point {
  float x, y, z;
};

// Alpha 0..255 as a vertex colour, white: a value that is not a number
// gives 0.
uint32_t Colour(float alpha) {
  // The cap keeps the value inside the top byte after the shift. The cast drops the fraction, so
  // 127.9 becomes 127 and the word 0x7FFFFFFF.
  const float a = alpha > 0.0f ? std::min(alpha, 255.0f) : 0.0f;
  return static_cast<uint32_t>(a) << 24 | 0xFFFFFFu;
}

// Six vertices in the quad slots' order, all of one colour.
void PutQuad(SpriteArray& a, const float xz[6][2], uint32_t colour) {
  // The used count is in triangles, so 4 used means the quad starts at vertex 12. Components 1 and
  // 3 are left alone because FillFixedFields has set them.
  const int first = a.used * 3;
  for (int v = 0; v < 6; ++v) {
    float* p = a.coordinates + kFloats * (first + v);
    p[0] = xz[v][0];
    p[2] = xz[v][1];
    a.colours[first + v] = colour;
  }
  a.used += 2;
}

// Asks for both triangles of a quad at once: of 312, 310 used still passes and 312 does not. The
// builders call it first, as PutQuad itself checks nothing.
bool Room(const SpriteArray& a) { return a.coordinates && a.colours && a.used + 2 <= a.capacity; }

// The shadow of the segment B..T from soft light k, laid on the ground away
// from the light. A light no higher than the top, or a shadow of no length,
// casts none.
void SoftQuad(SpriteArray& a, int k, const Point& t, const Point& b, float fade) {
  if (!Room(a)) return;
  const RM::ShadowSettings& s = g.settings;
  const float* l = s.softPosition[k];
  // Written as negated tests so that a height that is not a number is refused too. Past this line
  // the divisor in project is below zero.
  if (!(l[1] > t.y) || !(l[1] > b.y)) return;
  // 1.
  auto project = [l](const Point& p, float out[2]) {
    // Follows the ray from the light through p down to y = 0. With the light at 1000 and p at 100,
    // f = -1000 / -900 = 1.11, so the point moves outwards by a ninth; a point on the ground has f
    // = 1 and stays put.
    const float f = -l[1] / (p.y - l[1]);
    out[0] = l[0] + (p.x - l[0]) * f;
    out[1] = l[2] + (p.z - l[2]) * f;
  };
  float tp[2], bp[2];
  project(t, tp);
  project(b, bp);
  // 2.
  const float dx = tp[0] - bp[0], dz = tp[1] - bp[1];
  const float len = std::sqrt(dx * dx + dz * dz);
  // Stops a division by zero below, and keeps infinite or undefined coordinates out of the
  // buffers.
  if (!(len > 0.0f) || !std::isfinite(len)) return;
  // n is the unit direction from the base's shadow to the top's, and p is the same turned a
  // quarter in the ground plane, used for the width.
  const float n[2] = {dx / len, dz / len};
  const float p[2] = {n[1], -n[0]};
  // 3, 4.
  const float e = 0.1f * len;
  // Half the quad's width, as it is laid off to both sides. A length of 100 with a multiplier of 1
  // gives 120 x 0.338, about 40.6.
  const float w = (len + 2.0f * e) * s.softMult[k][0] * kHalfWidth;
  const float along = len * s.softMult[k][1];
  const float end[2] = {bp[0] + along * n[0], bp[1] + along * n[1]};
  // 5.
  const float n1[2] = {bp[0] - w * p[0] - e * n[0], bp[1] - w * p[1] - e * n[1]};
  const float n2[2] = {bp[0] + w * p[0] - e * n[0], bp[1] + w * p[1] - e * n[1]};
  const float f1[2] = {end[0] - w * p[0] + e * n[0], end[1] - w * p[1] + e * n[1]};
  const float f2[2] = {end[0] + w * p[0] + e * n[0], end[1] + w * p[1] + e * n[1]};
  // The near pair lies e behind the base and the far pair e beyond the end, so a length of 100
  // covers 120. The order must match kCorners, whose texture corners are already in the buffer.
  const float xz[6][2] = {{n1[0], n1[1]}, {n2[0], n2[1]}, {f1[0], f1[1]},
                          {n2[0], n2[1]}, {f1[0], f1[1]}, {f2[0], f2[1]}};
  // 6.
  const float height = std::fabs(b.y - t.y);
  // The blend between the two alphas: a shadow as long as its caster gives 0.5, one twice as long
  // or more gives 1 and so softMaxDistAlpha alone.
  const float kf = std::clamp(height > 0.0f ? len / (2.0f * height) : 1.0f, 0.0f, 1.0f);
  // 7.
  const float d = std::min(std::fabs(std::trunc((l[0] - b.x) + (l[2] - b.z))) / 60000.0f, 1.0f);
  // 8.
  const float alpha = ((1.0f - kf) * s.softMinDistAlpha + kf * s.softMaxDistAlpha - 0.3f * d) *
                      (1.0f - 0.25f * fade) * s.softMult[k][2];
  // 9.
  PutQuad(a, xz, Colour(alpha));
}

// A blob under a foot (or the ball) at F: darkest and smallest on the
// ground, faint and wide at the top of its range.
void FootQuad(SpriteArray& a, const Point& f) {
  if (!Room(a)) return;
  const RM::ShadowSettings& s = g.settings;
  const float range = s.footMaxDistance - s.footMinDistance;
  // Equal distances would divide by zero, so the blend becomes a step at that height. With the
  // default settings a foot at 31.95 gives 0.5, hence alpha 21 and a blob 27.2 wide.
  float t = range != 0.0f ? (f.y - s.footMinDistance) / range : (f.y > s.footMinDistance ? 1.0f : 0.0f);
  t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
  const float alpha = (1.0f - t) * s.footMinAlpha + t * s.footMaxAlpha;
  const float q = ((1.0f - t) * s.footMinSize + t * s.footMaxSize) * 0.5f;
  const float xz[6][2] = {{f.x - q, f.z - q}, {f.x + q, f.z - q}, {f.x - q, f.z + q},
                          {f.x + q, f.z - q}, {f.x - q, f.z + q}, {f.x + q, f.z + q}};
  PutQuad(a, xz, Colour(alpha));
}

// y = 0 and w = 1 of every position and the texture corners, once.
void FillFixedFields(SpriteArray& a) {
  if (!a.coordinates || !a.uvs) return;
  // The pattern of six stays in step with the quads because used grows by 2 from 0, so each quad
  // starts at a multiple of six vertices. A new array needs this call again.
  for (int v = 0; v < a.capacity * 3; ++v) {
    float* p = a.coordinates + kFloats * v;
    p[1] = 0.0f;
    p[3] = 1.0f;
    float* t = a.uvs + kFloats * v;
    t[0] = kCorners[v % 6][0];
    t[1] = kCorners[v % 6][1];
    t[2] = t[3] = 1.0f;
  }
}

Point Of(const MathVec3& v) { return {v.x, v.y, v.z}; }

// Without an initialised store the keys read as 0, which turns the shadows off through
// PLAYERSHADOW_ENABLED.
int ConfigInt(const char* key) {
  SettingsStore* store = SettingsStore::Instance();
  return store && store->IsInitialised() ? store->GetInt(key) : 0;
}

}  // namespace

void RMSOFTSHADOW_load() {
  // 1, 2.
  char name[32];
  std::snprintf(name, sizeof name, "shad_%i.shd", WV_state.lighting);
  if (AsynchLoader* loader = AsynchLoader::Instance())
    loader->LoadFile(kTag, name, kPriority, kTextFlags, RMSOFTSHADOW_parseSettings, 0, false);
  // 3.
  g.settings.numHard = g.settings.numSoft = g.settings.drawFoot = 1;
  // Has to follow the counts set above, since it derives the switches from them.
  RMSOFTSHADOW_applyConfig();
}

void RMSOFTSHADOW_parseSettings(void* data, uint32_t bytes, int32_t, uintptr_t) {
  if (!data) return;
  // Parses straight into the live settings, so a file cut short leaves new values beside earlier
  // ones.
  const bool whole = RM::ParseShadowSettings(static_cast<const char*>(data), bytes, &g.settings);
  // The length is the destination's, so shadowColour must be no larger than hardColour's 4 x 4
  // floats and keep their order. The copy is made for a partial file as well.
  std::memcpy(RM_vars.lighting.shadowColour, g.settings.hardColour, sizeof RM_vars.lighting.shadowColour);
  DIAG_trace("SHADOWS settings %s hard=%d soft=%d foot=%d", whole ? "read" : "cut short", g.settings.numHard,
             g.settings.numSoft, g.settings.drawFoot);
  if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(data);
  // After a partial file the switches stay as they were last computed.
  if (whole) RMSOFTSHADOW_applyConfig();
}

// The switches are a computed copy: a change made through RMSOFTSHADOW_settings reaches them after
// another call of this.
void RMSOFTSHADOW_applyConfig() {
  // 1-4.
  g.switches = RM::ShadowSwitchesFor(ConfigInt("RMCONFIG_DATA/PLAYERSHADOW_ENABLED"),
                                     ConfigInt("RMCONFIG_DATA/PLAYERSHADOW_USELOWENDSOFTSHADOWS"),
                                     ConfigInt("RMCONFIG_DATA/PLAYERSHADOW_REPLACEHARDWITHSOFT"), g.settings);
  DIAG_trace("SHADOWS switches hard=%d soft=%d foot=%d", g.switches.players, g.switches.soft, g.switches.foot);
  // 5.
  RM_setShadowFlags();
}

void RMSOFTSHADOW_initWithPage(SGRTextureRecord* page) {
  // The old buffers go first because RMDA_create clears the record without freeing what it points
  // to.
  RMDA_free(&g.array);
  if (!page) {
    g.array = SpriteArray{};
    std::fprintf(stderr, "soft shadows: no \"soft\" texture, no soft shadows drawn\n");
    return;
  }
  RMDA_createFromPage(&g.array, page, kTriangles, 0, nullptr);
  SpriteArray& a = g.array;
  if (a.drawArray) {
    // RMDA_create already turns depth and alpha test off, but leaves depth writes as they are.
    SGRDA_setDepthWrite(a.drawArray, 0);
    SGRDA_setAlphaTest(a.drawArray, 0);
  }
  FillFixedFields(a);
}

void RMSOFTSHADOW_setArray(const SpriteArray& array) {
  // Copies the record, not the buffers, so the caller's memory must outlive its use here. A later
  // init or purge passes these pointers to MEM_free.
  g.array = array;
  FillFixedFields(g.array);
}

void RMSOFTSHADOW_init(SGRObject* object, void*) {
  SGRTextureRecord* page = nullptr;
  if (object && object->pageSetCount > 0 && object->pageSets[0])
    page = SGRTEX_getTexture(object->pageSets[0], static_cast<uint32_t>(RM_fourCC('s', 'o', 'f', 't')));
  RMSOFTSHADOW_initWithPage(page);
}

int RMSOFTSHADOW_buildQuads() {
  SpriteArray& a = g.array;
  // Reset here as well as in RMDA_begin, so the function also works when called by itself.
  a.used = 0;
  // The count is used as an index into the four lights, so it must not pass 4.
  const int soft = std::clamp(g.switches.soft, 0, RM::kShadowLights);
  // 4.
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
    const RMPlayerRecord& r = RM_vars.player[i];
    if (!r.visible || !r.bOnField) continue;
    const float h = static_cast<float>(r.height != 0 ? r.height : 178);
    const Point b = Of(r.position);
    const Point t{b.x, b.y + h * kCentimetre, b.z};
    // The figure's randomValue lowers the alpha; a value of 1 takes off a quarter.
    for (int k = 0; k < soft; ++k) SoftQuad(a, k, t, b, r.randomValue);
    if (RMPLAYER_getLodIndex(i) < 2) {
      // Foot points are worked out by the figures while the foot switch is on, which render checks
      // before it builds.
      FootQuad(a, Of(r.footPoints[0]));
      FootQuad(a, Of(r.footPoints[1]));
    }
  }
  // 5.
  const Point b{RM_scene.ballPosition[0], RM_scene.ballPosition[1], RM_scene.ballPosition[2]};
  const Point t{b.x, b.y + kBallTop, b.z};
  for (int k = 0; k < soft; ++k) SoftQuad(a, k, t, b, 0.0f);
  FootQuad(a, b);
  return a.used;
}

void RMSOFTSHADOW_render(SGRObject*, void*) {
  // 1.
  SGR_setViewMode(true);
  SGR_setViewMode(false);
  // 2.
  if (g.switches.soft <= 0 || !g.switches.foot) return;
  // 3-6.
  SpriteArray& a = g.array;
  if (!a.drawArray) return;
  // Begin must come before the build and end after it, as end draws as many triangles as the build
  // has counted.
  RMDA_begin(&a);
  RMSOFTSHADOW_buildQuads();
  RMDA_end(&a);
}

void RMSOFTSHADOW_purge(SGRObject*, void*) {
  RMDA_free(&g.array);
  // RMDA_free leaves the page pointer and sizes in the record; this clears them too.
  g.array = SpriteArray{};
}

int RMSOFTSHADOW_getPlayerShadowCount() { return g.switches.players; }
int RMSOFTSHADOW_getSoftShadowCount() { return g.switches.soft; }
int RMSOFTSHADOW_getFootShadowSwitch() { return g.switches.foot; }

void RMSOFTSHADOW_getHardLightPosition(int shadow, float out[3]) {
  for (int c = 0; c < 3; ++c)
    out[c] = shadow >= 0 && shadow < RM::kShadowLights ? g.settings.hardPosition[shadow][c] : 0.0f;
}

RM::ShadowSettings& RMSOFTSHADOW_settings() { return g.settings; }

// Leaves the sprite array and the bDrawShadow flags untouched.
void RMSOFTSHADOW_reset() {
  g.settings = RM::ShadowSettingsDefaults();
  g.switches = {};
}

