/*
 * Predicts who reaches the ball first and decides whether another player should contest him.
 * TEAM_findChallenger joins the parts: BALL_findNextToucher names the expected toucher,
 * TEAM_findBallInterceptor picks a side's best candidate, and TEAM_shouldTeammateTakeOver or
 * TEAM_shouldChallenge judges between the two. A pending touch takes precedence over a predicted
 * intercept when the next toucher is sought. INTERCEPT_margins holds the reaction delay and lead
 * that these judgements share. Times are in ticks and headings in turns.
 */
#include "match/core/ballwinner.h"

#include <cmath>
#include <initializer_list>

#include "anim/body.h"
#include "match/core/aiaccess.h"
#include "match/core/ballstate.h"
#include "match/core/cpusupport.h"
#include "match/core/field.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/players/sniperkick.h"
#include "match/players/goaliestate.h"
#include "match/players/intercept.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/goaliestate.h"
#include "match/players/lookat.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/ballcontact.h"
#include "match/players/traptask.h"
#include "platform/settings.h"

InterceptMargins INTERCEPT_margins;

namespace {

constexpr float kReactionByLevel[4] = {4.0f, 7.0f, 12.0f, 15.0f};
constexpr float kLeadByLevel[4] = {0.0f, 5.0f, 10.0f, 15.0f};
constexpr float kReach = 80.0f;
// Stands for no intercept; being larger than real tick counts, it loses the comparisons without a
// special case.
constexpr float kNone = 10000.0f;
constexpr float kTwoPi = 6.28318530718f;

const float* Pos(const MatchPlayer* p) { return p->body->GetPosition(); }

bool InTask(const MatchPlayer* p, std::initializer_list<int> tasks) {
  for (int t : tasks)
    if (p->task == t) return true;
  return false;
}


void Intercept(const MatchPlayer* p, float* t1, float* t2, float* point) {
  // The defaults stand if the search writes nothing, so the caller then gets 10000 ticks and the
  // origin. Only t1 must be non-null.
  float at[3] = {0, 0, 0}, tick = kNone, reach = kNone;
  PASS_findPlayerIntercept(p, PLAYER_getSprintSpeed(p), kReach, at, &tick, &reach, false);
  *t1 = tick;
  if (t2) *t2 = reach;
  if (point)
    for (int i = 0; i < 3; ++i) point[i] = at[i];
}

int ReserveTicks(MatchPlayer** who, float* point) {
  MatchPlayer* p = nullptr;
  int32_t tick = 0;
  float at[3];
  if (!CONTACT_getPendingTouch(&p, &tick, at)) return -1;
  if (who) *who = p;
  if (point)
    for (int i = 0; i < 3; ++i) point[i] = at[i];
  // Relative to the current tick, so a touch whose tick has passed also comes out negative, like
  // the -1 for no pending touch.
  return tick - AI_getCurrentTick();
}


}  // namespace

// ---- challenge margins ---------------------------------------------------------

void INTERCEPT_setReactionLevel(int level) {
  // A level outside 0 to 3 leaves the margin as it was. The value is the number of ticks after a
  // kick before players react, so a higher level here reacts later; the reset value 7 is that of
  // level 1.
  if (level >= 0 && level <= 3) INTERCEPT_margins.reactionTicks = kReactionByLevel[level];
}
void INTERCEPT_resetReactionLevel() { INTERCEPT_margins.reactionTicks = 7.0f; }
void INTERCEPT_setLeadLevel(int level) {
  if (level >= 0 && level <= 3) INTERCEPT_margins.leadTicks = kLeadByLevel[level];
}
void INTERCEPT_resetLeadLevel() { INTERCEPT_margins.leadTicks = 5.0f; }
void TEAM_resetChallengeMargins() { INTERCEPT_margins = InterceptMargins{}; }

// ---- nearest players ------------------------------------------------------------

