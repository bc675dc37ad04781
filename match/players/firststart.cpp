// The first-time kick's start and its wait for the contact tick
// (match/players/firsttry.h).
#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/heightset.h"
#include "anim/matchbank.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/players/firststrike.h"
#include "match/players/firsttimekick.h"
#include "match/players/firsttry.h"
#include "match/players/pendingtouch.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/traptouch.h"
#include "platform/math.h"
#include "platform/ptr32.h"

namespace {

constexpr int kEventContest = 78;
constexpr float kStartBlend = 4.0f;
// A contact this high is a header, from this high a volley (the runner's
// counts).
constexpr int kHeaderHeight = 60;
constexpr int kVolleyHeight = 16;
// A kick from the feet plays once the ball, where it will be at the kick's
// contact frame, lies this near the foot (planar) and this low: the
// dribble's touches let it run ahead between them.
constexpr float kFootKickReach = 40.0f;
constexpr float kFootKickHeight = 32.0f;

int32_t Now() { return AI_clock.matchTick; }

// Match event 78: the player meets the ball first time against his
// challenger.
struct ContestPayload {
  Ptr32<MatchPlayer> player;
  Ptr32<MatchPlayer> challenger;
};

bool HasSecondContact(const Animation::Bank::Sequence* s) {
  int contacts = 0;
  for (int i = 0; i < s->GetEventCount(); ++i)
    if (s->GetEvent(i)->type == Animation::SEQEVENT_CONTACT) ++contacts;
  return contacts >= 2;
}

// The animation the record plays: a direction group's member by the
// relative heading, a variant group's alternative at the ball's height, or
// the record's own sequence.
const Animation::Bank::Sequence* KickAnimation(const MatchPlayer* p, const FirstTimeWork* w, float ballHeight) {
  const ContactAnimation& r = w->record;
  switch (r.kind) {
    case CONTACT_DIRECTION_GROUP:
      return CONTACT_chooseMemberByDirection(&r, w->relativeHeading, p->body->phase, false);
    case CONTACT_VARIANT_GROUP:
      return Animation::FindSequenceAlternative(r.sequence, ballHeight, w->relativeHeading, nullptr);
    default:
      return r.sequence;
  }
}

}  // namespace

bool FIRSTTIME_startKick(MatchPlayer* player, FirstTimeWork* work) {
  const Animation::SequenceEvent* contact = work->record.contactEvent;
  if (!player || !player->body || !contact) return false;
  const int32_t now = Now();
  const int c = contact->time;
  const bool reservedBefore = TRAP_isTouchReservedBefore(player, now + c);
  PlayerBody* body = player->body;
  const float h = CONTACT_getPlayHeading(player, &work->record);
  float ball[3];
  BALL_predictPosition(c, true, ball);
  const Animation::Bank::Sequence* kick = KickAnimation(player, work, ball[1]);
  if (!kick) return false;
  // The kick plays through on the bank's sequence node: its root motion
  // carries the body on top of the slide below.
  if (!Animation::PlayClip(body, kick, h, kick->GetBlend() > 0.0f ? kick->GetBlend() : kStartBlend)) return false;
  // The body slides over the ticks to contact to where the contact event
  // meets the predicted ball.
  float at[3];
  Animation::PointAtDistance(ball, -static_cast<float>(contact->distance), h + contact->angle, at);
  body->StopMovement();
  body->SetMoveParameters(at[0] - body->GetPosition()[0], at[2] - body->GetPosition()[2], c >= 1 ? c : 1, 0);
  ReceptionScratch* s = RECEIVE_scratch(player);
  s->firstTimeAnimation = kick;
  s->contactTick = now + c;
  CONTACT_setPendingTouch(player, now + c, ball);
  player->taskStep = HasSecondContact(kick) ? RECEIVE_STEP_JUGGLE : RECEIVE_STEP_KICKWAIT;
  player->taskTimer = 0;
  s->kickStarted = 1;
  s->received = 1;
  s->footKick = 0;
  if (s->action == RECEIVE_ACTION_SHOT) s->sideSign = work->sideSign;
  // A touch on turns the ball off the foot toward the kick (a shot keeps
  // its own launch).
  s->spinKick = FIRSTTIME_isTouchOn(kick) && s->action != RECEIVE_ACTION_SHOT ? 1 : 0;
  if (s->spinKick)
    FIRSTTIME_setDeflection(s->kickHeading, MATH_atan2rev(BALL_state.velocity[0], BALL_state.velocity[2]),
                            s->action == RECEIVE_ACTION_PASS, &s->deflection);
  if (MatchPlayer* challenger = s->challenger) {
    ContestPayload e{player, challenger};
    EVENT_post(kEventContest, &e, sizeof e);
    const float offset[3] = {at[0] - body->GetPosition()[0], 0.0f, at[2] - body->GetPosition()[2]};
    CONTACT_playContestLoserReaction(player, contact->angle, offset, c, ball[1]);
  }
  ++FIRSTTIME_stats().started;
  if (reservedBefore) RECEIVE_end(player, true);
  return true;
}

