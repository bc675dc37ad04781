// The reception's steering, run speed, look and contest strength
// (match/players/receive.h), and the queries and setters over its scratch.
#include <cmath>
#include <initializer_list>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/contactanim.h"
#include "match/players/controller.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/sniper.h"
#include "match/players/traptask.h"
#include "platform/math.h"
#include "platform/settings.h"

namespace {

constexpr int kTaskJostle = 31;
// A human's stick pushed past this asks his trap for a first touch its way.
constexpr float kFirstTouchStick = 0.5f;
constexpr float kCpuRunSpeed = 7.0f;
constexpr float kJostleSprint = 10.0f;
constexpr float kJostleNear = 128.0f;
constexpr float kSniperRunCap = 7.0f;
// The CPU's facing test: the run within ten degrees of the ball.
constexpr float kFacingTolerance = 10.0f / 360.0f;
constexpr int kAttrAgility = 7;
constexpr int kAttrStrength = 8;
// Half the penalty area's width: beyond it the run is kept on the pitch
// before the first touch.
constexpr float kAreaHalfWidth = 1056.0f;
// Within this of a touch line a CPU dribbler goes after a ball rolling
// toward it at a sprint.
constexpr float kLineNear = 300.0f;

int32_t Now() { return AI_clock.matchTick; }
ReceptionScratch* S(MatchPlayer* p) { return RECEIVE_scratch(p); }
bool InTask(const MatchPlayer* p, int task) { return p && p->task == task; }
bool Receiving(const MatchPlayer* p) { return InTask(p, TASK_RECEIVE) || InTask(p, TASK_TRAP); }

int OwnEnd(const MatchPlayer* p) { return p->team->attackDir == 1 ? 1 : 0; }

MathVec3 Vec(const float* p) { return MathVec3{p[0], p[1], p[2]}; }

float Fraction16() { return static_cast<float>(SIMRAND_next() & 0xFFFF) / 65535.0f; }

// The nearest opponent in play by planar distance, or null; with a task
// given, only opponents in that task.
MatchPlayer* NearestOpponent(const MatchPlayer* player, int task, float* distance) {
  const MatchTeam* other =
      player->team->opponent ? player->team->opponent : &AI_teams[(player->team->side & 1) ^ 1];
  MatchPlayer* best = nullptr;
  float bestDistance = 0.0f;
  for (int i = 0; i < other->playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* o = other->players[i];
    if (!o || !o->body || (task >= 0 && o->task != task)) continue;
    const float d = MATH_distanceXZ(player->body->GetPosition(), o->body->GetPosition());
    if (!best || d < bestDistance) best = o, bestDistance = d;
  }
  if (distance) *distance = bestDistance;
  return best;
}

// The heading the CPU wants when its choice does nothing this tick: its
// dribble's heading while the decision is his dribble, else the goal his
// side attacks.
float CpuWantedHeading(MatchPlayer* player) {
  if (CPU_decision.owner == player && CPU_decision.option.kind == CPUOPT_DRIBBLE)
    return CPU_decision.option.target[0];
  const float goal[3] = {0.0f, 0.0f,
                         player->team->attackDir == 1 ? -FIELD_pitch.halfLength : FIELD_pitch.halfLength};
  return PLAYER_getHeadingTo(player, goal);
}

bool InAttackingThird(const MatchPlayer* player) {
  const float z = player->body->GetPosition()[2];
  const float sixth = FIELD_pitch.length / 6.0f;
  return player->team->attackDir == 1 ? z < -sixth : z >= sixth;
}

bool OnPitch(const float* p) { return FIELD_isOnPitch(Vec(p)); }

float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

}  // namespace

void RECEIVE_requestFirstTouch(MatchPlayer* player, float heading) {
  if (player->task == TASK_TRAP && S(player)->touchCount == 0) TRAP_requestFirstTouch(player, heading);
}

// ---- steering ----------------------------------------------------------------

bool RECEIVE_cpuAsksChoice(MatchPlayer* player) {
  ReceptionScratch* s = S(player);
  if (s->challenger || s->touchCount > 0) return true;
  const bool high = BALL_state.position[1] > 80.0f;
  const int window = high ? 35 : 25;
  const float radius = high ? 640.0f : 320.0f;
  int32_t tick = 0;
  if (BALL_state.ticksSinceLaunch < 5 || !CONTACT_getPendingTouch(nullptr, &tick, nullptr)) return false;
  return tick - Now() <= window &&
         MATH_distanceXZ(BALL_state.position, player->body->GetPosition()) <= radius;
}

