#include "render/sketch/sketchpad.h"

#include <cmath>
#include <new>

#include "platform/allocator.h"
#include "presentation/standin_presentation.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/state.h"

namespace {

SketchPad* g_pad = nullptr;
bool g_padFromGame = false;

constexpr float kPitchHeight = 50.0f;   // marks float this high over the grass
constexpr float kMinLength = 0.123f;    // arrows shorter than this on screen are not drawn
constexpr float kStartGap = 0.033f;     // a line starts this far from its player
constexpr float kBaseWidth = 0.006f;
constexpr float kFrameSeconds = 0.016666668f;
constexpr float kBend = 0.167f;         // a run's bend to the side, of its length
constexpr float kLoftPerX = 0.6f;       // a lofted ball's height per unit of x difference
constexpr float kArcRise = 0.335f;      // the arc's rise per unit of its screen width
constexpr int kLineSegmentsPerUnit = 80;
constexpr int kLineMaxSegments = 40;
constexpr uint16_t kDashPeriod = 4;
constexpr uint32_t kHeadFrames = 10;     // the head a dashed line ends in

// The look of each shape type.
struct ShapeLook {
  SketchColour colour;
  uint16_t segments;  // type 3: worked out from its length
};
constexpr SketchColour kWhite{0.0f, 1.0f, 1.0f, 1.0f};
constexpr ShapeLook kLooks[5] = {
    {{1.0f, 95.0f / 255.0f, 188.0f / 255.0f, 245.0f / 255.0f}, 40},  // 0 run arrow, light blue
    {kWhite, 64},                                                     // 1 circle
    {{1.0f, 252.0f / 255.0f, 164.0f / 255.0f, 4.0f / 255.0f}, 40},   // 2 arc, orange
    {kWhite, 0},                                                      // 3 dashed line
    {kWhite, 8},                                                      // 4 arrow head
};

float Distance(SketchVec2 a, SketchVec2 b) { return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)); }

// (x, y, z, w) x m, row vectors.
void Transform(const VORN::Matrix44& m, const float in[4], float out[4]) {
  for (int c = 0; c < 4; ++c)
    out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + in[3] * m.m[3][c];
}

// A finished dashed line gets its arrow head at its end, pointing on.
void AddLineHead(SketchPen*, const SketchCurve* curve) {
  SketchPad* pad = SketchPad::Instance();
  if (!pad || !curve || curve->kind != SketchCurveKind::kLine) return;
  const SketchLine& l = curve->line;
  pad->AddShape(SketchShapeRecord{4, kHeadFrames, 0, l.end.x, l.end.y, l.end.x - l.start.x, l.end.y - l.start.y});
}

void* Allocate(const char* tag, size_t size, bool* fromGame) {
  void* block = nullptr;
  if (KivoAllocator* allocator = NUVEL_gameallocator()) block = allocator->AllocAligned(tag, size, 0, 16, 0);
  *fromGame = block != nullptr;
  // Without the game's heap (tools, tests) the C++ heap serves.
  if (!block) block = ::operator new(size, std::align_val_t{16});
  return block;
}

void Release(void* block, bool fromGame) {
  if (fromGame) {
    NUVEL_gameallocator()->Free(block);
  } else {
    ::operator delete(block, std::align_val_t{16});
  }
}

}  // namespace

SketchProjected SKETCH_project(float x, float height, float z) {
  const SGRState& s = SGR_state();
  const float point[4] = {x, height, z, 1.0f};
  float view[4], clip[4];
  Transform(s.view, point, view);
  Transform(s.projection, view, clip);
  SketchProjected out{{0.0f, 0.0f}, -view[2]};
  if (clip[3] != 0.0f) out.screen = {clip[0] / clip[3], clip[1] / clip[3]};
  return out;
}

void SketchPad::Create() {
  if (g_pad) return;
  void* memory = Allocate("", sizeof(SketchPad), &g_padFromGame);
  SketchPad* pad = new (memory) SketchPad();
  void* arena = Allocate("SGSM::sfx::SketchPadAlloc", sizeof(SketchArena), &pad->arenaFromGame_);
  pad->arena_ = new (arena) SketchArena();
  g_pad = pad;
}

void SketchPad::Destroy() {
  if (!g_pad) return;
  SketchPad* pad = g_pad;
  g_pad = nullptr;
  pad->arena_->~SketchArena();
  Release(pad->arena_, pad->arenaFromGame_);
  pad->~SketchPad();
  Release(pad, g_padFromGame);
}

SketchPad* SketchPad::Instance() { return g_pad; }

SketchPen* SketchPad::TakePen() { return pensInUse_ < SKETCH_PENS ? &pens_[pensInUse_++] : nullptr; }

const SketchCurve* SketchPad::TakeCurve(const SketchCurve& curve) {
  // Every pen in use holds one curve and both are given back together, so
  // a pen always finds a record.
  if (arena_->used >= SKETCH_ARENACURVES) return nullptr;
  SketchCurve* slot = &arena_->curves[arena_->used++];
  *slot = curve;
  return slot;
}