MatchPlayer* TEAM_findNearestTeammateTo(const MatchPlayer* p, float* point, bool forceFlag) {
  // Despite the name the result can be an opponent: both teams are searched, own side first, and a
  // tie keeps the earlier player. The caller's point is clamped in place, and one more than 160
  // outside the pitch gives null.
  const float hw = FIELD_pitch.halfWidth, hl = FIELD_pitch.halfLength;
  if (std::fabs(point[0]) > hw + 160.0f || std::fabs(point[2]) > hl + 160.0f) return nullptr;
  FIELD_clampToPitchWithMargin(&point[0], &point[2], 96.0f);
  MatchPlayer* best = nullptr;
  float bestD = 2.0f * FIELD_pitch.length * FIELD_pitch.length;
  const int own = p ? p->team->side : 0;
  const float extra = forceFlag ? static_cast<float>(Settings_GetInt("FORCE_TEAMMATE_ADVANTAGE") * 48) : 0.0f;
  for (int s = 0; s < 2; ++s) {
    const MatchTeam& team = AI_teams[s == 0 ? own : 1 - own];
    for (int i = 0; i < team.playerCount; ++i) {
      MatchPlayer* q = team.players[i];
      if (q == p || InTask(q, {44, 7, 36})) continue;
      if (s == 1 && q->positionIndex == 0) continue;
      // The advantage is added to a squared distance. With a setting of 2 it is 96, so a teammate
      // 10 away (100) beats an opponent 5 away (25 + 96 = 121).
      const float d = MATH_distanceSquaredXZ(Pos(q), point) + (s == 1 ? extra : 0.0f);
      if (d < bestD) {
        bestD = d;
        best = q;
      }
    }
  }
  return best;
}

float PLAYER_ticksToReach(const MatchPlayer* q, const float* point, float targetSpeed, float distance) {
  // A negative distance asks for it to be measured here, in the ground plane.
  if (distance < 0.0f) distance = std::sqrt(MATH_distanceSquaredXZ(Pos(q), point));
  return PLAYER_timeToTurnAndRun(distance, PLAYER_getHeadingTo(q, point), q->body->GetHeading(),
                                 q->body->speed, targetSpeed);
}

MatchPlayer* TEAM_findBallWinnerAt(const MatchPlayer* p, float* point) {
  const float hw = FIELD_pitch.halfWidth, hl = FIELD_pitch.halfLength;
  // Unlike TEAM_findNearestTeammateTo, a point far outside is used unclamped instead of giving
  // null.
  if (std::fabs(point[0]) < hw + 160.0f && std::fabs(point[2]) < hl + 160.0f)
    FIELD_clampToPitchWithMargin(&point[0], &point[2], 96.0f);
  const int own = p ? p->team->side : 0;
  MatchPlayer* target = PASS_getPassTargetPlayer();
  float best[2] = {60000.0f, 60000.0f};
  MatchPlayer* winner[2] = {nullptr, nullptr};
  for (int s = 0; s < 2; ++s) {
    const MatchTeam& team = AI_teams[s == 0 ? own : 1 - own];
    for (int i = 0; i < team.playerCount; ++i) {
      MatchPlayer* q = team.players[i];
      if (q == p || q->task == 44 || q->contactCountdown > 0 || InTask(q, {33, 34, 36})) continue;
      if (q->positionIndex == 0 && (s == 1 || std::fabs(point[2]) > hl)) continue;
      // The own side is scanned first, so an eligible pass target wins at once, with no times
      // compared against the opponents.
      if (s == 0 && target && q == target) return q;
      const float t = PLAYER_ticksToReach(q, point, q->body->topSpeed, -1.0f);
      if (t < best[s]) {
        best[s] = t;
        winner[s] = q;
      }
    }
  }
  // A side without a candidate keeps 60000. If only the opponents have one, at 40, then 59995 > 48
  // picks him; if neither has, the test fails and the own side's null is returned.
  return TEAM_isOpponentBallWinner(best[0], best[1]) ? winner[1] : winner[0];
}

