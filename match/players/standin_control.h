// Player-action services that the controllers and their action lists call.
//
// Stand-in until the shot, power-up, tackle and goalkeeper
// distribution issues land: every action and hold handler counts itself in
// the match core's stand-in log (match/core/standin_calls.h). A hold
// handler charges while its button is held and fires action A on release
// (a value of 0), then finishes; a one-shot binding runs A at once. The
// goalkeeper's directing controller is kept per side.
#pragma once

#include "match/players/passaction.h"
#include "match/players/passactions.h"
#include "match/players/supportrun.h"

struct MatchPlayer;
struct HumanController;
struct ControlActionEntry;

using ControlActionFn = void (*)(MatchPlayer* player, int argument);

// Actions of the pass, shot, run and distribution issues.
void ACTION_shoot(MatchPlayer* player, int argument);
void ACTION_startShot(MatchPlayer* player, int argument);
void ACTION_chargeShot(MatchPlayer* player, int argument);
void ACTION_firstTimeShot(MatchPlayer* player, int argument);
void ACTION_penaltyKick(MatchPlayer* player, int argument);
void GOALIE_distributeFirst(MatchPlayer* player, int argument);
void GOALIE_distributeSecond(MatchPlayer* player, int argument);
void GOALIE_distributeThird(MatchPlayer* player, int argument);
void PLAYER_startTackle(MatchPlayer* player);

// Hold handlers: called on the press tick and every tick after with the
// button's value; true when finished.
bool POWERUP_holdStandard(ControlActionEntry* entry, int value);
bool POWERUP_holdSlow(ControlActionEntry* entry, int value);
bool POWERUP_holdShot(ControlActionEntry* entry, int value);
bool POWERUP_holdCross(ControlActionEntry* entry, int value);
bool POWERUP_holdFirstTime(ControlActionEntry* entry, int value);
bool POWERUP_holdPenalty(ControlActionEntry* entry, int value);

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
