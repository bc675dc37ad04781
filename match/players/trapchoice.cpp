/*
 * Picks the trap a player starts this tick by trying table records one after another and stopping
 * at the first that starts, so the order of the tries is the behaviour: moving one changes which
 * trap wins. TRAP_chooseTrap leads: it predicts the ball, may store a clearance, settles the star
 * flag, then splits on the player's speed. Slow players go through the standing lists, faster ones
 * through the turn cases or Running, which passes on to the overhead, foot, ground and sliding
 * lists, with Tail as the last resort. Table records go through Try, so the hook sees them in
 * order. The ball's state and the last kick's note are read as shared globals.
 */
#include "match/players/trapchoice.h"

#include <cfloat>
#include <cmath>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchteam.h"
#include "match/players/contactanim.h"
#include "match/players/firsttime.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/receivescratch.h"
#include "match/players/ballcontact.h"
#include "match/players/skill.h"
#include "match/players/aerial.h"
#include "match/players/traptouch.h"
#include "match/players/firsttry.h"
#include "platform/math.h"

namespace {

TrapTryFn g_try = nullptr;

constexpr float kSlow = 3.0f;     // below: the standing choices
constexpr float kStill = 1.0f;    // at or below: the aerial reception is asked
constexpr float kReach = 240.0f;  // farther from the ball 8 ticks on: nothing this tick
// A third of a turn, 120 degrees.
constexpr float kOpponentAngle = 1.0f / 3.0f;
constexpr float kRunningBearing = 0.30555555f;  // 110 degrees
constexpr float kBand7 = 8.0f;                  // up to: the 7SP and 3SP sets, above the 9SP
constexpr float kBand3 = 5.0f;                  // up to: the 3SP ground traps first
constexpr float kTightBallSpeed = 10.0f;
constexpr float kTightHeight = 32.0f;
constexpr float kOverheadCone = 0.125f;
constexpr float kOverheadHeight = 8.0f;
constexpr int kAttributeBallControl = 5;
constexpr float kRandomScale = 65535.0f;
constexpr int kSoonTicks = 20;
constexpr float kSlideSpaceAttacking = 192.0f;
constexpr float kSlideSpace = 288.0f;
constexpr float kSlideSpaceNearGoal = 480.0f;
constexpr float kSlideGoalReach = 1440.0f;

bool Try(MatchPlayer* p, int index, bool checkAlternative = false) {
  const ContactAnimation* r = &TrapAnimationTable[index];
  return g_try ? g_try(p, r, checkAlternative) : TRAP_tryRecord(p, r, checkAlternative);
}

// Tries the records in order; true at the first started.
template <int N>
bool TryEach(MatchPlayer* p, const int (&indices)[N]) {
  // The braced lists at the calls bind to a temporary array that lives until the call returns, and
  // N is deduced from their length, so records can be added without a count to keep in step.
  for (int i : indices)
    if (Try(p, i)) return true;
  return false;
}

float Speed(const MatchPlayer* p) { return p->body->speed; }

// How far the point lies toward the goal the player's team attacks.
float Depth(const MatchPlayer* p, float z) { return p->team->attackDir == 1 ? -z : z; }
// Matches the sign in Depth: attackDir 0 attacks toward positive z, end 1, and attackDir 1 toward
// negative z, end 0. One minus the result is his own end.
int AttackedEnd(const MatchPlayer* p) { return p->team->attackDir == 0 ? 1 : 0; }
bool InAttackingThird(const MatchPlayer* p) {
  // Depth is measured from the centre, so on a pitch 6000 long the third begins at 1000, which
  // leaves 2000 to the goal line at 3000.
  return Depth(p, p->body->GetPosition()[2]) > FIELD_pitch.length / 6.0f;
}

// Ticks ahead of a marked event of the ball's prediction, -1 when none. The
// first marked event is the first bounce, the second the ball leaving the
// pitch.
int MarkedEventAhead(int slot) {
  const int e = BALL_state.prediction.eventTicks[slot];
  // Event ticks count from the launch: an event at 50 with 30 ticks gone is 20 ahead. One already
  // past also comes out zero or negative, so callers must test for at least 1, not just for -1.
  return e < 0 ? -1 : e - BALL_state.ticksSinceLaunch;
}

// 6. The tight traps for a fast ball along the ground, or a high ball at a
// slow player.
bool Tail(MatchPlayer* p, int ft, bool slow) {
  if (BALL_state.horizontalSpeed > kTightBallSpeed || (slow && AI_getMaxOfPair() > kTightHeight))
    return Try(p, TRAPG_TIGHT + ft) || Try(p, TRAPR_FOOT_0_CLOSE);
  return false;
}

bool SideTraps(MatchPlayer* p) {
  return TryEach(p, {TRAPR_SSL_FOOT_G, TRAPR_SSL_CLOSE_FOOT_G, TRAPR_SSR_FOOT_G, TRAPR_SSR_CLOSE_FOOT_G});
}

// 5. The running traps by speed band.
bool Running(MatchPlayer* p, int ft, bool star) {
  int direction = 0, behind = 2;
  TRAP_classifyBallDirection(p, &direction, &behind);
  // Direction 0 to 2 and ft 0 or 1 give 0 to 5, one group of six. Direction 2 with a first touch
  // is 5, and TRAPG_7SP_FOOT + 5 is 29, the last record before TRAPG_7SP_CLOSE.
  const int idx = 2 * direction + ft;
  const float bearing = Animation::WrapTurn(PLAYER_getHeadingToBall(p) - p->body->GetHeading());
  // Asked before the bearing limit, so a ball more than 110 degrees off his heading can still be
  // taken overhead.
  if (TRAP_tryOverheadTraps(p, bearing)) return true;
  if (std::fabs(bearing) < kRunningBearing) {
    if (Speed(p) <= kBand7) {
      if (ft && star) {
        if (BALL_state.launchRandom == 0) {
          if (Try(p, TRAPR_7SP_STAR_135_180, true)) return true;
        } else if (Try(p, TRAPR_7SP_STAR_45L_180L, true) || Try(p, TRAPR_7SP_STAR_45R_180R, true)) {
          return true;
        }
      }
      if (TryEach(p,
                  {TRAPG_7SP_FOOT + idx, TRAPG_7SP_CLOSE + idx, TRAPG_3SP_FOOT + idx, TRAPG_3SP_CLOSE + idx}))
        return true;
    } else if (TryEach(p, {TRAPG_9SP_FOOT + idx, TRAPG_9SP_CLOSE + idx})) {
      return true;
    }
  }
  return TRAP_tryRunningTraps(p, direction, behind, ft) || Tail(p, ft, false);
}

// A first-time kick or aerial reception has started; when the clearance
// stored its request this tick, it is the clearance that plays.
bool Played(bool clearing) {
  if (clearing) ++FIRSTTIME_stats().clearancesPlayed;
  return true;
}

}  // namespace

