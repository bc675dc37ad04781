// The "viewports" scene's layout, shared with its tests: a full-target view
// port holding two nested ones, one of them hanging 100 pixels off the left
// edge; each clears to its own colour and shows the same cube in
// perspective.
#pragma once

#include <cstdint>

#include "vorn/gfx/matrix.h"

namespace vorndemo {

struct PortLayout {
  float x, y, width, height;
  uint32_t clearColour;
};

// Main, inner, hanging, for a target of width x height.
void ViewportsLayout(uint32_t width, uint32_t height, PortLayout out[3]);
// Every port's view (camera at the origin looking down -z) and projection
// parameters: horizontal field of view 60 degrees, aspect of the requested
// rectangle, z from 0.5 to 50.
VORN::Matrix44 ViewportsView();
constexpr float kViewportsFov = 60.0f, kViewportsNear = 0.5f, kViewportsFar = 50.0f;
// The cube (corners at +-1) at frame `frame`: a turn about y and a tilt about x.
VORN::Matrix44 ViewportsCubeWorld(uint32_t frame);

}  // namespace vorndemo
