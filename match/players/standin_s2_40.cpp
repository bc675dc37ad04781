#include "match/players/standin_s2_40.h"

#include "anim/body.h"
#include "match/core/matchteam.h"
#include "match/core/standin_calls.h"
#include "match/players/shot.h"

namespace {
ShotStandin g_shot;
}

float CPU_aimShotAtContact(MatchPlayer* player, float heading, float*, float* goalLineX) {
  STANDINCALLS_note("CPU_aimShotAtContact");
  if (player && player->body)
    *goalLineX = SHOT_goalLineCrossing(player->body->position[0], player->body->position[2], heading);
  return heading;
}

void BALL_alertGoalkeeperOfShot(MatchPlayer* shooter, float curl, int kind, float threatA, float) {
  STANDINCALLS_note("BALL_alertGoalkeeperOfShot");
  ++g_shot.alerts;
  g_shot.alertShooter = shooter;
  g_shot.alertCurl = curl;
  g_shot.alertKind = kind;
  g_shot.alertRoll = threatA;
}

bool PASS_isTooEarlyToShoot(MatchPlayer*) {
  STANDINCALLS_note("PASS_isTooEarlyToShoot");
  return false;
}

ShotStandin& SHOT_standin() { return g_shot; }
void SHOT_standinReset() { g_shot = ShotStandin{}; }
