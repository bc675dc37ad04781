// The markers laid flat on the pitch: the throw and free-kick marker and
// the offside line, then the sketch pad.
#include <algorithm>

#include "match/core/field.h"
#include "match/core/hudevent.h"
#include "render/indicator/hudstate.h"
#include "render/indicator/indicator.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/spritearray.h"
#include "render/screenfx/screenfx.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "render/sketch/sketchpad.h"

namespace {

constexpr uint32_t kOnFieldPage = 0x696E6469;  // "indi"
constexpr uint32_t kThrow = 0x74687277;        // "thrw"
constexpr uint32_t kBar = 0x76657274;          // "vert"
constexpr float kMarkerSize = 64.0f;
constexpr uint32_t kMarkerColour = 0xE5FFFFFFu;
constexpr uint32_t kOffsideColour = 0x66FFC104u;  // 0xffc104 at alpha 102

// A null image makes Marker and OffsideLine draw nothing for the slot.
struct Slot {
  NuvelShape::Shape* image;
  RMSubImageRect rect;
};
// Slots 0 and 1 hold the same sub-image, drawn for event types 9 and 39; slot 2 holds the offside
// bar.
Slot g_slots[3];

// The quad is placed by its corner, so half the size comes off both coordinates: x = 100 covers 68
// to 132.
void Marker(const Slot& slot, float x, float z) {
  if (!slot.image) return;
  RMDA_addFieldQuadTurned(slot.image, x - kMarkerSize / 2.0f, z - kMarkerSize / 2.0f, kMarkerSize, kMarkerSize,
                          kMarkerColour, 0, slot.rect.left, slot.rect.right, slot.rect.top, slot.rect.bottom);
}

// Ten strips side by side span the pitch width, and the sub-image repeats on each. With a width of
// 1000 they start at -500, -400 and so on up to 400, and reach 8 to either side of z.
void OffsideLine(float z) {
  const Slot& slot = g_slots[2];
  if (!slot.image) return;
  const float w = FIELD_pitch.width;
  for (int i = 0; i < 10; ++i)
    RMDA_addFieldQuadTurned(slot.image, -w / 2.0f + i * w / 10.0f, z - 8.0f, w / 10.0f, 16.0f, kOffsideColour, 0,
                            slot.rect.left, slot.rect.right, slot.rect.top, slot.rect.bottom);
}

}  // namespace

void RMINDICATORONFIELD_init(SGRObject* object, void*) {
  SGRPageSet* pages = object ? SGR_getObjectPageSet(object, 0) : nullptr;
  for (int i = 0; i < 3; ++i) {
    SGRTextureRecord* page = pages ? SGRTEX_getTexture(pages, kOnFieldPage) : nullptr;
    // Without an object, page set or page the image stays null. The rectangle starts as the whole
    // texture, before the named part is looked up.
    g_slots[i] = Slot{page ? page->image : nullptr, {0.0f, 1.0f, 0.0f, 1.0f}};
    if (page) RMSCREENFX_subImageRect(page, i < 2 ? kThrow : kBar, &g_slots[i].rect);
  }
}

void RMINDICATORONFIELD_render(SGRObject*, void*) {
  const RMHudState& hud = RM_scene.hud;
  if (hud.popupsShown && !hud.disablePopups) {
    RMDA_beginOnField();
    const bool replay = hud.replayPlaying != 0;
    const HudEvent* events = HUDEVENT_entries();
    for (int i = 0; i < HUDEVENT_COUNT; ++i) {
      const HudEvent& e = events[i];
      if (e.lifetime <= 0 || e.consumed) continue;
      // A replay still shows the offside line but leaves out the two markers; type 39 also needs
      // side 0 to be local.
      if (e.type == 23) {
        OffsideLine(e.value[0].f);
      } else if (!replay && e.type == 9) {
        Marker(g_slots[0], e.value[0].f, e.value[1].f);
      } else if (!replay && e.type == 39 && RMINDICATOR_isLocalSide(0)) {
        Marker(g_slots[1], e.value[0].f, e.value[1].f);
      }
    }
    RMDA_endOnField();
  }
  // This stands outside the popup check, so the sketch pad is drawn even with popups off.
  SketchPad::Render();
}
