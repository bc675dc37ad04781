// Player task 33: the running poke planned by CHALLENGE_plan.
#include <cmath>

#include "anim/angle.h"
#include "anim/blendctrl.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballbody.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/bodycontact.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/avoid.h"
#include "match/players/ballcontact.h"
#include "match/players/challenge.h"
#include "match/players/contactevents.h"
#include "match/players/difficulty.h"
#include "match/players/foulsources.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/players/receivequery.h"
#include "match/players/stumble.h"
#include "match/players/tacklestart.h"
#include "platform/math.h"

namespace {

using Animation::Bank::Sequence;
using Animation::WrapTurn;

constexpr int kBadTackleValue = 8;  // the difficulty table's bad-tackle chance
constexpr int kExcellentRelief = 40;
constexpr int kLateFrames = 3;
constexpr float kTurnedApproach = 0.083333336f;
constexpr float kRunLead = 240.0f;
constexpr float kPointTolerance = 8.0f;
constexpr float kVictimNear = 96.0f;
constexpr float kVictimCone = 0.083333336f;
constexpr float kPokeTurn = 0.055555556f;
constexpr float kPokeSpeedMin = 3.0f, kPokeSpeedMax = 6.0f;
constexpr float kPokeScaleByGrade[4] = {1.3f, 1.15f, 1.0f, 0.9f};
constexpr float kContactRange = 80.0f;
constexpr float kReceivingSlow = 3.0f;
constexpr float kVictimMoving = 1.0f;
constexpr int kContactSlack = 2;
constexpr int kLookAhead = 10;
constexpr float kPokeRestitution = 0.35f, kPokeGrip = 0.6f;

struct ChallengeState {
  int32_t sequence;  // bank index
  int32_t victim;    // record index, -1 none
  int32_t startTick, contactTick, touchStart, touchEnd;
  int32_t startSerial;
  float startHeading, runHeading, runSpeed;
  float ballPoint[3], endPoint[3], startPoint[3];
  uint8_t finished, separation, postPending, pad;
};
static_assert(sizeof(ChallengeState) <= TASK_SCRATCH_BYTES, "challenge state fits the task scratch");

ChallengeState* StateOf(MatchPlayer* p) { return reinterpret_cast<ChallengeState*>(p->taskScratch); }

int Grade(const MatchPlayer* p, int attribute) {
  const int g = PLAYER_getAttributeGrade(p, attribute);
  return g < 0 ? 0 : (g > 3 ? 3 : g);
}

// The ball predicted for a contact frame.
void Geometry(ChallengeState* s, int frame) { BALL_predictPosition(frame, true, s->ballPoint); }

// The CPU's mistimed poke: a later frame of the window, else the approach
// turned a twelfth of a turn the way that turns the body least.
void Handicap(MatchPlayer* p, ChallengeState* s, const ChallengePlan& plan, int32_t now) {
  const Animation::AnimationController* c = p->body->GetCurrent();
  if (c && c->GetType() == Animation::ANIMCTRL_JOSTLE) return;
  int n = DIFFICULTY_getValue(kBadTackleValue, p->team ? p->team->side : 0);
  if (Grade(p, ATTR_TACKLING) == 3 && Grade(p, ATTR_STRENGTH) == 3) n -= kExcellentRelief;
  if (!(static_cast<int>(SIMRAND_range(0, 100)) < n)) return;
  ++FOULSOURCES_counts.challengesMistimed;
  const int later = plan.frame + kLateFrames;
  if (later <= plan.windowEnd && later >= plan.windowStart) {
    s->contactTick = plan.startTick + later;
    Geometry(s, s->contactTick - now);
    return;
  }
  // Turned, the poke carries him off the planned end point.
  const float error = WrapTurn(s->startHeading - p->body->GetHeading());
  s->startHeading = WrapTurn(s->startHeading + (error > 0.0f ? -kTurnedApproach : kTurnedApproach));
  Geometry(s, s->contactTick - now);
}

void OnPokeEnd(void* context) {
  MatchPlayer* p = static_cast<MatchPlayer*>(context);
  if (p->task != TASK_CHALLENGE) {
    // A reaction took him out of the challenge while the poke played: the
    // run takes over from its end. Left held on the poke's last frame, the
    // body, which the frame set drives, never steered, and the reaction's
    // wait to face the ball lasted for the rest of the match.
    PLAYER_startMoveGroupAt(p, PLAYER_moveGroups[MG_PHASE], 0.0f, p->body->phase);
    return;
  }
  p->taskStep = 3;
  float ahead[3];
  BALL_predictPosition(kLookAhead, true, ahead);
  p->body->requestedSpeed = REACTION_TURN_OR_RUN_SPEED;
  p->body->SetTargetPosition(ahead, p->body->arrival);
}

void TakeBall(MatchPlayer* p, ChallengeState* s) {
  MatchPlayer* victim = CONTACT_playerAt(s->victim);
  if (BALL_state.owner && BALL_state.owner != p) BALL_releasePossessionQuiet(BALL_state.owner);
  // Off the contact point the way he means to go.
  float heading = WrapTurn(p->body->GetTargetHeading());
  if (victim && MATH_distanceXZ(victim->body->GetPosition(), p->body->GetPosition()) < kVictimNear) {
    const float side = WrapTurn(PLAYER_getHeadingToPlayer(p, victim) - heading);
    if (std::fabs(side) < kVictimCone) heading = WrapTurn(heading + (side > 0.0f ? kPokeTurn : -kPokeTurn));
  }
  float speed = p->body->speed;
  speed = speed < kPokeSpeedMin ? kPokeSpeedMin : (speed > kPokeSpeedMax ? kPokeSpeedMax : speed);
  speed *= kPokeScaleByGrade[Grade(p, ATTR_TACKLING)];
  CHALLENGE_pokeBall(p, heading, speed);
  ++FOULSOURCES_counts.challengesWon;
  p->touchSerial = s->startSerial = BALL_state.kickSerial;
  if (s->postPending) {
    TACKLE_postClean(p, victim, 6, 0);
    s->postPending = 0;
  }
  BALL_setContactType(0x80);
  BALL_takePossession(p, false);
  BALL_releasePossession(p, false, false);
  BALL_setIntendedReceiver(p);
  if (victim) STUMBLE_startReaction(victim, p, REACTION_AVOID, nullptr);
  s->finished = s->separation = 1;
}

// True lets the challenge go on.
bool CollisionCheck(MatchPlayer* p, ChallengeState* s, int32_t now) {
  MatchPlayer* victim = CONTACT_playerAt(s->victim);
  if (s->finished || !victim) return true;
  if (PLAYER_wasReceivingBall(victim, 0) && victim->body->speed < kReceivingSlow) return true;
  if (MATH_distanceXZ(p->body->GetPosition(), victim->body->GetPosition()) > kContactRange ||
      !(victim->body->speed > kVictimMoving))
    return true;
  int part = 0;
  if (!BODY_testLegContact(p, victim, &part)) return true;
  ChallengeAssessment r{};
  CONTACT_assessChallenge(&r, p, victim, part, false);
  ++FOULSOURCES_counts.challengeContacts;
  if (((r.victimDown && r.foulable) || r.foul) && !CONTACT_isReceptionCommitted(victim))
    STUMBLE_startReaction(victim, p, REACTION_STUMBLE, &r);
  if (r.challengerRating == 3) r.challengerRating = 2;
  if (r.challengerRating == 0) r.challengerRating = 1;
  if (r.foul) {
    ++FOULSOURCES_counts.challengeFouls;
    CONTACT_postFoulReport(p, victim, nullptr, 0, 0, 0, 0, r.victimRating == 3 ? 2 : 1);
  }
  if (s->contactTick - now > kContactSlack || now > s->contactTick) {
    STUMBLE_startReaction(p, victim, REACTION_STUMBLE, &r);
    return false;
  }
  return true;
}

}  // namespace

