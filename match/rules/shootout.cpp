/*
 * Runs a penalty shoot-out from its first spot placement to the decided result. RULES_startPeriod
 * clears the record and readies the ball. The referee's watch then ends a kick by posting an
 * event, and the goal and miss handlers both pass the outcome to RULES_nextShootoutKick. That
 * function books the kick, looks for a winner and, if there is none, hands over to the other team;
 * the handlers then either settle the match or ready the spot again. The score lives in
 * STATS_block.shootout, the kickers and watch timing in RULES_shootoutKickers.
 */
#include "match/rules/shootout.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/stats.h"
#include "match/players/playerreset.h"
#include "match/players/saveplan.h"
#include "match/rules/clock.h"
#include "match/rules/officials.h"
#include "match/rules/restarts.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/referee.h"
#include "platform/settings.h"

ShootoutKickers RULES_shootoutKickers = {};

namespace {

constexpr int32_t kKicksEach = 5;
constexpr int32_t kEventMiss = 16;
constexpr int32_t kEventKickDone = 38;
constexpr int32_t kEventRefereePosition = 60;
constexpr int32_t kEventWatchOver = 50;
constexpr int32_t kWatchTicks = 150;
constexpr float kBeyond = 48.0f;

int32_t OnPitch(int team) {
  const int32_t n = AI_teams[team].playerCount;
  // Clamped because the result bounds the loops and slots over arrays of TEAM_PLAYERS entries.
  return n < 0 ? 0 : n > TEAM_PLAYERS ? TEAM_PLAYERS : n;
}

// Bit 0 is the team index itself, so the masked flags can be used directly as 0 or 1.
int32_t Kicking() { return static_cast<int32_t>(RULES_shootout().flags & SHOOTOUTF_TEAM); }

// Call this after the team bit and kicker slot have moved on, since the new kicker is looked up
// from them. After a deciding kick neither moves, so previous and current end up the same player.
void NextKicker() {
  RULES_shootoutKickers.previous = RULES_shootoutKickers.current;
  RULES_shootoutKickers.current = RULES_getShootoutKicker(Kicking());
}

// Event 60 carries where the referee stands.
void PostRefereePosition() {
  // Coordinates are copied bit for bit into the words, not converted. Without a referee body the
  // event still goes out, with zeros.
  EventPlayerRecord r{};
  if (const PlayerBody* b = REFEREE_getBody())
    for (int i = 0; i < 3; ++i) std::memcpy(&r.words[i], &b->GetPosition()[i], sizeof(float));
  EVENT_post(kEventRefereePosition, &r, sizeof r);
}

// The spot is ready for the next kick.
void SpotForNextKick() {
  RULES_getShootoutSpot(AI_state.restartBall);
  AI_state.pendingRestart = GAMESTATE_SHOOTOUT;
}

}  // namespace

ShootoutRecord& RULES_shootout() { return STATS_block.shootout; }

void RULES_getShootoutSpot(float* out) {
  // A shoot-out kick is taken at the kicking team's own end, as every
  // restart of its kind is set up; both teams share one end in a shoot-out,
  // so every kick, and its watch, is at that one goal. Team attackDir 0
  // defends -z, the end of spot 0.
  const MathVec3& s = FIELD_pitch.penaltySpots[AI_teams[1].attackDir == 0 ? 0 : 1];
  out[0] = s.x;
  out[1] = 0.0f;
  out[2] = s.z;
}

void RULES_orderShootoutKickers() {
  ShootoutRecord& so = RULES_shootout();
  for (int team = 0; team < 2; ++team) {
    const int32_t n = OnPitch(team);
    // With 11 players slot 0 holds index 10 and slot 10 holds index 0; slots past the count hold
    // -1, which the lookup turns into null.
    for (int32_t k = 0; k < TEAM_PLAYERS; ++k) so.order[team][k] = k < n ? n - 1 - k : -1;
  }
}

MatchPlayer* RULES_getShootoutKicker(int team) {
  if (team != 0 && team != 1) return nullptr;
  const ShootoutRecord& so = RULES_shootout();
  const int32_t slot = so.kickerIndex[team];
  if (OnPitch(team) == 0 || slot < 0 || slot >= TEAM_PLAYERS) return nullptr;
  const int32_t at = so.order[team][slot];
  // The order is built at reset, so the index is checked again against the present player count.
  return at >= 0 && at < OnPitch(team) ? AI_teams[team].players[at] : nullptr;
}

