#include "match/players/receive.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/dribblectrl.h"
#include "anim/matchbank.h"
#include "anim/runupplay.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/players/aerial.h"
#include "match/players/ballcontact.h"
#include "match/players/contactmove.h"
#include "match/players/controller.h"
#include "match/players/dribbleservices.h"
#include "match/players/firsttry.h"
#include "match/players/handover.h"
#include "match/players/interceptrun.h"
#include "match/players/jostle.h"
#include "match/players/leadpass.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/players/receivescratch.h"
#include "match/players/shield.h"
#include "match/players/skill.h"
#include "match/players/traptask.h"
#include "platform/math.h"
#include "platform/settings.h"

bool RECEIVE_cameraFlag = false;

namespace {

using Dribble = Animation::Bank::AnimationControllerType4;

ReceiveStats g_stats;

// The contact bits of the ball's status word: any of them ends a reception.
constexpr uint32_t kContactBits = 0xFFF000;
constexpr uint32_t kBallPlaced = 0x10;
constexpr int kTaskStoppage = 26;
constexpr int kGameStateGoal = 13;
constexpr int kHeightSetController = 11;  // a trap's height set
constexpr int kPassKick = 2;  // BallState::lastKickKind bit of a pass
constexpr float kStartBlend = 6.0f;
constexpr float kSettleBlend = 8.0f;
constexpr float kWalkBlend = 4.0f;
constexpr float kLeaveAhead = 320.0f;
constexpr int kStoppageTimeCap = 1000;
// The reception's steps by number (1 approach, 2 first-time kick wait,
// 3 aerial kick wait, 4 two-touch play, 5 trick).
constexpr PlayerTaskFn kSteps[] = {
    nullptr,          RECEIVE_approachStep, RECEIVE_kickWaitStep, RECEIVE_secondTouchStep, RECEIVE_juggleStep,
    RECEIVE_trickStep};
// A planned touch that turns the player more than this is a turn: the
// duels and the contact layer hear of it as it is planned.
constexpr float kTurnTouch = 0.125f;
// Without a planned touch the reservation looks this far ahead.
constexpr int kUnplannedTouchTicks = 12;
// Before his first touch a ball coming his way is let come at this share of
// its pace.
constexpr float kLetComeShare = 0.5f;
// A ball of his this far past his braking distance is gone after at the
// chase pace (the dribble's own rule after its touches).
constexpr float kChaseGap = 30.0f;
constexpr float kChasePace = 5.0f;

int32_t Now() { return AI_clock.matchTick; }
ReceptionScratch* S(MatchPlayer* p) { return RECEIVE_scratch(p); }
// What he plays as a sequence: a sequence played through on the bank's
// node (a kick); null for movement and stands.
const Animation::AnimationController* Played(const MatchPlayer* p) { return p->body ? p->body->GetPlayed() : nullptr; }

bool Playing(const Animation::AnimationController* c, const char* name) {
  return c && c->GetSequence() && std::strcmp(c->GetSequence()->name, name) == 0;
}

// The dribble controller's callbacks speak to the reception through the
// owner pointer.
void OnContact(Dribble*, void* owner, const float* target, float heading, int ticks,
               Animation::AnimationController* node) {
  RECEIVE_onContact(nullptr, static_cast<MatchPlayer*>(owner), target, heading, ticks, node);
}
void OnTouch(Dribble* c, void* owner, int frames, int) {
  const Animation::DribbleContact* touch = c->ChosenTouch();
  if (touch && std::fabs(touch->turn) > kTurnTouch)
    RECEIVE_onTurn(nullptr, static_cast<MatchPlayer*>(owner), frames);
}

// A team-mate's pass in flight to this reception, which the pass history
// records at his first contact.
bool AnswersTeamPass(const MatchPlayer* player) {
  const MatchPlayer* kicker = BALL_state.lastKicker;
  return kicker && kicker != player && kicker->team == player->team && (BALL_state.lastKickKind & kPassKick) &&
         !BALL_state.owner;
}

// What the reception's own touches cannot tell: another player has the
// ball now. In this build no contact sets the contact bits of the ball's
// status word, so a take by somebody else ends the reception here.
bool LostToAnother(const MatchPlayer* player) {
  const ReceptionScratch* s = RECEIVE_scratch(player);
  return s->touchCount > 0 && BALL_state.owner && BALL_state.owner != player;
}

// The pace the dribble is to run at. Before his first touch a ball coming
// his way is let come: the dribble runs along the ball's travel, so at the
// steering's pace he would run away from it; he runs on at no more than
// half the ball's pace. Behind the ball he chases it at the steering's.
float DribbleSpeed(const MatchPlayer* player) {
  const ReceptionScratch* s = RECEIVE_scratch(player);
  const float* at = player->body->GetPosition();
  const float* ball = BALL_state.position;
  if (s->touchCount > 0) {
    // A ball played away from him before this dribble touched it (the
    // trap's touch, a trick's) is his to go after as one the dribble's own
    // touches played: the dribble chases only those, and handed a running
    // ball with his stick let go he stood while it rolled away.
    const Dribble* node = RECEIVE_dribble(player);
    if (!node || node->TouchCount() > 0 || s->runSpeed >= kChasePace) return s->runSpeed;
    float braking = 0.0f, end = 0.0f;
    node->SpeedChange(node->Speed() / Dribble::ACCELERATION, 0.0f, &braking, &end);
    if (MATH_distanceXZ(at, ball) - braking <= kChaseGap) return s->runSpeed;
    const float ground = BALL_state.horizontalSpeed;
    const float chase = ground > 1.0f ? kChasePace : ground;
    return chase > s->runSpeed ? chase : s->runSpeed;
  }
  const float* v = BALL_state.velocity;
  if (v[0] * (at[0] - ball[0]) + v[2] * (at[2] - ball[2]) <= 0.0f) return s->runSpeed;
  const float letCome = kLetComeShare * BALL_state.horizontalSpeed;
  return letCome < s->runSpeed ? letCome : s->runSpeed;
}

// His control and dribbling grades as the dribble plays them.
void SetGrades(MatchPlayer* player, Dribble* node) {
  int grades[2] = {2, 2};
  RECEIVE_setAnimationGrades(player, grades);
  node->SetControlGrade(grades[0]);
  node->SetDribbleGrade(grades[1]);
}

// The ball at his feet plays the dribble controller: it runs him with the
// ball, plans his touches and strikes the ball at their contact frames.
Dribble* StartDribble(MatchPlayer* player, float phase, float blend) {
  PlayerBody* body = player->body;
  ReceptionScratch* s = RECEIVE_scratch(player);
  DRIBBLE_installServices();
  phase -= std::floor(phase);
  const float speed = DribbleSpeed(player);
  Dribble* node =
      Dribble::Make(body->speed, speed, phase, OnContact, OnTouch, player, Animation::SequenceMainBank(), nullptr);
  if (!node) return nullptr;
  SetGrades(player, node);
  node->SetTargetSpeed(speed, s->sprint != 0);
  node->SetTargetHeading(s->runHeading);
  body->StopMovement();
  body->SetController(node, body->GetHeading(), blend);
  ++g_stats.dribbles;
  return node;
}

}  // namespace

