#include "match/rules/setplayjostle.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"
#include "match/core/teamquery.h"
#include "match/players/playerreset.h"
#include "match/players/challenge.h"
#include "match/players/controller.h"
#include "match/players/goaliegeom.h"
#include "match/players/goaliestate.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplayboxstrike.h"
#include "match/rules/setplaydeliver.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplaytuning.h"
#include "platform/settings.h"

namespace {

using Animation::Bank::Sequence;

// The jostle and the receiver runs keep their records at the scratch's
// tail; the box role's own record grows from its head.
constexpr size_t kJostleOffset = (TASK_SCRATCH_BYTES - sizeof(BoxJostleScratch)) & ~size_t{7};
constexpr size_t kRunReserve = 320;
static_assert(sizeof(BoxScratch) + kRunReserve + sizeof(BoxJostleScratch) <= TASK_SCRATCH_BYTES);

constexpr int kStrengthAttribute = 18;
constexpr const char* kStrengthKey = "JOSTLESTRENGTHDIFF";
constexpr float kEvenBalance = 5.0f;
constexpr float kFullBalance = 10.0f;
constexpr float kStickReach = 160.0f;
constexpr float kSlowFrom = 80.0f;
constexpr float kSlowScale = 0.00625f;
constexpr float kLookRate = 0.25f;
constexpr float kMoveBlend = 8.0f;
constexpr float kStandBlend = 20.0f;
constexpr float kGrappleBlend = 8.0f;
constexpr float kStayEngaged = 0.25f;
constexpr float kPushCone = 0.125f;
constexpr float kPushBack = 0.375f;
constexpr int kLastPushTicks = 5;
constexpr uint32_t kDefenderForceDraw = 35;
constexpr float kForceHigh = 6.8f;
constexpr float kForceLow = 3.2f;
constexpr float kCpuLow = 3.0f;
constexpr float kCpuHigh = 7.0f;
constexpr float kWinnerSlide = 64.0f;
constexpr float kLoserSlide = 48.0f;
constexpr int kAfterStrike = 10;

BoxJostleCounts g_counts;

float Wrap(float h) { return h - std::floor(h + 0.5f); }
int Now() { return AI_clock.matchTick; }

MatchPlayer* Counterpart(MatchPlayer* p) {
  MatchPlayer* c = CONTACT_playerAt(SETPLAY_boxScratch(p)->counterpart);
  return c && c->task == TASK_SETPLAY_BOX ? c : nullptr;
}

float HeadingTo(const MatchPlayer* a, const float* point) {
  return MATH_headingTo(a->body->GetPosition(), point);
}

void LookAtBall(MatchPlayer* p) { p->body->SetLookAtTarget(BALL_state.position, 1, kLookRate, kLookRate); }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

bool IsAttacker(MatchPlayer* p) { return SETPLAY_boxScratch(p)->defender == 0; }

void KeepMoveController(MatchPlayer* p) {
  if (p->body->GetPlaySequence()) return;
  if (Animation::AnimationController* next =
          PLAYER_makeMoveGroupNamed(PLAYER_MOVEGROUP_NAMES[MG_PHASE], 0.0f, p->body->speed, 0.0f))
    p->body->SetController(next, p->body->GetHeading(), kMoveBlend);
}

void OnBreakoutEnd(void* context) {
  auto* p = static_cast<MatchPlayer*>(context);
  if (p->task == TASK_SETPLAY_BOX && SETPLAY_boxScratch(p)->state == JOSTLE_BREAKOUT)
    SETPLAY_setBoxState(p, JOSTLE_STAND);
}

const Sequence* Get(int32_t index) { return index >= 0 ? Animation::SequenceBank::Get(index) : nullptr; }

// Slides the body toward (positive) or away from (negative) the point over
// the ticks, at most reach units.
void SlideRelative(MatchPlayer* p, const float* point, float reach, int ticks) {
  float d = 0.0f, h = 0.0f;
  MATH_distanceAndHeadingXZ(p->body->GetPosition(), point, &d, &h);
  const float step = reach > 0.0f ? (d < reach ? d : reach) : reach;
  const float turn = 6.2831853f * h;
  p->body->StopMovement();
  p->body->SetMoveParameters(step * std::sin(turn), step * std::cos(turn), ticks, 0);
}

}  // namespace