void TRAP_setTryHook(TrapTryFn fn) { g_try = fn; }

void TRAP_classifyBallDirectionFor(float ballHeading, float targetHeading, float playerSpeed, float ballSpeed,
                                   int* direction, int* behind) {
  const float x = Animation::WrapTurn(ballHeading - targetHeading);
  *direction = 0;
  *behind = 2;
  // In degrees the limits are 135 and 30. Headings 0.05 and 0.95 differ by -0.9, which wraps to
  // 0.1: direction 2, but behind stays 2 because 0.1 is over 1/12. A difference of 0.05 gives
  // direction 2 and behind 1.
  if (std::fabs(x) < 0.375f && playerSpeed <= ballSpeed) {
    *direction = x >= 0.0f ? 2 : 1;
    if (std::fabs(x) < 1.0f / 12.0f) *behind = x >= 0.0f ? 1 : 0;
  }
}

void TRAP_classifyBallDirection(const MatchPlayer* player, int* direction, int* behind) {
  TRAP_classifyBallDirectionFor(BALL_state.travelHeading, player->body->GetTargetHeading(),
                                player->body->speed, BALL_state.horizontalSpeed, direction, behind);
}

bool TRAP_tryStandingTraps(MatchPlayer* player, int ft) {
  // Adding only ft to the 3SP group picks its direction 0 pair, since no ball direction is
  // classified for a standing player.
  return TryEach(player, {TRAPG_STANDING_GROUND + ft, TRAPG_3SP_GROUND + ft}) || SideTraps(player);
}