ReceiveStats& RECEIVE_stats() { return g_stats; }
void RECEIVE_resetStats() {
  g_stats = ReceiveStats{};
  RECEIVE_cameraFlag = false;
}

// ---- entry and exit ----------------------------------------------------------

bool RECEIVE_enterTask(MatchPlayer* player) {
  if (player->task == TASK_RECEIVE) return true;
  if (player->task == TASK_TRAP) {
    uint8_t carried[RECEIVE_CARRY_BYTES];
    std::memcpy(carried, player->taskScratch, sizeof carried);
    PLAYER_setTask(player, TASK_RECEIVE, 0, 0, 0);
    std::memcpy(player->taskScratch, carried, sizeof carried);
    S(player)->release = 0;
  } else {
    PLAYER_setTask(player, TASK_RECEIVE, 0, 0, 0);
  }
  ReceptionScratch* s = S(player);
  RECEIVE_cameraFlag = true;
  player->ballInControl = 0;
  // A new ball, or the same still untouched (a trap handing over before its
  // contact).
  if (s->kickSerial != BALL_state.kickSerial || s->touchCount == 0) RECEIVE_notePassInFlight(player);
  s->kickSerial = BALL_state.kickSerial;
  player->touchSerial = BALL_state.kickSerial;
  s->startTick = Now();
  if (s->touchCount > 0) BALL_takePossession(player, true);
  if (!BALL_state.intendedReceiver) BALL_setIntendedReceiver(player);
  return true;
}

