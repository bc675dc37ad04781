// Task 29: the receiver settles after his trap or trick.
#include <algorithm>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "anim/runupplay.h"
#include "match/core/ballstate.h"
#include "match/core/positioning.h"
#include "match/core/positioning_access.h"
#include "match/players/avoid.h"
#include "match/players/challenge.h"
#include "match/players/jostle.h"
#include "match/players/jostle_internal.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivequery.h"
#include "match/players/supportrun.h"

using namespace jostle;

namespace {

constexpr int kTrickKind = 14;
// Read from the sequence's flags for kind 14; the touch kind below has its own bit for the same
// purpose, so kind and bit must be tested together.
constexpr uint32_t kTrickNoStumble = 0x1000;
constexpr int kTouchKind = 5;
constexpr uint32_t kTouchNoStumble = 0x200;
constexpr int kKeptHeight = 32;
constexpr int kStumbleKind = 14;
constexpr int kStumbleRating = 2;
constexpr float kStumbleSpeed = 6.0f;
constexpr float kStumbleDistance = 48.0f;
constexpr float kFreshAnimation = 2.0f;
constexpr float kKeptLead = 3.0f;
constexpr int kRunWait = 15;
// Times left at or above this count as having no end; SETTLE_start tests against it before the
// cast to int32_t.
constexpr float kUnbounded = 1.0e8f;

bool HasStoredRun(const MatchPlayer* p) { return p->positioning[POSWORD_RUN_REQUEST] != 0; }

// A sequence played through on the bank's node (a kick), or null.
const Animation::AnimationController* PlayedThrough(const MatchPlayer* p) {
  return p->body && p->body->PlaysThrough() ? p->body->GetCurrent() : nullptr;
}

// Gives 0 when nothing is played through, so such a player passes the fresh-animation test in
// SETTLE_update.
float CurrentTime(const MatchPlayer* p) {
  const Animation::AnimationController* played = PlayedThrough(p);
  return played ? played->GetTime() : 0.0f;
}

void NextStep(MatchPlayer* p) {
  // The end callback can arrive after he has moved on to another task, so the step changes only
  // while he still settles, and only once.
  if (p->task == TASK_SETTLE && p->taskStep == 0) {
    p->taskStep = 1;
    p->taskTimer = 0;
  }
}

void StartRun(MatchPlayer* p) {
  PLAYER_startRun(p);
  // PLAYER_startRun may already have given him a new task; positioning is set only if he is still
  // settling.
  if (p->task == TASK_SETTLE) PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
}

}  // namespace

SettleScratch* SETTLE_scratch(MatchPlayer* player) { return reinterpret_cast<SettleScratch*>(player->taskScratch); }

void SETTLE_chooser(void* context) { NextStep(static_cast<MatchPlayer*>(context)); }

void SETTLE_start(MatchPlayer* player, bool collide, const Animation::Bank::Sequence* animation) {
  if (!player || !player->body) return;
  // The task is set before the scratch is filled, because the scratch bytes belong to whatever
  // task is current.
  PLAYER_setTask(player, TASK_SETTLE, 0, 0, 0);
  ++JOSTLE_mutableCounts().settles;
  SettleScratch* s = SETTLE_scratch(player);
  const Animation::AnimationController* played = PlayedThrough(player);
  // A sequence played through holds him until its end: the run waits for
  // it.
  const float left = played ? std::max(played->GetTimeRemaining(), 0.0f)
                            : Animation::RunUpTimeLeft(player->body->GetCurrent());
  // Whole ticks plus one, so the delay outlasts the fraction: 12.7 left gives 13. Time without an
  // end gives 1.
  s->runDelay = (left < kUnbounded ? static_cast<int32_t>(left) : 0) + 1;
  s->collide = collide ? 1 : 0;
  s->animation = -1;
  if (BALL_state.owner == player) BALL_releasePossession(player, false, true);
  if (BALL_state.intendedReceiver == player) BALL_setIntendedReceiver(nullptr);
  if (animation) {
    if ((animation->GetKindCode() == kTrickKind && (animation->flags & kTrickNoStumble)) ||
        (animation->GetKindCode() == kTouchKind && (animation->flags & kTouchNoStumble)))
      s->noStumble = 1;
    const Animation::SequenceEvent* contact = animation->FindEventType27();
    // A low trick contact is remembered with the current kick serial, so that the update can tell
    // whether the ball has been kicked since. The serial has meaning only while animation is not
    // -1.
    if (animation->GetKindCode() == kTrickKind && !(animation->flags & kTrickNoStumble) && contact &&
        contact->height < kKeptHeight) {
      s->animation = animation->Index();
      s->serial = BALL_state.kickSerial;
    }
  }
  // The step moves on when the animation ends (the body's end callback on
  // a node it plays through); a controller without an end (a locomotion
  // node, a stand that gives way) moves it on once the run delay has
  // passed.
  if (player->body->StillPlaysThrough()) player->body->SetEndCallback(SETTLE_chooser, player);
}