bool TRAP_tryRunningTraps(MatchPlayer* player, int direction, int behind, int ft) {
  const int idx = 2 * direction + ft;
  if (PLAYER_hasFakeShotFlag(player) && Try(player, TRAPR_FAKE_SHOT)) return true;
  const float v = Speed(player);
  if (v <= kBand3) return TryEach(player, {TRAPG_3SP_GROUND + idx, TRAPG_7SP_GROUND + idx});
  if (v <= kBand7) {
    // The behind groups hold two records each, so the value 2 must never be added:
    // TRAPG_7SP_BEHIND + 2 is already the first 9SP record.
    if (behind != 2 && TryEach(player, {TRAPG_7SP_BEHIND + behind, TRAPG_9SP_BEHIND + behind})) return true;
    return TryEach(player, {TRAPG_7SP_GROUND + idx, TRAPG_3SP_GROUND + idx});
  }
  if (behind == 2) {
    if (TRAP_trySliding(player, direction)) return true;
  } else if (TryEach(player, {TRAPG_9SP_BEHIND + behind, TRAPG_7SP_BEHIND + behind})) {
    return true;
  }
  return TryEach(player, {TRAPG_9SP_GROUND + idx, TRAPG_7SP_GROUND + idx});
}

bool TRAP_tryOverheadTraps(MatchPlayer* player, float bearing) {
  const float v = Speed(player);
  // The ball must travel within 45 degrees of the way he faces and be at least as fast as he is
  // along the ground, or it could not come past him from behind.
  if (std::fabs(Animation::WrapTurn(BALL_state.travelHeading - player->body->GetHeading())) > kOverheadCone ||
      AI_getMaxOfPair() < kOverheadHeight || BALL_state.horizontalSpeed < v)
    return false;
  const bool right = bearing <= 0.0f;
  const int r7 = right ? TRAPR_7SP_OVERHEAD_R : TRAPR_7SP_OVERHEAD_L;
  const int r9 = right ? TRAPR_9SP_OVERHEAD_R : TRAPR_9SP_OVERHEAD_L;
  // Both bands are tried, his own first, so a record of the other band can still start when his
  // own does not.
  return v <= kBand7 ? TryEach(player, {r7, r9}) : TryEach(player, {r9, r7});
}

bool TRAP_trySliding(MatchPlayer* player, int direction) {
  MatchPlayer* last = BALL_getLastPlayer();
  if (!last || !player->team) return false;
  const MatchPlayer* opp = PLAYER_findNearestOpponentByCell(player);
  // With no opponent found the distance is the largest float, so each space test below passes.
  const float dOpp = opp ? MATH_distanceXZ(player->body->GetPosition(), opp->body->GetPosition()) : FLT_MAX;
  const int first = MarkedEventAhead(BALLEV_FIRST_BOUNCE);
  const bool soon = first >= 1 && first <= kSoonTicks;
  const float* at = player->body->GetPosition();
  const MathVec3 here{at[0], 0.0f, at[2]};
  const bool attackingThird = InAttackingThird(player);
  bool allowed = false;
  if (last->team == player->team && soon) {
    // In the attacking third outside that goal area he needs more than 192 of space. Anywhere
    // else, the attacked goal area included, only standing in his own goal area forbids the slide.
    if (attackingThird && !FIELD_isInGoalAreaAtEnd(AttackedEnd(player), here))
      allowed = dOpp > kSlideSpaceAttacking;
    else
      allowed = !FIELD_isInGoalAreaAtEnd(1 - AttackedEnd(player), here);
  } else if ((direction == 1 || direction == 2) && CONTACT_kickAnnotation.serial == BALL_state.kickSerial &&
             CONTACT_kickAnnotation.kind != 0 && last->team != player->team) {
    const float depth = Depth(player, at[2]);
    // With a half length of 3000, a depth of 1700 leaves 1300 to the goal line and asks for 480 of
    // space, while 1500 leaves 1500 and asks for 288.
    const float limit =
        depth > 0.0f && FIELD_pitch.halfLength - depth <= kSlideGoalReach ? kSlideSpaceNearGoal : kSlideSpace;
    allowed = TEAM_findReceivingPlayer(1 - player->team->side) != nullptr && dOpp > limit;
  }
  const int second = MarkedEventAhead(BALLEV_OUT_OF_PLAY);
  const bool secondInRange = second >= 1 && second <= BALL_state.prediction.count;
  // A ball about to bounce and then predicted to leave the pitch permits the slide in the
  // attacking third even when the space tests refused it.
  if (!allowed && !(soon && secondInRange && attackingThird)) return false;
  return RECEIVE_trySlidingPass(player) || Try(player, TRAPG_9SP_SLIDING + direction);
}

