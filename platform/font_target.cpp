#include "platform/font_target.h"

#include <cstring>

#include "platform/font.h"

namespace {
ShapeTarget g_current;
ShapeTarget g_default;
}  // namespace

ShapeTarget* FONT_currenttarget() { return &g_current; }
ShapeTarget* FONT_defaulttarget() { return &g_default; }

bool FONT_settarget(NuvelShape::Shape* shape) {
  if (!shape) return FONT_restoretarget(nullptr);
  ShapeTarget t{};
  t.tag = 0x57494E44;
  t.width = shape->Width();
  t.height = shape->Height();
  t.type = static_cast<uint8_t>(shape->Type());
  t.bits = static_cast<uint8_t>(SHAPE_typebpp(shape->Type()));
  t.storagebits = static_cast<uint8_t>(t.bits == 15 ? 16 : t.bits);
  t.log2bytes = t.storagebits >= 32 ? 2 : t.storagebits >= 16 ? 1 : 0;
  t.clipright = t.width;
  t.clipbottom = t.height;
  t.pitch = SHAPE_pitch(shape);
  t.shape = shape;
  t.pixels = SHAPE_leveldata(shape);
  g_current = t;
  return true;
}

bool FONT_cleartarget() { return FONT_restoretarget(nullptr); }

bool FONT_restoretarget(const ShapeTarget* saved) {
  if (saved) {
    std::memmove(&g_current, saved, sizeof(ShapeTarget));
    return true;
  }
  g_current = ShapeTarget{};
  g_current.type = g_default.type;
  g_current.bits = g_default.bits;
  return true;
}