// Favours the own side: against an opponent at 20 ticks the bar is 24, so an own time of 29 still
// wins and 30 loses.
bool TEAM_isOpponentBallWinner(float bestOwn, float bestOpp) { return bestOwn - 5.0f > 1.2f * bestOpp; }

// ---- ball-winner arbitration --------------------------------------------------------

int PASS_getCurrentReceiver() {
  // Yields a kind number, not a player; TEAM_shouldChallenge compares it with 2 and 4.
  return BALL_getKickReceiverValue();
}

bool TEAM_getReceiverTouchTicks(int side, int* ticksOut) {
  // Needs both a receiving player on the side and a pending touch that is not overdue; ticksOut is
  // written only on success.
  if (!TEAM_findReceivingPlayer(side)) return false;
  const int t = ReserveTicks(nullptr, nullptr);
  if (t < 0) return false;
  *ticksOut = t;
  return true;
}

float PLAYER_getInterceptTicks(const MatchPlayer* p) {
  float t = kNone;
  Intercept(p, &t, nullptr, nullptr);
  return t;
}

MatchPlayer* BALL_findNextToucher(int* reservedOut, float* ticksOut, float* ticks2Out, float* pointOut) {
  MatchPlayer* toucher = nullptr;
  float at[3];
  MatchPlayer* who = nullptr;
  int32_t tick = 0;
  // A pending touch settles the question without a search, and both times are then the same. All
  // four outputs must be valid pointers.
  if (CONTACT_getPendingTouch(&who, &tick, at)) {
    *reservedOut = 1;
    *ticksOut = *ticks2Out = static_cast<float>(tick - AI_getCurrentTick());
    for (int i = 0; i < 3; ++i) pointOut[i] = at[i];
    return who;
  }
  *reservedOut = 0;
  float t1[2] = {kNone, kNone}, t2[2] = {kNone, kNone}, point[2][3] = {};
  MatchPlayer* r[2];
  for (int s = 0; s < 2; ++s) {
    r[s] = TEAM_findReceivingPlayer(s);
    if (r[s]) Intercept(r[s], &t1[s], &t2[s], point[s]);
  }
  // The sooner receiver wins and a tie goes to side 0. With no receiver on either side this
  // returns null, 10000 ticks and the origin.
  const int s = t1[0] <= t1[1] ? 0 : 1;
  toucher = r[s];
  *ticksOut = t1[s];
  *ticks2Out = t2[s];
  for (int i = 0; i < 3; ++i) pointOut[i] = point[s][i];
  return toucher;
}

MatchPlayer* TEAM_findBallInterceptor(int side, float maxTicks, float trapBonus, float* ticksOut, float* ticks2Out,
                                      float* pointOut) {
  // The first ball sample is at tick 10, so a shorter window has nothing to test. The outputs stay
  // untouched on this return and when nobody is marked, so callers set them beforehand.
  if (maxTicks <= 10.0f) return nullptr;
  const MatchTeam& team = AI_teams[side];
  MatchPlayer* candidates[TEAM_PLAYERS];
  int marks[TEAM_PLAYERS];
  int count = 0;
  for (int i = 0; i < team.playerCount; ++i) {
    MatchPlayer* q = team.players[i];
    if (q->positionIndex == 0 || q->contactCountdown > 0 || InTask(q, {44, 36, 33, 34, 37, 45, 47, 39})) continue;
    marks[count] = 0;
    candidates[count++] = q;
  }
  int marked = 0;
  // A coarse filter ahead of the costlier intercept search: every 10 ticks, up to 190, it marks
  // players within 9 units a tick plus 48 of the ball, 138 at tick 10 and 228 at tick 20. Three
  // marks end the sampling, but one sample can mark more than that.
  for (int n = 10; n < maxTicks && n <= 199 && marked < 3; n += 10) {
    float ball[3];
    if (BALL_predictPosition(n, true, ball) == 0) break;
    const float reach = 9.0f * static_cast<float>(n) + 48.0f;
    for (int i = 0; i < count; ++i) {
      if (marks[i] != 0) continue;
      if (MATH_distanceSquaredXZ(Pos(candidates[i]), ball) < reach * reach) {
        marks[i] = n;
        ++marked;
      }
    }
  }
  if (marked == 0) return nullptr;
  MatchPlayer* best = nullptr;
  float best1 = kNone, best2 = kNone, bestPoint[3] = {0, 0, 0};
  for (int i = 0; i < count; ++i) {
    if (marks[i] == 0) continue;
    float t1, t2, at[3];
    Intercept(candidates[i], &t1, &t2, at);
    // The bonus makes a player in task 28 look quicker, and the times handed back keep the
    // deduction. They are not checked against maxTicks, which bounds only the sampling.
    const float bonus = candidates[i]->task == 28 ? trapBonus : 0.0f;
    t1 -= bonus;
    t2 -= bonus;
    if (t1 < best1 || (t1 == best1 && t2 < best2)) {
      best = candidates[i];
      best1 = t1;
      best2 = t2;
      for (int k = 0; k < 3; ++k) bestPoint[k] = at[k];
    }
  }
  if (ticksOut) *ticksOut = best1;
  if (ticks2Out) *ticks2Out = best2;
  if (pointOut)
    for (int k = 0; k < 3; ++k) pointOut[k] = bestPoint[k];
  return best;
}

