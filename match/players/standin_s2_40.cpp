/*
 * Carries the shot along the given heading to the goal line and returns that heading unchanged.
 */
#include "match/players/standin_s2_40.h"

#include "anim/body.h"
#include "match/core/matchteam.h"
#include "match/core/standin_calls.h"
#include "match/players/shot.h"

float CPU_aimShotAtContact(MatchPlayer* player, float heading, float*, float* goalLineX) {
  STANDINCALLS_note("CPU_aimShotAtContact");
  // Without a body there is no starting point, so goalLineX keeps the caller's value.
  if (player && player->body)
    *goalLineX = SHOT_goalLineCrossing(player->body->position[0], player->body->position[2], heading);
  return heading;
}
