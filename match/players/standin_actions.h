// Player-action services that the AI frame calls: human controllers,
// goalkeeper state, interception levels, the reception record and
// the attribute thresholds.
//
// Stand-in until the player-action issues land: each call counts itself in
// the match core's stand-in log (match/core/servicelog.h). The power-up
// is match/players/powerup.h.
#pragma once

#include "match/players/goaliestate.h"

#include <cstdint>

#include "match/players/lookat.h"

struct MatchPlayer;

// The control switching's two switch-request words cleared.
void CONTROLLER_clearSwitchRequests();
// The look-at update is match/players/lookat.h.
// The remaining ticks of the body's current animation, or -1 when it is not
// animating (the stand-in: never).
float PLAYER_remainingAnimationTime(const MatchPlayer* player);

// The pass-reception record: who is to receive the ball, from which kick,
// and the reception kind (2: a first-time finish).
struct ReceptionRecord {
  MatchPlayer* receiver = nullptr;
  int32_t kickSerial = -1;
  int32_t kind = 0;
};
ReceptionRecord& RECEPTION_record();

struct ActionsStandin {
  ReceptionRecord reception;
};
ActionsStandin& ACTIONS_standin();
void ACTIONS_standinReset();