BoxJostleScratch* SETPLAY_jostleScratch(MatchPlayer* player) {
  return reinterpret_cast<BoxJostleScratch*>(player->taskScratch + kJostleOffset);
}
const BoxJostleScratch* SETPLAY_jostleScratch(const MatchPlayer* player) {
  return reinterpret_cast<const BoxJostleScratch*>(player->taskScratch + kJostleOffset);
}

BoxJostleCounts& SETPLAY_jostleCounts() { return g_counts; }
void SETPLAY_resetJostle() { g_counts = BoxJostleCounts{}; }

void SETPLAY_startJostle(MatchPlayer* player) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  BoxJostleScratch* j = SETPLAY_jostleScratch(player);
  *j = BoxJostleScratch{};
  SETPLAY_setBoxState(player, JOSTLE_STAND);
  // Both jostle for the attacker's finish point.
  MatchPlayer* other = Counterpart(player);
  const float* point = s->defender && other ? SETPLAY_boxScratch(other)->finish : s->finish;
  std::memcpy(j->point, point, sizeof j->point);
  std::memcpy(j->position, player->body->GetPosition(), sizeof j->position);
  j->balance = kEvenBalance;
  j->grapple = -1;
  s->finishAnimation = -1;
  // Until the delivery the pushes aim at the planned arrival of the ball.
  j->contactTick = s->contactTick + s->margin;
  j->started = 1;
  if (!s->defender) ++g_counts.started;
}

void SETPLAY_updateJostle(MatchPlayer* player) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  BoxJostleScratch* j = SETPLAY_jostleScratch(player);
  SETPLAY_jostleHumanInput(player);
  switch (s->state) {
    case JOSTLE_MOVE:
    case JOSTLE_STAND:
    case JOSTLE_ENGAGED:
      std::memcpy(j->position, player->body->GetPosition(), sizeof j->position);
      if (s->state == JOSTLE_MOVE)
        SETPLAY_jostleMove(player);
      else if (s->state == JOSTLE_STAND)
        SETPLAY_jostleStand(player);
      else
        SETPLAY_updateEngaged(player);
      break;
    case JOSTLE_WAIT_BALL:
      player->body->StopMovement();
      LookAtBall(player);
      if (Now() >= j->contactTick) SETPLAY_startJostleContact(player);
      break;
    case JOSTLE_CONTACT:
      if (Now() < j->contactTick) break;
      SETPLAY_chooseStrikeAnimation(player);
      SETPLAY_setBoxState(player, JOSTLE_STRIKE);
      [[fallthrough]];
    case JOSTLE_STRIKE:
      if (Now() < j->touchTick) break;
      SETPLAY_strikeBall(player);
      if (player->task != TASK_SETPLAY_BOX) break;
      j->releaseTick = Now() + kAfterStrike;
      SETPLAY_setBoxState(player, JOSTLE_DONE);
      break;
    case JOSTLE_DONE:
      if (Now() >= j->releaseTick) SETPLAY_releaseBoxPlayer(player);
      break;
    default:  // the breakout's end brings the pair back to standing
      break;
  }
}

