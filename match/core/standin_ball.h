// Ball possession as the shell reads it.
//
// Stand-in until the match simulation core is built: the answers come from
// BALL_possessionStandin(); BALL_getPossessingTeam calls are counted.
#pragma once

struct MatchPlayer;

// The team (0 or 1) of the ball owner, else of the intended receiver, else 2.
int BALL_getPossessingTeam();
MatchPlayer* BALL_getOwner();
MatchPlayer* BALL_getLastPlayer();
MatchPlayer* BALL_getIntendedReceiver();
bool BALL_isInHands();  // a goalkeeper holds it
// The team's player who kicked the ball last, or null.
MatchPlayer* BALL_getTeamLastKicker(int team);

struct BallPossessionStandin {
  int team = 2;
  int calls = 0;
  MatchPlayer* owner = nullptr;
  MatchPlayer* intendedReceiver = nullptr;
  MatchPlayer* lastPlayer = nullptr;
  bool inHands = false;
  MatchPlayer* teamLastKicker[2] = {nullptr, nullptr};
};
BallPossessionStandin& BALL_possessionStandin();
void BALL_possessionStandinReset();
