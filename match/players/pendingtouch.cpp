/*
 * Keeps one shared record of the next touch and decides who holds it. A receiving player's claim
 * goes to his own scratch through CONTACT_setPendingTouch, which weighs it against both teams'
 * receivers and makes the winner the ball's intended receiver; CONTACT_releasePendingTouch drops
 * the record and, if the ball has no owner, chooses again. At the contact frame
 * CONTACT_strikeAtContact resolves the incoming kick, launches the next and schedules the touch
 * for opposing jostle controllers. The shot and first-time-kick notes carry a kick serial and
 * count only while it equals the ball's.
 */
#include "match/players/pendingtouch.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/jostlectrl.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/ballcontact.h"
#include "match/players/contactanim.h"
#include "match/players/jostle_internal.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/seqdataset.h"
#include "platform/math.h"
#include "platform/settings.h"

PendingTouch CONTACT_pendingTouch;
ReceiverSchedule CONTACT_receiverSchedule;
KickAnnotation CONTACT_kickAnnotation;
ShotNote CONTACT_lastShot;

namespace {

constexpr int kLobStep = 5;
constexpr int kLobLimit = BALL_RING;  // the prediction's reach: no lob is searched beyond it
constexpr uint32_t kUnplayableFlight = 0xFFF000;
constexpr float kPenaltyAreaDepth = 864.0f;
constexpr float kCrossingWidth = 896.0f;
constexpr float kCrossingDepth = 1440.0f;

// Owned here: built by JOSTLE_init, destroyed by JOSTLE_exit, and lent out as plain pointers by
// JOSTLE_getDataSet, so a caller must not keep one past either call.
AI::SequenceDataSet* g_jostleSets[2] = {nullptr, nullptr};

int32_t Now() { return AI_clock.matchTick; }

// Guards each use of RECEIVE_scratch in this unit: the scratch is read or written only for a
// player who has passed this test. Null counts as not receiving.
bool Receiving(const MatchPlayer* p) { return p && (p->task == TASK_RECEIVE || p->task == TASK_TRAP); }

// Two opposing receivers who renew the same touch tick every tick (a
// contest, a race to one ball): the one who holds the pending touch keeps
// it. Were the tie the caller's, it would go to whichever side updates
// later in the tick, every tick, and with it the CPU's decisions and the
// first-time kick that settle the contest.
bool OpposingHolderKeepsTie(const MatchPlayer* caller, int32_t tick) {
  const PendingTouch& p = CONTACT_pendingTouch;
  if (!p.valid || p.tick != tick || p.player == caller || !Receiving(caller) || !Receiving(p.player)) return false;
  if (!caller->team || !p.player->team || caller->team == p.player->team) return false;
  // The holder's own reservation must still name this tick; if it has moved, the record is out of
  // date and the caller may take it.
  return RECEIVE_scratch(p.player)->touchTick == tick;
}

// A null source writes zeros, so a caller that passes no position stores the origin rather than
// leaving old values.
void Copy3(float* to, const float* from) {
  for (int i = 0; i < 3; ++i) to[i] = from ? from[i] : 0.0f;
}

// The attacking direction as a sign along z: flag 0 attacks +z.
float AttackSign(const MatchPlayer* p) { return p->team->attackDir == 0 ? 1.0f : -1.0f; }

// z runs from -halfLength to +halfLength, so the last third begins at a third of halfLength. With
// halfLength 2640 and attackDir 1, a player at z = -2000 gives 2000 >= 880 and is inside.
bool InAttackingThird(const MatchPlayer* p) {
  return p->body->GetPosition()[2] * AttackSign(p) >= FIELD_pitch.halfLength * (1.0f / 3.0f);
}

// The absolute z is enough for the second test because the first has already fixed the end. With
// halfLength 2640 the limit is 2640 - 864 = 1776.
bool DeepInAttack(const MatchPlayer* p) {
  return InAttackingThird(p) &&
         std::fabs(p->body->GetPosition()[2]) > FIELD_pitch.halfLength - kPenaltyAreaDepth;
}

// Both flanks count, as x is taken without its sign, but only the attacked end does. Outside
// normal play the answer is false wherever the point lies.
bool InCrossingZone(const MatchPlayer* p, const float* point) {
  return AI_state.gameState == GAMESTATE_INPLAY && std::fabs(point[0]) > kCrossingWidth &&
         point[2] * AttackSign(p) > FIELD_pitch.halfLength - kCrossingDepth;
}

// The penalty area the player's team attacks: the one at the end the
// opponents defend.
bool InAttackedPenaltyArea(const MatchPlayer* p, const float* point) {
  return FIELD_isInPenaltyAreaAtEnd(p->team->opponent ? p->team->opponent->attackDir : 1 - p->team->attackDir,
                                    MathVec3{point[0], point[1], point[2]});
}

// Gives 0 when the note belongs to another kick, so a stale note needs no clearing: the next
// change of the ball's serial disables it.
int AnnotationKind() {
  return CONTACT_kickAnnotation.serial == BALL_state.kickSerial ? CONTACT_kickAnnotation.kind : 0;
}

void PostTouch(int id, MatchPlayer* player, uint8_t a, uint8_t b) {
  const ContactTouchEvent e{player, a, b, {0, 0}};
  EVENT_post(id, &e, sizeof e);
}

// The intended receiver's opponents whose body plays a jostle controller.
template <typename Fn>
void ForOpposingJostlers(Fn notify) {
  const MatchPlayer* receiver = BALL_state.intendedReceiver;
  if (!receiver || !receiver->team || !receiver->team->opponent) return;
  const MatchTeam* other = receiver->team->opponent;
  for (int i = 0; i < other->playerCount && i < TEAM_PLAYERS; ++i) {
    const MatchPlayer* p = other->players[i];
    if (!p || !p->body) continue;
    if (Animation::Bank::AnimationControllerType13* c = jostle::JostleNode(p)) notify(c);
  }
}

}  // namespace

