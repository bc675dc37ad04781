#include "match/players/goaliepenalty.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/stats.h"
#include "match/players/goaliesave.h"
#include "match/players/goaliestate.h"
#include "match/players/playertask.h"
#include "match/rules/penalty.h"

namespace {

using Animation::Bank::Sequence;
using Animation::SequenceEvent;
using Animation::WrapTurn;

constexpr float kDiveBlend = 5.0f;
constexpr int32_t kCommitTicks = 60;
// After a kick he did not save he stays in his dive until the ball is past.
constexpr int32_t kWatchTicks = 10;
constexpr int32_t kStateFlag = 0x2000;
constexpr float kReachNear = 64.0f, kReachFar = 192.0f;
constexpr float kSaveInFront = 40.0f;

bool Faces(const MatchPlayer* keeper) {
  const int32_t gs = AI_state.gameState;
  const bool kick = gs == GAMESTATE_PENALTY || gs == GAMESTATE_SHOOTOUT || gs == GAMESTATE_CLOCKSTOP || gs == GAMESTATE_INPLAY;
  return kick && keeper->body != nullptr;
}

// The goal the kick is taken at (a shoot-out's kicks all go at one goal),
// and the heading toward the pitch from its line.
float GoalLineZ(const MatchPlayer*) {
  return AI_state.restartBall[2] >= 0.0f ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
}
float OutHeading(const MatchPlayer* keeper) { return GoalLineZ(keeper) >= 0.0f ? 0.5f : 0.0f; }

void PointFrom(const float* origin, const SequenceEvent& e, float facing, float* out) {
  Animation::PointAtDistance(origin, static_cast<float>(e.distance), WrapTurn(facing + e.angle), out);
  out[1] = static_cast<float>(e.height);
}

void PlayDive(MatchPlayer* keeper, const Sequence* s, float facing) {
  // On the bank's sequence node: the dive's root motion carries him.
  Animation::PlayClip(keeper->body, s, facing, kDiveBlend);
}

void PlanSave(MatchPlayer* keeper, const Sequence* s, float facing, PenaltyRecord& r) {
  const float* at = keeper->body->GetPosition();
  const SequenceEvent* contact = s ? s->FindEvent(Animation::SEQEVENT_CONTACT) : nullptr;
  if (contact) {
    PointFrom(at, *contact, facing, r.saveContact);
    r.contactTick = r.diveTick + contact->time;
  } else {
    // Straight at him, low.
    PENALTY_targetFor(PENALTY_SAVED, r.takerSide, 0, GoalLineZ(keeper), 0, r.saveContact);
    r.saveContact[0] = at[0];
    r.saveContact[2] = at[2];
    r.contactTick = r.diveTick + PENALTY_DIVE_TICKS;
  }
  // His hands meet it in front of the line, never behind it.
  const float out = GoalLineZ(keeper) >= 0.0f ? -1.0f : 1.0f;
  const float line = GoalLineZ(keeper) + out * kSaveInFront;
  if (out * (r.saveContact[2] - line) < 0.0f) r.saveContact[2] = line;
  for (int i = 0; i < 3; ++i) r.target[i] = r.saveContact[i];
  const SequenceEvent* away = s ? s->FindEvent(PENALTY_SAVE_EVENT) : nullptr;
  if (away) {
    PointFrom(r.saveContact, *away, facing, r.saveTarget);
    r.saveTicks = away->endTime > away->time ? away->endTime - away->time : PENALTY_SAVE_TICKS;
  } else {
    Animation::PointAtDistance(r.saveContact, 8.0f * PENALTY_SAVE_TICKS, facing, r.saveTarget);
    r.saveTarget[1] = 0.0f;
    r.saveTicks = PENALTY_SAVE_TICKS;
  }
}

void PlanGoal(MatchPlayer* keeper, const Sequence* s, float facing, PenaltyRecord& r) {
  const float goalZ = GoalLineZ(keeper);
  const SequenceEvent* e = s ? s->FindEvent(Animation::SEQEVENT_CONTACT) : nullptr;
  if (!e) {
    PENALTY_targetFor(PENALTY_GOAL, r.takerSide, r.plannedResult, goalZ, 0, r.target);
    r.contactTick = r.diveTick + PENALTY_DIVE_TICKS;
    return;
  }
  PointFrom(keeper->body->GetPosition(), *e, facing, r.target);
  r.target[2] = goalZ;
  // The high corner for sides 0 and 3.
  if (r.takerSide == 0 || r.takerSide == 3) r.target[1] += 80.0f;
  r.contactTick = r.diveTick + e->time + (r.plannedResult == 0 ? 10 : 0);
}

void PlanWide(MatchPlayer* keeper, PenaltyRecord& r) {
  PENALTY_targetFor(PENALTY_OFF_TARGET, r.takerSide, r.plannedResult, GoalLineZ(keeper), SIMRAND_next(), r.target);
  r.target[2] = keeper->body->GetPosition()[2];
  r.contactTick = r.diveTick + PENALTY_WIDE_TICKS;
}

void NextStep(MatchPlayer* p) {
  ++p->taskStep;
  p->taskTimer = 0;
}

void Save(MatchPlayer* keeper, const PenaltyRecord& r) {
  // He has the ball in his hands for the instant of the save, so the save
  // is his touch and the ball leaves him live.
  BALL_takePossession(keeper, true);
  BALL_releasePossessionQuiet(keeper);
  BALL_kick(keeper, r.saveTarget, r.saveTicks > 0 ? r.saveTicks : 1, 0.0f, 0, false, true);
  keeper->touchSerial = BALL_state.kickSerial;
  ++PENALTY_counts.saves;
  // The taker's strike counted a shot on goal: its stop is his save, as
  // the open-play save counts one. Shoot-out kicks stay out of the figures.
  if (AI_clock.periodType != PERIODTYPE_SHOOTOUT) STATS_recordSave(keeper);
  SavePayload p{};
  p.keeper = keeper;
  p.outcome = r.plannedResult != 0 ? 2 : 0;
  const float reach = MATH_distanceXZ(keeper->body->GetPosition(), r.saveContact);
  p.stretch = reach < kReachNear ? 0 : reach < kReachFar ? 1 : 2;
  p.side = r.keeperSide >= 3 ? 1 : 0;
  p.stateFlag = kStateFlag;
  const BallState& ball = BALL_getState();
  p.ballSpeed = std::sqrt(ball.velocity[0] * ball.velocity[0] + ball.velocity[2] * ball.velocity[2]);
  for (int i = 0; i < 3; ++i) p.ballPosition[i] = ball.position[i];
  EVENT_post(GOALIE_EVENT_SAVE, &p, sizeof p);
  EVENT_post(GOALIE_EVENT_SAVE_AFTER, &p, sizeof p);
}

}  // namespace