void SETPLAY_jostleHumanInput(MatchPlayer* player) {
  const int state = SETPLAY_boxScratch(player)->state;
  if (state > JOSTLE_ENGAGED) return;
  MatchPlayer* other = Counterpart(player);
  const int otherState = other ? SETPLAY_boxScratch(other)->state : -1;
  int next = state;
  if (next == JOSTLE_ENGAGED && otherState != JOSTLE_ENGAGED) next = JOSTLE_STAND;
  // Only a human's stick moves him between moving and standing; the CPU
  // decides that in its own move and stand.
  if (player->controller) {
    float stick = 0.0f;
    if (CONTROLLER_getStickHeading(player->controller, &stick)) {
      if (next != JOSTLE_ENGAGED)
        next = JOSTLE_MOVE;
      else if (other && std::fabs(Wrap(stick - HeadingTo(player, other->body->GetPosition()))) > kStayEngaged)
        next = JOSTLE_MOVE;
    } else if (next != JOSTLE_ENGAGED) {
      next = JOSTLE_STAND;
    }
  }
  if (other && otherState >= JOSTLE_MOVE && otherState <= JOSTLE_ENGAGED &&
      MATH_distanceXZ(player->body->GetPosition(), other->body->GetPosition()) < JOSTLE_ENGAGE_DISTANCE) {
    if (next != JOSTLE_ENGAGED && state != JOSTLE_ENGAGED && IsAttacker(player)) ++g_counts.engaged;
    next = JOSTLE_ENGAGED;
  }
  SETPLAY_setBoxState(player, next);
}

void SETPLAY_jostleMove(MatchPlayer* player) {
  BoxJostleScratch* j = SETPLAY_jostleScratch(player);
  PlayerBody* b = player->body;
  KeepMoveController(player);
  const SetPlayTuning& t = SETPLAY_tuning;
  const float d = MATH_distanceXZ(b->GetPosition(), j->point);
  const float f = Clamp((d - kSlowFrom) * kSlowScale, 0.0f, 1.0f);
  float speed = t.jostleMinSpeed + f * (t.jostleMaxSpeed - t.jostleMinSpeed);
  if (speed > b->topSpeed) speed = b->topSpeed;
  float stick = 0.0f;
  if (player->controller) {
    if (CONTROLLER_getStickHeading(player->controller, &stick)) {
      const float turn = 6.2831853f * stick;
      const float target[3] = {b->GetPosition()[0] + kStickReach * std::sin(turn), 0.0f,
                               b->GetPosition()[2] + kStickReach * std::cos(turn)};
      b->requestedSpeed = speed;
      b->SetTargetPosition(target, 0);
    }
  } else if (d > JOSTLE_POINT_TOLERANCE) {
    b->requestedSpeed = speed;
    b->SetTargetPosition(j->point, 1);
  } else {
    SETPLAY_setBoxState(player, JOSTLE_STAND);
  }
  LookAtBall(player);
}

void SETPLAY_jostleStand(MatchPlayer* player) {
  PlayerBody* b = player->body;
  const Sequence* stand = Animation::SequenceBank::FindByName(SETPLAY_getStandAnimation(player));
  const float toBall = HeadingTo(player, BALL_state.position);
  if (stand && b->GetCurrentSequence() != stand)
    SETPLAY_playStand(player, stand, toBall, kStandBlend);
  b->StopMovement();
  b->SetFacingRequest(toBall);
  LookAtBall(player);
  if (!player->controller &&
      MATH_distanceXZ(b->GetPosition(), SETPLAY_jostleScratch(player)->point) > JOSTLE_POINT_TOLERANCE)
    SETPLAY_setBoxState(player, JOSTLE_MOVE);
}

const char* SETPLAY_jostleAnimationName(float h, bool oppositeQuarter) {
  const float a = std::fabs(h);
  if (a <= kPushCone) return "B_JOSTLE_BACK";
  if (a > kPushBack) return "B_JOSTLE_FRONT";
  const bool left = (h > 0.0f) == oppositeQuarter;
  return left ? "B_JOSTLE_LEFT" : "B_JOSTLE_RIGHT";
}

MatchPlayer* SETPLAY_jostleNearer(MatchPlayer* player) {
  MatchPlayer* other = Counterpart(player);
  if (!other) return player;
  const float* point = SETPLAY_jostleScratch(player)->point;
  return MATH_distanceXZ(player->body->GetPosition(), point) <
                 MATH_distanceXZ(other->body->GetPosition(), point)
             ? player
             : other;
}

