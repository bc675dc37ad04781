#include "match/players/contactmove.h"

#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/contactctrl.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/clearance.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/traptask.h"
#include "match/players/traptouch.h"

namespace {

using Animation::Bank::AnimationControllerType5;

constexpr int kAttributeBalance = 5;
// The contact controller's flag word: 0x2, the receiver takes the ball
// before he sets it on (always: the pass he met is counted to its passer,
// completed or not, before the touch's own flight replaces the kick); 0x4,
// the ball flies a pass the match keeps its target for.
constexpr uint32_t kTakenBeforeTouch = 0x2;
constexpr uint32_t kAimedFlight = 0x4;

MatchPlayer* Player(void* p) { return static_cast<MatchPlayer*>(p); }

bool Receiving(void* p) { return CONTACT_getReceiveState(Player(p)); }

void Ball(float* position, float* velocity, uint32_t* flags, float* bounce) {
  const BallState& b = BALL_state;
  std::memcpy(position, b.position, sizeof b.position);
  std::memcpy(velocity, b.velocity, sizeof b.velocity);
  // The match's own flag word has no contact bits.
  *flags = kTakenBeforeTouch | ((b.flags & BALLF_KEEP_TARGET) ? kAimedFlight : 0u);
  *bounce = b.apexHeight > 0.0f ? b.apexHeight : 0.0f;
}

void PredictBall(float ticks, float* out) { BALL_predictPosition(static_cast<int>(ticks), true, out); }

void PlayerPosition(void* p, float* out) { std::memcpy(out, Player(p)->body->GetPosition(), 3 * sizeof(float)); }

int Grade(void* p) { return PLAYER_getAttributeGrade(Player(p), kAttributeBalance); }

int32_t Now() { return AI_clock.matchTick; }

// A pass-on is the push-ahead kick's timing along the direction, from the
// player's requested first touch, with the move's frames left as the turn's
// ticks; it keeps the ball on the ground.
void SolvePassOn(void* p, float framesLeft, float direction, float* distance, float* lift, int32_t* ticks) {
  MatchPlayer* player = Player(p);
  PushKick kick{};
  PASS_solveKickTiming(player, PLAYER_getTaskAnimTime(player), direction, static_cast<int>(framesLeft), nullptr,
                       player->body->speed, &kick, false);
  *distance = kick.distance;
  *ticks = kick.ticks;
  *lift = 0.0f;
}

void ReserveTouch(void* p, int32_t tick, const float* target) { CONTACT_setPendingTouch(Player(p), tick, target); }

void Launch(MatchPlayer*, void* contact) { static_cast<AnimationControllerType5*>(contact)->Launch(); }

bool Strike(void* p, AnimationControllerType5* contact, int32_t ticks, const float* target, float heading) {
  return CONTACT_strikeAtContact(Player(p), Launch, contact, ticks, target, heading);
}

void TakePossession(void* p) { BALL_takePossession(Player(p), false); }

void Kick(void* p, const float* target, int32_t ticks) { BALL_kickToTarget(Player(p), target, ticks, 0); }

void Send(void* p, float lift, const float* target, int32_t ticks, bool passOn) {
  BALL_sendToPointInTicks(Player(p), lift, target, ticks, 0);
  // A pass-on is this contact's touch of the ball.
  if (passOn) Player(p)->touchSerial = BALL_state.kickSerial;
}

// Player, team, 2 when a teammate touched the ball before him, the ball's
// speed (and truncated) and position.
void PostContact(void* p, bool high) {
  MatchPlayer* player = Player(p);
  const BallState& b = BALL_state;
  EventPlayerRecord e{};
  e.player = player;
  e.words[0] = player->team ? player->team->side : 0;
  const MatchPlayer* before = b.previousOwner;
  e.words[1] = before && before != player && before->team == player->team ? 2 : 0;
  const float speed = Animation::Vector3Length(b.velocity);
  std::memcpy(&e.words[2], &speed, 4);
  e.words[3] = static_cast<int32_t>(speed);
  std::memcpy(&e.words[4], b.position, sizeof b.position);
  EVENT_post(high ? EVENT_CONTACT_HIGH : EVENT_CONTACT_LOW, &e, sizeof e);
}

const Animation::Bank::BallContactServices kServices = {
    Receiving,    Ball,   PredictBall, PlayerPosition, Grade, PLAYER_getGradedTuning, SIMRAND_next, Now,
    SolvePassOn,  ReserveTouch, Strike, TakePossession, Kick, Send, PostContact,
};

void OnContactMade(AnimationControllerType5* contact, void* p) {
  if (contact->Fumbled()) ++TRAP_counts().fumbles;
  CONTACT_onBallTaken(Player(p));
}

}  // namespace

Animation::AnimationController* CONTACT_playContactMove(MatchPlayer* player, const Animation::Bank::Sequence* move,
                                                        Animation::AnimationController* inner, bool firstTouch,
                                                        float heading, float blend, float endFrame,
                                                        void (*onEnd)(void* player)) {
  if (!player || !player->body || !move) return nullptr;
  Animation::Bank::SetBallContactServices(&kServices);
  AnimationControllerType5::Params params;
  params.inner = inner;
  params.sequence = move;
  params.callback = OnContactMade;
  params.player = player;
  params.values[0] = firstTouch ? 1 : 0;
  AnimationControllerType5* played = AnimationControllerType5::Make(params);
  if (!played) return nullptr;
  PlayerBody* body = player->body;
  body->SetController(played, heading, blend);
  body->PlayThrough(played);
  if (onEnd) body->SetEndCallback(onEnd, player, endFrame);
  return played;
}

bool CONTACT_leaveContactMove(MatchPlayer* player, float blend) {
  PlayerBody* body = player && player->body ? player->body : nullptr;
  Animation::AnimationController* move = body ? body->GetCurrent() : nullptr;
  if (!move || move->GetType() != Animation::ANIMCTRL_CONTACT) return false;
  const Animation::Bank::Sequence* s = move->GetSequence();
  Animation::AnimationController* next = nullptr;
  if (s && s->GetFollowUpRequest()) {
    move->MakeNext(&next);
  } else if (const Animation::Bank::Sequence* run = Animation::SequenceBank::FindByName(Animation::LOCOMOTION_RUN_GROUP)) {
    // The run strides on from the body's pace and stride.
    next = Animation::Bank::MakeLocomotion(run, 0.0f, body->speed, body->phase);
    Animation::AddRef(next);
  }
  if (next) body->SetController(next, body->GetHeading(), blend);
  Animation::Release(next);
  return next != nullptr;
}