void CONTACT_resetTouches() {
  CONTACT_pendingTouch = PendingTouch{};
  CONTACT_receiverSchedule = ReceiverSchedule{};
  CONTACT_kickAnnotation = KickAnnotation{};
  // A zeroed note would match a kick serial of 0 and pass for a real one; -1 avoids that, here and
  // in the shot note below.
  CONTACT_kickAnnotation.serial = -1;
  CONTACT_lastShot = ShotNote{-1, nullptr};
}

// Covers the records field by field, with players passed through h.Player. A field added to one of
// these structs has to be added here too, or a difference in it will not show in the hash.
void CONTACT_hashState(StateHasher& h) {
  const PendingTouch& t = CONTACT_pendingTouch;
  h.Int(t.valid);
  h.Int(t.tick);
  for (float f : t.position) h.Float(f);
  h.Player(t.player);
  const ReceiverSchedule& r = CONTACT_receiverSchedule;
  h.Int(r.turnPending);
  h.Int(r.turnTick);
  h.Int(r.touchTick);
  for (float f : r.ballPosition) h.Float(f);
  for (float f : r.touchTarget) h.Float(f);
  h.Float(r.receiverHeading);
  h.Float(r.touchHeading);
  const KickAnnotation& k = CONTACT_kickAnnotation;
  h.Int(k.serial);
  h.Player(k.receiver);
  for (float f : k.target) h.Float(f);
  h.Int(k.arrivalTick);
  h.Int(k.kind);
  h.Int(CONTACT_lastShot.serial);
  h.Player(CONTACT_lastShot.shooter);
}

MatchPlayer* TEAM_findReceivingPlayer(int team) {
  if (team < 0 || team > 1) return nullptr;
  const MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    if (Receiving(t.players[i])) return t.players[i];
  return nullptr;
}