void CHALLENGE_pokeBall(MatchPlayer* player, float heading, float speed) {
  const float along[3] = {MATH_sinrev(heading), 0.0f, MATH_cosrev(heading)};
  BallContact foot{};
  for (int i = 0; i < 3; ++i) foot.normal[i] = foot.direction[i] = along[i];
  foot.speed = speed;
  foot.restitution = kPokeRestitution;
  foot.grip = kPokeGrip;
  // Asked first without kicking: a failed spin kick would also drop the
  // goalkeepers' handled kick serials.
  float v[3], curl;
  if (BALL_solveSpinLaunch(foot, v, &curl, 0.0f, 1.0f, false, false, 0.0f, 0.0f)) {
    BALL_kickWithSpin(player, foot, 0.0f, 1.0f, false, false, 0.0f);
    return;
  }
  const float push[3] = {along[0] * speed, 0.0f, along[2] * speed};
  BALL_kickWithVelocity(player, push, 0.0f, 0.0f, 0, 0);
}

void STUMBLE_tryCollision(MatchPlayer* player) {
  if (!GOALIE_noneInControl(player) || !CHALLENGE_plan(player, false)) return;
  const ChallengePlan plan = CHALLENGE_getPlan(player);
  const int32_t now = AI_getCurrentTick();
  PLAYER_setTask(player, TASK_CHALLENGE, 0, 0, 0);
  ++FOULSOURCES_counts.challenges;
  ChallengeState* s = StateOf(player);
  s->sequence = plan.sequence->Index();
  s->victim = CONTACT_playerIndex(BALL_state.owner);
  s->startTick = plan.startTick;
  s->contactTick = plan.contactTick;
  s->touchStart = plan.startTick + plan.windowStart;
  s->touchEnd = plan.startTick + plan.windowEnd;
  s->startSerial = BALL_state.kickSerial;
  s->startHeading = plan.startHeading;
  s->runHeading = plan.runHeading;
  s->runSpeed = plan.runSpeed;
  for (int k = 0; k < 3; ++k) {
    s->ballPoint[k] = plan.ballPoint[k];
    s->endPoint[k] = plan.endPoint[k];
    s->startPoint[k] = plan.startPoint[k];
  }
  s->postPending = 1;
  Handicap(player, s, plan, now);
  CHALLENGE_update(player);
}