const Sequence* SETPLAY_chooseJostleAnimation(MatchPlayer* player, bool* mirrored) {
  MatchPlayer* near = SETPLAY_jostleNearer(player);
  MatchPlayer* far = near == player ? Counterpart(player) : player;
  const bool quarter = SETPLAY_isOppositeQuarter();
  if (mirrored) *mirrored = quarter;
  const float toOther = far ? HeadingTo(near, far->body->GetPosition()) : near->body->GetHeading();
  const float h = Wrap(toOther - HeadingTo(near, BALL_state.position));
  return Animation::SequenceBank::FindByName(SETPLAY_jostleAnimationName(h, quarter));
}

void SETPLAY_updateEngaged(MatchPlayer* player) {
  PlayerBody* b = player->body;
  MatchPlayer* other = Counterpart(player);
  bool mirrored = false;
  const Sequence* grapple = SETPLAY_chooseJostleAnimation(player, &mirrored);
  const float toOther = other ? HeadingTo(player, other->body->GetPosition()) : b->GetHeading();
  if (grapple && b->GetCurrentSequence() != grapple)
    SETPLAY_playMove(player, grapple, 1.0f, mirrored, toOther, kGrappleBlend, nullptr);
  b->StopMovement();
  b->SetFacingRequest(toOther);
  LookAtBall(player);
  // The attacker's update pushes for the pair.
  if (!IsAttacker(player) || !other || SETPLAY_boxScratch(other)->state != JOSTLE_ENGAGED) return;
  const BoxJostlePush a = player->controller ? SETPLAY_humanJostleInput(player) : SETPLAY_cpuJostleInput(player);
  if (a.breakout) return;
  const BoxJostlePush d = other->controller ? SETPLAY_humanJostleInput(other) : SETPLAY_cpuJostleInput(other);
  if (d.breakout) return;
  SETPLAY_updateBalance(player, other, a, d);
}

float SETPLAY_jostleStrengthDiff(MatchPlayer* attacker, MatchPlayer* defender) {
  if (Settings_HasKey(kStrengthKey)) return SettingsStore::Instance()->GetFloat(kStrengthKey);
  if (attacker->team->humanControllers > 0 && defender->team->humanControllers > 0) return 0.0f;
  return static_cast<float>(PLAYER_getAttribute(attacker, kStrengthAttribute, false) -
                            PLAYER_getAttribute(defender, kStrengthAttribute, false)) *
         0.01f;
}

float SETPLAY_balanceStep(float balance, const BoxJostlePush& a, float bonusA, const BoxJostlePush& d, float bonusD,
                          float h) {
  balance += (a.strength + h * a.strength + bonusA) * a.effect - (d.strength + bonusD - d.strength * h) * d.effect;
  return Clamp(balance, 0.0f, kFullBalance);
}

void SETPLAY_updateBalance(MatchPlayer* attacker, MatchPlayer* defender, const BoxJostlePush& a, BoxJostlePush d) {
  BoxJostleScratch* ja = SETPLAY_jostleScratch(attacker);
  BoxJostleScratch* jd = SETPLAY_jostleScratch(defender);
  const float t = SETPLAY_jostleStrengthDiff(attacker, defender);
  // A CPU marker leans in when his man stands off the point and the balance
  // runs away from him, and gives up a pushing match he has already won.
  if (!defender->controller && SIMRAND_range(0, 100) > kDefenderForceDraw &&
      MATH_distanceXZ(attacker->body->GetPosition(), jd->point) >
          MATH_distanceXZ(defender->body->GetPosition(), jd->point)) {
    if (ja->balance > kForceHigh)
      d.strength = 1.0f;
    else if (ja->balance < kForceLow)
      d.strength = 0.0f;
  }
  const float h = SETPLAY_tuning.strengthMultiplier * t;
  ja->balance = SETPLAY_balanceStep(ja->balance, a, ja->bonus, d, jd->bonus, h);
  jd->balance = kFullBalance - ja->balance;
}