namespace {

// The request as the strike reads it.
FirstTimeKick KickOfRequest(const ReceptionScratch* s) {
  FirstTimeKick k{};
  for (int i = 0; i < 3; ++i) k.target[i] = s->target[i];
  k.heading = s->kickHeading;
  k.ticks = s->kickTicks;
  k.spin = s->action == RECEIVE_ACTION_SHOT ? s->sideSign : s->kickSpin;
  k.power = static_cast<float>(s->kickPower) / 100.0f;
  k.roll = s->shotRoll;
  k.action = s->action;
  k.lofted = s->lofted != 0;
  k.aimed = s->aim != 0;
  k.receiver = s->receiver;
  k.animation = s->firstTimeAnimation;
  k.touchCount = s->touchCount;
  k.spinKick = s->spinKick != 0;
  k.deflection = s->deflection;
  return k;
}

// The kick from the feet that the bank plays for a request: the pass's,
// else the full kick of a shot or a kick to a point.
const char* FootKickName(int action) { return action == RECEIVE_ACTION_PASS ? "KICK_PASS" : "KICK_SHOT"; }

void StrikeFromFeet(MatchPlayer* player, void* context) {
  FirstTimeKick* k = static_cast<FirstTimeKick*>(context);
  const int action = k->action;
  if (FIRSTTIME_strike(player, k) && action >= 0 && action < 5) ++FIRSTTIME_stats().footKicksStruck[action];
}

// Step 2 of a kick from the feet: the kick strikes at its contact frame on
// the body's clock. A kick whose sequence something else replaced is over;
// one started in play never strikes once the referee has stopped play (the
// ball it meant is the restart's now).
void FootKickWaitStep(MatchPlayer* player, ReceptionScratch* s) {
  const Animation::AnimationController* c = player->body->GetCurrent();
  const Animation::Bank::Sequence* kick = s->firstTimeAnimation;
  if (!kick || !c || c->GetSequence() != kick) {
    ++FIRSTTIME_stats().footKicksLost;
    RECEIVE_end(player, false);
    return;
  }
  if (s->footKickInPlay && AI_state.gameState != GAMESTATE_INPLAY) {
    ++FIRSTTIME_stats().footKicksStopped;
    RECEIVE_end(player, false);
    return;
  }
  const Animation::SequenceEvent* strike = kick->FindEvent(Animation::SEQEVENT_STRIKE);
  // The body's clock moves on in its advance after the task; the strike
  // falls on the tick its frame is reached.
  if (strike && c->GetTime() + c->GetRate() < static_cast<float>(strike->time)) return;
  FirstTimeKick k = KickOfRequest(s);
  k.touchResolved = true;
  k.proposedShotFlags = true;
  // His touch is being made: his reservation must not win the receiver's
  // touch back from the kick's receiver.
  s->touchTick = 0;
  if (!CONTACT_strikeAtContact(player, StrikeFromFeet, &k, k.ticks, k.target, k.heading)) {
    ++FIRSTTIME_stats().footKicksLost;
    RECEIVE_end(player, false);
  }
}

}  // namespace