MatchPlayer* BALL_findBestInterceptor(float maxTicks, float* ticksOut) {
  float t[2] = {kNone, kNone};
  MatchPlayer* b[2];
  for (int s = 0; s < 2; ++s) b[s] = TEAM_findBallInterceptor(s, maxTicks, 5.0f, &t[s], nullptr, nullptr);
  // Equal times go to side 1; with no candidate on either side the result is null and 10000 ticks.
  const int s = b[0] && (!b[1] || t[0] < t[1]) ? 0 : 1;
  if (ticksOut) *ticksOut = t[s];
  return b[s];
}

bool TEAM_shouldTeammateTakeOver(const MatchPlayer* p, float tp, float tq) {
  // A player already receiving, or in a contact animation, keeps the ball whatever the times say.
  if (CONTACT_getReceiveState(p)) return false;
  const Animation::AnimationController* c = p->body->GetCurrent();
  if (c && c->GetType() == Animation::ANIMCTRL_CONTACT) return false;
  const KickAnnotation& r = CONTACT_kickAnnotation;
  // Counts only when the note belongs to the current kick and names the intended receiver. A
  // teammate must then be 30 ticks quicker instead of 20: with tp 45 and tq 20 he takes over
  // normally (40 < 45) but not here (50).
  const bool through = r.serial == BALL_state.kickSerial && r.kind == 4 && BALL_state.intendedReceiver &&
                       r.receiver == BALL_state.intendedReceiver;
  const float extra = through ? 30.0f : 20.0f;
  return static_cast<float>(BALL_state.ticksSinceLaunch) >= INTERCEPT_margins.reactionTicks && tp > 30.0f &&
         tq + extra < tp;
}