BoxJostlePush SETPLAY_humanJostleInput(MatchPlayer* player) {
  BoxJostleScratch* j = SETPLAY_jostleScratch(player);
  const SetPlayTuning& t = SETPLAY_tuning;
  MatchPlayer* other = Counterpart(player);
  const float toOther = other ? HeadingTo(player, other->body->GetPosition()) : player->body->GetHeading();
  float stick = 0.0f;
  const bool held = player->controller && CONTROLLER_getStickHeading(player->controller, &stick);
  BoxJostlePush out{};
  out.strength = player->controller ? CONTROLLER_getStickMagnitude(player->controller) : 0.0f;
  const float floor = 0.2f * (kEvenBalance - j->balance);
  if (floor > out.strength) out.strength = floor;
  out.effect = (0.5f - std::fabs(Wrap(toOther - (held ? stick : toOther)))) * 2.0f;
  if (j->cooldown > 0) {
    --j->cooldown;
    j->bonus = j->bonus > t.bonusDetractor ? j->bonus - t.bonusDetractor : 0.0f;
  }
  if (held && PLAYER_isChallengeHeld(player)) {
    j->pushNoted = 1;
    j->pushHeading = stick;
  }
  if (j->cooldown <= 0 && j->pushNoted) {
    j->pushNoted = 0;
    const float g = std::fabs(Wrap(toOther - j->pushHeading));
    // A push across the opponent's line neither scores nor breaks free.
    if (g < kPushCone || g > kPushBack) {
      j->cooldown = t.pushTimeout;
      j->bonus = t.bonusMultiplier * (0.5f - g);
      out.breakout = SETPLAY_tryBreakout(player, j->pushHeading);
    }
  }
  return out;
}

float SETPLAY_jostleTimeRatio(int32_t contactTick, int32_t stateStart, int32_t now) {
  if (contactTick == stateStart) return 0.0f;
  return static_cast<float>(contactTick - now) / static_cast<float>(contactTick - stateStart);
}

bool SETPLAY_cpuPushDue(MatchPlayer* player) {
  const BoxJostleScratch* j = SETPLAY_jostleScratch(player);
  if (Now() >= j->contactTick - kLastPushTicks) return true;
  const float m = SETPLAY_tuning.cpuAggressionMultiplier;
  const float a = SETPLAY_boxScratch(player)->aggression;
  const int wait = static_cast<int>(SIMRAND_next() % 5u) + SETPLAY_tuning.cpuMoveTimer - static_cast<int>(m * a * 100.0f);
  return wait < j->sincePush;
}

bool SETPLAY_cpuHoldsBack(MatchPlayer* player) {
  const BoxScratch* s = SETPLAY_boxScratch(player);
  const int32_t start = Now() - s->stateTimer;
  return SETPLAY_jostleTimeRatio(SETPLAY_jostleScratch(player)->contactTick, start, Now()) < 1.0f - s->aggression &&
         !s->challenge;
}

BoxJostlePush SETPLAY_cpuJostleInput(MatchPlayer* player) {
  BoxJostleScratch* j = SETPLAY_jostleScratch(player);
  const BoxScratch* s = SETPLAY_boxScratch(player);
  const SetPlayTuning& t = SETPLAY_tuning;
  const float m = t.cpuAggressionMultiplier, a = s->aggression;
  BoxJostlePush out{};
  out.strength = m * a + (0.5f - m);
  out.effect = m * a + (1.0f - m);
  if (j->cooldown > 0) --j->cooldown;
  ++j->sincePush;
  MatchPlayer* other = Counterpart(player);
  const float A = other ? HeadingTo(player, other->body->GetPosition()) : player->body->GetHeading();
  const float b = j->balance;
  const bool otherFarther = other && MATH_distanceXZ(other->body->GetPosition(), j->point) >
                                         MATH_distanceXZ(player->body->GetPosition(), j->point);
  bool push = false;
  float heading = A;
  if (otherFarther && b >= kCpuLow && b <= kCpuHigh) {
    j->sincePush = 0;
  } else if (SETPLAY_cpuPushDue(player)) {
    if (otherFarther && b < kCpuLow) {
      push = !s->challenge;
      if (SETPLAY_cpuHoldsBack(player)) heading = Wrap(A + 0.5f);
    } else if (otherFarther) {
      push = SETPLAY_cpuHoldsBack(player);
    } else {
      push = true;
      if (b < kCpuLow && SETPLAY_cpuHoldsBack(player)) heading = Wrap(A + 0.5f);
    }
  }
  if (j->cooldown > 0) {
    if (j->bonus > 0.0f) j->bonus = j->bonus > t.bonusDetractor ? j->bonus - t.bonusDetractor : 0.0f;
  } else if (push) {
    j->cooldown = t.pushTimeout;
    j->bonus = t.bonusMultiplier * (0.5f - std::fabs(Wrap(A - heading)));
    j->sincePush = 0;
    out.breakout = SETPLAY_tryBreakout(player, heading);
  }
  return out;
}