void RECEIVE_start(Animation::AnimationController** out, MatchPlayer* player, const ReceiveRequest* request,
                   const Animation::AnimationController* previous) {
  const bool fresh = player->task != TASK_RECEIVE && player->task != TASK_TRAP;
  RECEIVE_enterTask(player);
  PlayerBody* body = player->body;
  ReceptionScratch* s = S(player);
  s->kickSerial = BALL_state.kickSerial;
  s->runSpeed = request ? request->speed : 0.0f;
  if (const HumanController* c = player->controller) {
    s->runHeading = c->stickMagnitude > 0.0f ? c->stickHeading : body->GetHeading();
    if (c->stickMagnitude < 0.5f) s->runSpeed = 0.0f;
    if (PLAYER_isInputChannel11Held(player)) {
      s->sprint = 1;
      s->runSpeed = 9.0f;
    }
  } else {
    // A CPU receiver's heading comes from his steering; one who arrives
    // with a fresh scratch starts along his body.
    if (fresh) s->runHeading = body->GetHeading();
    if (s->sprint) s->runSpeed = 9.0f;
  }
  float phase = request ? request->phase : 0.0f;
  float blend = kStartBlend;
  const Animation::Bank::Sequence* before = previous ? previous->GetSequence() : nullptr;
  if (before && before->GetDuration() > 0) {
    // The previous node's phase carries into the new stride.
    phase = previous->GetTime() / static_cast<float>(before->GetDuration());
    blend = before->GetBlend() > 0.0f ? before->GetBlend() : kStartBlend;
  }
  Dribble* node = StartDribble(player, phase, blend);
  player->taskStep = RECEIVE_STEP_APPROACH;
  player->taskTimer = 0;
  ++g_stats.started;
  if (out) *out = node;
}

void CONTACT_startFootControl(const ContactPlayRequest* request) {
  if (!request || !request->player || !request->player->body) return;
  // Without the dribbling run's set in the bank no dribble can take the
  // ball over.
  if (!Animation::GetDribbleTables().sets[Animation::SET_DRIBBLE_MOVEGROUP]) return;
  const ReceiveRequest r{request->sequence, request->speed, request->phase, request->rate};
  RECEIVE_start(nullptr, request->player, &r, nullptr);
}

void RECEIVE_exitTask(MatchPlayer* player) { RECEIVE_leaveAnimation(player); }

void RECEIVE_notePassInFlight(MatchPlayer* player) {
  if (!player || (player->task != TASK_RECEIVE && player->task != TASK_TRAP)) return;
  S(player)->passUnrecorded = AnswersTeamPass(player) ? 1 : 0;
}

void RECEIVE_recordPass(MatchPlayer* player) {
  if (!player || (player->task != TASK_RECEIVE && player->task != TASK_TRAP)) return;
  ReceptionScratch* s = S(player);
  if (!s->passUnrecorded) return;
  s->passUnrecorded = 0;
  PASS_recordPassHistory(player, s->kickSerial);
}

void RECEIVE_end(MatchPlayer* player, bool collide) {
  if (!player) return;
  const Animation::AnimationController* played = Played(player);
  const int type = played ? played->GetType() : 0;
  const bool continueOn = (type == Animation::ANIMCTRL_SEQUENCENODE || type == Animation::ANIMCTRL_CONTACT ||
                           type == kHeightSetController) &&
                          !Playing(played, "TRAP_STAND");
  RECEIVE_finish(player, continueOn, continueOn && collide);
}