bool TEAM_shouldChallenge(const MatchPlayer* q, float tq, float tq2, const MatchPlayer* p, float tp,
                          const float* point) {
  const float flight = static_cast<float>(BALL_state.ticksSinceLaunch);
  // Tiredness lengthens the delay: energy 0.5 with 7 reaction ticks gives 10.
  float limit = (1.0f - q->energy) * 6.0f + INTERCEPT_margins.reactionTicks;
  const int c = PLAYER_getAttributeGrade(q, 26) == 3 ? 10 : 0;
  const float e = std::fabs(MATH_wrapTurn(q->body->GetHeading() - PLAYER_getHeadingToBall(q)));
  // Drawn on every call, before any return; moving it below one would change how many random
  // numbers are used. A low draw cuts the delay to 1 tick for a player who faces within 0.375 turn
  // of the ball.
  const int r = static_cast<int>(SIMRAND_range(0, 100));
  if (r <= c && limit > flight && e < 0.375f) limit = 1.0f;
  if (flight <= limit) return false;
  const MathVec3 at{point[0], point[1], point[2]};
  const int ownEnd = q->team->attackDir == 1 ? 1 : 0;
  // Past the delay, a meeting point in either penalty area is contested regardless of the times.
  if (FIELD_isInPenaltyAreaAtEnd(ownEnd, at) || FIELD_isInPenaltyAreaAtEnd(1 - ownEnd, at)) return true;
  // For a high ball that has not bounced, q's second time counts too. With tq 20 and tq2 40, a tp
  // of 45 is contested and one of 30 is not; other cases go on to the margin test.
  if (CPU_ballHeight() > 112.0f && BALL_state.bounceCounter == 0) {
    if (tp >= tq2 && tq2 - tq > 15.0f) return true;
    if (tp - tq > 0.0f && tp - tq < 15.0f) return false;
    if (tp < tq2 - 5.0f) return false;
  }
  if (tq > tp) return false;
  float margin = INTERCEPT_margins.leadTicks;
  const float pToBall = PLAYER_getHeadingToBall(p);
  const float pToQ = PLAYER_getHeadingToPlayer(p, q);
  const float qToBall = PLAYER_getHeadingToBall(q);
  // The ball and q lie on opposite sides of p, and p stands within 32 of q's line to the ball, so
  // he blocks the way and q needs 15 ticks more.
  if (std::fabs(MATH_wrapTurn(pToBall - pToQ)) > 0.25f &&
      std::sin(std::fabs(MATH_wrapTurn(pToBall - qToBall)) * kTwoPi) * PLAYER_getDistanceToBall(p) < 32.0f)
    margin += 15.0f;
  // Facing away costs more the further q must turn: at half a turn it adds 0.125 * 40 + 5 = 10
  // ticks.
  if (e > 0.375f) margin += (e - 0.375f) * 40.0f + 5.0f;
  const int kind = PASS_getCurrentReceiver();
  if ((kind == 2 || kind == 4) && CPU_attackDepth(p, Pos(p)[2]) > FIELD_pitch.length / 6.0f) margin += 5.0f;
  if (CPU_attackDepth(q, Pos(q)[2]) < -FIELD_pitch.length / 6.0f) {
    const float ownLine = q->team->attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
    if (std::fabs(ownLine - Pos(p)[2]) < std::fabs(ownLine - Pos(q)[2]) && margin < 5.0f) margin = 5.0f;
  }
  const int side = q->team->side;
  // Applied after the additions, so a trailing side halves the whole margin: 5 + 15 becomes 10.
  if (STATS_block.scores[side] < STATS_block.scores[1 - side] && margin > 0.0f) margin *= 0.5f;
  if (tp >= tq + margin) return true;
  // A last chance for a close, low ball: q is moved straight along his target heading, and he
  // challenges if he comes within 48 of the ball before it has travelled as far as the point where
  // p would meet it.
  if (tq <= 20.0f && BALL_state.position[1] < 32.0f) {
    const float speed = AI_getPlayerSpeed(q);
    const float a = q->body->GetTargetHeading() * kTwoPi;
    const float pointToBall = MATH_distanceSquaredXZ(point, BALL_state.position);
    for (int n = 2; n <= 18; n += 2) {
      float ball[3];
      BALL_predictPosition(n, true, ball);
      const float run = static_cast<float>(n) * speed;
      const float moved[3] = {Pos(q)[0] + std::sin(a) * run, 0.0f, Pos(q)[2] + std::cos(a) * run};
      if (MATH_distanceSquaredXZ(moved, ball) < 48.0f * 48.0f &&
          MATH_distanceSquaredXZ(ball, BALL_state.position) < pointToBall)
        return true;
    }
  }
  return false;
}

