// The sketch pad's curves: the shapes a pen traces, in normalised screen
// coordinates (x and y from -1 to 1, y upwards, one unit the same length
// in both axes whatever the screen's aspect).
//
// A curve answers one question, Evaluate(pen, t) for t from 0 to 1: the
// point at t. While it answers it may set the pen's width scale (the line
// thickens or wobbles along the curve) or its speed. The kinds:
//   Bezier     a quadratic Bezier P0, P1 (control), P2; width scale = slope
//              x t + base.
//   Line       start + t (end - start); the width scale is left alone.
//   Loop       a slanted ellipse drawn a little more than once round,
//              shrinking to 0.8 of its size, with a wobbling width.
//   ArrowHead  a chevron: two Beziers, one for each half of t.
//   Arrow      a body Bezier for the first half of t, then three head
//              strokes, one sixth each: out to one barb, forward to the
//              tip, back to the other barb. Sets the pen's speed to 1.
//
// A curve is one plain record with a kind (no virtual calls: the pens
// evaluate curves every frame of a replay). The records live in the pad's
// fixed arena; building one never allocates.
#pragma once

#include <cstdint>

struct SketchVec2 {
  float x, y;
};

// The unit vector of v; (0, 0) for a zero vector (ends that meet on the
// screen give no direction, and no NaN may reach the strips).
SketchVec2 SKETCH_unit(SketchVec2 v);

// What a curve may change on the pen evaluating it.
struct SketchPenShape {
  float widthScale;
  float speed;
};

struct SketchBezier {
  SketchVec2 p0, p1, p2;
  float slope, base;  // width scale = slope x t + base
};

struct SketchLine {
  SketchVec2 start, end;
};

struct SketchLoop {
  float x, y;  // centre
  float size;
};

struct SketchArrowHead {
  SketchBezier half[2];
};

struct SketchArrow {
  float headSize;
  SketchBezier body;
  SketchBezier stroke[3];
};

enum class SketchCurveKind : uint8_t { kNone, kBezier, kLine, kLoop, kArrowHead, kArrow };

struct SketchCurve {
  SketchCurveKind kind = SketchCurveKind::kNone;
  union {
    SketchBezier bezier;
    SketchLine line;
    SketchLoop loop;
    SketchArrowHead arrowHead;
    SketchArrow arrow;
  };
  SketchCurve() : arrow{} {}
};

// The point at t; may set the pen's width scale or speed as above. A
// curve of kind kNone gives (0, 0); an arrow past t = 1 gives (0, 0).
SketchVec2 SKETCH_evaluate(const SketchCurve& curve, SketchPenShape* pen, float t);
SketchVec2 SKETCH_evaluateBezier(const SketchBezier& b, SketchPenShape* pen, float t);

// The head size of the arrows that the pad draws, and the size of the
// loop round a player.
constexpr float SKETCH_ARROWHEADSIZE = 0.126f;
constexpr float SKETCH_LOOPSIZE = 0.07f;

// Curve construction.
SketchCurve SKETCH_makeLine(SketchVec2 start, SketchVec2 end);
SketchCurve SKETCH_makeLoop(SketchVec2 centre, float size);
// An arrow from S over the control point C to E with head size h: C and E
// are pulled back along C->E so that the head ends where E was, S moves
// 0.033 toward the control point, and the head's points are laid out in
// the frame of the body's last direction.
SketchCurve SKETCH_makeArrow(SketchVec2 s, SketchVec2 e, SketchVec2 c, float h);
// A chevron whose tip is at P, pointing along D.
SketchCurve SKETCH_makeArrowHead(SketchVec2 p, SketchVec2 d);
