#include "render/atmos/grass.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/memory.h"
#include "platform/settings.h"
#include "render/rm/rmlight.h"
#include "render/rm/worldview.h"
#include "render/rmrand.h"
#include "render/sgr/colour.h"
#include "render/sgr/debug.h"
#include "render/sgr/frame.h"
#include "render/sgr/state.h"
#include "render/sgr/texpool.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/tar.h"

const RMGrassConstants RMGRASS_constants = {
    6,                          // shells
    128,                        // texture side
    0.12f,                      // height factor
    240.0f, 137.142853f,        // repeats across x and z
    0.021f, 0.003f,             // shift per shell
    1.0f, 0.35f,                // base and top alpha
    0.36f,                      // texel density
    652.0f,                     // fade distance
    {0.5f, 0.13f, 0.369f, 0.11f},  // texel colour base (alpha, red, green, blue)
    {0.3f, 0.15f, 0.2f, 0.1f},     // its spread
    1.1f, 1.12f,                // outer extents over the half pitch
};

namespace {

constexpr float kInside = 0.01f;    // a point this far outside still counts as in
constexpr float kCrossing = -0.01f;  // coming back in needs this much
constexpr float kVisibleFade = 0.05f;
constexpr int kBlendMode = 1;
constexpr int kAlphaTestGreaterEqual = 7;
constexpr int kAlphaReference = 8;
constexpr uint32_t kTriangleList = 4;
constexpr int kShapeFormat = 8888;
constexpr const char* kTextureTag = "SGSM::env::grass_shell_tex";

RMGrass g_grass;
// The batch lives here; its vertex memory is made at set-up and given back
// at purge.
VORN::ImmediateBatch g_batch;
bool g_hooksAdded = false;

float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The plane through `eye` holding the directions a and b, facing away from
// `forward`.
RMGrassPlane SidePlane(const float eye[3], const float a[3], const float b[3], const float forward[3]) {
  RMGrassPlane p;
  Cross(a, b, p.n);
  const float length = std::sqrt(Dot3(p.n, p.n));
  for (float& c : p.n) c = length > 0.0f ? c / length : 0.0f;
  if (Dot3(p.n, forward) > 0.0f)
    for (float& c : p.n) c = -c;
  p.d = Dot3(p.n, eye);
  return p;
}

float PlaneValue(const RMGrassPlane& p, const RMGrassVertex& v) { return p.n[0] * v.x + p.n[2] * v.z - p.d; }

RMGrassVertex Between(const RMGrassVertex& a, const RMGrassVertex& b, float t) {
  RMGrassVertex r;
  r.x = a.x + (b.x - a.x) * t;
  r.z = a.z + (b.z - a.z) * t;
  r.u = a.u + (b.u - a.u) * t;
  r.v = a.v + (b.v - a.v) * t;
  r.fade = a.fade + (b.fade - a.fade) * t;
  return r;
}

void Emit(RMGrassPolygon* out, const RMGrassVertex& v) {
  // Four sides cut by six planes give at most ten corners; the check keeps
  // a degenerate view from writing past the polygon.
  if (out->count < RMGRASS_MAXVERTICES) out->v[out->count++] = v;
}

void UnbindTexture() {
  if (g_grass.tar) g_grass.tar->SetShape(nullptr);
}
void RebindTexture() {
  if (g_grass.tar && g_grass.texture) g_grass.tar->SetShape(g_grass.texture);
}

void Release() {
  RMGrass& g = g_grass;
  g.ready = 0;
  if (g.batch) g.batch->Release();
  g.batch = nullptr;
  if (g.tar) {
    g.tar->Release();
    VORN::Free(g.tar, sizeof(VORN::TAR));
  }
  g.tar = nullptr;
  if (g.texture) MEM_free(g.texture);
  g.texture = nullptr;
  if (g_hooksAdded) SGR_removeTextureBindHooks(UnbindTexture, RebindTexture);
  g_hooksAdded = false;
}

bool Refuse(const char* what) {
  SGR_log("RMGrass: no grass in this scene: no memory for the %s\n", what);
  Release();
  return false;
}

bool MakeResources() {
  RMGrass& g = g_grass;
  const int side = RMGRASS_constants.textureSize;
  // The info block gives the texture resource its record inside the shape.
  const int info = static_cast<int>(VORN::kTarInfoRoom);
  const size_t bytes = SHAPE_calcsize(side, side, kShapeFormat, 0, 0, 0, info);
  void* memory = bytes ? MEM_allocaligned(kTextureTag, bytes, 128, 16, 0) : nullptr;
  if (!memory) return Refuse("texture");
  SHAPE_init(memory, side, side, kShapeFormat, 0, 0, 0, info);
  g.texture = static_cast<NuvelShape::Shape*>(memory);
  RMGRASS_buildTexture(g.texture);

  void* tar = VORN::Alloc(sizeof(VORN::TAR), "VORN::TAR new");
  if (!tar) return Refuse("texture resource");
  g.tar = new (tar) VORN::TAR();
  g.tar->clamp = VORN::CM_WRAP;
  g.tar->addressU = g.tar->addressV = g.tar->addressW = VORN::CM_WRAP;
  if (!g.tar->SetShape(g.texture)) return Refuse("texture resource");
  g_hooksAdded = SGR_addTextureBindHooks(UnbindTexture, RebindTexture);

  if (!g_batch.InitTextured()) return Refuse("batch");
  g.batch = &g_batch;
  g.batch->SetTexture(g.tar);
  return true;
}

// The view's axes and eye from the scene renderer's view matrix (row
// vectors: the columns of its rotation are the right, up and backward axes
// in the world, and the camera looks down its -z).
void ViewAxes(float right[3], float up[3], float forward[3], float eye[3]) {
  const VORN::Matrix44& m = SGR_state().view;
  for (int r = 0; r < 3; ++r) {
    right[r] = m.m[r][0];
    up[r] = m.m[r][1];
    forward[r] = -m.m[r][2];
  }
  for (int r = 0; r < 3; ++r) eye[r] = -(m.m[3][0] * m.m[r][0] + m.m[3][1] * m.m[r][1] + m.m[3][2] * m.m[r][2]);
}

}  // namespace

