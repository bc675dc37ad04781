/*
 * Plays out a player's reaction to a collision as a small state machine kept in his task scratch.
 * STUMBLE_startReaction switches him into the task, stores the assessment from his side, takes the
 * ball from him and tries to start an animation. AVOID_update holds him in its first step until no
 * animation runs and the delay is over, then turns him toward the ball and hands him on to the
 * trap or jostle. PlayReaction sets the animating flag and the clip's end callback clears it,
 * which lets the update go on.
 */
#include "match/players/avoid.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/bodycontact.h"
#include "match/core/geometry.h"
#include "match/core/matchteam.h"
#include "match/players/ballcontact.h"
#include "match/players/challenge.h"
#include "match/players/contactevents.h"
#include "match/players/foulsources.h"
#include "match/players/jostle.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receivequery.h"
#include "match/players/traptask.h"
#include "platform/settings.h"

namespace {

using Animation::Bank::Sequence;
using Animation::WrapTurn;

constexpr int kReactionKind = 1;
constexpr int kReactionGroup = 16;
constexpr uint32_t kAvoidMask = 0x10 | 0x1;
constexpr uint32_t kReactionFlag = 0x1;
constexpr float kReactionSpeedLimit = 3.0f;
constexpr float kClearOfOther = 36.0f;  // the animation must leave him this far from the other
constexpr float kContactDistance = 80.0f;
constexpr int kLookAhead = 10;

int BalanceGrade(const MatchPlayer* p) {
  const int g = PLAYER_getAttributeGrade(p, ATTR_BALANCE);
  return g < 0 ? 0 : (g > 3 ? 3 : g);
}

// The grade's int setting "<name>_POOR" .. "<name>_EX".
int GradedTicks(const char* name, const MatchPlayer* p) {
  return static_cast<int>(PLAYER_getGradedTuning(name, BalanceGrade(p)));
}

// Kind 7 with rating 2 gives 0x100 | 0x800 | 0x1 = 0x901. A rating outside 1 to 3 gives 0, which
// PlayReaction takes as no animation; the range test runs first, so the table is never read out of
// bounds.
uint32_t StumbleMask(int recordKind, int rating) {
  static constexpr uint32_t kRatingBits[4] = {0, 0x400, 0x800, 0x1000};
  uint32_t kindBits = 0x300;
  if (recordKind == 7 || recordKind == 8 || recordKind == 10 || recordKind == 11) kindBits = 0x100;
  if (recordKind == 9 || recordKind == 12 || recordKind == 13 || recordKind == 14) kindBits = 0x200;
  return rating >= 1 && rating <= 3 ? kindBits | kRatingBits[rating] | kReactionFlag : 0;
}

// Where the sequence's motion leaves him does not bring him into the other.
bool ClearOf(const MatchPlayer* p, const MatchPlayer* other, const Sequence* seq, float heading) {
  float direction = 0.0f, distance = 0.0f;
  Sequence::MotionBetween(seq, 0.0f, static_cast<float>(seq->GetDuration()), &direction, &distance);
  float end[3];
  Animation::PointAtDistance(p->body->GetPosition(), distance, WrapTurn(heading + direction), end);
  const float after = MATH_distanceXZ(end, other->body->GetPosition());
  // The second test lets a pair already closer than the limit use a clip that does not shorten the
  // gap: from 20 apart an end at 25 passes and one at 15 fails.
  return after >= kClearOfOther ||
         after >= MATH_distanceXZ(p->body->GetPosition(), other->body->GetPosition());
}

void OnAnimationEnd(void* context) {
  MatchPlayer* p = static_cast<MatchPlayer*>(context);
  // The scratch belongs to the current task, so an end that arrives after he has left this one
  // must not write into it.
  if (p->task == TASK_REACTION) REACTION_state(p)->animating = 0;
}

// Chooses and plays the reaction; true when one plays.
bool PlayReaction(MatchPlayer* p, const MatchPlayer* other, uint32_t mask, bool receiving, bool testMotion) {
  ReactionState* s = REACTION_state(p);
  if (!mask) return false;
  const float hit = PLAYER_getHeadingToPlayer(p, other);
  const Sequence* seq = CONTACT_chooseReaction(kReactionKind, kReactionGroup, mask, -1, p->body->GetHeading(),
                                               hit, p->body->speed, kReactionSpeedLimit);
  // The clip is chosen by his present heading, but a player who was receiving plays it along his
  // target heading, and the clearance test uses that same heading.
  const float heading = receiving ? p->body->GetTargetHeading() : p->body->GetHeading();
  if (!seq || (testMotion && !ClearOf(p, other, seq, heading))) return false;
  if (!Animation::PlayClip(p->body, seq, heading, seq->GetBlend(), 1.0f, 0.0f, false, OnAnimationEnd, p)) return false;
  s->sequence = seq->Index();
  s->animating = 1;
  return true;
}

void CopyRecord(ReactionState* s, const MatchPlayer* player, const ChallengeAssessment& r) {
  // When the player was the challenger in r, indices and ratings trade places, so victimRating is
  // his own in both cases. The four flags are copied unturned.
  const bool swap = r.challenger == player;
  s->recordKind = r.kind;
  s->foul = r.foul;
  s->fromBehind = r.fromBehind;
  s->victimDown = r.victimDown;
  s->foulable = r.foulable;
  s->challenger = CONTACT_playerIndex(swap ? r.victim : r.challenger);
  s->victim = CONTACT_playerIndex(swap ? r.challenger : r.victim);
  s->challengerRating = swap ? r.victimRating : r.challengerRating;
  s->victimRating = swap ? r.challengerRating : r.victimRating;
}

// The rating a hit player reacts with: nobody falls without moving, nobody
// goes down hard from a brush he saw coming.
int Softened(int rating) { return rating == 3 ? 2 : (rating == 0 ? 1 : rating); }

// An avoider without an animation whom the other player then hits.
void ContactCheck(MatchPlayer* p, ReactionState* s) {
  MatchPlayer* other = CONTACT_playerAt(s->other);
  if (!other || MATH_distanceXZ(p->body->GetPosition(), other->body->GetPosition()) > kContactDistance)
    return;
  // The contact kind is the body part of his that was met (7 and 10 the
  // hips, 8 and 11 the thighs: foulable; the shins and feet are not).
  int part = 0;
  if (!BODY_testLegContact(other, p, &part)) return;
  ChallengeAssessment r{};
  CONTACT_assessChallenge(&r, other, p, part, false);
  ++FOULSOURCES_counts.avoidContacts;
  CopyRecord(s, p, r);
  // Rating 0 becomes 1, so the mask is not empty and a clip can be tried.
  s->victimRating = Softened(s->victimRating);
  // Leaving the avoid kind also stops AVOID_update from calling this check again, so a reaction
  // counts at most one such contact.
  s->kind = REACTION_STUMBLE;
  s->delay = GradedTicks("PTSTUMBLEDELAY", p);
  s->deceleration = 0.0f;
  PlayReaction(p, other, StumbleMask(s->recordKind, s->victimRating), false, true);
  if (r.foul) {
    ++FOULSOURCES_counts.avoidFouls;
    // The report goes by the unsoftened rating in r: 3 passes 2, the rest pass 1.
    CONTACT_postFoulReport(other, p, nullptr, 0, 0, 0, 0, r.victimRating == 3 ? 2 : 1);
  }
}

}  // namespace

