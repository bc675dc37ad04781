// rmart shadows: the soft shadows' data from one table
// (tools/data_render/shadows.txt): the shadow settings of every lighting
// condition ("shad_0.shd" .. "shad_6.shd", the 63 lines
// render/rm/shadowsettings.h reads, written by its own formatter) and the
// soft quads' texture, a page "soft" in a page file of its own ("soft.fsh"):
// black, its alpha falling from the centre to nothing at the rim, so one
// texture serves the long quads and the round foot blobs.
//
// Keys: "foot" (minimum and maximum height, the alphas there, the widths
// there); "soft-size N" (a power of two, 8 to 256) and "soft-falloff P"
// (the alpha's power of the distance from the rim, above 0); and for each
// condition code C of od, sd, rd, cn, ss, rn, gf: "counts-C" (hard shadows,
// soft lights, foot blobs 0 or 1), "soft-alpha-C" (a short and a long
// shadow's alpha), "hard-C" (seven numbers a hard shadow: r, g, b, a and
// the light's x, y, z; at most four) and "soft-C" (six a soft light:
// width, length and alpha multipliers, x, y, z; at most four). Lights the
// lists leave out are written as zeros.
#pragma once

#include <string>

#include "tools/rmart/rmart.h"

namespace rmart {

bool MakeShadows(Settings& s, Outputs* out, std::string* error);

}  // namespace rmart