void CHALLENGE_update(MatchPlayer* player) {
  ChallengeState* s = StateOf(player);
  PlayerBody* body = player->body;
  const int32_t now = AI_getCurrentTick();
  player->bodySeparation = s->separation;
  switch (player->taskStep) {
    case 0: {
      if (now < s->startTick) {
        float ahead[3];
        Animation::PointAtDistance(body->GetPosition(), kRunLead, s->runHeading, ahead);
        body->requestedSpeed = s->runSpeed;
        body->SetTargetPosition(ahead, 0);
        return;
      }
      player->lastChallengeTick = now;
      // He starts the poke where his run brought him (the plan's start
      // point, within its tolerance): he stops his own running and the
      // poke's root motion alone carries him on, as it does the kicks,
      // traps and tackles. It plays on the frame blend set of the planned
      // sequence at the contact tick; the set's end hands him on
      // (OnPokeEnd).
      body->StopMovement();
      BODY_clearMoveOffset(body);
      body->SetSpeed(0.0f);
      const Sequence* seq = Animation::SequenceBank::Get(s->sequence);
      if (auto* c = Animation::Bank::AnimationControllerType12::Make(Animation::SequenceBank::FrameSetOf(seq),
                                                                      s->contactTick - now, false)) {
        body->SetController(c, s->startHeading, seq->GetBlend());
        body->SetEndCallback(OnPokeEnd, player);
      }
      TACKLE_postStart(player, BALL_state.intendedReceiver, 4);
      player->taskStep = 1;
      return;
    }
    case 1:
      if (!s->finished && now >= s->touchStart && now <= s->touchEnd &&
          BALL_collideWithPlayer(player, false)) {
        TakeBall(player, s);
        player->taskStep = 2;
        return;
      }
      if (CollisionCheck(player, s, now) && player->task == TASK_CHALLENGE && now >= s->contactTick) {
        if (MATH_distanceXZ(BALL_state.position, s->ballPoint) <= kPointTolerance &&
            MATH_distanceXZ(body->GetPosition(), s->endPoint) <= kPointTolerance)
          TakeBall(player, s);
        else
          s->separation = 1;
        player->taskStep = 2;
      }
      return;
    case 2:
      if (!s->finished) CollisionCheck(player, s, now);
      return;
    default:
      if (s->postPending) {
        TACKLE_postClean(player, CONTACT_playerAt(s->victim), 5, 0);
        s->postPending = 0;
      }
      REACTION_trapOrJostle(player);
      return;
  }
}
