// What the trap choice and the trap task call in modules not built yet:
// - skill moves: the player record keeps no fake-shot flag yet
//   (PLAYER_hasFakeShotFlag: false).
// Replaced by its module's own, under the same name and signature.
#pragma once

struct MatchPlayer;

bool PLAYER_hasFakeShotFlag(const MatchPlayer* player);
