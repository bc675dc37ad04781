// The blitter's drawing target as the fonts see it: the blitter's own
// record (platform/shape_blit.h) under the names the fonts use.
#pragma once

#include "platform/shape_blit.h"

ShapeTarget* FONT_currenttarget();
ShapeTarget* FONT_defaulttarget();
