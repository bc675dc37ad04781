#include "match/rules/kickoff.h"

#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/controlswitch.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/players/playertask.h"
#include "match/players/traptask.h"
#include "match/rules/kickoff.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/restarts.h"
#include "match/rules/setplaystate.h"
#include "platform/print.h"

bool KICKOFF_quickRestart = false;
int32_t KICKOFF_taken = 0;

bool SEQUENCE_findContactEvent(const Animation::Bank::Sequence* sequence, int32_t* frame) {
  const Animation::SequenceEvent* e = sequence ? sequence->FindEvent(Animation::SEQEVENT_STRIKE) : nullptr;
  if (!e) return false;
  if (frame) *frame = e->time;
  return true;
}

namespace {

MatchPlayer* g_receiver = nullptr;
int32_t g_receiverSerial = -1;

using Animation::Bank::Sequence;
using Animation::WrapTurn;

constexpr int32_t kContactKind = 30;
constexpr int32_t kRecoveryTask = 6;
constexpr int32_t kMinWait = 10;     // ticks in step 1 before anything
constexpr int32_t kCpuWait = 100;
constexpr int32_t kRowsWait = 250;  // the longest wait for the teams' rows
constexpr int32_t kHumanSeconds = 30, kQuickSeconds = 10;
constexpr int32_t kTicksPerSecond = 50;
constexpr float kBlend = 12.0f;

const Sequence* Find(const char* name) { return Animation::SequenceBank::FindByName(name); }

// An event's angle and distance; without the sequence (a bank that lacks
// it) the shipped kick-off's.
struct Offset {
  float angle, distance;
};
Offset EventOffset(const Sequence* s, uint16_t type, Offset missing) {
  if (!s) return missing;
  const Animation::SequenceEvent* e = s->FindEvent(type);
  return e ? Offset{e->angle, static_cast<float>(e->distance)} : Offset{0.0f, 0.0f};
}

// The body that has the ball at the contact offset's angle from its heading
// stands on the far side of it.
void StandBehind(const float* ball, float heading, Offset contact, float* out) {
  Animation::PointAtDistance(ball, contact.distance, WrapTurn(heading + contact.angle + 0.5f), out);
  out[1] = 0.0f;
}

float AttackHeading(const MatchPlayer* p) {
  const MathVec3& g = FIELD_pitch.endPoints[1 - p->team->attackDir];
  const float goal[3] = {g.x, g.y, g.z};
  float d = 0.0f, h = 0.0f;
  MATH_distanceAndHeadingXZ(AI_state.restartBall, goal, &d, &h);
  return h;
}

MatchPlayer* TeammateInTask(const MatchPlayer* p, int task) {
  const MatchTeam* t = p->team;
  for (int i = 0; i < t->playerCount && i < TEAM_PLAYERS; ++i)
    if (MatchPlayer* m = t->players[i]; m && m != p && m->task == task && m->body) return m;
  return nullptr;
}

// A kick plays through once, its root motion carrying the taker; a stand
// holds.
void Play(MatchPlayer* p, const Sequence* s, float heading, float blend, bool kick) {
  if (!s) return;
  if (kick) {
    Animation::PlayClip(p->body, s, heading, blend);
  } else if (Animation::AnimationController* c = Animation::ClipNode(s, 1.0f)) {
    p->body->SetController(c, heading, blend);
  }
}


// Puts the body at the point, still, and keeps it there.
void Stand(PlayerBody* b, const float* at) {
  b->SetPosition(at);
  b->SetSpeed(0.0f);
  b->SetTargetPosition(at, 1);
}

void NextStep(MatchPlayer* p) {
  ++p->taskStep;
  p->taskTimer = 0;
}

void ToPositioning(MatchPlayer* p) { PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0); }

