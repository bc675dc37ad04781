// Player-action services that the controllers and their action lists call.
//
// The shot actions and the power-up hold
// handlers (match/players/shotaction.h, powerup.h) and the pass, run and
// flick actions (passactions.h, supportrun.h) are real. The
// goalkeeper's directing controller is kept per side.
#pragma once

#include "match/players/passaction.h"
#include "match/players/passactions.h"
#include "match/players/supportrun.h"

struct MatchPlayer;
struct HumanController;
struct ControlActionEntry;

using ControlActionFn = void (*)(MatchPlayer* player, int argument);

// The controller directing each side's goalkeeper (null: none).
HumanController* GOALIE_getDirector(int side);
void GOALIE_setDirector(int side, HumanController* c);
// Both sides' marks cleared.
void GOALIE_clearDirectors();

struct ControlStandin {
  HumanController* director[2] = {nullptr, nullptr};
};
ControlStandin& CONTROL_standin();
void CONTROL_standinReset();