bool PLAYER_getReservedTouch(const MatchPlayer* player, int32_t* tick, float* position) {
  if (!Receiving(player)) return false;
  const ReceptionScratch* s = RECEIVE_scratch(player);
  // Tick 0 means nothing is reserved. A touch due on the current tick still counts; only an
  // earlier one is past.
  if (s->touchTick == 0 || s->touchTick < Now()) return false;
  if (tick) *tick = s->touchTick;
  if (position) Copy3(position, s->touchPosition);
  return true;
}

// Compares one receiver per team, the first in each list. Team 0 wins a tie, and a tick of 0 never
// wins: with 0 for team 0 and 1200 for team 1 the answer is team 1's player. The outs are left
// untouched on false.
bool CONTACT_findEarliestReceiverTouch(MatchPlayer** player, int32_t* tick, float* position) {
  MatchPlayer* best = TEAM_findReceivingPlayer(0);
  int32_t bestTick = best ? RECEIVE_scratch(best)->touchTick : 0;
  MatchPlayer* other = TEAM_findReceivingPlayer(1);
  if (other) {
    const int32_t t = RECEIVE_scratch(other)->touchTick;
    if (t != 0 && (bestTick == 0 || t < bestTick)) best = other, bestTick = t;
  }
  if (bestTick == 0) return false;
  if (player) *player = best;
  if (tick) *tick = bestTick;
  if (position) Copy3(position, RECEIVE_scratch(best)->touchPosition);
  return true;
}

void CONTACT_setPendingTouch(MatchPlayer* player, int32_t tick, const float* position) {
  // The caller's claim is stored in his scratch even if he loses the record below, so it can still
  // be found when the present holder releases his touch.
  if (Receiving(player)) {
    ReceptionScratch* s = RECEIVE_scratch(player);
    s->touchTick = tick;
    Copy3(s->touchPosition, position);
  }
  MatchPlayer* earliest = nullptr;
  int32_t earliestTick = 0;
  float earliestPosition[3];
  PendingTouch& p = CONTACT_pendingTouch;
  if (OpposingHolderKeepsTie(player, tick)) {
    // The record is already valid and stays as it is; only the ball's intended receiver is set
    // again to match it.
    BALL_setIntendedReceiver(p.player);
    return;
  }
  // The comparison is strict, so a caller whose tick equals the earliest takes the record. Against
  // a rival's 1200, a claim for 1205 records the rival and a claim for 1200 records the caller,
  // unless the tie rule above has kept the holder.
  if (CONTACT_findEarliestReceiverTouch(&earliest, &earliestTick, earliestPosition) && earliestTick < tick) {
    p.player = earliest;
    p.tick = earliestTick;
    Copy3(p.position, earliestPosition);
  } else {
    p.player = player;
    p.tick = tick;
    Copy3(p.position, position);
  }
  BALL_setIntendedReceiver(p.player);
  p.valid = 1;
}

void CONTACT_releasePendingTouch(MatchPlayer* player) {
  // This happens even when another player holds the pending touch; the rest of the release is for
  // the holder alone.
  if (BALL_state.intendedReceiver == player) BALL_setIntendedReceiver(nullptr);
  PendingTouch& p = CONTACT_pendingTouch;
  if (p.player != player || !p.valid) return;
  p.valid = 0;
  BALL_releasePossession(player, false, true);
  if (BALL_state.owner) {
    BALL_setIntendedReceiver(BALL_state.owner);
    return;
  }
  MatchPlayer* next = nullptr;
  int32_t tick = 0;
  float position[3];
  // The record is no longer valid at this point, so the tie rule cannot apply and the earliest
  // receiver gets it with his own stored tick and position.
  if (CONTACT_findEarliestReceiverTouch(&next, &tick, position)) CONTACT_setPendingTouch(next, tick, position);
}

