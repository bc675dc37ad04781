// Player-action services that the controllers and their action lists call.
//
// Stand-in until the pass, run, flick and goalkeeper distribution issues
// land: every action counts itself in the match core's stand-in log
// (match/core/standin_calls.h). The shot actions and the power-up hold
// handlers are real (match/players/shotaction.h, powerup.h). The
// goalkeeper's directing controller is kept per side.
//
// The smart and through passes of a player on the ball already name their
// receiver and target as the game does: the receiver scoring picks the
// teammate along the aim (the weights from the "SMARTPASS_*" or
// "THROUGHPASS_*" keys), the leading-pass solvers give the meeting point and
// the flight ticks, and the pass starts through the contact share; without
// a receiver the ball goes 960 (smart) or 160 (through) ahead along the aim.
// The first-time window and the action-ready tick are not checked yet.
#pragma once

struct MatchPlayer;
struct HumanController;
struct ControlActionEntry;

using ControlActionFn = void (*)(MatchPlayer* player, int argument);

// Actions of the pass, run and distribution issues.
void ACTION_clearance(MatchPlayer* player, int argument);
void ACTION_powerPass(MatchPlayer* player, int argument);
void ACTION_smartPass(MatchPlayer* player, int argument);
void ACTION_cross(MatchPlayer* player, int argument);
void ACTION_crossAlternate(MatchPlayer* player, int argument);
void ACTION_powerLob(MatchPlayer* player, int argument);
void ACTION_lobOrClearance(MatchPlayer* player, int argument);
void ACTION_lobThroughPass(MatchPlayer* player, int argument);
void ACTION_throughPass(MatchPlayer* player, int argument);
void ACTION_callForRun(MatchPlayer* player, int argument);
void ACTION_firstTimeLob(MatchPlayer* player, int argument);
void GOALIE_distributeFirst(MatchPlayer* player, int argument);
void GOALIE_distributeSecond(MatchPlayer* player, int argument);
void GOALIE_distributeThird(MatchPlayer* player, int argument);
bool PASS_isInCrossZone(const MatchPlayer* player);
void PLAYER_flickAction(MatchPlayer* player, int argument);
void PLAYER_rollSupportRun(MatchPlayer* player, int kind);
void PLAYER_startTackle(MatchPlayer* player);

// The controller directing each side's goalkeeper (null: none).
HumanController* GOALIE_getDirector(int side);
void GOALIE_setDirector(int side, HumanController* c);
// Both sides' marks cleared.
void GOALIE_clearDirectors();

struct ControlStandin {
  bool crossZone = false;
  HumanController* director[2] = {nullptr, nullptr};
};
ControlStandin& CONTROL_standin();
void CONTROL_standinReset();
