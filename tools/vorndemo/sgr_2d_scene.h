// The "sgr-2d" scene's layout, in a 320 x 240 frame (other sizes scale it):
// where each of the scene renderer's 2-D services draws, for the scene and
// its test.
#pragma once

#include <cstdint>

namespace vorndemo::sgr2d {

struct Box {
  float x0, y0, x1, y1;
};

// A composed page (four 32 x 32 members of one colour each, red, green /
// blue, yellow) and a direct page (a 32 x 32 checker of white and magenta
// cells of 8), each drawn over a box of 64 x 64.
constexpr Box kComposed = {12, 12, 76, 76};
constexpr Box kDirect = {88, 12, 152, 76};
constexpr uint32_t kMemberColours[4] = {0xFFE03030u, 0xFF30C040u, 0xFF3050E0u, 0xFFF0D020u};
constexpr uint32_t kCheckerColours[2] = {0xFFFFFFFFu, 0xFFD040D0u};
// A draw array: a fan of 8 triangles about a centre, each in its own colour
// with a white centre.
constexpr float kFanCentre[2] = {200, 44};
constexpr float kFanRadius = 32;
// Lines: 8 spokes from a centre, in the line colour.
// Through pixel centres (a whole coordinate is a pixel's corner in 2-D).
constexpr float kSpokeCentre[2] = {82.5f, 120.5f};
constexpr float kSpokeRadius = 30;
constexpr uint32_t kLineColour = 0xFFFFFFFFu;
// Quads (triangle lists): an opaque orange one under a half-transparent
// cyan one.
constexpr Box kOpaqueQuad = {168, 88, 208, 128};
constexpr Box kBlendQuad = {188, 108, 228, 148};
constexpr uint32_t kOpaqueColour = 0xFFF08020u;
constexpr uint32_t kBlendColour = 0x8020E0E0u;
// A strip from red (left) to blue (right).
constexpr Box kStrip = {240, 88, 308, 152};
// Text drawn into a 128 x 32 shape, drawn 1:1 in yellow.
constexpr Box kText = {12, 172, 140, 204};
constexpr uint32_t kTextColour = 0xFFFF00u;
// The first frame grabbed into 128 x 128 and drawn back from the second
// frame on.
constexpr Box kGrab = {200, 164, 296, 236};
constexpr uint32_t kClearColour = 0xFF182028u;

}  // namespace vorndemo::sgr2d
