/*
 * Turns match events into dirt on the figures' kits. An event passes a random test, one region
 * word in the player's record gets dirtier, and the textures on his model are replaced to match.
 * The record holds the state and the model only shows it, so code that changes a state must apply
 * it afterwards to make it visible.
 */
#include "render/rm/dirt.h"

#include <cstring>

#include "match/core/eventbus.h"
#include "match/core/matchteam.h"
#include "platform/ptr32.h"
#include "platform/settings.h"
#include "render/rm/rmplayer.h"
#include "render/rmrand.h"
#include "render/sgr/loader.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"

// The position here is also the index into a state and its saved record, so reordering the entries
// would move stored dirt to other regions.
const uint32_t RMPLAYER_DIRT_REGIONS[RMPLAYER_DIRT_REGION_COUNT] = {
    0x646C6273,  // dlbs
    0x646C666A,  // dlfj
    0x646C666B,  // dlfk
    0x6472626B,  // drbk
    0x64726273,  // drbs
    0x6472666A,  // drfj
    0x6472666B,  // drfk
    0x64726673,  // drfs
};

namespace {

constexpr int kLevelShift = 2;

// Word 6 is binary 01 10, level 1 and variant 2, which gives "DT31". At level 0 the variant is
// ignored.
uint32_t DirtCode(int32_t word) {
  const int variant = word & 3, level = (word >> kLevelShift) & 3;
  if (level == 0) return RMPLAYER_BLANK_TEXTURE;
  return 0x44540000u | static_cast<uint32_t>('1' + variant) << 8 | static_cast<uint32_t>('0' + level);
}

// Reads byte by byte, so the pointer needs no alignment. The top byte is widened to unsigned
// first, as shifting it as an int could reach the sign bit.
uint32_t Word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

void RMPLAYER_initDirt() {
  if (Settings_GetInt("USER_DEFINED_PLAYERS_OFF") == 1) return;
  // The two arrays pair up by position: event 111 goes with size 64.
  const int ids[] = {80, 24, 125, 74, 111, 115}, sizes[] = {68, 68, 68, 68, 64, 68};
  for (int k = 0; k < 6; ++k) EVENT_subscribe(ids[k], sizes[k], RMPLAYER_onDirtEvent);
}

void RMPLAYER_onDirtEvent(int id, const void* payload) {
  const uint8_t* p = static_cast<const uint8_t*>(payload);
  float factor = 0.0f;
  bool hasPlayer = p != nullptr;
  switch (id) {
    case 24:
    case 115: factor = 0.8f; break;
    case 74:
    case 80: factor = 0.5f; break;
    case 125: factor = 1.0f; break;
    case 111:
      factor = p && Word(p + 32) != 0 ? 0.0f : 1.0f;
      hasPlayer = hasPlayer && factor != 0.0f;
      break;
    default: hasPlayer = false; break;
  }
  const MatchPlayer* player = hasPlayer ? Ptr32<MatchPlayer>::FromWord(Word(p)).get() : nullptr;
  if (Settings_GetInt("OPTIONS/WEATHER") == 1) factor *= RMPLAYER_DIRT_RAIN;
  // Drawn before the player is checked, so events without a usable player use up as many numbers
  // as a failed chance.
  const uint32_t r = static_cast<uint32_t>(RMRAND_next());
  // Event 74 in dry weather gives 50 x 0.5 = 25, so remainders 0 to 24 pass, about one in four.
  // Event 125 in rain gives 100 and passes each time; factor 0 never does.
  if (RMPLAYER_DIRT_CHANCE * factor > static_cast<float>(r % 100) && player && player->team) {
    const int figure = player->team->side * 11 + player->lineupIndex;
    // A player outside the two line-ups has no figure to dirty.
    if (figure >= 0 && figure < 22) {
      RMPLAYER_addDirt(RM_vars.player[figure].dirt);
      RMPLAYER_applyFigureDirt(&RM_vars.player[figure], figure);
    }
  }
  // The value is thrown away; the call only keeps the number of draws per event fixed.
  RMRAND_next();
}

// A clean word 0 hit with variant 2 becomes 6 (level 1), then 10 (level 2), and further hits leave
// it at 10. The variant is drawn even when the region keeps its old one, so each hit costs two
// draws.
void RMPLAYER_addDirt(int32_t* state) {
  const int region = RMRAND_next() & 7;
  const int variant = RMRAND_next() % 3;
  int32_t& w = state[region];
  int level = (w >> kLevelShift) & 3;
  int v = w & 3;
  if (level == 0) v = variant;
  if (level < 2) ++level;
  w = (w & ~0xF) | level << kLevelShift | v;
}

void RMPLAYER_applyDirtState(SGRObject* object, const int32_t* state) {
  if (!object || !state) return;
  // The page set that holds the blank texture also supplies the dirt textures.
  SGRPageSet* set = SGR_findObjectPageSet(object, RMPLAYER_BLANK_TEXTURE);
  if (!set) return;
  // Clean regions are overridden too, with the blank texture, which is what removes dirt shown
  // earlier.
  for (int r = 0; r < RMPLAYER_DIRT_REGION_COUNT; ++r)
    SGR_overrideTexture(object, RMPLAYER_DIRT_REGIONS[r], SGRTEX_getTexture(set, DirtCode(state[r])));
}

void RMPLAYER_applyFigureDirt(const RMPlayerRecord* record, int figure) {
  if (!record) return;
  if (SGRObject* model = RMPLAYER_getModel(figure)) RMPLAYER_applyDirtState(model, record->dirt);
}

void RMPLAYER_copyDirtState(int32_t* destination, const int32_t* source) {
  std::memmove(destination, source, sizeof(int32_t) * RMPLAYER_DIRT_REGION_COUNT);
}

void RMPLAYER_clearDirtState(int32_t* state) {
  // Clears level and variant but keeps the bits above them.
  for (int r = 0; r < RMPLAYER_DIRT_REGION_COUNT; ++r) state[r] &= ~0xF;
}

void RMPLAYER_resetDirtStates() {
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
    RMPLAYER_clearDirtState(RM_vars.player[i].dirt);
    RMPLAYER_applyFigureDirt(&RM_vars.player[i], i);
  }
}

void RMPLAYER_writeDirtRecord(const int32_t* state, uint8_t record[32]) {
  for (int r = 0; r < RMPLAYER_DIRT_REGION_COUNT; ++r)
    for (int b = 0; b < 4; ++b) record[4 * r + b] = static_cast<uint8_t>(static_cast<uint32_t>(state[r]) >> (8 * b));
}

// Restores the words only; the model changes once the state is applied.
void RMPLAYER_readDirtRecord(const uint8_t record[32], int32_t* state) {
  for (int r = 0; r < RMPLAYER_DIRT_REGION_COUNT; ++r) state[r] = static_cast<int32_t>(Word(record + 4 * r));
}