RMGrass& RMGRASS_state() { return g_grass; }

float RMGRASS_shellHeight(float t) { return 10.0f * RMGRASS_constants.heightFactor * t + 0.4f; }

uint32_t RMGRASS_shellColour(float t, float fade, float shade) {
  const RMGrassConstants& k = RMGRASS_constants;
  const float alpha = std::clamp((k.baseAlpha + t * (k.topAlpha - k.baseAlpha)) * fade, 0.0f, 1.0f);
  const auto grey = static_cast<uint32_t>((1.0f - 0.5f * shade) * 255.0f);
  return static_cast<uint32_t>(alpha * 255.0f) << 24 | grey * 0x010101u;
}

float RMGRASS_fade(float x, float z, float depth) {
  const RMGrass& g = g_grass;
  const float distance = RMGRASS_constants.fadeDistance;
  float fade = depth >= distance ? 0.0f : depth <= 0.0f ? 1.0f : 1.0f - depth / distance;
  const float ax = std::fabs(x), az = std::fabs(z);
  if (ax > g.halfX || az > g.halfZ) {
    const float ex = ax > g.halfX ? (ax - g.halfX) / (g.outerX - g.halfX) : 0.0f;
    const float ez = az > g.halfZ ? (az - g.halfZ) / (g.outerZ - g.halfZ) : 0.0f;
    fade *= 1.0f - std::sqrt(ex * ex + ez * ez);
  }
  return fade;
}