void RECEIVE_finish(MatchPlayer* player, bool continueOn, bool collide) {
  ReceptionScratch* s = S(player);
  // A reception that ends on a new flight nobody owns was played on by the
  // receiver himself.
  if (player->task == TASK_RECEIVE && s->touchCount > 0 && s->kickSerial != BALL_state.kickSerial &&
      !BALL_state.owner)
    ++g_stats.kept;
  // His body lets the ball go only while it is on a flight of his own: one
  // he has just struck keeps its serial.
  if (!(BALL_state.lastKicker == player && player->touchSerial == BALL_state.kickSerial))
    player->touchSerial = 0;
  const int state = AI_state.gameState;
  if ((state == GAMESTATE_WHISTLE || state == kGameStateGoal) && Settings_GetInt("PRACTICE_MODE") == 0) {
    // The stoppage reaction plays the animation out.
    const Animation::AnimationController* c = Played(player);
    int left = kStoppageTimeCap;
    if (c && c->GetSequence() && c->GetType() != Animation::ANIMCTRL_RECEIVE) {
      const float rate = c->GetRate() > 0.0f ? c->GetRate() : 1.0f;
      const float remaining = (static_cast<float>(c->GetSequence()->GetDuration()) - c->GetTime()) / rate;
      left = remaining < 0.0f               ? 0
             : remaining > kStoppageTimeCap ? kStoppageTimeCap
                                            : static_cast<int>(remaining);
    }
    PLAYER_setTask(player, kTaskStoppage, 0, left, 0);
  } else if (!continueOn) {
    PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
  } else if (player->task == TASK_RECEIVE && s->received) {
    const Animation::Bank::Sequence* kick = s->firstTimeAnimation;
    if (!kick) {
      SETTLE_start(player, collide, nullptr);
    } else if (CONTACT_getReceiveState(player)) {
      player->animEndTick = Now() + 3;
      SETTLE_start(player, collide, kick);
    } else {
      const Animation::SequenceEvent* contact = kick->FindEventType27();
      const Animation::AnimationController* c = Played(player);
      const float nodeTime = c ? c->GetTime() : 0.0f;
      if (kick->GetCategory() == 14 && !(kick->flags & 0x1000) && contact && contact->height < 32 &&
          static_cast<float>(contact->time) >= nodeTime + 3.0f)
        RECEIVE_settle(player);
      else
        SETTLE_start(player, collide, kick);
    }
  } else {
    SETTLE_start(player, collide, nullptr);
  }
  CONTACT_releasePendingTouch(player);
}

void RECEIVE_leaveAnimation(MatchPlayer* player) {
  PlayerBody* body = player->body;
  if (Dribble* d = RECEIVE_dribble(player)) {
    // The dribble hands its run (or the touch it plays) over to the body;
    // one it cannot continue gives way to the body's movement. Left
    // playing, it would go on striking the ball for a player who is no
    // longer receiving it.
    Animation::AnimationController* next = nullptr;
    d->HandOverMovement(&next, d->GetPhase(), d->Speed(), 0.0f);
    body->SetController(next, body->GetHeading(), kStartBlend);
    Animation::Release(next);
  } else if (Animation::RunCarries(body)) {
    // A run-up or an intercept run strides on; without a follow-up (pool
    // exhausted) it plays on.
    Animation::AnimationController* next = nullptr;
    body->GetCurrent()->MakeNext(&next);
    if (next) body->SetController(next, body->GetHeading(), kStartBlend);
    Animation::Release(next);
  } else if (CONTACT_leaveContactMove(player, kStartBlend)) {
    // The receiving move gave way to its follow-up or the body's movement.
  } else if (const Animation::AnimationController* now = body->GetCurrent();
             now && now->GetType() == Animation::ANIMCTRL_SEQUENCENODE &&
             (Playing(now, "TRAP_STAND") || Playing(now, "SHIELD_TRAP_STAND"))) {
    // He walks off the stand in the walking move group.
    if (PLAYER_moveGroups[MG_WALK] >= 0)
      body->SetController(PLAYER_makeMoveGroup(Animation::SequenceBank::Get(PLAYER_moveGroups[MG_WALK]), 0.0f,
                                               body->speed, 0.0f),
                          body->GetHeading(), kWalkBlend);
  }
  float ahead[3];
  Animation::PointAtDistance(body->GetPosition(), kLeaveAhead, PLAYER_getHeadingToBall(player), ahead);
  ahead[1] = 0.0f;
  body->SetTargetPosition(ahead, 1);
  body->SetFacingRequest(PLAYER_getHeadingToBall(player));
  body->requestedSpeed = body->speed < body->topSpeed ? body->speed : body->topSpeed;
  player->ballInControl = 1;
  // He is still in the task while it exits: his own reservation is dropped
  // first, or the release would find him again as the earliest receiver.
  RECEIVE_scratch(player)->touchTick = 0;
  CONTACT_releasePendingTouch(player);
}