void RECEIVE_steer(MatchPlayer* player) {
  ReceptionScratch* s = S(player);
  PlayerBody* body = player->body;
  if (const HumanController* c = player->controller) {
    s->runHeading = c->stickMagnitude > 0.0f ? c->stickHeading : body->GetHeading();
    s->sprint = PLAYER_isInputChannel11Held(player) ? 1 : 0;
    s->runSpeed = RECEIVE_runSpeed(player, s->sprint != 0);
    s->facingBall =
        c->stickMagnitude > 0.5f &&
        std::fabs(Animation::WrapTurn(PLAYER_getHeadingToBall(player) - c->stickHeading)) <= 0.125f;
    if (c->stickMagnitude > kFirstTouchStick) RECEIVE_requestFirstTouch(player, c->stickHeading);
    if (PASS_isSniperMode() && BALL_getIntendedReceiver() == player) {
      s->sprint = 0;
      if (s->runSpeed > kSniperRunCap) s->runSpeed = kSniperRunCap;
      if (PASS_getSniperPasser() == player) PASS_tickSniperMode(player);
    }
  } else if (player->team->humanControllers == 0) {
    MatchPlayer* pending = nullptr;
    const MatchTeam* other = &AI_teams[(player->team->side & 1) ^ 1];
    if (other->humanControllers == 0 && CONTACT_getPendingTouch(&pending, nullptr, nullptr) &&
        pending != player)
      return;
    if (AI_state.gameState == GAMESTATE_INPLAY && !s->kickStarted) {
      if (!s->kickRequested) {
        if (RECEIVE_cpuAsksChoice(player) && !CPU_chooseAction(player, 1, s->touchCount, s->challenger)) {
          s->runHeading = CpuWantedHeading(player);
          // A dribble chosen before the trap's touch: the trap takes the
          // ball on the dribble's way.
          if (CPU_decision.owner == player && CPU_decision.option.kind == CPUOPT_DRIBBLE)
            RECEIVE_requestFirstTouch(player, s->runHeading);
        }
      } else {
        // A kick asked and not yet started, the ball his or still coming:
        // the choice is asked again each tick, and one that turns to a
        // dribble takes the kick back.
        const float wanted = CpuWantedHeading(player);
        if (!CPU_chooseAction(player, InAttackingThird(player) ? 1 : 0, s->touchCount, s->challenger)) {
          s->runHeading = wanted;
          s->kickRequested = 0;
          CpuChoiceCounts& counts = CPU_choiceCounts();
          ++(s->action == RECEIVE_ACTION_SHOT ? counts.withdrawnShots : counts.withdrawnKicks)[player->team->side & 1];
        } else {
          s->runHeading =
              std::fabs(Animation::WrapTurn(s->kickHeading - wanted)) > 0.25f ? s->kickHeading : wanted;
        }
      }
      s->facingBall =
          std::fabs(Animation::WrapTurn(PLAYER_getHeadingToBall(player) - s->runHeading)) <= kFacingTolerance;
      s->runSpeed = RECEIVE_runSpeed(player, s->sprint != 0);
      // His touches send the ball on ahead and it rolls between them: one
      // rolling toward the near touch line is caught up with at a sprint,
      // so that the next touch, which turns it back, comes before the line.
      if (s->touchCount > 0 && !s->kickRequested &&
          FIELD_pitch.halfWidth - std::fabs(BALL_state.position[0]) < kLineNear &&
          BALL_state.velocity[0] * BALL_state.position[0] > 0.0f)
        s->runSpeed = PLAYER_getSprintSpeed(player);
    }
  }
  RECEIVE_keepOnPitch(player);
}

namespace {

// Keeps the run heading's point `look` on from `from` on the pitch: as it
// is, else turned by 1/24 of a turn at a time, each way, up to `steps`
// times. False when no such turn finds the pitch.
bool TurnOntoPitch(ReceptionScratch* s, const float* from, float look, int steps) {
  float point[3];
  Animation::PointAtDistance(from, look, s->runHeading, point);
  if (OnPitch(point)) return true;
  for (int step = 1; step <= steps; ++step) {
    for (float sign : {1.0f, -1.0f}) {
      const float h = Animation::WrapTurn(s->runHeading + sign * static_cast<float>(step) / 24.0f);
      Animation::PointAtDistance(from, look, h, point);
      if (OnPitch(point)) {
        s->runHeading = h;
        return true;
      }
    }
  }
  return false;
}

void KeepCpuDribbleOnPitch(MatchPlayer* player) {
  // His touches play the ball on ahead of him and his body turns only as
  // the next touch plays: the CPU looks a touch's roll on from the ball
  // and turns away from the line in time, as far as it takes.
  ReceptionScratch* s = S(player);
  if (!TurnOntoPitch(s, BALL_state.position, s->sprint ? 480.0f : 320.0f, 6))
    s->runHeading = Animation::WrapTurn(MATH_atan2rev(-BALL_state.position[0], -BALL_state.position[2]));
}

}  // namespace

