/*
 * Turns passing time into strip points for one curve. Advance converts the elapsed time into a
 * target step and runs the steps from drawn up to it: step 0 claims the strips, and each later one
 * samples the curve, refills the head dot and extends the body. Evaluating the curve writes into
 * shape, so the width used in a step and the speed used by the next Advance both come from the
 * latest sample.
 */
#include "render/sketch/pen.h"

#include <cmath>

namespace {

constexpr int kDotCapacity = 16;
// The dot's half turn: a touch more than pi, so its two ends overlap.
constexpr float kDotTurn = 3.15f;

SketchVec2 Side(SketchVec2 p, SketchVec2 m, float w) { return {p.x + w * m.x, p.y + w * m.y}; }

}  // namespace

// Mirrors the count in FillEllipse: capacity 16 gives k = 7, one point at each end and seven pairs
// between, 16 in all. An odd capacity is rounded down, and one below 2 gives 0.
int SKETCH_ellipsePoints(int capacity) {
  const int k = ((capacity & ~1) - 2) / 2;
  return k < 0 ? 0 : 2 * (k + 1);
}

SketchPen::SketchPen() { Reset(); }

// Forgets the strip indices without emptying the strips; SketchPad::Clear clears the batch
// alongside.
void SketchPen::Reset() {
  segments = 20;
  dashPeriod = 2;
  dashed = false;
  done = nullptr;
  shape = {1.0f, 1.0f};
  elapsed = 0.0f;
  body = head = tail = -1;
  drawn = 0;
  sideOrder = false;
}

void SketchPen::MakeStrips(SketchStripBatch* batch) {
  int bodyCapacity = 2 * (segments + 1);
  // Each swap of sides adds two points and a period has up to two swaps; the final 2 covers a swap
  // in a leftover part period. 40 segments at period 4 reserve 82 + 42 = 124.
  if (dashed && dashPeriod > 0) bodyCapacity += segments / dashPeriod * 4 + 2;
  // All three or none: a pen with only some of its strips could never draw.
  const int capacities[3] = {bodyCapacity, kDotCapacity, kDotCapacity};
  if (!batch->CanMake(capacities, 3)) return;
  body = batch->MakeEntry(colour, bodyCapacity);
  tail = batch->MakeEntry(colour, kDotCapacity);
  head = batch->MakeEntry(colour, kDotCapacity);
}

void SketchPen::FillEllipse(SketchStripBatch* batch, int entry, SketchVec2 centre, SketchVec2 d, SketchVec2 m,
                            float w) const {
  batch->SetColour(entry, colour);
  batch->Empty(entry);
  const int k = ((batch->Entry(entry).capacity & ~1) - 2) / 2;
  if (k < 0) return;
  const int g = k + 1;
  for (int i = 0; i <= g; ++i) {
    const float angle = static_cast<float>(i) / static_cast<float>(g) * kDotTurn;
    const float q = w * std::cos(angle), e = w / 2.0f * std::sin(angle);
    const SketchVec2 across{centre.x + q * m.x, centre.y + q * m.y};
    batch->Append(entry, {across.x + e * d.x, across.y + e * d.y});
    if (i != 0 && i != g) batch->Append(entry, {across.x - e * d.x, across.y - e * d.y});
  }
}

void SketchPen::Advance(SketchStripBatch* batch, float dt) {
  elapsed += shape.speed * dt;
  if (drawn > segments) return;
  const int n = segments;
  // A pen with no drawing time draws everything at once.
  float f = duration > 0.0f ? elapsed / duration : 1.0f;
  if (!(f > 0.0f)) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  // Step 0 counts too, so n segments end at n + 1: with n = 20, half the time gives 11, which runs
  // steps 0 to 10.
  const int target = static_cast<int>(f * static_cast<float>(n)) + 1;

  int b = drawn;
  for (; b < target; ++b) {
    if (b == 0) {
      MakeStrips(batch);
      continue;
    }
    if (body < 0 || head < 0 || tail < 0 || !curve) break;
    const SketchVec2 a = SKETCH_evaluate(*curve, &shape, static_cast<float>(b - 1) / static_cast<float>(n));
    // Evaluated after a, so that the width left in shape belongs to the segment's far end.
    const SketchVec2 p = SKETCH_evaluate(*curve, &shape, static_cast<float>(b) / static_cast<float>(n));
    const SketchVec2 d = SKETCH_unit({p.x - a.x, p.y - a.y});
    const SketchVec2 m{-d.y, d.x};
    const float w = shape.widthScale * baseWidth * 0.5f;
    if (b == 1) {
      FillEllipse(batch, tail, a, d, m, w);
      batch->Append(body, Side(a, m, -w));
      batch->Append(body, Side(a, m, w));
    }
    FillEllipse(batch, head, p, d, m, w);
    const SketchVec2 first = Side(p, m, sideOrder ? w : -w), second = Side(p, m, sideOrder ? -w : w);
    batch->Append(body, first);
    batch->Append(body, second);
    // With period 4 the sides swap at b = 3, 4, 7, 8 and so on, leaving every fourth segment wound
    // the other way.
    if (dashed && dashPeriod > 0 && (b % dashPeriod == 0 || (b + 1) % dashPeriod == 0)) {
      batch->Append(body, second);
      batch->Append(body, first);
      sideOrder = !sideOrder;
    }
  }
  drawn = static_cast<uint16_t>(b);
  if (drawn > segments && done) done(this, curve);
}