void RECEIVE_settle(MatchPlayer* player) {
  PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
  PlayerBody* body = player->body;
  const Animation::Bank::Sequence* settle = Animation::SequenceBank::FindByName("RECEIVE_SETTLE");
  if (!settle) return;
  if (Animation::AnimationController* c = Animation::ClipNode(settle, 1.0f))
    body->SetController(c, body->GetHeading(), kSettleBlend);
}

void RECEIVE_setWaitTick(MatchPlayer* player) {
  ReceptionScratch* s = S(player);
  if (s->waitTick != 0) return;
  int32_t tick = 0;
  float at[3] = {0, 0, 0};
  bool soon = !PLAYER_getReservedTouch(player, &tick, at) || tick - Now() > 30;
  if (!soon) {
    const float overX = std::fabs(at[0]) - FIELD_pitch.halfWidth;
    const float overZ = std::fabs(at[2]) - FIELD_pitch.halfLength;
    const float facing = std::fabs(player->body->GetTargetHeading());
    soon = overX > 32.0f || overZ > 32.0f || (overX > 0.0f && facing > 0.17f && facing < 0.33f);
  }
  s->waitTick = Now() + (soon ? 5 : 15);
}

// ---- per tick ----------------------------------------------------------------

void RECEIVE_update(MatchPlayer* player) {
  ReceptionScratch* s = S(player);
  const bool receiving = player->task == TASK_RECEIVE || player->task == TASK_TRAP;
  if (receiving && s->kickSerial == BALL_state.kickSerial && !(BALL_state.flags & kContactBits) &&
      !LostToAnother(player)) {
    const int state = AI_state.gameState;
    if ((state == GAMESTATE_WHISTLE || state == kGameStateGoal) && (BALL_state.flags & kBallPlaced))
      RECEIVE_setWaitTick(player);
    if (s->waitTick == 0 || Now() < s->waitTick) {
      if (RECEIVE_tick(player)) {
        const int step = player->taskStep;
        if (step > 0 && step < static_cast<int>(sizeof kSteps / sizeof kSteps[0])) kSteps[step](player);
        if (player->task == TASK_RECEIVE) RECEIVE_lookAt(player);
      }
      return;
    }
    s->waitTick = 0;
  }
  RECEIVE_end(player, false);
}

bool RECEIVE_tick(MatchPlayer* player) {
  ReceptionScratch* s = S(player);
  const int32_t now = Now();
  int32_t pending = 0;
  const int32_t t = CONTACT_getPendingTouch(nullptr, &pending, nullptr) ? pending : now;
  if (!s->challenger) {
    const MatchPlayer* owner = BALL_state.owner;
    if (!s->received && (!owner || (s->touchCount < 2 && t - now >= 50))) {
      const int side = player->team->side & 1;
      MatchPlayer* candidate = TEAM_getBallChaser(now % 7 == 0 ? side : side ^ 1);
      const bool excluded =
          candidate && (candidate->task == kTaskStoppage || candidate->task == TASK_RECEIVE ||
                        candidate->task == TASK_TRAP ||
                        (candidate == BALL_state.previousOwner && BALL_state.contactKind == 0x100));
      if (candidate && !excluded) {
        MatchPlayer* receiving = TEAM_findReceivingPlayer(candidate->team->side);
        // The chaser's team-mate still on his intercept run would race him
        // to the same ball: the run gives way to the chaser's trap.
        if (receiving && PLAYER_interceptRun(receiving)) RECEIVE_end(receiving, false);
        TRAP_chooseStandAnimation(candidate, 0);
        return receiving != player;
      }
    } else if (!s->received) {
      CPU_updateSupport(player);
    }
  }
  if (!s->trickActive) RECEIVE_steer(player);  // a playing trick holds its own course
  if (AI_state.gameState == GAMESTATE_WHISTLE && (BALL_state.flags & kBallPlaced)) {
    s->runSpeed = 0.0f;
    s->facingBall = 0;
  }
  if (s->jostled) {
    const float body = player->body->GetHeading();
    float d = Animation::WrapTurn(s->runHeading - body);
    if (std::fabs(d) < 0.18888889f) d = d > 0.0f ? 0.027777778f : d < 0.0f ? -0.027777778f : 0.0f;
    if (s->duelSide >= 0)
      d = d < -0.375f ? -0.375f : d > 0.0f ? 0.0f : d;
    else
      d = d < 0.0f ? 0.0f : d > 0.375f ? 0.375f : d;
    s->runHeading = Animation::WrapTurn(body + d);
    s->runSpeed = 6.5f;
  }
  return true;
}

