// Services of the player actions that the ball calls before their modules
// land: the goalkeeper's holding sequence, the
// pitch test of a new owner and the HUD queue's
// cancel. Stand-in: plain fields of BALLPLAYERS_standin(), counted.
#pragma once

#include "match/players/goaliestate.h"

#include <cstdint>

struct MatchPlayer;
namespace Animation {
struct Sequence;
}

struct BallPlayersStandin {
  int goalkeeperTask[2] = {0, 0};
  const Animation::Sequence* holdSequence = nullptr;  // the ball-in-hands sequence
  int hudCancels = 0;
  int traps = 0;
};
BallPlayersStandin& BALLPLAYERS_standin();
void BALLPLAYERS_standinReset();

bool PLAYER_isGoalkeeper(const MatchPlayer* player);      // line-up index 0
int PLAYER_getSide(const MatchPlayer* player);            // -1 without a seat
int PLAYER_getTask(const MatchPlayer* player);
bool GOALIE_isHoldSequence(const Animation::Sequence* sequence);
void HUDEVENT_cancel(int type, MatchPlayer* player);
