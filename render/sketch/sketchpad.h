// The sketch pad: hand-drawn-looking analysis marks over the picture in
// replays (curved run arrows, lofted-ball arcs, a circle round a player,
// dashed pass lines ending in an arrow head). Each mark is a screen-space
// curve that a pen traces over a set time, as if drawn live; what is
// traced stays until the pad is cleared.
//
// The replay director adds marks in match coordinates (AddShape) and
// advances the pens once a frame (Update); the on-field indicator pass
// draws the pad last (Render), in 2-D over the 3-D scene. One pad exists
// from back-end enter (Create) to back-end leave (Destroy).
//
// Pitch points (x across the pitch, z along it) are placed at a height
// (50 unless stated) and projected with the scene renderer's view and
// projection; a point is in front when it lies at least 1.0 in front of
// the camera. Shapes whose points are not in front, or whose ends lie
// closer than 0.123 on the screen (types 0 and 2), are not added.
//
// Capacity: 32 pens, taken in order and given back together by Clear; a
// shape that finds no free pen is dropped and uses nothing. Each pen's
// curve comes from a fixed table of 32 curve records (the arena), taken
// after the pen. 48 strip entries (three a pen) mean at most 16 pens draw;
// a pen beyond that gets no strips, draws nothing and never completes.
//
// Main thread only. Create allocates; AddShape, Update, Clear and Render
// do not.
#pragma once

#include <cstdint>

#include "render/sketch/curves.h"
#include "render/sketch/pen.h"
#include "render/sketch/stripbatch.h"

constexpr int SKETCH_PENS = 32;
constexpr int SKETCH_ARENACURVES = 32;

// What callers pass to SketchPad::AddShape.
struct SketchShapeRecord {
  // 0 curved run arrow, 1 circle round a point, 2 arc between two points,
  // 3 dashed line ending in an arrow head, 4 arrow head at a screen point;
  // other values are ignored.
  int32_t type;
  // Drawing time in 60 Hz frames; only the low 16 bits are read.
  uint32_t duration;
  // Type 0: 2 = lofted arc, anything else = a curve on the ground.
  int32_t mode;
  // Types 0-3: two pitch points (x1, z1), (x2, z2). Type 4: a screen point
  // (x1, z1) and a screen direction (x2, z2), normalised coordinates.
  float x1, z1, x2, z2;
};

// The curve table, from one tagged block; Clear resets the count.
struct SketchArena {
  SketchCurve curves[SKETCH_ARENACURVES];
  int used = 0;
};

class SketchPad {
 public:
  // Makes the pad (the game allocator, empty tag, 16-byte alignment; the
  // C++ heap without one), its 32 pens, its strip batch and the arena
  // (tag "SGSM::sfx::SketchPadAlloc"), and sets the instance. Nothing when
  // one exists.
  static void Create();
  // Frees everything Create made and clears the instance.
  static void Destroy();
  // The pad, or null outside a match.
  static SketchPad* Instance();

  // Adds one shape (see the header's notes and sketchpad.cpp's table).
  void AddShape(const SketchShapeRecord& record);
  // Advances every pen in use by ticks x 0.016666668 s, in pen order; the
  // count of pens in use is read again before each pen, so a pen that a
  // completion adds is advanced in the same call.
  void Update(uint16_t ticks);
  // Empties the batch, resets every pen, the arena and the pens in use.
  void Clear();
  // Once a frame (the on-field indicator pass): nothing without strips;
  // cleared, and nothing drawn, when no replay is playing; else the batch
  // drawn in 2-D with culling on and blending off.
  static void Render();

  int PensInUse() const { return pensInUse_; }
  const SketchPen& Pen(int i) const { return pens_[i]; }
  const SketchStripBatch& Batch() const { return batch_; }
  SketchStripBatch& Batch() { return batch_; }
  int CurvesUsed() const { return arena_->used; }

 private:
  SketchPad() = default;
  SketchPen* TakePen();
  const SketchCurve* TakeCurve(const SketchCurve& curve);
  void RenderFrame();

  SketchStripBatch batch_;
  SketchPen pens_[SKETCH_PENS];
  uint16_t pensInUse_ = 0;
  SketchArena* arena_ = nullptr;
  bool arenaFromGame_ = false;
};

// A pitch point (x, height, z) on the normalised screen, and its depth in
// front of the camera; the scene renderer's current view and projection.
struct SketchProjected {
  SketchVec2 screen;
  float depth;
  bool InFront() const { return depth >= 1.0f; }
};
SketchProjected SKETCH_project(float x, float height, float z);
