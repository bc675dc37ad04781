// The figures' kit dirt as the figures' init asks for it: a record's dirt
// state cleared and applied to its textures.
//
// Stand-in until the name, number and dirt textures are built: clearing
// zeroes the record's dirt regions, applying changes nothing (no dirt
// texture exists yet). The first call of each is noted in the shared
// stand-in log.
#pragma once

struct RMPlayerRecord;

void RMPLAYER_clearDirtState(RMPlayerRecord* record);
void RMPLAYER_applyDirtState(RMPlayerRecord* record);