void RECEIVE_keepOnPitch(MatchPlayer* player) {
  ReceptionScratch* s = S(player);
  const float* ball = BALL_state.position;
  const float hw = FIELD_pitch.halfWidth, hl = FIELD_pitch.halfLength;
  if (s->touchCount == 0) {
    if (!FIELD_isInPenaltyAreaAtEnd(OwnEnd(player), Vec(ball)) && std::fabs(ball[0]) <= kAreaHalfWidth)
      return;
    const float look = s->sprint || s->runSpeed > 7.0f ? 320.0f : 240.0f;
    float from[3];
    int32_t tick = 0;
    if (!PLAYER_getReservedTouch(player, &tick, from))
      for (int i = 0; i < 3; ++i) from[i] = ball[i];
    float point[3];
    Animation::PointAtDistance(from, look, s->runHeading, point);
    if (OnPitch(point)) return;
    float edge[3] = {0.0f, 0.0f, 0.0f};
    const bool nearTouchLine = hw - std::fabs(ball[0]) < 2.0f * look;
    const bool nearGoalLine = hl - std::fabs(ball[2]) < 2.0f * look;
    if (nearTouchLine && !nearGoalLine) {
      edge[0] = 0.8f * ball[0];
      edge[2] = Sign(point[2] - ball[2]) * hl;
    } else {
      edge[0] = Sign(point[0] - ball[0]) * hw;
      edge[2] = 0.8f * point[2];
    }
    s->runHeading = Animation::WrapTurn(MATH_atan2rev(edge[0] - ball[0], edge[2] - ball[2]));
    return;
  }
  if (!player->controller && !s->kickRequested) {
    KeepCpuDribbleOnPitch(player);
    return;
  }
  TurnOntoPitch(s, player->body->GetPosition(), s->sprint ? 400.0f : 128.0f, 1);
}

float RECEIVE_runSpeed(MatchPlayer* player, bool sprint) {
  const ReceptionScratch* s = S(player);
  if (CONTACT_lastShot.shooter == player && CONTACT_lastShot.serial == BALL_state.kickSerial) sprint = true;
  const float base = PLAYER_getSprintSpeed(player);
  if (sprint) {
    if (PLAYER_getAttributeGrade(player, ATTR_PACE) == 3 &&
        PLAYER_getAttributeGrade(player, ATTR_ACCELERATION) == 3 && !player->injured &&
        player->energy > 0.5f) {
      float d = 0.0f;
      return NearestOpponent(player, kTaskJostle, &d) && d <= kJostleNear ? kJostleSprint : base;
    }
    const float f = player->energy >= 0.75f ? 0.0f : (0.75f - player->energy) * 4.0f / 3.0f;
    const float penalty = SettingsStore::Instance()->GetFloat("DRIBBLE_SPEED_PENALTY");
    return f < penalty ? base - (penalty - f) : base;
  }
  if (!player->controller || s->kickRequested) return kCpuRunSpeed;
  const float m = player->controller->stickMagnitude;
  return m < 0.5f ? 0.0f : m == 0.5f ? 3.5f : kCpuRunSpeed;
}

void RECEIVE_setAnimationGrades(MatchPlayer* player, int* grades) {
  if (player->positionIndex == 0 &&
      FIELD_isInPenaltyAreaAtEnd(OwnEnd(player), Vec(player->body->GetPosition()))) {
    grades[0] = grades[1] = 3;
    return;
  }
  grades[0] = PLAYER_getAttributeGrade(player, ATTR_BALL_CONTROL);
  grades[1] = PLAYER_getAttributeGrade(player, kAttrAgility);
}

// ---- look --------------------------------------------------------------------