void GOALIE_startPenaltySave(MatchPlayer* keeper) {
  if (keeper) PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 0, 0, 0);
}

void PENALTY_playKeeperDive(MatchPlayer* keeper) {
  PenaltyRecord& r = PENALTY_record;
  r.diveTick = AI_clock.matchTick;
  r.diveIndex = PENALTY_diveIndex(r.takerSide, r.keeperSide, r.plannedResult);
  const PenaltyDive& dive = PENALTY_dive(r.diveIndex);
  r.outcome = dive.outcome;
  const Sequence* s = Animation::SequenceBank::FindByName(dive.sequence);
  const float facing = OutHeading(keeper);
  PlayDive(keeper, s, facing);
  if (r.outcome == PENALTY_SAVED)
    PlanSave(keeper, s, facing, r);
  else if (r.outcome == PENALTY_GOAL)
    PlanGoal(keeper, s, facing, r);
  else
    PlanWide(keeper, r);
  // The dive is where his body goes: the kick passes the body that stood
  // on the line (a save's own strike is his touch).
  keeper->ballBlockTick = r.contactTick + kWatchTicks;
}

void PENALTY_keeperTask(MatchPlayer* keeper) {
  if (!Faces(keeper)) {
    PLAYER_setTask(keeper, TASK_POSITIONING, 0, 0, 0);
    return;
  }
  PENALTY_giveKickNumberController(keeper);
  PenaltyRecord& r = PENALTY_record;
  const int32_t now = AI_clock.matchTick;
  switch (keeper->taskStep) {
    case 0: {
      const int32_t side = GOALIE_getPenaltySide(keeper);
      r.keeperSide = side < 0 || side > 4 ? 2 : side;
      NextStep(keeper);
    }
      [[fallthrough]];
    case 1:
      PENALTY_playKeeperDive(keeper);
      ++PENALTY_counts.dives;
      NextStep(keeper);
      return;
    case 2: {
      // A human's stick may change his mind until the kick is struck.
      const bool struck = r.kickSerial >= 0;
      if (!struck && keeper->taskTimer < kCommitTicks) return;
      if (!struck && keeper->controller) {
        const int side = PENALTY_readStickSide(keeper);
        if (side != r.keeperSide) {
          r.keeperSide = side;
          GOALIE_setPenaltySide(keeper, side);
          PENALTY_playKeeperDive(keeper);
        }
      }
      r.keeperCommitted = 1;
      NextStep(keeper);
    }
      [[fallthrough]];
    case 3:
      if (now < r.contactTick) return;
      // Only the taker's own kick is his to save.
      if (r.outcome == PENALTY_SAVED && r.kickSerial >= 0 && BALL_state.kickSerial == r.kickSerial) Save(keeper, r);
      NextStep(keeper);
      return;
    default:
      if (r.outcome != PENALTY_SAVED && now < r.contactTick + kWatchTicks) return;
      PLAYER_setTask(keeper, TASK_POSITIONING, 0, 0, 0);
      return;
  }
}
