// The "skin" scene: a tube on two bones (and a third at half the bend for
// the elbow) bending over time, skinned in software by the render method's
// Pcode (blend records, the soft palette, op 75) and lit through op 50.
// After its first frame a frame allocates nothing; a frame that does is
// refused.
#include <cmath>
#include <cstring>

#include "os/gpu/recording.h"
#include "platform/alloccount.h"
#include "tools/vorndemo/library_scene.h"
#include "tools/vorndemo/skin_scene.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/rendermethod.h"
#include "vorn/gfx/statecache.h"

extern VORN::RenderMethod g_DemoSkin;

namespace vorndemo {

float SkinBendAngle(uint32_t frame) {
  return 0.7f + 0.5f * std::sin(static_cast<float>(frame) * 6.2831853f / 120.0f);
}

namespace {

constexpr int kRings = 9;  // y = 0, 0.25, ..., 2
constexpr int kVertices = 4 * kRings * 2;
constexpr int kIndices = 4 * (kRings - 1) * 6;

// Everything a geoprim names lies below 2 GiB: statics of the program.
struct SkinVertex {
  float x, y, z;
  uint32_t entry;  // the palette entry (its blend record)
  float nx, ny, nz;
  uint32_t colour;
};
static_assert(sizeof(SkinVertex) == 32);

struct Geoprim12 {
  VORN::Geoprim head;
  VORN::RenderVariable variables[12];
};

SkinVertex g_tube[kVertices];
uint16_t g_indices[kIndices];
uint32_t g_records[5 * 4];
float g_bones[3 * 16];
float g_lighting[28];
VORN::Matrix44 g_world;
VORN::GeoPrimState g_state;
VORN::DrawParameters g_params = {kIndices, kVertices, kIndices / 3, 0};
Geoprim12 g_prim;

// A weight word: the weight's bits with the bone index in the low byte.
uint32_t Weight(float w, uint32_t bone) {
  uint32_t bits;
  std::memcpy(&bits, &w, 4);
  return (bits & ~0xFFu) | bone;
}

// The palette entry of ring r: the 3-bone record first, then the 2-bone
// records, then the 1-bone ones (the order op 28's counts 1, 2, 2 give).
uint32_t RingEntry(int r) {
  if (r <= 2) return 3;
  if (r == 3) return 1;
  if (r == 4) return 0;
  if (r == 5) return 2;
  return 4;
}

void MakeTube() {
  const float h = kSkinHalfWidth;
  // Each face from its left edge to its right seen from outside, and its normal.
  static const float kFaces[4][2][2] = {{{-1, 1}, {1, 1}}, {{1, 1}, {1, -1}}, {{1, -1}, {-1, -1}}, {{-1, -1}, {-1, 1}}};
  static const float kNormals[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
  int v = 0;
  for (int f = 0; f < 4; ++f) {
    for (int r = 0; r < kRings; ++r) {
      for (int side = 0; side < 2; ++side) {
        const float* c = kFaces[f][side];
        g_tube[v++] = {c[0] * h, 0.25f * static_cast<float>(r), c[1] * h, RingEntry(r),
                       kNormals[f][0], kNormals[f][1], kNormals[f][2], kSkinColour};
      }
    }
  }
  int i = 0;
  for (int f = 0; f < 4; ++f) {
    for (int r = 0; r + 1 < kRings; ++r) {
      const auto a = static_cast<uint16_t>((f * kRings + r) * 2);
      const uint16_t quad[6] = {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3),
                                a, static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 2)};
      std::memcpy(g_indices + i, quad, sizeof quad);
      i += 6;
    }
  }
  const uint32_t records[] = {Weight(0.3f, 0), Weight(0.4f, 2), Weight(0.3f, 1), 0,  // the elbow
                              Weight(0.75f, 0), Weight(0.25f, 1), 0, 0,
                              Weight(0.25f, 0), Weight(0.75f, 1), 0, 0,
                              Weight(1.0f, 0), 0, 0, 0,
                              Weight(1.0f, 1), 0, 0, 0};
  std::memcpy(g_records, records, sizeof records);
}

// Bone b as the pose code hands it over: the transpose of the row-vector
// matrix that turns about z by `angle` around the elbow (0, 1, 0).
void SetBone(int b, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float rows[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, s, 1 - c, 0, 1};
  float* m = g_bones + b * 16;
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 4; ++col) m[col * 4 + r] = rows[r * 4 + col];
  }
}

