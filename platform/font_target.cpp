#include "platform/font_target.h"

#include "platform/font.h"

// The fonts draw into the blitter's target; these are its entry points under
// the names the font code and its callers use.
ShapeTarget* FONT_currenttarget() { return SHAPE_target(); }
ShapeTarget* FONT_defaulttarget() { return SHAPE_defaulttarget(); }
bool FONT_settarget(NuvelShape::Shape* shape) { return SHAPE_settarget(shape); }
bool FONT_cleartarget() { return SHAPE_restoretarget(nullptr); }
bool FONT_restoretarget(const ShapeTarget* saved) { return SHAPE_restoretarget(saved); }
