// The sketch pad's strip batch: every mark on the pad is a few triangle
// strips of 2-D points, kept here until the pad is cleared.
//
// The batch holds 48 strip entries over one pool of points. An entry has a
// colour (a, r, g, b floats, copied from its pen when the entry is made), a
// first point, a point count and a capacity; a new entry starts where the
// previous one's capacity ends, so entries lie end to end in the pool.
// Making an entry fails (no entry) when all 48 are in use or when its
// capacity would pass the pool's end; appending to a full entry is
// refused. No input can write outside the pool.
//
// Drawing (between the scene renderer's frame bracket, in its 2-D view):
// first a shadow pass, every strip shifted down by 0.006667 and darkened
// to (r x 0.25, g x 0.33333334, b x 0.25), then the strips in their own
// colours. A point (x, y) with the pass's offset (ox, oy) becomes the
// vertex ((x + ox + 1) W / 2, (1 - (y + oy)) H / 2, 1, 1) on the virtual
// screen of width W and height H. Drawing allocates nothing.
#pragma once

#include <cstdint>

#include "render/sketch/curves.h"

constexpr int SKETCH_STRIPENTRIES = 48;
// 16 pens drawing 64-segment loops take 16 x (130 + 16 + 16) points: the
// pool holds exactly that, so the largest marks the entries allow fit.
constexpr int SKETCH_POOLPOINTS = 2592;

// Colours as the pens keep them: alpha, red, green, blue from 0 to 1.
struct SketchColour {
  float a, r, g, b;
};

// 0xFF000000 + (R << 16) + (G << 8) + B with R, G, B the integer parts of
// r, g, b x 255.99 (each kept within 0..255); alpha is always 255.
uint32_t SKETCH_packColour(const SketchColour& c);
// The shadow pass's colour of c.
SketchColour SKETCH_shadowColour(const SketchColour& c);

struct SketchStrip {
  SketchColour colour;
  uint16_t first;
  uint16_t count;
  uint16_t capacity;
};

class SketchStripBatch {
 public:
  SketchStripBatch() = default;

  // The new entry's index, or -1 (all entries in use, or the pool too
  // small for the capacity).
  int MakeEntry(const SketchColour& colour, int capacity);
  // Whether `entries` new entries of these capacities would all be made.
  bool CanMake(const int* capacities, int entries) const;
  // False (nothing written) when the entry is full or not there.
  bool Append(int entry, SketchVec2 point);
  void Empty(int entry);  // count 0, capacity kept
  void SetColour(int entry, const SketchColour& colour);
  void Clear() { entries_ = 0; }

  // Draws every entry as above (the caller sets the states and the view).
  void Draw() const;

  int Entries() const { return entries_; }
  const SketchStrip& Entry(int i) const { return strips_[i]; }
  const SketchVec2* Points() const { return points_; }
  SketchVec2 Point(int entry, int i) const { return points_[strips_[entry].first + i]; }
  // The first pool index past the last entry's capacity.
  int PointsReserved() const;

  bool shadow = true;

 private:
  void DrawPass(float ox, float oy, bool shadowPass) const;

  SketchStrip strips_[SKETCH_STRIPENTRIES] = {};
  SketchVec2 points_[SKETCH_POOLPOINTS] = {};
  uint16_t entries_ = 0;
};