void Strike(MatchPlayer* p, KickOffScratch* s) {
  BALL_kickToTarget(p, s->target, s->flightTicks, kContactKind);
  ++KICKOFF_taken;
  s->kickSerial = BALL_state.kickSerial;
  p->touchSerial = BALL_state.kickSerial;
  const int32_t first = AI_clock.periodSeconds == 0 ? 1 : 0;
  EVENT_post(EVENT_KICKOFF, &first, sizeof first);
  EVENT_post(REV_RESTART_TAKEN);
  MatchPlayer* partner = TeammateInTask(p, TASK_KICKOFF_PARTNER);
  // Known before the release, whose pass event judges offside.
  KICKOFF_setReceiver(partner);
  BALL_releasePossessionQuiet(p);
  SETPLAY_setPending(false);
  if (partner) BALL_setIntendedReceiver(partner);
  PLAYER_setTask(p, kRecoveryTask, 0, s->flightTicks, 0);
}

}  // namespace

bool KICKOFF_isReceiver(const MatchPlayer* player) {
  return player && player == g_receiver && BALL_state.kickSerial == g_receiverSerial;
}

MatchPlayer* KICKOFF_receiver() { return BALL_state.kickSerial == g_receiverSerial ? g_receiver : nullptr; }

void KICKOFF_setReceiver(MatchPlayer* receiver) {
  g_receiver = receiver;
  g_receiverSerial = BALL_state.kickSerial;
}

void KICKOFF_reset() {
  g_receiver = nullptr;
  g_receiverSerial = -1;
}

KickOffScratch* KICKOFF_scratch(MatchPlayer* player) {
  static_assert(sizeof(KickOffScratch) <= TASK_SCRATCH_BYTES);
  return reinterpret_cast<KickOffScratch*>(player->taskScratch);
}

void KICKOFF_computePlaces(const float* ball, float attack, KickOffPlaces* out) {
  const Sequence* kick = Find("KICKOFF_01");
  const Sequence* partner = Find("KICKOFF_01_2");
  out->takerHeading = WrapTurn(attack + EventOffset(kick, Animation::SEQEVENT_PHASE, {0.25f, 0.0f}).angle);
  out->partnerHeading = WrapTurn(attack + EventOffset(partner, Animation::SEQEVENT_PHASE, {-0.25f, 0.0f}).angle);
  StandBehind(ball, out->takerHeading, EventOffset(kick, Animation::SEQEVENT_CONTACT, {0.0f, 24.0f}), out->taker);
  StandBehind(ball, out->partnerHeading, EventOffset(partner, Animation::SEQEVENT_CONTACT, {0.0f, 96.0f}),
              out->partner);
  const Offset pass = EventOffset(kick, Animation::SEQEVENT_STRIKE, {0.0f, 96.0f});
  Animation::PointAtDistance(ball, pass.distance, WrapTurn(out->takerHeading + pass.angle), out->target);
  out->target[1] = 0.0f;
}

int32_t KICKOFF_waitTicks(const MatchPlayer* taker) {
  if (!taker->controller) return kCpuWait;
  return (KICKOFF_quickRestart ? kQuickSeconds : kHumanSeconds) * kTicksPerSecond;
}

int32_t KICKOFF_contactFrame(const Sequence* sequence) {
  int32_t frame = 0;
  if (sequence && SEQUENCE_findContactEvent(sequence, &frame)) return frame;
  // One line per sequence: the restart still happens, at its first frame.
  static const Sequence* reported = nullptr;
  if (sequence != reported) {
    reported = sequence;
    PRINT_alert("restart sequence %s has no strike frame: kicking at once", sequence ? sequence->name : "(none)");
  }
  return 0;
}

void KICKOFF_partnerAction(void* context) {
  MatchPlayer* p = static_cast<MatchPlayer*>(context);
  // The tapped ball on its way to him: he traps it where it arrives (he may
  // have left task 9 at the strike, or be chasing it already).
  const MatchPlayer* kicker = BALL_state.lastKicker;
  if (BALL_state.intendedReceiver == p && !BALL_state.owner && kicker && kicker != p && kicker->team == p->team) {
    TRAP_startDeadBallTrap(p);
    return;
  }
  if (p->task != TASK_KICKOFF_PARTNER) return;
  float d = 0.0f, h = 0.0f;
  MATH_distanceAndHeadingXZ(p->body->GetPosition(), BALL_state.position, &d, &h);
  p->body->SetFacingRequest(h);
}