class SkinScene : public LibraryScene {
 public:
  ~SkinScene() override {
    VORN::RenderMethod::ReleaseAll();
  }

  bool Create(gpu::Device* device) override {
    recording_ = gpu::RecordingDevice::From(device) != nullptr;
    float w, h;
    if (!StartLibrary(device, &w, &h)) return false;
    port_->SetPerspective(kSkinFov, w / h, kSkinNear, kSkinFar);
    VORN::Matrix44 view;
    view.SetIdentity();
    port_->SetViewMatrix(view);
    port_->SetClearColour(kSkinClear);
    // As the device set-up does: lights 0 to 2 on, a white ambient material.
    for (uint32_t i = 0; i < 3; ++i) device->LightEnable(i, true);
    gpu::Material material{};
    material.ambient = {1, 1, 1, 1};
    device->SetMaterial(&material);

    MakeTube();
    std::memcpy(g_lighting, kSkinLighting, sizeof g_lighting);
    g_world.MakeTranslation(kSkinPosition[0], kSkinPosition[1], kSkinPosition[2]);
    const float c = std::cos(kSkinTurn), s = std::sin(kSkinTurn);
    g_world.m[0][0] = c, g_world.m[0][2] = -s;  // rows: the model's x and z turned about y
    g_world.m[2][0] = s, g_world.m[2][2] = c;
    g_state.SetPrimitiveType(gpu::PT_TRIANGLELIST);
    g_state.SetCullEnable(false);
    g_state.SetDepthTestMethod(4);  // less or equal

    g_prim.head.method = &g_DemoSkin;
    VORN::RenderVariable* v = g_prim.variables;
    v[0] = {1, &g_params};
    v[1] = {1, &g_world};
    v[2] = {1, &VORN::ViewPort::gpViewMatrix};
    v[3] = {1, &VORN::ViewPort::gpProjectionMatrix};
    v[4] = {1, &g_state};
    v[5] = {1, g_lighting};
    v[6] = {5, g_records};
    v[7] = {3, g_bones};

    // The load-time streams: data words relocated and the block named as
    // the one whose sections get them, as the object loader does.
    uint32_t* pcode = g_DemoSkin.pcode.get();
    for (uint32_t* p = pcode; *p != 0; p += VORN::OpLength(*p)) {
      if (VORN::OpIndex(*p) == VORN::PC_SOFTSKIN) p[6] = Ptr32<SkinVertex>(g_tube).word();
      if (VORN::OpIndex(*p) == VORN::PC_STATICINDICES) p[4] = Ptr32<uint16_t>(g_indices).word();
    }
    g_DemoSkin.streamBlock = pcode - 1;
    g_DemoSkin.noStaticStreams = 0;
    VORN::RenderMethod::PrepareAll();
    return g_DemoSkin.Section(0) != nullptr;
  }

  bool Draw(gpu::Device*, uint32_t frame) override {
    const AllocCounts before = ALLOC_counts();
    const float angle = SkinBendAngle(frame);
    SetBone(0, 0.0f);
    SetBone(1, angle);
    SetBone(2, angle * 0.5f);
    VORN::CountFrame();
    target_->BeginFrame();
    port_->Begin();
    port_->Clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER);
    const uint32_t draws = VORN::GetDrawCalls();
    VORN::RenderMethod::Run(&g_prim.head);
    port_->End();
    const bool drawn = VORN::GetDrawCalls() - draws == 1;
    // The recording device logs every call in a growing list: only the
    // library's heap counts there.
    AllocCounts after = ALLOC_counts();
    if (recording_) after.news = before.news;
    return drawn && (frame == 0 || after == before);
  }

 private:
  bool recording_ = false;
};

}  // namespace

Scene* MakeSkinScene() { return new SkinScene; }

}  // namespace vorndemo
