#include "match/rules/setplaybox.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "anim/seqbank.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/challenge.h"
#include "match/players/playertask.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplayrunner.h"
#include "match/rules/setplaytaker.h"

namespace {

using Animation::Sequence;

constexpr uint32_t kPlayMovedOn = 0xFFF000u;
constexpr float kRoleBlend = 10.0f;
constexpr int kFirstBoxRecord = 3;
constexpr int kCalledOffState = 17;

void NextStep(MatchPlayer* p, int step) {
  p->taskStep = step;
  p->taskTimer = 0;
}

float Wrap(float h) { return h - std::floor(h + 0.5f); }

const Sequence* RoleAnimation(const BoxScratch* s) {
  return s->animation >= 0 ? Animation::SequenceBank::Get(s->animation) : nullptr;
}

int RoleLength(const Sequence* s) { return s ? static_cast<int>(static_cast<float>(s->duration) - s->blend) : 0; }

bool KickedOn(const BoxScratch* s) {
  return s->head.kickSerial >= 0 &&
         (BALL_state.kickSerial != s->head.kickSerial || (BALL_state.flags & kPlayMovedOn) != 0);
}

void OnRoleAnimationEnd(void* context) { SETPLAY_boxAnimationEnd(static_cast<MatchPlayer*>(context)); }

void Play(MatchPlayer* p, const Sequence* seq, float rate, bool mirrored, float heading) {
  if (!seq) return;
  Animation::AnimController* c =
      Animation::SequenceNodeController(Animation::SequenceInstancePool::Alloc(nullptr, -1), seq, rate, 0.0f, 1);
  if (!c) return;
  c->mirrored = mirrored;
  c->onEnd = OnRoleAnimationEnd;
  c->endContext = p;
  p->body->SetController(c, heading, kRoleBlend);
}

MatchPlayer* Counterpart(const BoxScratch* s) { return CONTACT_playerAt(s->counterpart); }

}  // namespace

BoxScratch* SETPLAY_boxScratch(MatchPlayer* player) { return reinterpret_cast<BoxScratch*>(player->taskScratch); }

bool SETPLAY_boxFinishPoint(const float* rolePosition, float roleHeading, bool mirrored, float motionDirection,
                            float motionDistance, float* finish) {
  float a = motionDirection;
  if (mirrored) a = -a;
  const float turn = 6.2831853f * Wrap(a + roleHeading);
  finish[0] = rolePosition[0] + motionDistance * std::sin(turn);
  finish[1] = 0.0f;
  finish[2] = rolePosition[2] + motionDistance * std::cos(turn);
  return motionDistance >= static_cast<float>(BOX_RUNNER_DISTANCE);
}

void SETPLAY_startBoxRole(MatchPlayer* player) {
  PLAYER_setTask(player, TASK_SETPLAY_BOX, 0, 0, 0);
  BoxScratch* s = SETPLAY_boxScratch(player);
  s->head.kickSerial = -1;
  s->animation = -1;
  s->rate = 1.0f;
  s->counterpart = CONTACT_playerIndex(SETPLAY_findCounterpart(player));
  s->release = static_cast<int32_t>(SIMRAND_next() % 5u);
  s->defender = player->team->side != AI_state.restartTeam ? 1 : 0;
  std::memcpy(s->rolePosition, player->body->position, sizeof s->rolePosition);
  s->roleHeading = player->body->heading;
  const SetPlayRole* role = SETPLAY_getRole(player);
  if (role) {
    std::memcpy(s->rolePosition, role->position, sizeof s->rolePosition);
    s->roleHeading = role->heading;
    s->mirrored = role->mirror ? 1 : 0;
    const int type = role->record ? role->record->roleType - kFirstBoxRecord : 0;
    s->slot = type >= 0 && type <= 2 ? type : 0;
  }
  s->rolePosition[1] = 0.0f;
  std::memcpy(s->finish, s->rolePosition, sizeof s->finish);
  if (const Sequence* seq = role && role->entry ? role->entry->sequence : nullptr) {
    s->animation = seq->index;
    float direction = 0.0f, distance = 0.0f;
    Animation::Sequence::MotionBetween(seq, 0.0f, static_cast<float>(seq->duration), &direction, &distance);
    s->runner = SETPLAY_boxFinishPoint(s->rolePosition, s->roleHeading, s->mirrored != 0, direction, distance,
                                       s->finish)
                    ? 1
                    : 0;
  }
  if (role) SETPLAY_startRoleAnimation(player, const_cast<SetPlayRole*>(role));
  SETPLAY_updateBoxRole(player);
}

void SETPLAY_timeBoxRoles(int contact, int margin) {
  for (MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* p = t.players[i];
      if (!p || p->task != TASK_SETPLAY_BOX || p->taskStep != 1) continue;
      BoxScratch* s = SETPLAY_boxScratch(p);
      const RoleTiming timing = SETPLAY_roleTiming(RoleLength(RoleAnimation(s)), contact, margin, SIMRAND_next());
      s->startDelay = timing.delay;
      s->rate = timing.rate;
      s->contactTick = AI_clock.matchTick + contact;
      s->margin = margin;
      NextStep(p, 2);
    }
}