void SketchPad::AddShape(const SketchShapeRecord& r) {
  if (r.type < 0 || r.type > 4) return;
  const ShapeLook& look = kLooks[r.type];
  uint16_t segments = look.segments;
  SketchCurve curve;
  switch (r.type) {
    case 0: {
      const SketchProjected s = SKETCH_project(r.x1, kPitchHeight, r.z1);
      const SketchProjected e = SKETCH_project(r.x2, kPitchHeight, r.z2);
      const float mx = (r.x1 + r.x2) / 2.0f, mz = (r.z1 + r.z2) / 2.0f;
      // A lofted ball rises with the run's width across the pitch; a run
      // on the ground bends to the side.
      const SketchProjected c = r.mode == 2 ? SKETCH_project(mx, kLoftPerX * std::fabs(r.x2 - r.x1), mz)
                                            : SKETCH_project(mx + kBend * (r.z2 - r.z1), kPitchHeight,
                                                             mz - kBend * (r.x2 - r.x1));
      if (!c.InFront() || !s.InFront() || !e.InFront()) return;
      if (Distance(s.screen, e.screen) < kMinLength) return;
      curve = SKETCH_makeArrow(s.screen, e.screen, c.screen, SKETCH_ARROWHEADSIZE);
      break;
    }
    case 1: {
      const SketchProjected c = SKETCH_project(r.x1, kPitchHeight, r.z1);
      if (!c.InFront()) return;
      curve = SKETCH_makeLoop(c.screen, SKETCH_LOOPSIZE);
      break;
    }
    case 2: {
      const SketchProjected s = SKETCH_project(r.x1, kPitchHeight, r.z1);
      const SketchProjected e = SKETCH_project(r.x2, kPitchHeight, r.z2);
      if (!s.InFront() || !e.InFront()) return;
      if (Distance(s.screen, e.screen) < kMinLength) return;
      const SketchVec2 c{(s.screen.x + e.screen.x) / 2.0f,
                         (s.screen.y + e.screen.y) / 2.0f + kArcRise * std::fabs(s.screen.x - e.screen.x)};
      curve = SKETCH_makeArrow(s.screen, e.screen, c, SKETCH_ARROWHEADSIZE);
      break;
    }
    case 3: {
      const SketchProjected s = SKETCH_project(r.x1, kPitchHeight, r.z1);
      const SketchProjected e = SKETCH_project(r.x2, kPitchHeight, r.z2);
      if (!s.InFront() || !e.InFront()) return;
      const SketchVec2 u = SKETCH_unit({e.screen.x - s.screen.x, e.screen.y - s.screen.y});
      const SketchVec2 start{s.screen.x + kStartGap * u.x, s.screen.y + kStartGap * u.y};
      const float n = static_cast<float>(kLineSegmentsPerUnit) * Distance(start, e.screen);
      segments = n >= static_cast<float>(kLineMaxSegments) ? kLineMaxSegments : static_cast<uint16_t>(n);
      curve = SKETCH_makeLine(start, e.screen);
      break;
    }
    case 4:
      curve = SKETCH_makeArrowHead({r.x1, r.z1}, {r.x2, r.z2});
      break;
  }
  // The pen first: a shape that finds none is dropped and uses no curve.
  SketchPen* pen = TakePen();
  if (!pen) return;
  const SketchCurve* stored = TakeCurve(curve);
  if (!stored) {
    --pensInUse_;
    return;
  }
  pen->colour = look.colour;
  pen->segments = segments;
  pen->baseWidth = kBaseWidth;
  if (r.type == 3) {
    pen->dashed = true;
    pen->dashPeriod = kDashPeriod;
    pen->done = AddLineHead;
  }
  pen->duration = static_cast<float>(r.duration & 0xFFFFu) * kFrameSeconds;
  pen->curve = stored;
}

void SketchPad::Update(uint16_t ticks) {
  const float dt = static_cast<float>(ticks) * kFrameSeconds;
  for (int i = 0; i < pensInUse_; ++i) pens_[i].Advance(&batch_, dt);
}

void SketchPad::Clear() {
  batch_.Clear();
  for (SketchPen& p : pens_) p.Reset();
  arena_->used = 0;
  pensInUse_ = 0;
}

void SketchPad::Render() {
  if (g_pad) g_pad->RenderFrame();
}

void SketchPad::RenderFrame() {
  if (batch_.Entries() == 0) return;
  // Marks belong to replays: once play is live again they go.
  if (!REPLAY_isPlaying()) {
    Clear();
    return;
  }
  SGR_setDepthWrite(1);
  SGR_setDepthTest(0);
  // Culling on: a dashed line's gaps are the stretches wound the other way.
  SGR_setCullEnable(1);
  SGR_setCullDirection(1);
  SGR_setShapeTextureRef(nullptr);
  SGR_setAlphaTest(0);
  SGR_setBlendMode(3);
  SGR_setViewMode(true);
  batch_.Draw();
  SGR_setViewMode(false);
  SGR_setAlphaTest(1);
  SGR_setCullEnable(1);
  SGR_setCullDirection(1);
  SGR_setCullEnable(0);
}
