/*
 * Puts a hair colour's page over the texture the heads draw with, and remembers per figure which
 * colour was last tried and whether that try settled. RMPLAYER_applyHair finds the page and writes
 * this memory; RMPLAYER_refreshHair reads it and applies again only when needed.
 * RMPLAYER_resetHair clears it, so that the next refresh binds afresh.
 */
#include "render/rm/playerhair.h"

#include "render/rm/rmplayer.h"
#include "render/sgr/loader.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"

namespace {

// The colour each figure's heads wear, and whether that is settled.
struct HairWorn {
  int32_t colour;
  bool bound;
};
HairWorn g_hairWorn[RM_PLAYER_RECORDS];

const SGRPageSet* HairSet(const SGRObject* object) {
  for (int s = 0; object && s < object->pageSetCount; ++s) {
    const SGRPageSet* set = object->pageSets[s];
    if (set && set->name[0] == 'h' && set->name[1] == 'c' && set->name[2] == 0) return set;
  }
  return nullptr;
}

}  // namespace

// Colour 7 gives "hc07": the tens and units digits fill the two low bytes.
uint32_t RMPLAYER_hairPageCode(int colour) {
  if (colour < 0 || colour > 99) return 0;
  return static_cast<uint32_t>('h') << 24 | static_cast<uint32_t>('c') << 16 |
         static_cast<uint32_t>('0' + colour / 10) << 8 | static_cast<uint32_t>('0' + colour % 10);
}

bool RMPLAYER_applyHair(SGRObject* object, const RMPlayerRecord& record, int figure, const SGRObject* pages) {
  if (!object) return false;
  const SGRPageSet* set = pages ? HairSet(pages) : HairSet(object);
  // Figure 0's object is searched only when the caller named no page source; a given object
  // without the set gets no fallback.
  if (!set && !pages) set = HairSet(RMPLAYER_getModel(0));
  const uint32_t code = RMPLAYER_hairPageCode(record.nHairColourID);
  SGRTextureRecord* page = set && code ? SGRTEX_getTexture(set, code) : nullptr;
  // Settled once the pages have come (a colour they lack keeps the heads'
  // own page); until then the render function tries again.
  const bool settled = page != nullptr || (set && set->count > 0);
  // Noted even when no page was found: a colour missing from loaded pages then counts as settled
  // and is not looked up again at each refresh.
  if (figure >= 0 && figure < RM_PLAYER_RECORDS) g_hairWorn[figure] = HairWorn{record.nHairColourID, settled};
  if (!page) return false;
  SGR_overrideTexture(object, RMPLAYER_HAIR_TEXTURE, page);
  return true;
}

void RMPLAYER_refreshHair(SGRObject* object, const RMPlayerRecord& record, int figure) {
  if (figure < 0 || figure >= RM_PLAYER_RECORDS || !object) return;
  const HairWorn& w = g_hairWorn[figure];
  if (w.bound && w.colour == record.nHairColourID) return;
  RMPLAYER_applyHair(object, record, figure);
}

void RMPLAYER_applyHairs(SGRObject* const* models) {
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i)
    if (models[i]) RMPLAYER_applyHair(models[i], RM_vars.player[i], i);
}

void RMPLAYER_resetHair() {
  for (HairWorn& w : g_hairWorn) w = HairWorn{};
}
