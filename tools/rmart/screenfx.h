// rmart screenfx: the screen effects' data from one table
// (tools/data_render/screenfx.txt): the settings files of every stadium
// number, dry and in rain ("scfxN.txt", "scfxRN.txt", the four lines
// render/screenfx/settings.h reads), and the film grain's texture, a page
// of seeded noise "noiz" in a page file of its own ("noiz.fsh") that the
// match scene's screen-effects object loads as its first texture set.
//
// Keys: "stadiums FIRST LAST"; "noise-size N" (a power of two, 8 to 256);
// "noise-seed S"; "noise-range LOW HIGH" (the grey levels, 0 to 255); and
// for "dry" and "rain" each: "D-fog" (enable, red, green, blue, start, end,
// third, mode), "D-grain" (enable, alpha, red, green, blue, blend mode),
// "D-sky" (enable, top alpha, red, green, blue, bottom alpha, red, green,
// blue, blend mode) and "D-grain-scale" (u, v).
#pragma once

#include <string>

#include "tools/rmart/rmart.h"

namespace rmart {

bool MakeScreenFx(Settings& s, Outputs* out, std::string* error);

}  // namespace rmart