MatchPlayer* TEAM_findChallenger(int side) {
  int reserved = 0;
  float tp = kNone, tp2 = kNone, x[3] = {0, 0, 0};
  MatchPlayer* p = BALL_findNextToucher(&reserved, &tp, &tp2, x);
  float tq = kNone, tq2 = kNone, qPoint[3];
  // The toucher's time bounds the search, so a touch due within 10 ticks yields no challenger;
  // without a toucher the bound is 10000.
  MatchPlayer* q = TEAM_findBallInterceptor(side, tp, 5.0f, &tq, &tq2, qPoint);
  if (!q) return nullptr;
  if (!p || q == p) return q;
  bool decision;
  if (p->team == q->team) {
    decision = TEAM_shouldTeammateTakeOver(p, tp, tq);
  } else {
    if (reserved) {
      // An opponent may get there before his booked touch, so the sooner time is the one to beat.
      float t1 = kNone;
      Intercept(p, &t1, nullptr, nullptr);
      if (t1 < tp) tp = t1;
    }
    decision = TEAM_shouldChallenge(q, tq, tq2, p, tp, x);
  }
  if (!decision) return nullptr;
  const MatchPlayer* keeper = q->team->goalkeeper;
  if (keeper) {
    // A goalkeeper on q's team due to act in 1 to 19 ticks calls the challenge off. The earlier
    // return of q, with no rival toucher, skips this check.
    const int ahead = GOALIE_getActionTick(keeper) - AI_getCurrentTick();
    if (ahead >= 1 && ahead <= 19) return nullptr;
  }
  return q;
}

void TEAM_alertInterceptor(MatchPlayer* p) {
  const int other = 1 - p->team->side;
  const int level = Settings_GetInt("OPTIONS/DIFFICULTY_LEVEL");
  // A side with no human controllers waits longer on difficulty 0 and 1: with 7 reaction ticks, 12
  // after the kick instead of 9.
  const float lead = AI_teams[other].humanControllers == 0 && (level == 0 || level == 1) ? 5.0f : 2.0f;
  if (static_cast<float>(BALL_state.ticksSinceLaunch) < lead + INTERCEPT_margins.reactionTicks) return;
  if (TEAM_findReceivingPlayer(other)) return;
  int t = ReserveTicks(nullptr, nullptr);
  if (t == -1) {
    // The second reception record: a pass sent to a point for a player.
    if (BALL_state.receptionRecords[4] != BALL_state.kickSerial) return;
    t = static_cast<int>(PLAYER_getInterceptTicks(p));
  }
  if (t < 20) return;
  float ts = kNone;
  MatchPlayer* s = TEAM_findBallInterceptor(other, static_cast<float>(t), 5.0f, &ts, nullptr, nullptr);
  // The interceptor must beat the touch by more than 10 ticks: with t at 35 a ts of 20 qualifies,
  // but a player in task 31 is left alone until t exceeds 39.
  if (s && static_cast<float>(t) > ts + 10.0f && (t > 39 || ts >= 40.0f || s->task != 31))
    TRAP_chooseStandAnimation(s, 0);
}

bool PLAYER_shouldChaseBall(MatchPlayer* p) {
  const float tp = PLAYER_getInterceptTicks(p);
  const int side = p->team->side;
  const bool mine = TEAM_findReceivingPlayer(side) != nullptr;
  const bool theirs = TEAM_findReceivingPlayer(1 - side) != nullptr;
  if (mine) return false;
  if (theirs) {
    if (BALL_getOwner()) return false;
    int t = 0;
    // An opposing receiver who touches the ball more than 10 ticks before p could is not chased.
    if (TEAM_getReceiverTouchTicks(1 - side, &t) && static_cast<float>(t) + 10.0f < tp) return false;
    return true;
  }
  float tb = kNone;
  MatchPlayer* b = BALL_findBestInterceptor(150.0f, &tb);
  if (b && tb + 15.0f < tp) {
    // This query has a side effect: the quicker player, from either team, may be given a stand
    // animation, so calling it is not free of consequences.
    if (b->task == 3 || b->task == 31) TRAP_chooseStandAnimation(b, 0);
    return false;
  }
  return true;
}