bool CONTACT_getPendingTouch(MatchPlayer** player, int32_t* tick, float* position) {
  const PendingTouch& p = CONTACT_pendingTouch;
  // An expired record is only hidden from the caller: valid stays set until a release or a reset.
  if (!p.valid || p.tick < Now()) return false;
  if (player) *player = p.player;
  if (tick) *tick = p.tick;
  if (position) Copy3(position, p.position);
  return true;
}

// The serial test drops a receiver who prepared for an earlier kick: once the ball's serial
// changes, his reservation no longer entitles him to strike.
bool CONTACT_getReceiveState(const MatchPlayer* player) {
  return Receiving(player) && RECEIVE_scratch(player)->kickSerial == BALL_state.kickSerial &&
         (BALL_state.flags & kUnplayableFlight) == 0;
}

void CONTACT_noteShot(MatchPlayer* shooter) { CONTACT_lastShot = ShotNote{BALL_state.kickSerial, shooter}; }

void CONTACT_resolveTouch(MatchPlayer* player) {
  // A noted shot takes precedence: the function returns on each path here, so the first-time-kick
  // note is not looked at. The event carries the shooter, not the toucher; the last byte is 0 for
  // his own touch and 1 for an opponent's. A teammate's touch posts nothing.
  if (CONTACT_lastShot.serial == BALL_state.kickSerial) {
    MatchPlayer* shooter = CONTACT_lastShot.shooter;
    if (!BALL_state.lastKicker || !shooter) return;
    if (player == shooter)
      PostTouch(EVENT_SHOT_TOUCHED, shooter, 1, 0);
    else if (player->team != shooter->team)
      PostTouch(EVENT_SHOT_TOUCHED, shooter, 1, 1);
    return;
  }
  const int kind = AnnotationKind();
  if (DeepInAttack(player) && kind == 2) {
    PostTouch(EVENT_DEEP_BALL_TOUCHED, player, 1, 0);
    return;
  }
  // The ball must have been launched from the crossing zone and be touched in the area the
  // toucher's own team attacks, so a defender meeting it in his own area posts nothing.
  if (kind == 3 && InAttackedPenaltyArea(player, BALL_state.position) &&
      InCrossingZone(player, BALL_state.prediction.launchPosition))
    PostTouch(EVENT_DEEP_BALL_TOUCHED, player, 0, 1);
}

// The order matters. The touch is judged by the incoming kick's serial, notes and ball position,
// so it is resolved before launch can change them; the new touch is scheduled last because it
// records the ball position and intended receiver left by the launch.
bool CONTACT_strikeAtContact(MatchPlayer* player, void (*launch)(MatchPlayer* player, void* context), void* context,
                             int32_t ticks, const float* target, float heading) {
  if (!CONTACT_getReceiveState(player)) return false;
  CONTACT_scheduleReceiverTurn(0);
  CONTACT_resolveTouch(player);
  if (launch) launch(player, context);
  BALL_setContactType(30);
  CONTACT_scheduleReceiverTouch(ticks, target, heading);
  return true;
}

// Only kinds 2 and 3 can post. Kind 2 looks at where the receiver stands now, kind 3 at where the
// kicker stands and where the ball will arrive; in the second case the receiver in the event may
// be null.
void CONTACT_announceKick(MatchPlayer* kicker) {
  const int kind = AnnotationKind();
  MatchPlayer* receiver = kind ? CONTACT_kickAnnotation.receiver : nullptr;
  if (receiver && receiver->body && DeepInAttack(receiver) && kind == 2) {
    const ContactKickEvent e{kicker, receiver, 1, 0, {0, 0}};
    EVENT_post(EVENT_FIRSTTIME_KICK, &e, sizeof e);
    return;
  }
  const float* arrival = BALL_getEventPosition(0);
  if (kind == 3 && InCrossingZone(kicker, kicker->body->GetPosition()) && arrival &&
      InAttackedPenaltyArea(kicker, arrival)) {
    const ContactKickEvent e{kicker, receiver, 0, 1, {0, 0}};
    EVENT_post(EVENT_FIRSTTIME_KICK, &e, sizeof e);
  }
}