void RECEIVE_approachStep(MatchPlayer* player) {
  ReceptionScratch* s = S(player);
  Dribble* node = RECEIVE_dribble(player);
  if (!node) {
    RECEIVE_finish(player, false, false);
    return;
  }
  if (!player->controller && player->team->humanControllers > 0) {
    MatchPlayer* holder = TEAM_findControlledPlayer(player->team->side);
    if (holder && holder != player) CONTROLLER_switchPlayer(holder, player, 1, 0, -1);
  }
  // A kick he asks for keeps the dribble's heading while it runs (no touch
  // playing) within three eighths of a turn of the kick. A person's kick
  // from the feet that waits for the ball at the foot turns the dribble
  // the kick's way once it lies more than a quarter turn off his run: kept
  // on his old heading (or the stick's) he would run on away from it with
  // the ball beside the kick's foot, and the kick would never come.
  {
    const float turn = Animation::WrapTurn(s->kickHeading - player->body->GetHeading());
    const bool keepHeading = s->kickRequested && !node->TouchNode() && std::fabs(turn) < 0.375f;
    const bool footKickWaits = player->controller && s->kickRequested == 1 && !s->kickStarted &&
                               (BALL_state.owner == player || s->touchCount > 0) && std::fabs(turn) > 0.25f;
    if (footKickWaits)
      node->SetTargetHeading(s->kickHeading);
    else if (!keepHeading)
      node->SetTargetHeading(s->runHeading);
    node->SetTargetSpeed(DribbleSpeed(player), s->sprint != 0);
    SetGrades(player, node);
    float at[3];
    int ticks = 0;
    if (node->GetNextTouch(&ticks, at, nullptr, nullptr)) {
      CONTACT_setPendingTouch(player, Now() + ticks, at);
    } else if (s->touchCount > 0 || s->touchTick < Now()) {
      // No touch planned yet (a trap's reservation still to come keeps its
      // own): the ball where it will be a little ahead.
      ticks = kUnplannedTouchTicks;
      BALL_predictPosition(ticks, true, at);
      CONTACT_setPendingTouch(player, Now() + ticks, at);
    }
  }
  // Every step tries the first-time kicks, touched or not: a ball his
  // touches have played on rolls ahead of him as one coming his way does,
  // and a kick that can meet it where it will be strikes it there at once.
  // When none fits, a kick asked of the ball at his feet (his own, or one
  // his touches played on) is played from the feet as his dribble brings
  // the ball back to his foot. (Waiting for the foot alone, the kick often
  // waited out a touch or two with an opponent at the ball.)
  const bool fromFeet =
      s->kickRequested == 1 && !s->kickStarted && (BALL_state.owner == player || s->touchCount > 0);
  const bool firstTime = FIRSTTIME_try(player);
  const bool footKick = fromFeet && (firstTime || FIRSTTIME_startFootKick(player));
  RECEIVE_cameraFlag = false;
  GESTURE_recordTick(player);
  if (footKick) return;
  // A queued trick (a heel flick the trap queued) starts here; a stick's
  // trick starts from its request at once (match/players/skill.h).
  if (TRICK_startQueued(player)) return;
  SHIELD_tryBegin(player);
}