const Sequence* SETPLAY_findJostleAnimation(float relativePush, bool winning) {
  const Sequence* best = nullptr;
  float bestGap = 2.0f;
  for (const Sequence* s = Animation::SequenceBank::FindFirst(
           Animation::SEQNODE_PLAIN, JOSTLE_BREAKOUT_KIND, JOSTLE_BREAKOUT_GROUP,
           static_cast<int32_t>(winning ? JOSTLE_BREAKOUT_WIN : JOSTLE_BREAKOUT_LOSE), true);
       s; s = Animation::SequenceBank::FindNext()) {
    float phase = 0.0f;
    if (s->GetNext() != s || !s->GetPhaseEvent(&phase)) continue;
    const float gap = std::fabs(Wrap(phase - relativePush));
    if (gap < bestGap) {
      bestGap = gap;
      best = s;
    }
  }
  return best;
}

bool SETPLAY_tryBreakout(MatchPlayer* player, float pushHeading) {
  const float b = SETPLAY_jostleScratch(player)->balance;
  const float fulcrum = SETPLAY_tuning.fulcrum;
  const bool high = b > kFullBalance - fulcrum;
  if (!high && !(b < fulcrum)) return false;
  MatchPlayer* other = Counterpart(player);
  if (!other) return false;
  const Sequence* breakout =
      SETPLAY_findJostleAnimation(Wrap(pushHeading - HeadingTo(player, other->body->GetPosition())), high);
  // Without the pair (the breakout and the partner's reaction) nobody breaks.
  if (!breakout || breakout->AlternativeCount() < 1 || !breakout->Alternative(0)) {
    ++g_counts.bankMissing;
    return false;
  }
  SETPLAY_startBreakout(player, breakout, high);
  return true;
}

void SETPLAY_startBreakout(MatchPlayer* player, const Sequence* breakout, bool pusherWins) {
  MatchPlayer* other = Counterpart(player);
  if (!other) return;
  MatchPlayer* winner = pusherWins ? player : other;
  MatchPlayer* loser = pusherWins ? other : player;
  const float* point = SETPLAY_jostleScratch(player)->point;
  const float toOther = HeadingTo(player, other->body->GetPosition());
  SETPLAY_playMove(player, breakout, 1.0f, false, toOther, kGrappleBlend, OnBreakoutEnd);
  SETPLAY_playMove(other, breakout->Alternative(0), 1.0f, false, Wrap(toOther + 0.5f), kGrappleBlend,
                   OnBreakoutEnd);
  // The pair starts and ends together: the winner onto the point, the loser
  // thrown off it.
  SlideRelative(winner, point, kWinnerSlide, breakout->GetDuration());
  SlideRelative(loser, point, -kLoserSlide, breakout->GetDuration());
  SETPLAY_setBoxState(player, JOSTLE_BREAKOUT);
  SETPLAY_setBoxState(other, JOSTLE_BREAKOUT);
  ++SETPLAY_jostleScratch(player)->breakouts;
  ++(IsAttacker(winner) ? g_counts.breakoutAttacker : g_counts.breakoutDefender);
}

