#include "match/rules/setplaylayoff.h"

#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/playertask.h"
#include "match/players/supportrun.h"
#include "match/rules/setplaydeliver.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/takerplace.h"

namespace {

using Animation::Bank::Sequence;

LayOffCounts g_counts;

// Ticks after the taker's strike for which the ball still passes the
// lay-off man when his animation ends sooner.
constexpr int kStrikeClearTicks = 10;

void NextStep(MatchPlayer* p, int step) {
  p->taskStep = step;
  p->taskTimer = 0;
}

const Sequence* RoleAnimation(const LayOffScratch* s) {
  return s->animation >= 0 ? Animation::SequenceBank::Get(s->animation) : nullptr;
}

// The lay-off man plays his animation out where he stands (the body takes
// no root motion from it), next to the point the taker strikes from: with
// a lay-off he touched the ball from there, and a dummy whose run has no
// ball path stands on the restart spot itself. The delivery met his legs
// as it left the taker's boot and went out off him (a goal kick after
// about one library delivery in four). The ball passes him until his
// animation ends, and at least until it is well clear of the strike.
void BlockBallWhilePlaying(MatchPlayer* p, const Sequence* seq, bool hasPath) {
  BallPathEvent path{};
  const int strike = hasPath && SEQUENCE_findBallPathEvent(seq, &path) ? path.arrivalFrame : 0;
  const int duration = seq->GetDuration();
  const int least = strike + kStrikeClearTicks;
  p->ballBlockTick = AI_getCurrentTick() + (duration > least ? duration : least);
}

void OnAnimationEnd(void* context) { SETPLAY_onKickAnimationEnd(static_cast<MatchPlayer*>(context)); }

// The restarting team's first lay-off player at that step (any: -1).
MatchPlayer* FirstLayOff(int step) {
  const MatchTeam& t = AI_teams[AI_state.restartTeam == 1 ? 1 : 0];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    if (p && p->task == TASK_SETPLAY_LAYOFF && (step < 0 || p->taskStep == step)) return p;
  }
  return nullptr;
}

}  // namespace

LayOffScratch* SETPLAY_layOffScratch(MatchPlayer* player) {
  return reinterpret_cast<LayOffScratch*>(player->taskScratch);
}

LayOffCounts& SETPLAY_layOffCounts() { return g_counts; }
void SETPLAY_resetLayOff() { g_counts = LayOffCounts{}; }

bool SEQUENCE_findBallPathEvent(const Sequence* sequence, BallPathEvent* out) {
  const Animation::SequenceEvent* e = sequence ? sequence->FindEvent(Animation::SEQEVENT_STRIKE) : nullptr;
  if (!e) return false;
  out->touchFrame = e->time;
  out->arrivalFrame = e->endTime;
  out->turn = e->angle;
  out->distance = static_cast<float>(e->distance);
  return true;
}

void SETPLAY_ballPathPoint(const float* start, float heading, bool mirrored, const BallPathEvent& path,
                           float* out) {
  const float turn = mirrored ? -path.turn : path.turn;
  Animation::PointAtDistance(start, path.distance, Animation::WrapTurn(heading + turn), out);
  out[1] = 0.0f;
}

void SETPLAY_startLayOffTask(MatchPlayer* player) {
  PLAYER_setTask(player, TASK_SETPLAY_LAYOFF, 0, 0, 0);
  LayOffScratch* s = SETPLAY_layOffScratch(player);
  s->head.kickSerial = -1;
  s->animation = -1;
  std::memcpy(s->start, player->body->GetPosition(), sizeof s->start);
  s->heading = player->body->GetHeading();
  if (const SetPlayRole* role = SETPLAY_getRole(player)) {
    s->heading = role->heading;
    s->mirrored = role->mirror ? 1 : 0;
    const Sequence* seq = role->entry ? role->entry->sequence : nullptr;
    if (seq) s->animation = seq->Index();
    SETPLAY_placeRunStart(role, seq, BALL_state.restartSpot, s->start);
  }
  s->start[1] = 0.0f;
  BallPathEvent path{};
  s->hasPath = SEQUENCE_findBallPathEvent(RoleAnimation(s), &path) ? 1 : 0;
  ++g_counts.started;
  SETPLAY_layOffTask(player);
}

void SETPLAY_layOffTask(MatchPlayer* player) {
  LayOffScratch* s = SETPLAY_layOffScratch(player);
  PlayerBody* b = player->body;
  switch (player->taskStep) {
    case 0:
      if (player->taskTimer == 1) {
        b->SetPosition(s->start);
        PLAYER_setBodySpeed(b, 0.0f);
        b->SetTargetPosition(s->start, 1);
        b->SetHeading(b->facingRequest = s->heading);
      }
      if (player->taskTimer < 1 || !SETPLAY_playersPlaced()) break;
      NextStep(player, 1);
      break;
    case 1:
      // The taker's go moves him on.
      break;
    case 2:
      if (player->taskTimer < s->startDelay) break;
      NextStep(player, 3);
      [[fallthrough]];
    case 3: {
      const Sequence* seq = RoleAnimation(s);
      // A sequence the bank lacks plays nothing and kicks nothing.
      if (!seq) {
        NextStep(player, 5);
        break;
      }
      SETPLAY_startKickAnimation(player, s->animation, s->heading, s->mirrored != 0, s->start, 0, OnAnimationEnd);
      BlockBallWhilePlaying(player, seq, s->hasPath != 0);
      NextStep(player, 4);
      if (s->hasPath) break;
      [[fallthrough]];
    }
    case 4: {
      BallPathEvent path{};
      if (!SEQUENCE_findBallPathEvent(RoleAnimation(s), &path)) {
        NextStep(player, 5);
        break;
      }
      if (player->taskTimer < path.touchFrame) break;
      const int ticks = path.arrivalFrame - path.touchFrame;
      if (ticks > 0) {
        float point[3];
        SETPLAY_ballPathPoint(s->start, s->heading, s->mirrored != 0, path, point);
        BALL_kickToTarget(player, point, ticks, LAYOFF_KICK_KIND);
        player->touchSerial = BALL_state.kickSerial;
        SETPLAY_postKickEvent(EVENT_RESTART_KICK, player, LAYOFF_KICK_KIND);
        ++g_counts.kicked;
      }
      NextStep(player, 5);
      break;
    }
    default:
      break;
  }
}

void SETPLAY_releaseLayOff(int strikeIn) {
  MatchPlayer* p = FirstLayOff(1);
  if (!p) return;
  LayOffScratch* s = SETPLAY_layOffScratch(p);
  BallPathEvent path{};
  s->startDelay = strikeIn;
  if (s->hasPath && SEQUENCE_findBallPathEvent(RoleAnimation(s), &path)) s->startDelay = strikeIn - path.arrivalFrame;
  NextStep(p, 2);
}

bool SETPLAY_getReceiverContact(float* out) {
  // He keeps the point while in the task: the taker strikes where the
  // ball was laid off to.
  MatchPlayer* p = FirstLayOff(-1);
  if (!p) return false;
  const LayOffScratch* s = SETPLAY_layOffScratch(p);
  BallPathEvent path{};
  if (!s->hasPath || !SEQUENCE_findBallPathEvent(RoleAnimation(s), &path)) return false;
  SETPLAY_ballPathPoint(s->start, s->heading, s->mirrored != 0, path, out);
  return true;
}