void RECEIVE_juggleStep(MatchPlayer* player) {
  ReceptionScratch* s = S(player);
  const int32_t now = Now();
  if (now < s->contactTick) return;
  // A ball another player has taken since (a teammate's or an opponent's
  // reception of the same flight) is no longer his to play on.
  if ((BALL_state.owner && BALL_state.owner != player) || BALL_isInHands()) {
    RECEIVE_end(player, false);
    return;
  }
  const Animation::Bank::Sequence* kick = s->firstTimeAnimation;
  const Animation::SequenceEvent* first = nullptr;
  const Animation::SequenceEvent* second = nullptr;
  for (int i = 0; kick && i < kick->GetEventCount(); ++i) {
    const Animation::SequenceEvent& e = *kick->GetEvent(i);
    if (e.type != Animation::SEQEVENT_CONTACT) continue;
    if (!first)
      first = &e;
    else if (!second)
      second = &e;
  }
  if (!second) {
    // A juggle needs two contacts; without them there is nothing to play.
    RECEIVE_end(player, false);
    return;
  }
  const float root = player->body->GetRootAngle();
  float bodyPoint[3], point[3];
  Animation::PointAtDistance(BALL_state.position, -static_cast<float>(first->distance), root + first->angle,
                             bodyPoint);
  Animation::PointAtDistance(bodyPoint, static_cast<float>(second->distance), root + second->angle, point);
  point[1] = static_cast<float>(second->height);
  const int ticks = static_cast<int>(second->time) - static_cast<int>(first->time);
  s->contactTick = now + ticks;
  if (point[1] > 8.0f)
    BALL_kick(player, point, ticks, 0.0f, 0, false, true);
  else
    BALL_kickToTarget(player, point, ticks, 0);
  player->taskStep = RECEIVE_STEP_KICKWAIT;
  player->taskTimer = 0;
  ++s->touchCount;
  s->kickSerial = BALL_state.kickSerial;
  player->touchSerial = BALL_state.kickSerial;
  CONTACT_setPendingTouch(player, s->contactTick, point);
  ++FIRSTTIME_stats().twoTouches;
}

// ---- node callbacks ----------------------------------------------------------

void RECEIVE_onTurn(void*, MatchPlayer* player, int ticks) {
  if (player->task != TASK_RECEIVE || player->taskStep != RECEIVE_STEP_APPROACH) return;
  CONTACT_scheduleReceiverTurn(ticks);
  DUEL_notifyTurn(player, ticks);
}

void RECEIVE_onContact(void*, MatchPlayer* player, const float* target, float heading, int ticks,
                       Animation::AnimationController* node) {
  if (player->task != TASK_RECEIVE) return;
  // The dribble's touch has struck the ball: it is his, on a flight of his
  // own.
  ReceptionScratch* s = S(player);
  s->kickSerial = BALL_state.kickSerial;
  player->touchSerial = BALL_state.kickSerial;
  ++s->touchCount;
  ++g_stats.touches;
  // The ball is at his feet (a pass taken by the touch was his already,
  // not at his feet).
  BALL_takePossession(player, true);
  RECEIVE_recordPass(player);
  CONTACT_scheduleReceiverTouch(ticks, target, heading);
  const Animation::Bank::Sequence* touch = node ? node->GetSequence() : nullptr;
  if (touch && touch->GetCategory() == 24) {
    const float left = static_cast<float>(touch->GetDuration()) - node->GetTime();
    s->trickEndTick = Now() + static_cast<int32_t>(left > 0.0f ? left : 0.0f);
  }
}

// ---- duels -------------------------------------------------------------------

bool RECEIVE_setJostled(MatchPlayer* player, bool jostled, int side, MatchPlayer* duellist) {
  Dribble* node = RECEIVE_dribble(player);
  if (!node) {
    // A duel may end while he plays a touch, a trap or a kick: his mark
    // ends with it all the same. The trap carries the mark back into the
    // reception, and left set it would steer him away from a duellist who
    // is gone for the rest of his reception.
    if (!jostled && (player->task == TASK_RECEIVE || player->task == TASK_TRAP)) {
      ReceptionScratch* s = S(player);
      s->jostled = 0;
      s->jostler = nullptr;
      s->duelSide = 0;
      s->duellist = nullptr;
    }
    return false;
  }
  ReceptionScratch* s = S(player);
  s->jostler = duellist;
  node->SetJostle(jostled, jostled ? duellist : nullptr);
  s->jostled = jostled ? 1 : 0;
  s->duelSide = side;
  s->duellist = duellist;
  return true;
}

