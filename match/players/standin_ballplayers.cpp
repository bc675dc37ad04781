/*
 * Answers goalkeeper, side and task queries from a player's seat and one shared state.
 */
#include "match/players/standin_ballplayers.h"

#include "match/players/standin_seats.h"

namespace {
BallPlayersStandin g_players;
}

BallPlayersStandin& BALLPLAYERS_standin() { return g_players; }
void BALLPLAYERS_standinReset() { g_players = BallPlayersStandin{}; }

bool PLAYER_isGoalkeeper(const MatchPlayer* player) {
  const PlayerSeat* s = SEATS_find(player);
  return s && s->index == 0;
}
int PLAYER_getSide(const MatchPlayer* player) {
  const PlayerSeat* s = SEATS_find(player);
  return s ? s->side : -1;
}
int PLAYER_getTask(const MatchPlayer* player) {
  const PlayerSeat* s = SEATS_find(player);
  if (!s) return -1;
  // Index 0 reads the per-side goalkeeper field; his seat's own task is ignored.
  return s->index == 0 ? g_players.goalkeeperTask[s->side] : s->task;
}
bool GOALIE_isHoldSequence(const Animation::Sequence* sequence) {
  // The null test keeps a null sequence from matching an unset hold sequence.
  return sequence && sequence == g_players.holdSequence;
}
void HUDEVENT_cancel(int type, MatchPlayer* player) {
  // Only type 10 cancels that name no player are counted.
  if (type == 10 && !player) ++g_players.hudCancels;
}
