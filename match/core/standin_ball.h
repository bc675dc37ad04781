// Ball state and possession as the shell and the AI frame read them.
//
// Stand-in until the ball state issue lands: possession comes from
// BALL_possessionStandin() (owner, receiver, last player, hands); the
// lifecycle and per-tick calls count themselves in the stand-in log
// (match/core/standin_calls.h); BALL_place moves the ball of BALL_getState.
#pragma once

#include <cstdint>

struct MatchPlayer;

// The team (0 or 1) of the ball owner, else of the intended receiver, else 2.
int BALL_getPossessingTeam();

void BALL_init();
void BALL_resetForPeriod();
// Places the ball at rest at the position.
void BALL_place(const float position[3]);
void BALL_tick();
// The ball's advance over the ticks of a step: prediction, flight, heading.
void BALL_advance(int32_t ticks);
void BALL_releasePossession();
MatchPlayer* BALL_getOwner();
MatchPlayer* BALL_getLastPlayer();
MatchPlayer* BALL_getIntendedReceiver();
bool BALL_isInHands();  // a goalkeeper holds it
int32_t BALL_ticksSinceLaunch();
// The restart direction value (the pitch's half length, signed by the
// restarting team's end).
void BALL_setRestartDirection(float value);

struct BallPossessionStandin {
  int team = 2;
  int calls = 0;
  MatchPlayer* owner = nullptr;
  MatchPlayer* intendedReceiver = nullptr;
  MatchPlayer* lastPlayer = nullptr;
  bool inHands = false;
  int32_t ticksSinceLaunch = 100;
  int releases = 0;
  float restartDirection = 0.0f;
};
BallPossessionStandin& BALL_possessionStandin();
void BALL_possessionStandinReset();