void RMGRASS_buildTexture(NuvelShape::Shape* shape) {
  const RMGrassConstants& k = RMGRASS_constants;
  const int side = k.textureSize;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) SHAPE_setpixel(shape, x, y, 0, 0);
  const int draws = static_cast<int>(static_cast<float>(side * side) * k.density);
  // The draws' order is the texture: place, then blue, green, red, alpha.
  static const int kChannelOrder[4] = {3, 2, 1, 0};
  for (int i = 0; i < draws; ++i) {
    const int x = RMRAND_next() % side;
    const int y = RMRAND_next() % side;
    float channel[4];
    for (int c : kChannelOrder) {
      const int m = RMRAND_next() % 32767 - 16383;
      channel[c] = std::clamp(k.base[c] + k.spread[c] * static_cast<float>(m) / 32767.0f, 0.0f, 1.0f);
    }
    SHAPE_setpixel(shape, x, y, 0, SGR_packColour(channel[0], channel[1], channel[2], channel[3]));
  }
}

void RMGRASS_init(SGRObject*, void*) {
  if (Settings_HasKey("RMGRASS_ENABLED")) g_grass.enabled = Settings_GetInt("RMGRASS_ENABLED") == 1 ? 1 : 0;
  if (g_grass.enabled) RMGRASS_setup();
}

void RMGRASS_render(SGRObject*, void*) {
  if (g_grass.enabled && g_grass.ready) RMGRASS_drawShells();
}

void RMGRASS_purge(SGRObject*, void*) { Release(); }

void RMGRASS_setup() {
  RMGrass& g = g_grass;
  const RMGrassConstants& k = RMGRASS_constants;
  // 1.
  Release();
  // 2.
  g.halfX = WV_state.pitchDims[0] * 0.5f;
  g.halfZ = WV_state.pitchDims[1] * 0.5f;
  g.outerX = k.outerX * g.halfX;
  g.outerZ = k.outerZ * g.halfZ;
  // 3.
  const RMGrassVertex corners[4] = {{-g.outerX, -g.outerZ, 0.0f, 0.0f, 0.0f},
                                    {g.outerX, -g.outerZ, k.repeatsX, 0.0f, 0.0f},
                                    {g.outerX, g.outerZ, k.repeatsX, k.repeatsZ, 0.0f},
                                    {-g.outerX, g.outerZ, 0.0f, k.repeatsZ, 0.0f}};
  for (int i = 0; i < 4; ++i) g.pitch.v[i] = corners[i];
  g.pitch.count = 4;
  // 4, 5.
  if (MakeResources()) g.ready = 1;
}

void RMGRASS_viewPlanes(RMGrassPlane planes[6]) {
  const SGRState& s = SGR_state();
  float right[3], up[3], forward[3], eye[3];
  ViewAxes(right, up, forward, eye);
  // The screen's edges at unit distance ahead, from the projection itself:
  // its x scale is the horizontal field of view's, its y scale carries the
  // aspect the picture is drawn at.
  const float sx = s.projection.m[0][0] != 0.0f ? 1.0f / s.projection.m[0][0] : 1.0f;
  const float sy = s.projection.m[1][1] != 0.0f ? 1.0f / s.projection.m[1][1] : 1.0f;
  float edge[4][3];
  for (int a = 0; a < 3; ++a) {
    edge[0][a] = forward[a] - sx * right[a];
    edge[1][a] = forward[a] + sx * right[a];
    edge[2][a] = forward[a] + sy * up[a];
    edge[3][a] = forward[a] - sy * up[a];
  }
  planes[0] = SidePlane(eye, edge[0], up, forward);
  planes[1] = SidePlane(eye, edge[1], up, forward);
  planes[2] = SidePlane(eye, edge[2], right, forward);
  planes[3] = SidePlane(eye, edge[3], right, forward);
  // A ground point stays while any shell above it is inside: under a low
  // camera the raised shells reach further into the picture than the
  // ground they lie over, and a cut at the ground would leave the picture's
  // bottom without grass.
  const float top = RMGRASS_shellHeight(1.0f);
  for (int p = 0; p < 4; ++p) planes[p].d -= std::min(0.0f, planes[p].n[1]) * top;
  const float toEye = Dot3(forward, eye);
  for (int a = 0; a < 3; ++a) {
    planes[4].n[a] = forward[a];
    planes[5].n[a] = -forward[a];
  }
  planes[4].d = toEye + RMGRASS_constants.fadeDistance + s.nearZ;
  planes[5].d = -toEye - s.nearZ;
}