void RULES_resetShootout() {
  ShootoutRecord& so = RULES_shootout();
  so = ShootoutRecord{};
  // Zero would read as a win for team 0, so the cleared record needs this set explicitly.
  so.winningSide = NO_TEAM;
  RULES_orderShootoutKickers();
  so.kicksLeft[0] = so.kicksLeft[1] = kKicksEach;
  so.firstTeam = 1;
  so.flags = 1;
  so.kickerIndex[1] = 0;
  RULES_shootoutKickers = ShootoutKickers{};
  // Needs the order and team 1's slot already filled in above.
  RULES_shootoutKickers.current = RULES_getShootoutKicker(1);
  so.marks[1][0] = 3;
}

void RULES_startPeriod() {
  AI_state.restartTeam = 1;
  RULES_resetShootout();
  RULES_flags |= RULESF_SHOOTOUT;

  // Fills restartBall, which the ball placement below reads; the focus in turn reads the placed
  // ball.
  SpotForNextKick();
  BALL_place(AI_state.restartBall);
  AI_state.focus = BALL_getState().position;
  AI_state.focusValid = 1;
  // Team 1 kicks first, so team 0's goalkeeper faces the opening kick.
  if (MatchPlayer* keeper = AI_teams[0].goalkeeper) PLAYER_reset(keeper, nullptr, GAMESTATE_SHOOTOUT, 0);
  RULES_setFlowPhase(0);
  AI_setGameState(GAMESTATE_PERIODSTART, 1);
}

int32_t RULES_nextShootoutKick(bool scored) {
  ShootoutRecord& so = RULES_shootout();
  // Once decided, further calls change nothing and return the same winner.
  if (so.flags & SHOOTOUTF_DECIDED) return so.winningSide;
  const int32_t t = Kicking(), o = 1 - t;
  --so.kicksLeft[t];
  // Read before NextKicker replaces him; with no kicker the event is recorded under player id 0.
  const MatchPlayer* kicker = RULES_shootoutKickers.current;
  STATS_recordPlayerEvent(t, kicker ? kicker->playerId : 0, !scored, false, so.kickNumber, false);
  const int32_t mark = so.kickNumber % kKicksEach;
  if (scored) ++so.goals[t];
  so.marks[t][mark] = scored ? 2 : 1;

  int32_t winner = NO_TEAM;
  // Both sides are tested because a goal can win for the kicker and a miss can win for the other
  // team. At 3-0 with two kicks left each, 3 > 0 + 2 ends it.
  if (so.goals[t] > so.goals[o] + so.kicksLeft[o]) winner = t;
  if (so.goals[o] > so.goals[t] + so.kicksLeft[t]) winner = o;
  if (winner != NO_TEAM) {
    so.flags |= SHOOTOUTF_DECIDED;
    so.winningSide = winner;
    if (Settings_GetInt("OPTIONS/MLSGAME") != 0 && Settings_GetInt("OPTIONS/BESTOF3FINALGAME") != 0) {
      STATS_block.scores[winner] = 1;
      STATS_block.scores[1 - winner] = 0;
    } else {
      ++STATS_block.scores[winner];
    }
    so.flags &= ~(SHOOTOUTF_GOAL_WINS | SHOOTOUTF_MISS_LOSES);
  } else {
    // Sudden death: one more kick each at a time.
    if (so.kicksLeft[t] == 0 && so.kicksLeft[o] == 0) so.kicksLeft[t] = so.kicksLeft[o] = 1;
    so.flags = (so.flags & ~SHOOTOUTF_TEAM) | static_cast<uint32_t>(o);
    // Both kicks of a round share one number; it advances when the first team's turn returns. The
    // marks are wiped at 5, 10 and so on, before the new "to kick next" mark is set.
    if (o == so.firstTeam) {
      ++so.kickNumber;
      if (so.kickNumber % kKicksEach == 0)
        for (auto& row : so.marks)
          for (int32_t& m : row) m = 0;
    }
    const int32_t n = OnPitch(o);
    // Kick number 12 with 11 players gives slot 1, so the order starts again once everyone has
    // kicked.
    so.kickerIndex[o] = n > 0 ? so.kickNumber % n : 0;
    so.marks[o][so.kickNumber % kKicksEach] = 3;
    so.flags &= ~(SHOOTOUTF_GOAL_WINS | SHOOTOUTF_MISS_LOSES);
    // Both forecasts are for the team about to kick. In sudden death at 5-4 with the trailing side
    // to kick, a miss loses (4 + 1 - 1 < 5), but a goal only levels (5 + 0 is not below 4 + 1).
    if (so.goals[t] + so.kicksLeft[t] < so.goals[o] + 1) so.flags |= SHOOTOUTF_GOAL_WINS;
    if (so.goals[o] + so.kicksLeft[o] - 1 < so.goals[t]) so.flags |= SHOOTOUTF_MISS_LOSES;
  }
  NextKicker();
  return winner;
}