void KICKOFF_takerTask(MatchPlayer* p) {
  if (AI_state.gameState != GAMESTATE_KICKOFF) {
    ToPositioning(p);
    return;
  }
  KickOffScratch* s = KICKOFF_scratch(p);
  KickOffPlaces places;
  KICKOFF_computePlaces(AI_state.restartBall, AttackHeading(p), &places);
  PlayerBody* b = p->body;
  switch (p->taskStep) {
    case 0:
      Stand(b, places.taker);
      Play(p, Find("M_STAND"), places.takerHeading, 0.0f, false);
      BALL_takePossession(p, true);
      if (p->team->playerCount > 1) AI_state.restartTaker = p;
      b->SetHeading(b->facingRequest = places.takerHeading);
      NextStep(p);
      return;
    case 1:
      if ((AI_state.flags & MATCHF_RULES_WIDE) || p->taskTimer < kMinWait) return;
      // Players still walking to their rows carry the set-play flag; they
      // get a few seconds.
      if (p->taskTimer < kRowsWait && (TEAM_hasPlayerWithSetPlayFlag(0) || TEAM_hasPlayerWithSetPlayFlag(1))) return;
      if (!s->ready) {
        s->ready = 1;
        if (p->team->humanControllers > 0 && !p->controller) CONTROLLER_switchToPlayer(p, nullptr);
        if (p->controller) SETPLAY_setPending(true);
      }
      // A human's kick input clears the waiting flag.
      if (p->taskTimer < KICKOFF_waitTicks(p) && (!p->controller || SETPLAY_isPending())) return;
      NextStep(p);
      [[fallthrough]];
    case 2: {
      const Sequence* kick = Find("KICKOFF_01");
      const int32_t contact = KICKOFF_contactFrame(kick);
      if (MatchPlayer* partner = TeammateInTask(p, TASK_KICKOFF_PARTNER)) {
        // His stand hands over as his trap must start to meet the tapped
        // ball on arrival (never before the strike); the stand plays its
        // first frame in this very tick.
        const int32_t trap = TRAP_deadBallContactTicks();
        const int32_t flight = (kick ? kick->GetDuration() : 0) - contact;
        const int32_t at = contact + (flight > 0 ? flight : 1) - trap + 1;
        // His stand plays from its first frame; the body hands over at the
        // frame that starts his trap.
        if (Animation::AnimationController* c = Animation::ClipNode(Find("FK_STAND"), 1.0f)) {
          partner->body->SetController(c, places.partnerHeading, kBlend);
          partner->body->SetEndCallback(KICKOFF_partnerAction, partner,
                                        static_cast<float>(at > contact ? at : contact + 1));
        }
      }
      Play(p, kick, places.takerHeading, kBlend, true);
      s->contactTick = AI_clock.matchTick + contact;
      const int32_t rest = (kick ? kick->GetDuration() : 0) - contact;
      s->flightTicks = rest > 0 ? rest : 1;
      std::memcpy(s->target, places.target, sizeof s->target);
      NextStep(p);
    }
      [[fallthrough]];
    case 3:
      if (AI_clock.matchTick >= s->contactTick) Strike(p, s);
      return;
    default:
      return;
  }
}

void KICKOFF_partnerTask(MatchPlayer* p) {
  KickOffScratch* s = KICKOFF_scratch(p);
  if (p->taskStep == 0) {
    KickOffPlaces places;
    KICKOFF_computePlaces(AI_state.restartBall, AttackHeading(p), &places);
    PlayerBody* b = p->body;
    Stand(b, places.partner);
    Play(p, Find("M_STAND"), places.partnerHeading, 0.0f, false);
    b->SetHeading(b->facingRequest = places.partnerHeading);
    s->kickSerial = BALL_state.kickSerial;
    NextStep(p);
    return;
  }
  if (BALL_state.kickSerial == s->kickSerial || BALL_state.lastKicker == nullptr) return;
  // The tapped ball coming to him: his stand's end starts his trap.
  const bool trapping = p->body->HasEndCallback(KICKOFF_partnerAction, p);
  if (!(trapping && BALL_state.intendedReceiver == p && !BALL_state.owner)) ToPositioning(p);
}
