// The stadiums' floodlight positions for the particle effects' flares.
#pragma once

#include <string>

#include "tools/rmart/rmart.h"

namespace rmart {

// From the stadium text (stadium.txt: its surrounds, tier and model
// capacities; the other keys are not needed), one flare file a stadium
// model, "flr01.loc" .. "flr24.loc": lines "group x y z". Group 1 the
// white banks above three corners of the stands, group 2 the fourth
// (a bluer lamp), group 0 the red warning lights on the back walls of the
// long stands and the north end.
bool MakeFloodlights(Settings& s, Outputs* out, std::string* error);

}  // namespace rmart