void REACTION_trapOrJostle(MatchPlayer* player) {
  const BallState& b = BALL_state;
  if (!b.owner && MATH_distanceXZ(player->body->GetPosition(), b.position) <= REACTION_TRAP_REACH)
    TRAP_chooseStandAnimation(player, 0);
  else
    JOSTLE_startTask(player);
  // Neither took him out of his task: back to his place in the team.
  if (player->task == TASK_REACTION || player->task == TASK_CHALLENGE_POKE)
    PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
}

ReactionState* REACTION_state(MatchPlayer* player) {
  return reinterpret_cast<ReactionState*>(player->taskScratch);
}

void STUMBLE_startReaction(MatchPlayer* player, MatchPlayer* other, int kind,
                           const ChallengeAssessment* record) {
  if (player->task == TASK_REACTION) return;
  // Asked before the task switch, since the answer concerns what he was doing until now.
  const bool receiving = PLAYER_wasReceivingBall(player, 0);
  PLAYER_setTask(player, TASK_REACTION, 0, 0, 0);
  ReactionState* s = REACTION_state(player);
  s->kind = kind;
  s->other = CONTACT_playerIndex(other);
  s->sequence = -1;
  s->challenger = s->victim = -1;
  if (record) CopyRecord(s, player, *record);
  if (BALL_state.owner == player) BALL_releasePossessionQuiet(player);
  if (BALL_state.intendedReceiver == player) BALL_setIntendedReceiver(nullptr);
  player->bodySeparation = 1;
  if (kind == REACTION_AVOID) {
    if (!other || !PlayReaction(player, other, kAvoidMask, receiving, true)) {
      s->deceleration = SettingsStore::Instance()->GetFloatDefault("PTAVOIDDECEL", 0.0f);
      s->delay = GradedTicks("PTAVOIDDELAY", player);
    }
    return;
  }
  if (other) PlayReaction(player, other, StumbleMask(s->recordKind, s->victimRating), receiving, true);
  // Set whether or not a clip plays, so the longer of clip and delay decides when he recovers.
  s->delay = GradedTicks("PTSTUMBLEDELAY", player);
}

void AVOID_update(MatchPlayer* player) {
  ReactionState* s = REACTION_state(player);
  PlayerBody* body = player->body;
  const BallState& b = BALL_state;
  if (!player->lookAtHold) body->SetLookAtTarget(b.position, 1, 0.0f, 0.0f);
  switch (player->taskStep) {
    case 0: {
      if (s->kind == REACTION_AVOID && !s->animating) ContactCheck(player, s);
      s->reacting = 1;
      // Without a move target the body wants no speed and brakes by its
      // limit; a player who came from the reception keeps his target
      // heading.
      body->StopMovement();
      if (s->deceleration > 0.0f) body->acceleration = s->deceleration;
      if (!s->animating && player->taskTimer >= s->delay) player->taskStep = 1;
      return;
    }
    case 1: {
      float ahead[3];
      BALL_predictPosition(kLookAhead, true, ahead);
      // Step 0 may have put the avoid's braking value here, so the default is restored before he
      // moves again.
      body->acceleration = BODY_DEFAULT_ACCELERATION;
      body->requestedSpeed = REACTION_TURN_OR_RUN_SPEED;
      body->SetTargetPosition(ahead, body->arrival);
      player->taskStep = 2;
      return;
    }
    case 2:
      body->SetTargetPosition(b.position, 0);
      // Headings are in turns, so the tolerance is 22.5 degrees either way. WrapTurn handles the
      // seam: 0.98 against 0.02 differs by 0.96, which wraps to -0.04 and passes.
      if (std::fabs(WrapTurn(body->GetHeading() - PLAYER_getHeadingToBall(player))) <=
          REACTION_TURN_OR_RUN_TOLERANCE)
        player->taskStep = 3;
      return;
    default:
      // Cleared before the hand-over, because that call may switch his task and the scratch behind
      // s would then be another task's.
      s->reacting = 0;
      REACTION_trapOrJostle(player);
      return;
  }
}
