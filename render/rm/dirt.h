// Kit dirt: eight regions of every figure's kit that get dirtier at random
// on certain match events (tackles, falls, saves...), more often in rain.
//
// A figure's dirt state is 8 words, one a region in the order of
// RMPLAYER_DIRT_REGIONS (texture codes dlbs, dlfj, dlfk, drbk, drbs, drfj,
// drfk, drfs). In a word bits 0-1 hold the variant (0..2) and bits 2-3 the
// level (0 clean, 1, 2); no other bits are read. A dirty region shows the
// figure's texture "DT" + ('1' + variant) + ('0' + level) (DT11 .. DT32)
// over its code, a clean one "blnk". The state is also the 32-byte record
// (8 little-endian words) the replay system keeps per figure with each
// highlight.
//
// The dirt handler draws from the render generator (RMRAND), never from
// the match's: what is drawn cannot move the match. It keeps two draws per
// event, four when dirt is added, so the pictures of a seed repeat.
// Main thread only; the handler runs from the match event bus.
#pragma once

#include <cstdint>

#include "render/rm/varblock.h"

struct SGRObject;

constexpr int RMPLAYER_DIRT_REGION_COUNT = 8;
extern const uint32_t RMPLAYER_DIRT_REGIONS[RMPLAYER_DIRT_REGION_COUNT];
constexpr uint32_t RMPLAYER_BLANK_TEXTURE = 0x626C6E6B;  // "blnk"
constexpr float RMPLAYER_DIRT_CHANCE = 50.0f;
constexpr float RMPLAYER_DIRT_RAIN = 2.0f;

static_assert(sizeof(RMPlayerRecord::dirt) == 32, "the replay system stores a dirt state as 32 bytes");

// At match start: subscribes RMPLAYER_onDirtEvent to events 80, 24, 125, 74,
// 111 and 115 (payloads 68, 68, 68, 68, 64, 68) unless the setting
// USER_DEFINED_PLAYERS_OFF is 1.
void RMPLAYER_initDirt();
// A match event: the payload's first word is the player (a Ptr32 word).
// Chance factor 0.8 for 24 and 115, 0.5 for 74 and 80, 1.0 for 125 and for
// 111 unless its ninth word is set; doubled in rain (OPTIONS/WEATHER 1).
// Dirt is added to that player's figure when 50 x factor > r mod 100.
void RMPLAYER_onDirtEvent(int id, const void* payload);
// One hit: region = draw & 7, variant = draw mod 3 (taken only by a clean
// region), level + 1 up to 2.
void RMPLAYER_addDirt(int32_t* state);
// Puts each region's texture over its code on the object (an object
// without the blank texture's page set is left as it is).
void RMPLAYER_applyDirtState(SGRObject* object, const int32_t* state);
// The figure's record applied to its model (a figure without a model is
// skipped).
void RMPLAYER_applyFigureDirt(const RMPlayerRecord* record, int figure);
void RMPLAYER_copyDirtState(int32_t* destination, const int32_t* source);
void RMPLAYER_clearDirtState(int32_t* state);
// At a match restart: every figure's dirt cleared and applied.
void RMPLAYER_resetDirtStates();
// The 32-byte record of a state, and back.
void RMPLAYER_writeDirtRecord(const int32_t* state, uint8_t record[32]);
void RMPLAYER_readDirtRecord(const uint8_t record[32], int32_t* state);