bool SETPLAY_getJostleTarget(MatchPlayer* receiver, float* target, int32_t* flightTicks) {
  if (!receiver || receiver->task != TASK_SETPLAY_BOX || SETPLAY_boxScratch(receiver)->runner ||
      !SETPLAY_jostleScratch(receiver)->started)
    return false;
  bool mirrored = false;
  const Sequence* grapple = SETPLAY_chooseJostleAnimation(receiver, &mirrored);
  MatchPlayer* winner = SETPLAY_jostleNearer(receiver);
  MatchPlayer* pair[2] = {receiver, Counterpart(receiver)};
  for (MatchPlayer* p : pair) {
    if (!p) continue;
    BoxJostleScratch* j = SETPLAY_jostleScratch(p);
    j->grapple = grapple ? grapple->Index() : -1;
    j->mirrored = mirrored ? 1 : 0;
  }
  const Animation::SequenceEvent* contact = grapple ? grapple->FindEventType27() : nullptr;
  if (!contact) return true;
  // The ball is met where the winner stands, the contact's reach toward it.
  float angle = contact->angle;
  if (mirrored) angle = -angle;
  const float turn = 6.2831853f * Wrap(HeadingTo(winner, BALL_state.position) + angle);
  const float d = static_cast<float>(contact->distance);
  target[0] = winner->body->GetPosition()[0] + d * std::sin(turn);
  target[1] = static_cast<float>(contact->height);
  target[2] = winner->body->GetPosition()[2] + d * std::cos(turn);
  *flightTicks = SETPLAY_getDeliveryFlightTicks(BALL_state.position, target);
  return true;
}

bool SETPLAY_jostleMissesTiming(int32_t plannedArrival, int32_t now, int32_t travel, float launchSpeed,
                                int32_t travelAt45) {
  if (launchSpeed > JOSTLE_SPEED_CAP) travel = travelAt45;
  const int32_t gap = now + travel - plannedArrival;
  return gap > JOSTLE_TIMING_SLACK || gap < -JOSTLE_TIMING_SLACK;
}

bool SETPLAY_setJostleTarget(MatchPlayer* receiver, const float* target, int32_t flightTicks) {
  if (!receiver || receiver->task != TASK_SETPLAY_BOX || SETPLAY_boxScratch(receiver)->runner ||
      !SETPLAY_jostleScratch(receiver)->started)
    return false;
  MatchPlayer* other = Counterpart(receiver);
  MatchPlayer* attacker = IsAttacker(receiver) || !other ? receiver : other;
  const BoxScratch* s = SETPLAY_boxScratch(attacker);
  BoxJostleScratch* jr = SETPLAY_jostleScratch(receiver);
  const Sequence* grapple = Get(jr->grapple);
  const Animation::SequenceEvent* contact = grapple ? grapple->FindEventType27() : nullptr;
  const float* v = BALL_state.velocity;
  const float launch = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const int32_t at45 = BALL_getTravelTicks(BALL_state.position, target, JOSTLE_SPEED_CAP);
  bool ready = other && contact;
  for (MatchPlayer* p : {receiver, other})
    if (p && SETPLAY_boxScratch(p)->state > JOSTLE_BREAKOUT) ready = false;
  for (MatchPlayer* p : {receiver, other}) {
    if (!p) continue;
    SETPLAY_boxScratch(p)->timingFixed = 1;
    p->body->offsetTime = 0.0f;
  }
  if (!contact) ++g_counts.bankMissing;
  if (!ready || SETPLAY_jostleMissesTiming(s->contactTick + s->margin, Now(), flightTicks, launch, at45)) {
    ++g_counts.settled;
    // Settled at once: both are released now and open play meets the ball.
    SETPLAY_settleJostle(attacker, 0);
    for (MatchPlayer* p : {receiver, other})
      if (p) SETPLAY_releaseBoxPlayer(p);
    return false;
  }
  MatchPlayer* winner = SETPLAY_jostleNearer(receiver);
  MatchPlayer* loser = winner == receiver ? other : receiver;
  const int32_t touch = Now() + flightTicks;
  BoxJostleScratch* jw = SETPLAY_jostleScratch(winner);
  BoxJostleScratch* jl = SETPLAY_jostleScratch(loser);
  SETPLAY_boxScratch(winner)->ballPlayer = 1;
  SETPLAY_boxScratch(loser)->ballPlayer = 0;
  jw->touchTick = jl->touchTick = touch;
  jw->contactTick = jl->contactTick = touch - contact->time;
  std::memcpy(SETPLAY_boxScratch(winner)->aim, target, sizeof SETPLAY_boxScratch(winner)->aim);
  jl->releaseTick = touch;
  SETPLAY_setBoxState(winner, JOSTLE_WAIT_BALL);
  SETPLAY_setBoxState(loser, JOSTLE_DONE);
  CONTACT_setPendingTouch(winner, touch, target);
  BALL_setIntendedReceiver(winner);
  SETPLAY_maybeKeeperClaims(attacker);
  ++(IsAttacker(winner) ? g_counts.wonAttacker : g_counts.wonDefender);
  return true;
}