void CONTACT_scheduleReceiverTouch(int32_t ticks, const float* target, float heading) {
  if (!BALL_state.intendedReceiver) return;
  ReceiverSchedule& r = CONTACT_receiverSchedule;
  r.touchTick = Now() + ticks;
  Copy3(r.ballPosition, BALL_state.position);
  r.turnPending = 0;
  Copy3(r.touchTarget, target);
  // Computed from the stored copies, which are valid even for a null target. This heading runs
  // from ball to target and can differ from the heading argument, which goes only to the
  // controllers.
  r.touchHeading = Animation::WrapTurn(
      MATH_atan2rev(r.touchTarget[0] - r.ballPosition[0], r.touchTarget[2] - r.ballPosition[2]));
  // The controllers are given a count of ticks from now, while the schedule above keeps the
  // absolute tick.
  ForOpposingJostlers([&](Animation::Bank::AnimationControllerType13* c) { c->ScheduleTouch(ticks, target, heading); });
}

void CONTACT_scheduleReceiverTurn(int32_t ticks) {
  MatchPlayer* receiver = BALL_state.intendedReceiver;
  if (!receiver) return;
  ReceiverSchedule& r = CONTACT_receiverSchedule;
  r.turnPending = 1;
  r.turnTick = Now() + ticks;
  // A snapshot: if the receiver changes his target heading later, the schedule keeps this one
  // until the next turn is scheduled.
  r.receiverHeading = receiver->body ? receiver->body->GetTargetHeading() : 0.0f;
  const float heading = r.receiverHeading;
  ForOpposingJostlers([&](Animation::Bank::AnimationControllerType13* c) { c->ScheduleTurn(ticks, heading); });
}

bool CONTACT_isScheduledTouchPast() { return CONTACT_receiverSchedule.touchTick < Now(); }

// Steps along the prediction and stops at the first tick within reach or just after the closest
// pass. With reach 20 and distances 50, 22, 12 it stops at index 2 but returns 1, as 22 is 2 off
// and 12 is 8 off. The tick returned is a count from now, not an absolute tick.
bool CONTACT_findReachTick(const float* point, const Animation::SequenceEvent* contact, float* position, int32_t* tick,
                           int count) {
  const float reach = contact ? static_cast<float>(contact->distance) : 0.0f;
  float previous[3] = {0, 0, 0}, here[3];
  float previousDistance = 0.0f;
  for (int i = 0; i < count; ++i) {
    if (!BALL_predictPositionAndTime(i, true, here, nullptr)) return false;
    const float d = MATH_distanceXZ(here, point);
    // A ball that moves away from the first tick on never comes near.
    if (i == 1 && d > previousDistance && d > reach) return false;
    const bool stop = d <= reach || (i > 0 && d > previousDistance);
    if (stop) {
      if (i > 0 && std::fabs(previousDistance - reach) < std::fabs(d - reach)) {
        if (position) Copy3(position, previous);
        if (tick) *tick = i - 1;
      } else {
        if (position) Copy3(position, here);
        if (tick) *tick = i;
      }
      return true;
    }
    Copy3(previous, here);
    previousDistance = d;
  }
  return false;
}

// Low balls travel at distance / 28, held between 10 and 20, so the speed does not jump at 560.
// With a scale of 1, 200 units take 200 / 10 = 20 ticks and 600 take 600 / 20 = 30. The result is
// truncated, and a PASS_SPEED of 0 gives 0.
int PASS_estimateTicks(float distance, const float* ball) {
  float speed;
  if (ball[1] > 16.0f)
    speed = 15.0f;
  else if (distance >= 560.0f)
    speed = 20.0f;
  else
    speed = std::fmax(10.0f, distance * 0.035714287f);
  const float scale = SettingsStore::Instance()->GetFloat("PASS_SPEED");
  return static_cast<int>(scale * distance / speed);
}

