// Services the shot needs from modules not built yet (CPU shooting, the
// goalkeeper's shot alert, the pass actions' shot window).
//
// Stand-in until those modules land: each call counts itself in the match
// core's stand-in log (match/core/standin_calls.h).
// - CPU_aimShotAtContact keeps the heading and the roll and puts the
//   goal-line x where the heading crosses the attacked goal line;
// - BALL_alertGoalkeeperOfShot records its last arguments;
// - PASS_isTooEarlyToShoot never blocks a shot.
#pragma once

struct MatchPlayer;

float CPU_aimShotAtContact(MatchPlayer* player, float heading, float* roll, float* goalLineX);
void BALL_alertGoalkeeperOfShot(MatchPlayer* shooter, float curl, int kind, float threatA, float threatB);
bool PASS_isTooEarlyToShoot(MatchPlayer* player);

struct ShotStandin {
  int alerts = 0;
  MatchPlayer* alertShooter = nullptr;
  float alertCurl = 0.0f;
  int alertKind = 0;
  float alertRoll = 0.0f;
};
ShotStandin& SHOT_standin();
void SHOT_standinReset();
