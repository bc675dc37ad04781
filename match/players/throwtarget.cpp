// The goalkeeper's throw target: the open teammate nearest the throw's
// comfortable length, along the way he aims.
#include <cmath>

#include "match/core/cpuchoice.h"
#include "match/core/cpusupport.h"
#include "match/core/matchteam.h"
#include "match/core/passtarget.h"
#include "match/players/passaction.h"
#include "match/players/passmath.h"
#include "match/players/pressure.h"

namespace {

constexpr float kMinThrow = 480.0f, kMaxThrow = 2400.0f, kBestThrow = 1600.0f;
// One sixth of a turn is 60 degrees.
constexpr float kCone = 1.0f / 6.0f;
constexpr float kThrowSpeed = 20.0f;  // units a tick the candidate test assumes
constexpr float kMaxPressure = 0.2f;

bool Unavailable(const MatchPlayer* q) {
  return q->task == 44 || q->task == 36 || q->task == 33 || q->contactCountdown > 0;
}

}  // namespace

bool PASS_chooseThrowTarget(MatchPlayer* player, PassCandidate* out, float heading) {
  // The candidates measure from his own situation.
  CPU_analyseSituation(player);
  PassCandidate cands[TEAM_PLAYERS];
  int n = 0;
  const MatchTeam* team = player->team;
  // The second bound keeps n within cands even when playerCount exceeds TEAM_PLAYERS.
  for (int i = 0; i < team->playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* q = team->players[i];
    if (q == player || Unavailable(q)) continue;
    const float* at = PASS_pos(q);
    const float d = PASS_planar(PASS_pos(player), at);
    if (d < kMinThrow || d > kMaxThrow || PASS_turnBetween(PASS_headingTo(PASS_pos(player), at), heading) > kCone)
      continue;
    float ticks = 0.0f;
    if (!PASS_evaluateTarget(player, q, at, kThrowSpeed, &ticks, false)) continue;
    cands[n] = PassCandidate{};
    cands[n++].receiver = q;
  }
  n = PASS_fillCandidates(player, cands, n);
  int best = -1;
  float bestScore = 0.0f;
  for (int i = 0; i < n; ++i) {
    const MatchPlayer* q = cands[i].receiver;
    const float pressure = PLAYER_getPressure(q, 0);
    // Written as a negation so that a pressure of exactly 0.2, or one that is not a number, is
    // refused too.
    if (!(pressure < kMaxPressure)) continue;
    const float d = PASS_planar(PASS_pos(player), PASS_pos(q));
    const float turn = PASS_turnBetween(PASS_headingTo(PASS_pos(player), PASS_pos(q)), heading);
    // Pressure 0.1, turn 0.05 and distance 1800 cost 10, 10 and 4, a score of -24. Within the
    // limits the loss stays under about 76 (20 + 33.3 + 22.4), so the 1000 taken off below
    // outweighs all three terms together.
    float score = -100.0f * pressure - 200.0f * turn - 0.02f * std::fabs(d - kBestThrow);
    if (d < kMinThrow || d > kMaxThrow || turn > kCone) score -= 1000.0f;
    // Scores are normally negative while bestScore starts at 0, so the first candidate has to
    // enter through best < 0. On a tie the earlier one stays.
    if (best < 0 || score > bestScore) best = i, bestScore = score;
  }
  // The caller's *out is left untouched on failure.
  if (best < 0) return false;
  *out = cands[best];
  return true;
}