int PASS_estimateLobTicks(const float* from, const float* to) {
  const float d = MATH_distanceXZ(from, to);
  // The pass estimate is only the starting point. For a zero distance the target is 0 too, neither
  // search runs and the estimate is returned.
  int n = PASS_estimateTicks(d, BALL_state.position);
  const float target = 0.2f * d;
  float apex = 0.0f;
  // Both searches stay within the prediction's reach: a ball table that
  // never lifts the apex to the target would otherwise step forever.
  while (apex < target && n <= kLobLimit) {
    apex = BALL_apexOfArrival(from[1], to[1], n);
    n += kLobStep;
  }
  if (apex <= target) return n;
  // Walks back down, since the starting estimate may already lift the apex above the target. In
  // both searches n moves on right after each test, so it stands one step beyond the count just
  // tested.
  while (n > kLobStep) {
    apex = BALL_apexOfArrival(from[1], to[1], n);
    n -= kLobStep;
    if (apex <= target) return n;
  }
  return n;
}

void CONTACT_playContestLoserReaction(MatchPlayer* winner, float contactAngle, const float* contactOffset,
                                      int32_t ticksToContact, float ballHeight) {
  if (!Receiving(winner)) return;
  ReceptionScratch* scratch = RECEIVE_scratch(winner);
  MatchPlayer* challenger = scratch->challenger;
  if (!challenger || !challenger->body) return;
  const int direction = PLAYER_classifySideOf(winner, challenger);
  const uint32_t random = SIMRAND_next() & 0xFFFF;
  // In front of an imminent contact (direction 0, under 10 ticks) outcome 0 is ruled out. The
  // random number is drawn before the choice, so both branches consume exactly one.
  const int outcome = ticksToContact < 10 && direction == 0 ? 1 + static_cast<int>(random & 1)
                                                            : static_cast<int>(random % 3);
  const int block = ballHeight < 64.0f ? 1 : 0;
  // The table is laid out as two height blocks of three outcomes with four directions each.
  // Direction 2, outcome 1 and a ball at height 40 give 2 + 4 + 12 = 18.
  const ContactAnimation& record = ContestReactionTable[direction + 4 * outcome + 12 * block];
  const Animation::Bank::Sequence* s = record.kind == CONTACT_DIRECTION_GROUP
                                     ? CONTACT_chooseMemberByDirection(&record, contactAngle, 0.0f, false)
                                     : record.sequence;
  if (s) {
    const bool played = Animation::PlayClip(challenger->body, s, challenger->body->GetHeading(), 6.0f) != nullptr;
    if (played && contactOffset)
      challenger->body->SetMoveParameters(contactOffset[0], contactOffset[2], ticksToContact < 1 ? 1 : ticksToContact, 0);
  }
  // Runs even if no clip was found or played: the loser's reception ends in any case, and clearing
  // the challenger makes a second call for the same contest do nothing.
  RECEIVE_end(challenger, false);
  scratch->challenger = nullptr;
}

void JOSTLE_init() {
  // Destroying first lets init run again without leaking the earlier sets.
  AI::SequenceDataSet::destroy(&g_jostleSets[0]);
  AI::SequenceDataSet::destroy(&g_jostleSets[1]);
  g_jostleSets[0] = AI::SequenceDataSet::create(27, 0x2, false, nullptr);
  g_jostleSets[1] = AI::SequenceDataSet::create(1, 0x400000, false, nullptr);
  CONTACT_receiverSchedule = ReceiverSchedule{};
  JOSTLE_installWorld();
}

void JOSTLE_exit() {
  // The installed world answers from the two data sets, so it is removed before they are
  // destroyed.
  JOSTLE_removeWorld();
  AI::SequenceDataSet::destroy(&g_jostleSets[0]);
  AI::SequenceDataSet::destroy(&g_jostleSets[1]);
}

const AI::SequenceDataSet* JOSTLE_getDataSet(int index) {
  return index == 0 || index == 1 ? g_jostleSets[index] : nullptr;
}