void SETPLAY_settleJostle(MatchPlayer* player, int ticks) {
  MatchPlayer* other = Counterpart(player);
  for (MatchPlayer* p : {player, other}) {
    if (!p) continue;
    BoxScratch* s = SETPLAY_boxScratch(p);
    BoxJostleScratch* j = SETPLAY_jostleScratch(p);
    SETPLAY_setBoxState(p, JOSTLE_DONE);
    j->releaseTick = Now() + ticks;
    s->ballPlayer = p == other ? 1 : 0;
    s->calledOff = 1;
    p->body->SetEndCallback(nullptr, nullptr);
  }
  for (int side = 0; side < 2; ++side)
    if (MatchPlayer* keeper = TEAM_getGoalkeeper(side)) GOALIE_setKickSerial(keeper, -1);
}

void SETPLAY_startJostleContact(MatchPlayer* player) {
  BoxJostleScratch* j = SETPLAY_jostleScratch(player);
  SETPLAY_setBoxState(player, JOSTLE_CONTACT);
  if (MatchPlayer* other = Counterpart(player)) SETPLAY_setBoxState(other, JOSTLE_DONE);
  const float toBall = HeadingTo(player, BALL_state.position);
  SETPLAY_playMove(player, Get(j->grapple), 1.0f, j->mirrored != 0, toBall, kGrappleBlend, nullptr);
}

const Sequence* SETPLAY_chooseStrikeAnimation(MatchPlayer* player) {
  BoxJostleScratch* j = SETPLAY_jostleScratch(player);
  BoxScratch* s = SETPLAY_boxScratch(player);
  const Sequence* grapple = Get(j->grapple);
  const Sequence* best = grapple;
  float bestGap = 1e9f;
  for (int i = 0; grapple && i < grapple->LinkCount(); ++i) {
    const Sequence* link = grapple->LinkTarget(i);
    const Animation::SequenceEvent* contact = link ? link->FindEventType27() : nullptr;
    if (!contact) continue;
    const float gap = std::fabs(static_cast<float>(contact->height) - s->aim[1]);
    if (gap < bestGap) {
      bestGap = gap;
      best = link;
    }
  }
  s->finishAnimation = best ? best->Index() : -1;
  if (!best) return nullptr;
  // The aim: the CPU's by its plan, a human's along his stick.
  float stick = 0.0f;
  if (!player->controller) {
    SETPLAY_chooseStrikeHeading(player);
  } else if (CONTROLLER_getStickHeading(player->controller, &stick)) {
    s->strikeAim = 1;
    s->strikeHeading = stick;
  }
  // Played so that its contact falls on the touch.
  const Animation::SequenceEvent* contact = best->FindEventType27();
  const int left = j->touchTick - Now();
  const float start = contact && contact->time > left ? static_cast<float>(contact->time - left) : 0.0f;
  Animation::PlayClip(player->body, best, HeadingTo(player, s->aim), kGrappleBlend, 1.0f, start, j->mirrored != 0);
  return best;
}
