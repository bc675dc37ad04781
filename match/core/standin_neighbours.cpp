/*
 * Scans both line-ups for players near a body, measuring in x and z only, and appends them to the
 * caller's arrays.
 */
#include "match/core/standin_neighbours.h"

#include "anim/body.h"
#include "match/core/matchteam.h"
#include "platform/math.h"

float PLAYER_findNeighbours(const PlayerBody* body, float radius, MatchPlayer** players, float* distances,
                            int* count, int capacity) {
  float nearest = PLAYER_NEIGHBOUR_LIMIT;
  if (!body) return nearest;
  for (const MatchTeam& team : AI_teams)
    for (int i = 0; i < team.playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* q = team.players[i];
      if (!q || !q->body || q->body == body) continue;
      const float dx = q->body->position[0] - body->position[0], dz = q->body->position[2] - body->position[2];
      const float d2 = dx * dx + dz * dz;
      // The count is not reset here, so the caller sets it beforehand. Once capacity is reached,
      // further players are skipped before the nearest distance is updated, so the answer covers
      // stored neighbours only.
      if (!(d2 < radius * radius) || *count >= capacity) continue;
      const float d = MATH_sqrt(d2);
      players[*count] = q;
      if (distances) distances[*count] = d;
      ++*count;
      if (d < nearest) nearest = d;
    }
  return nearest;
}
