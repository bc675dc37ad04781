#include "render/sketch/curves.h"

#include <cmath>

namespace {

SketchVec2 Lerp(SketchVec2 a, SketchVec2 b, float t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }
SketchVec2 Sub(SketchVec2 a, SketchVec2 b) { return {a.x - b.x, a.y - b.y}; }

// The loop's angle runs from b to b + 6.820778: a little more than once
// round, so that the pen overlaps its start as a hand would.
constexpr float kLoopTurn = 6.820778f;

// A point (a, b) of a head laid out along the unit direction d with its
// normal p = (-d.y, d.x), scaled by `size` and placed at `at`.
SketchVec2 HeadPoint(SketchVec2 at, SketchVec2 d, float size, float a, float b) {
  const SketchVec2 p{-d.y, d.x};
  return {at.x + size * (a * d.x + b * p.x), at.y + size * (a * d.y + b * p.y)};
}

SketchBezier Bezier(SketchVec2 p0, SketchVec2 p1, SketchVec2 p2, float slope, float base) {
  return SketchBezier{p0, p1, p2, slope, base};
}

// The arrow's head points in its own frame (along, across), in head sizes.
struct HeadRow {
  float a, b;
};
constexpr HeadRow kArrowHead[7] = {
    {0.0f, 0.0f},            // k0: where the body ends
    {-0.04f, -0.2f},         // k1: first barb
    {-0.06f, -0.1f},         // k2
    {0.4f, 0.0f},            // k3: tip
    {0.035f, -0.1f},         // k4
    {-0.04f, 0.2f},          // k5: second barb
    {-0.20384405f, 0.1f},    // k6
};
constexpr HeadRow kChevron[5] = {
    {-0.344f, -0.2f},  // j0
    {0.0f, 0.0f},      // j1: tip
    {-0.311f, -0.1f},  // j2
    {-0.344f, 0.2f},   // j3
    {-0.311f, 0.1f},   // j4
};

}  // namespace

SketchVec2 SKETCH_unit(SketchVec2 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  if (!(length > 0.0f)) return {0.0f, 0.0f};
  return {v.x / length, v.y / length};
}

SketchVec2 SKETCH_evaluateBezier(const SketchBezier& b, SketchPenShape* pen, float t) {
  pen->widthScale = b.slope * t + b.base;
  return Lerp(Lerp(b.p0, b.p1, t), Lerp(b.p1, b.p2, t), t);
}

SketchVec2 SKETCH_evaluate(const SketchCurve& curve, SketchPenShape* pen, float t) {
  switch (curve.kind) {
    case SketchCurveKind::kBezier:
      return SKETCH_evaluateBezier(curve.bezier, pen, t);
    case SketchCurveKind::kLine:
      return Lerp(curve.line.start, curve.line.end, t);
    case SketchCurveKind::kLoop: {
      const SketchLoop& l = curve.loop;
      const float b = 1.1f * (6.3f * t - 0.5f);
      const float theta = b + kLoopTurn;
      const float r = l.size * (1.0f - 0.2f * t);
      pen->widthScale = l.size * (5.0f * std::cos(1.5f * b + 0.2f) + 21.005f);
      const float s = std::sin(theta), c = std::cos(theta);
      return {l.x + r * s - 0.027f * 1.2f * r * c, l.y + 1.2f * r * c + 0.429f * r * s};
    }
    case SketchCurveKind::kArrowHead:
      if (t < 0.5f) return SKETCH_evaluateBezier(curve.arrowHead.half[0], pen, 2.0f * t);
      return SKETCH_evaluateBezier(curve.arrowHead.half[1], pen, 2.0f * (t - 0.5f));
    case SketchCurveKind::kArrow: {
      const SketchArrow& a = curve.arrow;
      pen->speed = 1.0f;
      if (t < 0.5f) return SKETCH_evaluateBezier(a.body, pen, 2.0f * t);
      if (t < 0.6666667f) return SKETCH_evaluateBezier(a.stroke[0], pen, 6.0f * (t - 0.5f));
      if (t < 0.8333333f) return SKETCH_evaluateBezier(a.stroke[1], pen, 6.0f * (t - 0.6666667f));
      if (t <= 1.0f) return SKETCH_evaluateBezier(a.stroke[2], pen, 6.0f * (t - 0.8333333f));
      return {0.0f, 0.0f};
    }
    case SketchCurveKind::kNone:
      break;
  }
  return {0.0f, 0.0f};
}

SketchCurve SKETCH_makeLine(SketchVec2 start, SketchVec2 end) {
  SketchCurve c;
  c.kind = SketchCurveKind::kLine;
  c.line = SketchLine{start, end};
  return c;
}

SketchCurve SKETCH_makeLoop(SketchVec2 centre, float size) {
  SketchCurve c;
  c.kind = SketchCurveKind::kLoop;
  c.loop = SketchLoop{centre.x, centre.y, size};
  return c;
}

SketchCurve SKETCH_makeArrow(SketchVec2 s, SketchVec2 e, SketchVec2 c, float h) {
  // The head is drawn beyond the body's end, so the body stops short of E
  // by the head's reach and the tip lands about where E was.
  const SketchVec2 u = SKETCH_unit(Sub(e, c));
  c = {c.x - 0.4f * h * u.x, c.y - 0.4f * h * u.y};
  const float back = 0.4f * h + 0.028f;
  e = {e.x - back * u.x, e.y - back * u.y};
  const SketchVec2 v = SKETCH_unit(Sub(c, s));
  s = {s.x + 0.033f * v.x, s.y + 0.033f * v.y};

  const SketchVec2 d = SKETCH_unit(Sub(e, c));
  SketchVec2 k[7];
  for (int i = 0; i < 7; ++i) k[i] = HeadPoint(e, d, h, kArrowHead[i].a, kArrowHead[i].b);

  SketchCurve out;
  out.kind = SketchCurveKind::kArrow;
  out.arrow.headSize = h;
  out.arrow.body = Bezier(s, c, e, 1.38f, 1.0f);
  out.arrow.stroke[0] = Bezier(k[0], k[2], k[1], 0.0f, 0.978f);
  out.arrow.stroke[1] = Bezier(k[1], k[4], k[3], 0.0f, 0.978f);
  out.arrow.stroke[2] = Bezier(k[3], k[6], k[5], 1.103f, 0.978f);
  return out;
}

SketchCurve SKETCH_makeArrowHead(SketchVec2 p, SketchVec2 d) {
  d = SKETCH_unit(d);
  SketchVec2 j[5];
  for (int i = 0; i < 5; ++i) j[i] = HeadPoint(p, d, SKETCH_ARROWHEADSIZE, kChevron[i].a, kChevron[i].b);
  SketchCurve out;
  out.kind = SketchCurveKind::kArrowHead;
  out.arrowHead.half[0] = Bezier(j[0], j[2], j[1], 0.0f, 1.0f);
  out.arrowHead.half[1] = Bezier(j[1], j[4], j[3], 0.0f, 1.0f);
  return out;
}