bool RECEIVE_isInTurn(MatchPlayer* player) {
  if (player->task != TASK_RECEIVE) return false;
  const Dribble* node = RECEIVE_dribble(player);
  const Animation::DribbleContact* touch = node && node->TouchNode() ? node->ChosenTouch() : nullptr;
  return touch && std::fabs(touch->turn) > kTurnTouch;
}

MatchPlayer* TEAM_getBallChaser(int team) {
  const MatchTeam& t = AI_teams[team & 1];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    if (p && p->run.markingState == 1) return p;
  }
  return nullptr;
}

void RECEIVE_hashScratch(StateHasher& h, const MatchPlayer* player) {
  uint8_t bytes[sizeof player->taskScratch];
  std::memcpy(bytes, player->taskScratch, sizeof bytes);
  const ReceptionScratch* s = RECEIVE_scratch(player);
  const auto stand = [&bytes](size_t offset, int64_t value) { std::memcpy(bytes + offset, &value, sizeof value); };
  const auto playerAt = [&](size_t offset, const MatchPlayer* p) {
    stand(offset, p ? static_cast<int64_t>(p - AI_players) : -1);
  };
  const auto recordAt = [&](size_t offset, const void* record) { stand(offset, record ? 1 : 0); };
  playerAt(offsetof(ReceptionScratch, receiver), s->receiver);
  playerAt(offsetof(ReceptionScratch, duellist), s->duellist);
  playerAt(offsetof(ReceptionScratch, jostler), s->jostler);
  playerAt(offsetof(ReceptionScratch, challenger), s->challenger);
  playerAt(offsetof(ReceptionScratch, lookTarget), s->lookTarget);
  recordAt(offsetof(ReceptionScratch, trickRecord), s->trickRecord);
  recordAt(offsetof(ReceptionScratch, trickAnimation), s->trickAnimation);
  recordAt(offsetof(ReceptionScratch, firstTimeAnimation), s->firstTimeAnimation);
  recordAt(offsetof(ReceptionScratch, heldRecord), s->heldRecord);
  recordAt(offsetof(ReceptionScratch, queuedTrick), s->queuedTrick);
  h.Bytes(bytes, static_cast<int>(sizeof bytes));
}

void RECEIVE_hashState(StateHasher& h) {
  h.Int(RECEIVE_cameraFlag ? 1 : 0);
  for (const MatchPlayer& p : AI_players) {
    h.Int(p.ballInControl);
    h.Int(p.animEndTick);
    h.Player(p.jostler);
    if (p.task != TASK_RECEIVE) continue;
    const ReceptionScratch* s = RECEIVE_scratch(&p);
    for (int32_t v : {s->kickSerial, s->startTick, s->touchTick, s->contactTick, s->touchCount, s->waitTick,
                      s->lookCountdown, s->lookMode, static_cast<int32_t>(s->sprint),
                      static_cast<int32_t>(s->facingBall), static_cast<int32_t>(s->kickRequested),
                      static_cast<int32_t>(s->received), static_cast<int32_t>(s->jostled)})
      h.Int(v);
    for (float f :
         {s->runHeading, s->runSpeed, s->touchPosition[0], s->touchPosition[1], s->touchPosition[2]})
      h.Float(f);
    h.Player(s->challenger);
    h.Player(s->lookTarget);
  }
}

Animation::Bank::AnimationControllerType4* RECEIVE_dribble(const MatchPlayer* player) {
  Animation::AnimationController* c = player && player->body ? player->body->GetCurrent() : nullptr;
  return c && c->GetType() == Animation::ANIMCTRL_RECEIVE ? dynamic_cast<Dribble*>(c) : nullptr;
}