void SETTLE_update(MatchPlayer* player) {
  SettleScratch* s = SETTLE_scratch(player);
  // Covers controllers that have no end callback: with a delay of 13, the step moves on at timer
  // 13.
  if (player->taskStep == 0 && !player->body->HasEndCallback(SETTLE_chooser, player) &&
      player->taskTimer >= s->runDelay)
    NextStep(player);
  const bool stored = HasStoredRun(player);
  // He stays here while the animation holds him. A stored run cuts the stay short, but not before
  // 15 ticks have passed.
  if (player->taskStep == 0 && (!stored || player->taskTimer < kRunWait)) {
    if (s->collide && !s->noStumble) {
      MatchPlayer* other = PLAYER_findNearestOpponentByCell(player);
      // A stumble needs both real pace and a close opponent; at speed 6 exactly, or at distance 48
      // exactly, none starts.
      if (other && other->body && player->body->speed > kStumbleSpeed &&
          MATH_distanceXZ(player->body->GetPosition(), other->body->GetPosition()) < kStumbleDistance) {
        ChallengeAssessment record{};
        record.kind = kStumbleKind;
        record.challenger = other;
        record.victim = player;
        record.challengerRating = record.victimRating = kStumbleRating;
        STUMBLE_startReaction(player, other, REACTION_STUMBLE, &record);
        return;
      }
    }
    MatchPlayer* receiver = BALL_state.intendedReceiver;
    // A blocking fall is tried only in the first two ticks of the animation, while a flagged
    // receiver is waiting for the ball. If it starts, the rest of the tick is skipped.
    if (CurrentTime(player) <= kFreshAnimation && receiver && PLAYER_isReceiveFlagSet(receiver) &&
        TryBlockingFall(player, false))
      return;
    const Animation::Bank::Sequence* kept = s->animation >= 0 ? Animation::SequenceBank::Get(s->animation) : nullptr;
    const Animation::SequenceEvent* contact = kept ? kept->FindEventType27() : nullptr;
    // The remembered trick counts only after a later kick and with its contact at least 3 ticks
    // ahead: for a contact at time 20, time 17 still qualifies and 18 does not.
    if (kept && s->serial < BALL_state.kickSerial && contact && contact->time >= CurrentTime(player) + kKeptLead) {
      RECEIVE_settle(player);
    } else if (s->runDelay >= 1) {
      // With nothing else to do he drifts towards his formation place; a player without a team is
      // looked up as side 0.
      float home[3];
      TEAM_getPositioningTarget(player->team ? player->team->side : 0, player->formationSlot, home);
      PLAYER_moveTo(player, home);
    }
    return;
  }
  // Step 0 reaches this point only with a stored run that has waited its 15 ticks. Step 1 takes
  // the stored run if there is one and otherwise goes back to positioning.
  if (player->taskStep == 0 || player->taskStep == 1) {
    if (stored) {
      StartRun(player);
    } else if (player->taskStep == 1) {
      PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
    }
  }
}
