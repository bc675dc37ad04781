// The shorts-number hot-spot files: "hotspotshortnumberN.fsh", one a shorts
// number style N, giving where the left, right and single digit of a
// shorts number go in the 32 x 32 shorts-number texture
// (docs/formats/hotspots.md).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rmart {

// A shape file of one record a rectangle {x, y, width, height}: a blank
// 8-bit alpha image of the rectangle's size whose position word holds x
// (bits 0-11) and y (bits 16-27), both signed. Rectangles are written as
// given, so tests can make damaged files with it.
std::vector<uint8_t> HotSpotFileBytes(const std::vector<std::array<int, 4>>& rects);

class Settings;
struct Outputs;
// rmart hotspots: "hotspotshortnumber1.fsh" .. "3.fsh" from the keys
// "style1" .. "style3" (twelve numbers each: the left, right and single
// digit rectangles).
bool MakeHotSpots(Settings& s, Outputs* out, std::string* error);

}  // namespace rmart
