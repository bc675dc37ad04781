// What the HUD's drawing tests start from: the indicator's sprite array on
// static buffers (four sub-images of 16 x 16), fresh settings, no layouts
// or text records, and a text source that answers "text <id>".
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/settings.h"
#include "render/indicator/indicator.h"
#include "render/indicator/layout.h"
#include "render/indicator/textrecord.h"
#include "render/sgr/drawarray.h"

namespace hudsprites {

constexpr int kCapacity = RMINDICATOR_TRIANGLES;
// Corner k's vertex in a sprite's two triangles (0, 3, 2), (0, 1, 3).
constexpr int kVertex[4] = {0, 4, 2, 1};

struct Buffers {
  float xy[kCapacity * 3 * 4];
  float uv[kCapacity * 3 * 4];
  uint32_t colours[kCapacity * 3];
  RMDASubImage images[4] = {{16, 16, 0, 0, 0.1f, 0.1f},
                            {16, 16, 0, 0, 0.1f, 0.1f},
                            {16, 16, 0, 0, 0.1f, 0.1f},
                            {16, 16, 0, 0, 0.1f, 0.1f}};
};
inline Buffers& Sprites() {
  static Buffers buffers;
  return buffers;
}

inline void Start() {
  SettingsStore* s = SettingsStore::Instance();
  s->Shutdown();
  s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  RMINDICATOR_clearLayouts();
  RMINDICATOR_resetTextRecords();
  RMINDICATOR_setTextSource(
      [](int32_t id, char* out, size_t size) { std::snprintf(out, size, "text %d", id); });
  RMINDICATOR_resetForTests();
  Buffers& b = Sprites();
  SpriteArray& a = RMINDICATOR_state().indicators;
  a = SpriteArray{};
  a.capacity = kCapacity;
  a.coordinates = b.xy;
  a.uvs = b.uv;
  a.colours = b.colours;
  a.subImages = b.images;
  a.nameCount = 4;
  RMDA_begin(&a);
}

// An element made a text element: 13-point white text in a fresh record.
inline IndicatorElement& AsText(IndicatorElement& e) {
  e.fontSize = 13.0f;
  e.textColour[0] = e.textColour[1] = e.textColour[2] = e.textColour[3] = 1.0f;
  e.record = RMINDICATOR_takeTextRecord();
  return e;
}

// What the type's handler makes of a copy of the element with these
// arguments.
inline IndicatorElement Run(int type, const IndicatorElement& e, float a = 0, float b = 0, float c = 0,
                            float d = 0) {
  IndicatorElement copy = e;
  RMINDICATOR_handler(type)(*RMINDICATOR_getLayout(type), copy, IndicatorArgs{a, b, c, d});
  return copy;
}

inline bool Hidden(const IndicatorElement& e) { return (e.flags & INDICATOR_HIDDEN) != 0; }

}  // namespace hudsprites
