// What the trap choice and the trap task call in modules not built yet,
// each call counted in the stand-in log (match/core/standin_calls.h):
// - skill moves: the player record keeps no fake-shot flag yet
//   (PLAYER_hasFakeShotFlag: false);
// - the reception: RECEIVE_resetChallengerAnimation is recorded.
// Each is replaced by its module's own, under the same name and signature.
#pragma once

struct MatchPlayer;

bool PLAYER_hasFakeShotFlag(const MatchPlayer* player);
void RECEIVE_resetChallengerAnimation(MatchPlayer* challenger);
