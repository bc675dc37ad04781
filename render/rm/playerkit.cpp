#include "render/rm/playerkit.h"
#include "render/rm/playernames.h"

#include <cstdio>

#include "platform/print.h"
#include "render/sgr/loader.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"

namespace {

constexpr int kGoalieOrOutfield = 4, kGoalie = 2, kPlainHome = 10, kPlainOther = 11;

// What each figure wears: kit index, kit id and kit type when last bound.
struct Worn {
  int32_t kitIndex, kitID, kitType;
  bool bound;
};
Worn g_worn[RM_PLAYER_RECORDS];

// Kit pages told missing since the last reset: a page is told once, not
// once per figure and bind (each figure binds at its init, at the scene's
// completion and after a refresh).
struct Told {
  int32_t kitID, kitType;
};
Told g_told[2 * WV_KIT_COUNT];
int g_toldCount = 0;

uint32_t Code(const char text[4]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

SGRPageSet* KitSet(const SGRObject* object, int kitIndex) {
  char name[4];
  RMPLAYER_kitSetName(kitIndex, name);
  for (int s = 0; s < object->pageSetCount; ++s) {
    SGRPageSet* set = object->pageSets[s];
    if (set && set->name[0] == name[0] && set->name[1] == name[1] && set->name[2] == name[2]) return set;
  }
  return nullptr;
}

}  // namespace

uint32_t RMPLAYER_kitPageCode(const KitRecord& kit) {
  int type = kit.kitType;
  if (type == kGoalieOrOutfield) type = kGoalie;
  if (type == kPlainHome || type == kPlainOther || type < 0 || type > 99) return RMPLAYER_NO_KIT_PAGE;
  const char code[4] = {'k', 't', static_cast<char>('0' + type / 10), static_cast<char>('0' + type % 10)};
  return Code(code);
}

void RMPLAYER_kitSetName(int kitIndex, char name[4]) {
  name[0] = 'k';
  name[1] = 't';
  name[2] = static_cast<char>('0' + (kitIndex >= 0 && kitIndex < WV_KIT_COUNT ? kitIndex : 0));
  name[3] = 0;
}

bool RMPLAYER_applyKit(SGRObject* object, const RMPlayerRecord& record, int figure) {
  if (!object || record.kitIndex < 0 || record.kitIndex >= WV_KIT_COUNT) return false;
  const KitRecord& kit = RM_vars.kit[record.kitIndex];
  const uint32_t code = RMPLAYER_kitPageCode(kit);
  const SGRPageSet* set = KitSet(object, record.kitIndex);
  // What the figure wears is settled once its set has pages (or its kit
  // has none to show); until then (its file not in yet, or none) the
  // render function tries again.
  const bool settled = code == RMPLAYER_NO_KIT_PAGE || (set && set->count > 0);
  if (figure >= 0 && figure < RM_PLAYER_RECORDS) g_worn[figure] = Worn{record.kitIndex, kit.kitID, kit.kitType, settled};
  if (code == RMPLAYER_NO_KIT_PAGE) return false;
  SGRTextureRecord* page = set ? SGRTEX_getTexture(set, code) : nullptr;
  // A set without pages had no file to load (the loader tells of that);
  // a file without this type's page is told here.
  const int pageType = kit.kitType == kGoalieOrOutfield ? kGoalie : kit.kitType;
  if (!page && set && set->count > 0 && RMPLAYER_noteMissingKitPage(kit.kitID, pageType))
    PRINT_alert("render: kit %d has no page kt%02d; its figures keep the kit they wear\n", kit.kitID, pageType);
  if (!page) return false;
  SGR_overrideTexture(object, RMPLAYER_KIT_TEXTURE, page);
  return true;
}

void RMPLAYER_refreshKit(SGRObject* object, const RMPlayerRecord& record, int figure) {
  if (figure < 0 || figure >= RM_PLAYER_RECORDS || !object) return;
  Worn& w = g_worn[figure];
  const KitRecord* kit = record.kitIndex >= 0 && record.kitIndex < WV_KIT_COUNT ? &RM_vars.kit[record.kitIndex] : nullptr;
  const int32_t id = kit ? kit->kitID : -1, type = kit ? kit->kitType : -1;
  if (w.bound && w.kitIndex == record.kitIndex && w.kitID == id && w.kitType == type) return;
  RMPLAYER_applyKit(object, record, figure);
}

void RMPLAYER_applyKits(SGRObject* const* models) {
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i)
    if (models[i]) {
      RMPLAYER_applyKit(models[i], RM_vars.player[i], i);
      RMPLAYER_drawNameAndNumber(models[i], &RM_vars.player[i], i, -1);
    }
}

bool RMPLAYER_noteMissingKitPage(int32_t kitID, int kitType) {
  for (int i = 0; i < g_toldCount; ++i)
    if (g_told[i].kitID == kitID && g_told[i].kitType == kitType) return false;
  // A full table still tells, rather than hiding a page's absence.
  if (g_toldCount < static_cast<int>(sizeof g_told / sizeof g_told[0])) g_told[g_toldCount++] = Told{kitID, kitType};
  return true;
}

void RMPLAYER_resetKits() {
  for (Worn& w : g_worn) w = Worn{};
  g_toldCount = 0;
}