void RECEIVE_lookAt(MatchPlayer* player) {
  ReceptionScratch* s = S(player);
  PlayerBody* body = player->body;
  if (s->trickActive) {
    s->lookMode = 1;
    s->lookCountdown = 0;
  } else if (Now() - s->startTick >= 31 && --s->lookCountdown <= 0) {
    if (s->lookMode == 4 && std::fabs(Animation::WrapTurn(body->GetHeading() - s->kickHeading)) > 0.2777778f)
      s->lookMode = 1;
    if (s->lookMode == 4) {
      s->lookCountdown = 25;
    } else {
      const MathVec3 at = Vec(body->GetPosition());
      const int attackedEnd = OwnEnd(player) ^ 1;
      MatchPlayer* opponent = nullptr;
      if (s->lookMode != 1 && !FIELD_isInPenaltyAreaAtEnd(attackedEnd, at) && Fraction16() >= 0.7f)
        opponent = NearestOpponent(player, -1, nullptr);
      // With nobody near to look at he keeps his eye on the ball.
      s->lookTarget = opponent;
      s->lookMode = opponent ? 3 : 2;
      s->lookCountdown = opponent ? 15 : 25;
    }
  }
  float point[3];
  if (s->lookMode == 4) {
    Animation::PointAtDistance(body->GetPosition(), 2000.0f, s->kickHeading, point);
    point[1] = 48.0f;
  } else if (s->lookMode == 3 && s->lookTarget && s->lookTarget->body) {
    for (int i = 0; i < 3; ++i) point[i] = s->lookTarget->body->GetPosition()[i];
    point[1] = 80.0f;
  } else {
    for (int i = 0; i < 3; ++i) point[i] = BALL_state.position[i];
  }
  body->SetLookAtTarget(point, 0, 0.25f, 0.25f);
}

// ---- contest -----------------------------------------------------------------

namespace {

// One side's strength against the other: a draw raised toward 1 for each
// advantage he has.
float Strength(const MatchPlayer* player, const MatchPlayer* other) {
  float f = Fraction16();
  int raises = 0;
  if (PLAYER_classifySideOf(player, other) == 1) ++raises;
  if (FIELD_isInPenaltyAreaAtEnd(OwnEnd(player), Vec(player->body->GetPosition()))) ++raises;
  if (PLAYER_getAttributeGrade(other, kAttrStrength) < PLAYER_getAttributeGrade(player, kAttrStrength))
    ++raises;
  if (other->team->humanControllers == 0 && Settings_GetInt("OPTIONS/DIFFICULTY_LEVEL") == 0) raises += 2;
  for (int i = 0; i < raises; ++i) f = f * 0.75f + 0.25f;
  return f;
}

}  // namespace

bool CONTEST_winsAgainstChallenger(MatchPlayer* player) {
  MatchPlayer* challenger = S(player)->challenger;
  if (!challenger) return true;
  const float mine = Strength(player, challenger);
  const float theirs = Strength(challenger, player);
  return theirs <= mine;
}

// ---- queries and setters -----------------------------------------------------

bool RECEIVE_getSprint(MatchPlayer* player) { return InTask(player, TASK_RECEIVE) && S(player)->sprint; }
float RECEIVE_getRunHeading(MatchPlayer* player) {
  return InTask(player, TASK_RECEIVE) ? S(player)->runHeading : 0.0f;
}
int RECEIVE_getTouchCount(MatchPlayer* player) { return Receiving(player) ? S(player)->touchCount : -1; }
bool RECEIVE_hasChallenger(MatchPlayer* player) { return Receiving(player) && S(player)->challenger; }
bool RECEIVE_getFirstTimeKick(MatchPlayer* player, int32_t* contactTick, float* heading, int32_t* action) {
  if (!InTask(player, TASK_RECEIVE) || player->taskStep != RECEIVE_STEP_KICKWAIT) return false;
  const ReceptionScratch* s = S(player);
  if (!s->kickRequested || !s->kickStarted) return false;
  if (contactTick) *contactTick = s->contactTick;
  if (heading) *heading = s->kickHeading;
  if (action) *action = s->action;
  return true;
}
void RECEIVE_setSprint(MatchPlayer* player, bool sprint) {
  if (Receiving(player)) S(player)->sprint = sprint ? 1 : 0;
}
void RECEIVE_setAimFlag(MatchPlayer* player, uint8_t flag) {
  if (Receiving(player)) S(player)->aim = flag;
}
void RECEIVE_setKickPower(MatchPlayer* player, int32_t power) {
  if (Receiving(player) && S(player)->kickRequested == 1) S(player)->kickPower = power;
}
void RECEIVE_setJostler(MatchPlayer* player, MatchPlayer* jostler) {
  if (InTask(player, TASK_RECEIVE)) S(player)->jostler = jostler;
  player->jostler = jostler;
}