void SETPLAY_setDeliveryVariant(int variant) {
  for (MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* p = t.players[i];
      if (p && p->task == TASK_SETPLAY_BOX) SETPLAY_boxScratch(p)->variant = variant;
    }
}

void SETPLAY_setBoxState(MatchPlayer* player, int state) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  if (s->state != state) s->stateTimer = 0;
  s->state = state;
}

void SETPLAY_markBoxChosen(MatchPlayer* player) {
  if (player && player->task == TASK_SETPLAY_BOX) SETPLAY_boxScratch(player)->chosen = 1;
}

const char* SETPLAY_getStandAnimation(const MatchPlayer* player) {
  const auto* s = reinterpret_cast<const BoxScratch*>(player->taskScratch);
  if (!s->runner) return "CORNER_KICK_STAND";
  return s->defender ? "SP_STAND_DEFENDER" : "SP_STAND_ATTACKER";
}

bool SETPLAY_getBoxTarget(MatchPlayer* receiver, float*, int32_t*) {
  if (!receiver || receiver->task != TASK_SETPLAY_BOX) return false;
  // The meeting is fixed with the delivery as aimed.
  SETPLAY_boxScratch(receiver)->timingFixed = 1;
  if (MatchPlayer* other = Counterpart(SETPLAY_boxScratch(receiver)))
    if (other->task == TASK_SETPLAY_BOX) SETPLAY_boxScratch(other)->timingFixed = 1;
  return true;
}

bool SETPLAY_setBoxTarget(MatchPlayer* receiver, const float*, int32_t) {
  if (!receiver || receiver->task != TASK_SETPLAY_BOX) return false;
  // No meeting yet: both wind down and open play resolves the ball.
  MatchPlayer* pair[2] = {receiver, Counterpart(SETPLAY_boxScratch(receiver))};
  for (MatchPlayer* p : pair) {
    if (!p || p->task != TASK_SETPLAY_BOX) continue;
    SETPLAY_boxScratch(p)->calledOff = 1;
    SETPLAY_setBoxState(p, kCalledOffState);
  }
  for (MatchPlayer* p : pair)
    if (p && p->task == TASK_SETPLAY_BOX) SETPLAY_releaseBoxPlayer(p);
  return false;
}

void SETPLAY_updateBoxRole(MatchPlayer* player) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  PlayerBody* b = player->body;
  ++s->stateTimer;
  switch (player->taskStep) {
    case 0:
      b->targetHeading = s->roleHeading;
      if (!SETPLAY_playersPlaced()) break;
      NextStep(player, 1);
      [[fallthrough]];
    case 1:
      b->targetHeading = s->roleHeading;
      // A kick nobody timed frees him: he waits for the play to move on.
      if (s->head.kickSerial >= 0) NextStep(player, 4);
      break;
    case 2:
      if (s->chosen) {
        // The chosen pair stands waiting for the ball.
        if (const Sequence* stand = Animation::SequenceBank::FindByName(SETPLAY_getStandAnimation(player))) {
          Animation::AnimController* c = Animation::SequenceNodeController(
              Animation::SequenceInstancePool::Alloc(nullptr, -1), stand, 1.0f, 0.0f, 1);
          if (c) b->SetController(c, b->heading, kRoleBlend);
        }
        SETPLAY_faceBall(player);
        NextStep(player, 3);
        break;
      }
      if (player->taskTimer < s->startDelay) break;
      Play(player, RoleAnimation(s), s->rate, s->mirrored != 0, s->roleHeading);
      NextStep(player, 4);
      break;
    case 3:
      SETPLAY_faceBall(player);
      // The delivery calls the meeting off; a kick that never came to him
      // (another kick, the ball out) frees him as well.
      if (KickedOn(s)) SETPLAY_releaseBoxPlayer(player);
      break;
    case 4: {
      const MatchPlayer* other = Counterpart(s);
      const bool counterpartLeft = other && other->task != TASK_SETPLAY_BOX;
      if (!counterpartLeft && !KickedOn(s)) break;
      if (s->release > 0) {
        --s->release;
        break;
      }
      SETPLAY_releaseBoxPlayer(player);
      break;
    }
    default:
      break;
  }
}

void SETPLAY_releaseBoxPlayer(MatchPlayer* player) {
  if (player->task != TASK_SETPLAY_BOX) return;
  BoxScratch* s = SETPLAY_boxScratch(player);
  if (s->chosen && !s->defender) {
    EventPlayerRecord r{};
    r.player = player;
    EVENT_post(s->calledOff ? EVENT_BOX_CALLED_OFF : EVENT_BOX_BALL_NOT_PLAYED, &r, sizeof r);
  }
  PlayerBody* b = player->body;
  if (Animation::AnimController* c = b->GetController()) c->onEnd = nullptr;
  b->RestartIfSequenceNode();
  b->SetMoveTarget(b->position, 1);
  PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
}

void SETPLAY_boxAnimationEnd(MatchPlayer* player) {
  if (player->task != TASK_SETPLAY_BOX) return;
  player->body->SetMoveTarget(player->body->position, 1);
  PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
}