bool TRAP_chooseTrap(ReceptionScratch* s, MatchPlayer* player) {
  // 1. Where the ball will be in 8 ticks; a CPU defender may clear first.
  float b8[3];
  BALL_predictPosition(8, true, b8);
  const float dist = MATH_distanceXZ(player->body->GetPosition(), b8);
  s->heldRecord = nullptr;
  // The clearance only stores its kick: the first-time tries below play it.
  const bool clearing = !player->controller && RECEIVE_startClearance(player);

  // 2. The star flag.
  const int ft = s->firstTouchRequested ? 1 : 0;
  bool star = false;
  if (ft) {
    const int grade = PLAYER_getAttributeGrade(player, kAttributeBallControl);
    if (grade >= 2) {
      // A launchRandom of 13107 draws 0.2, so a tuned rate above 0.2 grants the star. The stored
      // value is read, not rolled anew, so trying again on later ticks gives no fresh chance while
      // it stays the same.
      const float draw = static_cast<float>(BALL_state.launchRandom) / kRandomScale;
      star = draw < PLAYER_getGradedTuning("TRAP_FTSTAR_RATE", grade) || (s->sideMarked && grade == 3);
    }
    // Must follow the draw, because it takes back a star already granted when a challenger is
    // there and the side is not marked.
    if (s->challenger && !s->sideMarked) star = false;
  }

  const float v = Speed(player);
  if (v < kSlow) {
    // 3. A slow player.
    if (v <= kStill ? AERIAL_tryReception(player) : FIRSTTIME_try(player)) return Played(clearing);
    // Tested only after the aerial and first-time tries, which this reach therefore does not
    // limit.
    if (dist > kReach) return false;
    if (s->runSpeed >= 1.0f || ft) {
      static constexpr int kStars[3] = {TRAPR_0SP_STAR_135_180, TRAPR_0SP_STAR_90_135, TRAPR_0SP_STAR_45_135};
      // The cast keeps the remainder within 0 to 2, where a negative value would index before the
      // array. A value of 7 picks entry 1.
      if (ft && star && Try(player, kStars[static_cast<uint32_t>(BALL_state.launchRandom) % 3], true))
        return true;
      if (Try(player, TRAPG_STANDING_CLOSE + ft)) return true;
    } else if (Try(player, TRAPR_DEAD)) {
      return true;
    }
    return TRAP_tryStandingTraps(player, ft) || Tail(player, ft, true);
  }

  // 4. A faster player.
  if (FIRSTTIME_try(player)) return Played(clearing);
  if (dist > kReach) return false;
  const int turn = TRAP_classifyTurn(player);
  const MatchPlayer* opp = PLAYER_findNearestOpponentByCell(player);
  if (opp && turn == 0) {
    const float* o = opp->body->GetPosition();
    const float toBall = MATH_atan2rev(b8[0] - o[0], b8[2] - o[2]);
    const float toPlayer =
        MATH_atan2rev(player->body->GetPosition()[0] - o[0], player->body->GetPosition()[2] - o[2]);
    // Seen from the opponent, ball and player lie over 120 degrees apart, so he stands roughly
    // between them and no trap starts this tick. With the ball straight ahead of him and the
    // player straight behind, the difference is 0.5.
    if (std::fabs(Animation::WrapTurn(toBall - toPlayer)) > kOpponentAngle) return false;
    return Running(player, ft, star);
  }
  switch (turn) {
    case 1:
      return Try(player, TRAPR_BP) || Tail(player, ft, false);
    case 2:
      return TryEach(player, {TRAPR_SSL_CHEST, TRAPR_SSL_FOOT}) || SideTraps(player) ||
             Tail(player, ft, false);
    case 3:
      return TryEach(player, {TRAPR_SSR_CHEST, TRAPR_SSR_FOOT}) || SideTraps(player) ||
             Tail(player, ft, false);
    default:
      // Turn 0 also lands here when no opponent was found.
      return Running(player, ft, star);
  }
}
