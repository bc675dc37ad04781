#include "match/players/interceptrun.h"

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/interceptrun.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/players/intercept.h"
#include "match/players/pressure.h"

namespace {

MatchPlayer* Player(void* p) { return static_cast<MatchPlayer*>(p); }

void PredictBall(float ticks, float* out) { BALL_predictPosition(static_cast<int>(ticks), true, out); }

void BallPosition(float* out) {
  for (int i = 0; i < 3; ++i) out[i] = BALL_state.position[i];
}

void BallTarget(float* out) {
  for (int i = 0; i < 3; ++i) out[i] = BALL_state.targetPosition[i];
}

void PlayerPosition(void* p, float* out) {
  const float* at = Player(p)->body->GetPosition();
  for (int i = 0; i < 3; ++i) out[i] = at[i];
}

float ReachTicks(void* p, float distance, float heading, float speed) {
  return PLAYER_estimateReachTicks(Player(p), distance, heading, speed);
}

// The nearest opponent's pressure as a share of 100.
int Pressure(void* p) { return static_cast<int>(PLAYER_getPressure(Player(p), 2) * 100.0f); }

bool InPenaltyArea(void* p, bool own, const float* point) {
  const MatchTeam* team = Player(p)->team;
  const int side = team ? team->side : 0;
  return FIELD_isInPenaltyAreaAtEnd(own ? side : 1 - side, MathVec3{point[0], 0.0f, point[2]});
}

void FindIntercept(void* p, float speed, float margin, float* point, float* time, float* ballTime) {
  PASS_findPlayerIntercept(Player(p), speed, margin, point, time, ballTime, true);
}

// The run moves the body itself (the body stands where the controller's
// run takes it): the body keeps no target position of its own while the
// run carries it (the trap stopped its movement as it played the run).
void SetTargetPosition(void*, const float*) {}

const Animation::Bank::InterceptServices kServices = {
    PredictBall, BallPosition, BallTarget,    PlayerPosition, ReachTicks,
    Pressure,    InPenaltyArea, FindIntercept, SetTargetPosition,
};

}  // namespace

Animation::Bank::AnimationControllerType7* PLAYER_makeInterceptRun(MatchPlayer* player, float speedLimit) {
  const Animation::Bank::DirectionBlendSet* set =
      Animation::Bank::AsDirectionSet(Animation::SequenceBank::FindByName(Animation::LOCOMOTION_RUN_GROUP));
  if (!player || !player->body || !set) return nullptr;
  Animation::Bank::SetInterceptServices(&kServices);
  const PlayerBody* b = player->body;
  // The flagged player of the run is the one the sprint speed calls
  // flagged: an injured player searches with the small margin, which his
  // run then takes by pressure and area.
  Animation::Bank::AnimationControllerType7* run = Animation::Bank::AnimationControllerType7::Make(
      player, player->injured != 0, b->speed, Animation::WrapTurn(b->GetTargetHeading() - b->GetHeading()), b->phase,
      set);
  if (run) run->SetSpeedLimit(speedLimit);
  return run;
}

Animation::Bank::AnimationControllerType7* PLAYER_interceptRun(const MatchPlayer* player) {
  Animation::AnimationController* c = player && player->body ? player->body->GetCurrent() : nullptr;
  return c && c->GetType() == Animation::ANIMCTRL_RUN ? dynamic_cast<Animation::Bank::AnimationControllerType7*>(c)
                                                        : nullptr;
}
