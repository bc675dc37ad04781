/*
 * Keeps coloured triangle strips in fixed arrays and sends them to the immediate-mode renderer.
 * MakeEntry reserves a run of the point pool, Append fills it, and Draw turns the stored points
 * into screen vertices. Entry indices tie these calls together, so an index from MakeEntry holds
 * until Clear.
 */
#include "render/sketch/stripbatch.h"

#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"

namespace {

constexpr int kTriangleStrip = 2;
// The shadow falls a little below the mark (1.6 pixels at 480 lines).
constexpr float kShadowOffsetY = -0.006667f;

int Channel(float v) {
  const float scaled = v * 255.99f;
  // Written as a negated test so that NaN also gives 0 and never reaches the cast.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<int>(scaled);
}

}  // namespace

uint32_t SKETCH_packColour(const SketchColour& c) {
  return 0xFF000000u + (static_cast<uint32_t>(Channel(c.r)) << 16) + (static_cast<uint32_t>(Channel(c.g)) << 8) +
         static_cast<uint32_t>(Channel(c.b));
}

// White gives 63, 85, 63 once packed.
SketchColour SKETCH_shadowColour(const SketchColour& c) { return {c.a, c.r * 0.25f, c.g * 0.33333334f, c.b * 0.25f}; }

int SketchStripBatch::PointsReserved() const {
  if (entries_ == 0) return 0;
  const SketchStrip& last = strips_[entries_ - 1];
  return last.first + last.capacity;
}

bool SketchStripBatch::CanMake(const int* capacities, int entries) const {
  if (entries_ + entries > SKETCH_STRIPENTRIES) return false;
  // A running end tests the entries as a group: with 2492 points reserved, capacities 60 and 41
  // fail at 2593.
  int end = PointsReserved();
  for (int i = 0; i < entries; ++i) {
    if (capacities[i] < 0) return false;
    end += capacities[i];
    if (end > SKETCH_POOLPOINTS) return false;
  }
  return true;
}

int SketchStripBatch::MakeEntry(const SketchColour& colour, int capacity) {
  if (!CanMake(&capacity, 1)) return -1;
  SketchStrip& s = strips_[entries_];
  s.colour = colour;
  // PointsReserved reads the last counted entry, so entries_ may only go up after this.
  s.first = static_cast<uint16_t>(PointsReserved());
  s.count = 0;
  s.capacity = static_cast<uint16_t>(capacity);
  return entries_++;
}

bool SketchStripBatch::Append(int entry, SketchVec2 point) {
  if (entry < 0 || entry >= entries_) return false;
  SketchStrip& s = strips_[entry];
  if (s.count >= s.capacity) return false;
  points_[s.first + s.count++] = point;
  return true;
}

void SketchStripBatch::Empty(int entry) {
  // The entry keeps its place in the pool, so later entries need not move.
  if (entry >= 0 && entry < entries_) strips_[entry].count = 0;
}

void SketchStripBatch::SetColour(int entry, const SketchColour& colour) {
  if (entry >= 0 && entry < entries_) strips_[entry].colour = colour;
}

void SketchStripBatch::DrawPass(float ox, float oy, bool shadowPass) const {
  const float w = SGR_getScreenWidth(), h = SGR_getScreenHeight();
  for (int i = 0; i < entries_; ++i) {
    const SketchStrip& s = strips_[i];
    // Fewer than three points make no triangle.
    if (s.count < 3) continue;
    const uint32_t argb = SKETCH_packColour(shadowPass ? SKETCH_shadowColour(s.colour) : s.colour);
    SGR_beginPrimitives(kTriangleStrip);
    for (int k = 0; k < s.count; ++k) {
      const SketchVec2& p = points_[s.first + k];
      SGR_setVertexColour(argb);
      // Screen y grows downwards, hence the flip: at height 480, y 0 lands on 240 and its shadow
      // on 241.6.
      SGR_addVertex((p.x + ox + 1.0f) * w / 2.0f, (1.0f - (p.y + oy)) * h / 2.0f, 1.0f, 1.0f);
    }
    SGR_endPrimitives();
  }
}

void SketchStripBatch::Draw() const {
  // All shadows go first, so no strip's shadow is drawn after another's mark.
  if (shadow) DrawPass(0.0f, kShadowOffsetY, true);
  DrawPass(0.0f, 0.0f, false);
}
