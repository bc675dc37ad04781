// Ball possession as the shell reads it.
//
// Stand-in until the match simulation core is built: the answer comes from
// BALL_possessionStandin() and every call is counted.
#pragma once

// The team (0 or 1) of the ball owner, else of the intended receiver, else 2.
int BALL_getPossessingTeam();

struct BallPossessionStandin {
  int team = 2;
  int calls = 0;
};
BallPossessionStandin& BALL_possessionStandin();
void BALL_possessionStandinReset();