void RMGRASS_clip(const RMGrassPolygon& in, const RMGrassPlane& plane, RMGrassPolygon* out) {
  out->count = 0;
  if (in.count == 0) return;
  for (int i = 0; i < in.count; ++i) {
    const RMGrassVertex& start = in.v[i == 0 ? in.count - 1 : i - 1];
    const RMGrassVertex& end = in.v[i];
    const float a = PlaneValue(plane, start), b = PlaneValue(plane, end);
    if (a < kInside && b < kInside) {
      Emit(out, start);
    } else if (a < kInside) {
      Emit(out, start);
      Emit(out, Between(start, end, a / (a - b)));
    } else if (b < kCrossing) {
      Emit(out, Between(start, end, a / (a - b)));
    }
  }
}

void RMGRASS_drawShells() {
  RMGrass& g = g_grass;
  if (!g.ready) return;
  const RMGrassConstants& k = RMGRASS_constants;
  // 1.
  VORN::GeoPrimState state;
  state.SetAlphaBlendMode(kBlendMode);
  state.SetTransparencyMethod(1);
  state.SetShading(1);
  state.SetTextureEnable(true);
  state.SetAlphaTestEnable(true);
  state.SetAlphaTestMethod(kAlphaTestGreaterEqual);
  state.SetAlphaCompareValue(kAlphaReference);
  state.SetCullEnable(false);
  state.SetZWriteEnable(0);
  g.batch->SetGeoPrimState(state);
  // 2.
  g.drawn.count = 0;
  RMGRASS_viewPlanes(g.planes);
  static const int kOrder[6] = {0, 1, 3, 2, 4, 5};
  RMGrassPolygon work[2];
  const RMGrassPolygon* in = &g.pitch;
  for (int i = 0; i < 6; ++i) {
    RMGrassPolygon* out = &work[i & 1];
    RMGRASS_clip(*in, g.planes[kOrder[i]], out);
    if (out->count < 3) return;
    in = out;
  }
  // 3.
  RMGrassPolygon& p = g.drawn;
  p = *in;
  const RMGrassPlane& nearPlane = g.planes[5];
  int seen = 0;
  for (int i = 0; i < p.count; ++i) {
    RMGrassVertex& v = p.v[i];
    const float depth = -(nearPlane.n[0] * v.x + nearPlane.n[2] * v.z) + nearPlane.d;
    v.fade = RMGRASS_fade(v.x, v.z, depth);
    seen += v.fade > kVisibleFade;
  }
  if (seen == 0) {
    p.count = 0;
    return;
  }
  // 4.
  g.batch->SetPrimitiveTypeTextured(kTriangleList);
  // 5.
  const int n = p.count;
  int order[RMGRASS_MAXVERTICES];
  for (int s = 0; s < n; ++s) order[s] = s == 0 ? 0 : (s & 1) ? (s + 1) / 2 : n - s / 2;
  float shade[RMGRASS_MAXVERTICES];
  for (int i = 0; i < n; ++i) {
    const float at[3] = {p.v[i].x, 0.0f, p.v[i].z};
    shade[i] = RMLIGHT_getCoverShade(at);
  }
  for (int s = 1; s <= k.shells; ++s) {
    const float t = static_cast<float>(s) / static_cast<float>(k.shells);
    const float y = RMGRASS_shellHeight(t);
    for (int first = 0; first + 2 < n; ++first)
      for (int c = 0; c < 3; ++c) {
        const int i = order[first + c];
        const RMGrassVertex& v = p.v[i];
        g.batch->AddTexturedVertex(v.x, y, v.z, 1.0f, RMGRASS_shellColour(t, v.fade, shade[i]), v.u + k.shiftU * t,
                                   v.v + k.shiftV * t, 1.0f);
      }
  }
  // 6.
  g.batch->FlushIfFullTextured();
  g.batch->FlushTextured();
}
