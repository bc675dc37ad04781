// A recording renderer for the tweaker's menu: every call with its
// arguments, as the renderer receives them (already on its own area).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tweaker.h"

namespace fake {

// The kind decides how v is read: two corners for a line, x, y, width and height for a rectangle,
// three points for a triangle, and x, y for text. Unused places are zero.
struct TweakDrawCall {
  enum Kind { kLine, kRect, kText, kTriangle } kind;
  int v[6];
  std::string text;
  uint32_t colour;
};

class RecordingTweakRenderer : public TweakRenderer {
 public:
  // The area is only reported back through the getters. Draw calls are stored as given, neither
  // shifted nor clipped to it.
  RecordingTweakRenderer(int left = 0, int top = 0, int width = 1000, int height = 800)
      : left_(left), top_(top), width_(width), height_(height) {}

  int Left() override { return left_; }
  int Top() override { return top_; }
  int Width() override { return width_; }
  int Height() override { return height_; }
  void DrawLine(int x1, int y1, int x2, int y2, uint32_t colour) override {
    calls.push_back({TweakDrawCall::kLine, {x1, y1, x2, y2, 0, 0}, {}, colour});
  }
  void FillRect(int x, int y, int w, int h, uint32_t colour) override {
    calls.push_back({TweakDrawCall::kRect, {x, y, w, h, 0, 0}, {}, colour});
  }
  // The text is copied into the record, so the caller may reuse its buffer afterwards. It must not
  // be null.
  void DrawText(int x, int y, const char* text, uint32_t colour) override {
    calls.push_back({TweakDrawCall::kText, {x, y, 0, 0, 0, 0}, text, colour});
  }
  void DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour) override {
    calls.push_back({TweakDrawCall::kTriangle, {x1, y1, x2, y2, x3, y3}, {}, colour});
  }

  // Returns the first call whose whole text matches. The pointer leads into calls, so a later draw
  // may invalidate it when the vector grows.
  const TweakDrawCall* FindText(const std::string& text) const {
    for (const TweakDrawCall& c : calls)
      if (c.kind == TweakDrawCall::kText && c.text == text) return &c;
    return nullptr;
  }
  // All four values must match exactly, but colour is ignored: of two rectangles drawn at one
  // place, the earlier is returned.
  const TweakDrawCall* FindRect(int x, int y, int w, int h) const {
    for (const TweakDrawCall& c : calls)
      if (c.kind == TweakDrawCall::kRect && c.v[0] == x && c.v[1] == y && c.v[2] == w && c.v[3] == h)
        return &c;
    return nullptr;
  }

  std::vector<TweakDrawCall> calls;

 private:
  int left_, top_, width_, height_;
};

}  // namespace fake