bool FIRSTTIME_startFootKick(MatchPlayer* player) {
  if (!player || !player->body) return false;
  if (player->task != TASK_RECEIVE && player->task != TASK_TRAP) return false;
  ReceptionScratch* s = RECEIVE_scratch(player);
  // The ball at his feet: his own, or played on by a touch of this
  // reception (the dribble's touches let it run ahead between them).
  if (BALL_state.owner != player && s->touchCount == 0) return false;
  if (s->kickRequested != 1 || s->kickStarted) return false;
  const Animation::Bank::Sequence* kick = Animation::SequenceBank::FindByName(FootKickName(s->action));
  const Animation::SequenceEvent* strike = kick ? kick->FindEvent(Animation::SEQEVENT_STRIKE) : nullptr;
  if (!strike) return false;
  // The kick waits for the ball to come to his foot: the dribble lets it
  // run ahead between its touches. He strikes it in his stride: where his
  // run at its pace takes him by the kick's contact frame, the contact's
  // foot (its distance from the start along the kick) and the ball then
  // must meet. Until they do the dribble plays on and its next touch brings
  // the ball back to him. (A kick without a contact event has no foot to
  // time: it plays at once.)
  const Animation::SequenceEvent* contact = kick->FindEventType27();
  PlayerBody* body = player->body;
  const float heading = Animation::WrapTurn(s->kickHeading);
  const float frames = static_cast<float>(strike->time >= 1 ? strike->time : 1);
  float ball[3], run[3], foot[3];
  BALL_predictPosition(strike->time, true, ball);
  // A trick he plays carries the ball along its own path by his feet (it
  // starts only with the ball in reach of its contact) and its clip, not a
  // stride, moves him: a kick asked in its place starts at once, and the
  // slide takes the foot to the ball.
  const bool inTrick = player->taskStep == RECEIVE_STEP_TRICK && s->trickActive;
  if (contact) {
    Animation::PointAtDistance(body->GetPosition(), body->speed * frames, body->GetHeading(), run);
    Animation::PointAtDistance(run, static_cast<float>(contact->distance), heading + contact->angle, foot);
    if ((!inTrick && MATH_distanceXZ(foot, ball) > kFootKickReach) || ball[1] > kFootKickHeight) return false;
    // The slide is his stride's run and the rest of the way to the ball.
    Animation::PointAtDistance(body->GetPosition(), static_cast<float>(contact->distance), heading + contact->angle,
                               foot);
  }
  // The trap hands its player to the reception first (its exit lets its
  // own animation go), then the kick plays.
  if (player->task != TASK_RECEIVE) RECEIVE_enterTask(player);
  if (player->task != TASK_RECEIVE) return false;
  s = RECEIVE_scratch(player);
  if (!Animation::PlayClip(body, kick, heading, kick->GetBlend() > 0.0f ? kick->GetBlend() : kStartBlend))
    return false;
  body->StopMovement();
  // The body slides the rest of the way over the ticks to the contact, so
  // that the foot meets the ball.
  if (contact) body->SetMoveParameters(ball[0] - foot[0], ball[2] - foot[2], frames, 0);
  const int32_t now = Now();
  s->firstTimeAnimation = kick;
  s->contactTick = now + strike->time;
  s->kickStarted = 1;
  s->received = 1;
  s->spinKick = 0;
  s->footKick = 1;
  s->footKickInPlay = AI_state.gameState == GAMESTATE_INPLAY ? 1 : 0;
  CONTACT_setPendingTouch(player, s->contactTick, ball);
  player->taskStep = RECEIVE_STEP_KICKWAIT;
  player->taskTimer = 0;
  ++FIRSTTIME_stats().footKicks;
  return true;
}

void RECEIVE_kickWaitStep(MatchPlayer* player) {
  ReceptionScratch* s = RECEIVE_scratch(player);
  if (s->footKick) {
    FootKickWaitStep(player, s);
    return;
  }
  if (Now() < s->contactTick) return;
  FirstTimeKick k = KickOfRequest(s);
  const int action = s->action;
  const Animation::SequenceEvent* contact = k.animation ? k.animation->FindEventType27() : nullptr;
  const int height = contact ? contact->height : 0;
  if (FIRSTTIME_strike(player, &k)) {
    FirstTimeStats& stats = FIRSTTIME_stats();
    if (action >= 0 && action < 5) ++stats.struck[action];
    if (action == RECEIVE_ACTION_POINT) ++stats.pointVariants[FIRSTTIME_targetVariant(k.animation)];
    if (height >= kHeaderHeight)
      ++stats.headers;
    else if (height >= kVolleyHeight)
      ++stats.volleys;
  } else {
    RECEIVE_end(player, false);
  }
}
