// A sketch pen: the drawing state of one mark on the pad.
//
// A pen traces its curve progressively: each advance adds the time passed,
// works out how many of its n segments that time covers, and for each new
// segment evaluates the curve at both ends and appends the two sides of
// the line there (half-width = the curve's width scale x base width / 2)
// to its body strip. A round dot follows the pen's tip (the head strip)
// and one marks its start (the tail strip). The first advance makes the
// three strips; a pen that gets none draws nothing and never finishes.
//
// A dashed pen repeats the last pair of points in reverse at each end of a
// dash and swaps the order of the sides from there on: drawn with culling
// on, the stretch after every swap faces away and is not drawn.
//
// When a pen has drawn every segment its completion callback (if any) is
// called once. Advancing allocates nothing.
#pragma once

#include <cstdint>

#include "render/sketch/curves.h"
#include "render/sketch/stripbatch.h"

class SketchPen;
using SketchPenDone = void (*)(SketchPen* pen, const SketchCurve* curve);

class SketchPen {
 public:
  // The creation values: base width 0.02, duration 1 s, colour (0, 1, 0,
  // 0), then the reset values.
  SketchPen();
  // The reset values: 20 segments, dash period 2, not dashed, no callback,
  // width scale and speed 1, nothing drawn, no strips. Curve, colour, base
  // width and duration stay until the next shape sets them.
  void Reset();

  // Advances by dt seconds, writing into the batch.
  void Advance(SketchStripBatch* batch, float dt);
  bool Finished() const { return drawn > segments; }

  const SketchCurve* curve = nullptr;
  uint16_t segments = 20;
  uint16_t dashPeriod = 2;
  bool dashed = false;
  float baseWidth = 0.02f;
  float duration = 1.0f;  // seconds
  SketchPenDone done = nullptr;
  SketchPenShape shape{1.0f, 1.0f};  // width scale and speed, set by curves
  SketchColour colour{0.0f, 1.0f, 0.0f, 0.0f};
  float elapsed = 0.0f;
  int body = -1, head = -1, tail = -1;  // strip entries (-1: none)
  uint16_t drawn = 0;                   // segments drawn
  bool sideOrder = false;

 private:
  void MakeStrips(SketchStripBatch* batch);
  void FillEllipse(SketchStripBatch* batch, int entry, SketchVec2 centre, SketchVec2 d, SketchVec2 m, float w) const;
};

// The points an ellipse (the dot at either end of a mark) writes into a
// strip of this capacity.
int SKETCH_ellipsePoints(int capacity);