void RULES_onShootoutGoal(int32_t team) {
  GOALIE_logGoal(team, 0);
  // Set before the kick is booked, because booking it may flip the team bit.
  RULES_shootoutKickers.watchTeam = team;
  const int32_t winner = RULES_nextShootoutKick(true);
  // Kicking() now names the next team, or still the same one if this kick decided the shoot-out.
  AI_state.restartTeam = Kicking();
  if (winner != NO_TEAM) {
    AI_clock.periodFlags |= CLOCKF_STOPPED;
    RULES_setFlowPhase(9);
    RULES_postGoalEvents();
    AI_setGameState(GAMESTATE_WHISTLE, Kicking());
    RULES_decideResult(winner);
    return;
  }
  RULES_setFlowPhase(1);
  AI_state.pendingRestart = GAMESTATE_SHOOTOUT;
  RULES_postGoalEvents();
  SpotForNextKick();
  AI_setGameState(GAMESTATE_WHISTLE, Kicking());
  REFEREE_setState(6);
}

void RULES_onShootoutMiss(int32_t eventId) {
  RULES_shootoutKickers.watchTeam = 1 - Kicking();
  const int32_t winner = RULES_nextShootoutKick(false);
  AI_state.restartTeam = Kicking();
  // Event 50 is what the referee's watch posts when it ends a kick.
  if (eventId == 48 || eventId == 49 || eventId == 50) PostRefereePosition();
  EVENT_post(kEventMiss);
  if (winner != NO_TEAM) {
    AI_clock.periodFlags |= CLOCKF_STOPPED;
    AI_setGameState(GAMESTATE_WHISTLE, Kicking());
    RULES_setFlowPhase(9);
    RULES_decideResult(winner);
    EVENT_post(kEventKickDone);
    return;
  }
  SpotForNextKick();
  RULES_setFlowPhase(0);
  AI_state.pendingRestart = GAMESTATE_SHOOTOUT;
  AI_setGameState(GAMESTATE_WHISTLE, Kicking());
  REFEREE_moveForRestart(GAMESTATE_SHOOTOUT);
  REFEREE_setState(15);
  EVENT_post(kEventKickDone);
}

// ---- the kick watch (referee state 11) ---------------------------------------

bool RULES_isKickOver(const float* ball, const float* velocity, float goalZ) {
  // The sign lets one test serve both ends: with goalZ -1000 and the ball at -1050, the distance
  // beyond is 50, over the limit of 48.
  const float toward = goalZ >= 0.0f ? 1.0f : -1.0f;
  if (std::fabs(ball[0]) > FIELD_pitch.halfGoalWidth + 16.0f) return true;
  if (toward * (ball[2] - goalZ) > kBeyond) return true;
  return toward * velocity[2] < 0.0f;
}

void REFEREE_startShootoutWatch(int32_t team) {
  RULES_shootoutKickers.watchTeam = team;
  // Start of the count for both the stopped-ball delay and the tick limit.
  RULES_shootoutKickers.watchTick = AI_clock.matchTick;
  REFEREE_setState(11);
}

void REFEREE_watchShootoutKick() {
  ShootoutKickers& k = RULES_shootoutKickers;
  if (k.watchFlags & 1) {
    REFEREE_setState(12);
    return;
  }
  const BallState& ball = BALL_getState();
  float spot[3];
  RULES_getShootoutSpot(spot);
  const float goalZ = spot[2] >= 0.0f ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  const float toward = goalZ >= 0.0f ? 1.0f : -1.0f;
  const float* p = ball.position;
  const MatchPlayer* owner = BALL_getOwner();
  // The taker's own touch skips the RULES_isKickOver test, so his shot gets the wider side limit
  // of 48 instead of 16.
  const MatchPlayer* toucher = ball.lastKicker;
  // The delay keeps a ball still at rest as the watch begins from counting as stopped.
  const bool stopped = ball.velocity[0] == 0.0f && ball.velocity[1] == 0.0f && ball.velocity[2] == 0.0f &&
                       AI_clock.matchTick - k.watchTick > 1;
  // Anyone holding the ball after the strike ends the kick: the taker's own
  // rebound must not count.
  const bool over = toward * (p[2] - goalZ) > kBeyond || std::fabs(p[0]) > FIELD_pitch.halfGoalWidth + kBeyond ||
                    stopped || owner != nullptr ||
                    (toucher && toucher != k.current && RULES_isKickOver(p, ball.velocity, goalZ)) ||
                    AI_clock.matchTick - k.watchTick >= kWatchTicks;
  if (!over) return;
  REFEREE_setState(12);
  EventPlayerRecord r{};
  EVENT_post(kEventWatchOver, &r, sizeof r);
}
