/*
 * Turns stick movement into ball tricks and plays them through the touches held in their animation
 * sequences. The stick handler writes gestures into a ring of per-tick slots, which is matched
 * against the patterns of the bank's sequences after a tier draw has narrowed the choice. A match
 * is bound and started, or queued while the player is trapping; RECEIVE_trickStep then moves the
 * ball as contact ticks fall due and looks for a linked trick. Fake shots and heel flicks join the
 * same path with a sequence already picked. State lies in the reception scratch and in per-player
 * records here.
 */
#include "match/players/skill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/aiaccess.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/contactanim.h"
#include "match/players/controller.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/shield.h"
#include "match/players/traptask.h"
#include "platform/math.h"

namespace {

using Animation::Bank::Sequence;
using Animation::SequenceEvent;

// Codes are separate bits, so one pattern step can accept or forbid several directions at once: 24
// means forward or negative.
constexpr int kGestureNone = 1;
constexpr int kGestureForward = 16;
constexpr int kGestureBack = 4;
constexpr int kGesturePositive = 2;
constexpr int kGestureNegative = 8;
// Bits 1, 2 and 4, below these flags, are the tiers SKILL_tierFor returns; a sequence carries the
// bit of each tier that may play it.
constexpr uint32_t kFlagChooseable = 0x10;
constexpr uint32_t kFlagRaised = 0x20;
constexpr uint32_t kFlagSprint = 0x8;
constexpr uint32_t kFlagLoop = 0x40;
constexpr int kStateContactPending = 0;
constexpr int kStateNoContact = 1;
constexpr int kStateTrapStand = 2;
constexpr float kMeetReach = 48.0f;
constexpr float kKeptReach = 96.0f;
constexpr float kFakeReach = 384.0f;
constexpr float kTrickBlend = 6.0f;
constexpr float kCarryLead = 24.0f;
constexpr int kLinkWindow = 10;
constexpr int kFlagEightExtra = 35;  // a flag-8 trick blocks the next this much longer when bound
constexpr int kFlagEightStart = 30;  // and this much once it plays
// A human's newer heel flick within this many ticks of the queued one, and
// more than this turn off its heading, leaves the queued one standing.
constexpr int kQueueKeepTicks = 3;
constexpr float kQueueKeepTurn = 0.25f;
constexpr float kQueuedBallHeight = 8.0f;  // a queued trick waits for the ball below this

// Grade rows of the tier draw: the first and second bounds.
constexpr int kTierBounds[4][2] = {{60, 30}, {30, 40}, {15, 40}, {2, 18}};

// What a playing trick keeps beside the reception scratch: its ball path
// and ends. Reset with the records at AI init and rewritten by every start.
struct TrickPath {
  // Ticks the ball travels to the contact position; 0 means it is placed there instead of kicked.
  int32_t kickTicks;
  float height;
  uint8_t groundKick;
  uint8_t loop;
  // Lets RECEIVE_trickStep notice a trick whose animation was replaced before its end.
  int32_t animationEndTick;
  int32_t pathEvent;  // index of the ball-path event being played; -1 none
  float origin[3];    // where the trick began (the ball path's reference)
  // When set, TRICK_chooseNext follows a link only to this sequence.
  const Sequence* forced;
};

TrickPath g_path[MATCH_PLAYERS];
ContactAnimation g_records[MATCH_PLAYERS];
SkillStats g_stats;

int32_t Now() { return AI_clock.matchTick; }
ReceptionScratch* S(MatchPlayer* p) { return RECEIVE_scratch(p); }
// A pointer outside AI_players gives slot 0, which keeps the index within the arrays.
int Index(const MatchPlayer* p) {
  const long i = p - AI_players;
  return i >= 0 && i < MATCH_PLAYERS ? static_cast<int>(i) : 0;
}
TrickPath& Path(const MatchPlayer* p) { return g_path[Index(p)]; }

bool IsHeelFlick(const Sequence* s) { return s && std::strcmp(s->name, "9SP_HEEL_FLICK") == 0; }
bool InBallTask(const MatchPlayer* p) { return p->task == TASK_RECEIVE || p->task == TASK_TRAP; }

// The ball-path event after index `after` (-1: the first), or -1.
int NextPathEvent(const Sequence* s, int after) {
  for (int i = after + 1; s && i < s->GetEventCount(); ++i)
    if (s->GetEvent(i)->type == Animation::SEQEVENT_STRIKE) return i;
  return -1;
}

// Loads a ball-path event as the next contact: due `ticks` from now.
void LoadPath(MatchPlayer* p, const Sequence* trick, int index, int32_t ticks) {
  ReceptionScratch* s = S(p);
  TrickPath& path = Path(p);
  const SequenceEvent& e = *trick->GetEvent(index);
  path.pathEvent = index;
  s->trickContactState = kStateContactPending;
  s->trickContactTick = Now() + ticks;
  path.kickTicks = e.endTime > e.time ? e.endTime - e.time : 0;
  // Measured from the trick's own origin and heading, not from where the body is now, so
  // TRICK_start must set both before the first load.
  Animation::PointAtDistance(path.origin, static_cast<float>(e.distance), s->trickHeading + e.angle,
                             s->trickContactPosition);
  path.height = static_cast<float>(e.height);
  s->trickContactPosition[1] = path.height;
  path.groundKick = e.bone != 0 ? 1 : 0;
}

// The trick's ball at its feet: the ball he owns, or a loose one near.
bool BallAtFeet(const MatchPlayer* p) {
  if (BALL_state.owner == p) return true;
  return !BALL_state.owner && MATH_distanceXZ(p->body->GetPosition(), BALL_state.position) < kKeptReach;
}

// Sends the ball to the loaded contact position, books the touch for its arrival and loads the
// next path event, if there is one.
void PlayPathTouch(MatchPlayer* p) {
  ReceptionScratch* s = S(p);
  TrickPath& path = Path(p);
  const int32_t now = Now();
  if (BALL_state.owner && BALL_state.owner != p) {
    s->trickContactState = kStateNoContact;  // somebody else has it now
    return;
  }
  float* to = s->trickContactPosition;
  if (path.kickTicks <= 0) {
    BALL_place(to, true);
  } else {
    BALL_releasePossession(p, false, false);
    if (path.groundKick)
      BALL_kickToTarget(p, to, path.kickTicks, 0);
    else
      BALL_kick(p, to, path.kickTicks, 0.0f, 0, false, true);
  }
  // The serials are copied after the kick so that they name this touch and not the one before it.
  CONTACT_setPendingTouch(p, now + path.kickTicks, to);
  s->kickSerial = BALL_state.kickSerial;
  p->touchSerial = BALL_state.kickSerial;
  ++s->touchCount;
  ++g_stats.touches;
  const Sequence* trick = s->trickAnimation;
  const int next = NextPathEvent(trick, path.pathEvent);
  const Animation::AnimationController* c = p->body->GetCurrent();
  if (trick && next >= 0 && c && c->GetSequence() == trick) {
    // Counted from the clip's current time, so lateness does not add up from touch to touch: an
    // event at 30 with the clip at 18.4 is due in 11 ticks. An overdue event is due at once.
    const int32_t ticks = static_cast<int32_t>(static_cast<float>(trick->GetEvent(next)->time) - c->GetTime());
    LoadPath(p, trick, next, ticks > 0 ? ticks : 0);
  } else {
    s->trickContactState = kStateNoContact;
  }
}

// Back to a reception node at the body's speed.
void ResumeReception(MatchPlayer* p) {
  const Sequence* run = Animation::SequenceBank::FindByName("RECEIVE_RUN");
  const ReceiveRequest request{run, p->body->speed, 0.0f, 1.0f};
  RECEIVE_start(nullptr, p, &request, nullptr);
  RECEIVE_cameraFlag = false;
}

// Leaves trickEndTick, the contact state and the gesture ring alone; callers that need those
// changed do it themselves.
void ClearTrick(MatchPlayer* p) {
  ReceptionScratch* s = S(p);
  s->trickActive = 0;
  s->trickAnimation = nullptr;
  s->trickRecord = nullptr;
  s->trickId = -1;
}

}  // namespace

SkillStats& SKILL_stats() { return g_stats; }

void SKILL_reset() {
  g_stats = SkillStats{};
  for (TrickPath& p : g_path) p = TrickPath{};
  for (ContactAnimation& r : g_records) r = ContactAnimation{};
}

// ---- tier and gestures -----------------------------------------------------

int SKILL_tierFor(int grade, uint32_t flags, int draw) {
  const int g = std::clamp(grade, 0, 3);
  int a = kTierBounds[g][0], b = kTierBounds[g][1];
  // Raising favours the first tier and cuts the second so that the two stay within 95. Grade 0
  // goes from 60 and 30 to 85 and 10: draws below 85 give 1, below 95 give 2, and the rest 4.
  if (flags & kFlagRaised) {
    a += a / 4 + 10;
    if (a + b > 95) b = 95 - a;
  }
  return draw < a ? 1 : draw < a + b ? 2 : 4;
}

// Uses up one number of the match generator per call, so how often and in what order it is called
// affects every later draw. A null trick is rolled without flags.
int SKILL_rollTier(MatchPlayer* player, const Sequence* trick) {
  const int grade = PLAYER_getAttributeGrade(player, SKILL_ATTRIBUTE);
  return SKILL_tierFor(grade, trick ? trick->flags : 0u, static_cast<int>(SIMRAND_range(0, 100)));
}

int CONTACT_rollSkillOutcome(MatchPlayer* player, const Sequence* move) { return SKILL_rollTier(player, move); }

// Sorts the stick into quarters centred on the trick's heading. A difference of 0.1 turn rounds to
// 0, forward; 0.3 rounds to 1, positive; half a turn either way is back.
int TRICK_gestureCode(float stickHeading, float trickHeading) {
  const float c = Animation::WrapTurn(stickHeading - trickHeading);
  int q = static_cast<int>(std::round(4.0f * c));  // half away from zero
  if (q == -2) q = 2;
  switch (q) {
    case 0: return kGestureForward;
    case 1: return kGesturePositive;
    case -1: return kGestureNegative;
    default: return kGestureBack;
  }
}

// The bits above the low five are the wanted codes, the low five the forbidden ones: 514 is 16 x
// 32 + 2, so it wants 16 and forbids 2. Extending the sign does not change the test, as gesture
// codes fit in five bits.
void SHIELD_splitInputCondition(int32_t word, int32_t* want, int32_t* forbid) {
  *want = word >> 5;
  int32_t low = word & 31;
  if (low & 16) low -= 32;
  *forbid = low;
}

// Opens one slot per tick, filled with the no-gesture code until the stick writes to it. A second
// call in the same tick adds nothing, and a full ring drops its oldest slot.
void GESTURE_appendTick(ReceptionScratch::Gesture* ring, int32_t* start, int32_t* count, int32_t now) {
  int n = std::clamp(*count, 0, RECEIVE_GESTURES);
  int first = std::clamp(*start, 0, RECEIVE_GESTURES - 1);
  if (n > 0 && ring[(first + n - 1) % RECEIVE_GESTURES].tick == now) return;
  if (n == RECEIVE_GESTURES) {
    first = (first + 1) % RECEIVE_GESTURES;
    --n;
  }
  ring[(first + n) % RECEIVE_GESTURES] = {kGestureNone, now};
  *start = first;
  *count = n + 1;
}

// Overwrites the newest slot, whichever tick opened it, so an earlier gesture survives only if
// GESTURE_appendTick has opened a new slot since.
void GESTURE_writeNewest(ReceptionScratch::Gesture* ring, int32_t start, int32_t count, int code, int32_t now) {
  if (count < 1) return;
  const int first = std::clamp(start, 0, RECEIVE_GESTURES - 1);
  ring[(first + std::clamp(count, 1, RECEIVE_GESTURES) - 1) % RECEIVE_GESTURES] = {code, now};
}

// Walks the ring from oldest to newest and looks for four steps in order; unrelated slots may lie
// between them, and one slot satisfies at most one step. startTick gets the tick of the first
// step.
bool GESTURE_matchPattern(const ReceptionScratch::Gesture* ring, int32_t start, int32_t count,
                          const Sequence* pattern, int32_t* startTick) {
  *startTick = -1;
  const SequenceEvent* e = pattern ? pattern->FindEvent(SKILL_PATTERN_EVENT) : nullptr;
  if (!e) return false;
  // The pattern event carries its four input conditions in these fields, so here they are not a
  // place, a height or a time.
  const int32_t words[4] = {e->distance, e->height, e->endTime, e->bone};
  int32_t want[4], forbid[4];
  for (int i = 0; i < 4; ++i) SHIELD_splitInputCondition(words[i], &want[i], &forbid[i]);
  const int n = std::clamp(count, 0, RECEIVE_GESTURES);
  const int first = std::clamp(start, 0, RECEIVE_GESTURES - 1);
  int step = 0;
  for (int i = 0; i < n && step < 4; ++i) {
    const auto& g = ring[(first + i) % RECEIVE_GESTURES];
    // A step that wants no code can't match, so such a pattern never completes. A forbidden
    // gesture met midway keeps the step count but resets startTick to -1, which is why callers
    // also check that the tick is not negative.
    if ((g.code & want[step]) && !(g.code & forbid[step])) {
      if (step == 0) *startTick = g.tick;
      ++step;
    } else if ((g.code & forbid[step]) && *startTick > 0) {
      *startTick = -1;
    }
  }
  return step == 4;
}

void GESTURE_recordTick(MatchPlayer* player) {
  if (!player || !player->controller) return;
  ReceptionScratch* s = S(player);
  GESTURE_appendTick(s->gestures, &s->gestureStart, &s->gestureCount, Now());
}

bool TRICK_matchGesture(MatchPlayer* player, const Sequence* trick, int32_t* startTick) {
  const ReceptionScratch* s = S(player);
  return GESTURE_matchPattern(s->gestures, s->gestureStart, s->gestureCount, trick, startTick);
}

bool TRICK_chooseByGesture(MatchPlayer* player, const Sequence** out) {
  *out = nullptr;
  // A single roll serves the whole search, so all candidates face the same tier: tier 2 gives mask
  // 18, and a trick needs both bits.
  const uint32_t mask = static_cast<uint32_t>(SKILL_rollTier(player, nullptr)) | kFlagChooseable;
  // Compared for equality below: with the channel held only flagged tricks qualify, without it
  // only unflagged ones.
  const uint32_t sprint = PLAYER_isInputChannel11Held(player) ? kFlagSprint : 0u;
  int32_t best = Now() + 100;
  for (int i = 0; i < Animation::SequenceBank::Count(); ++i) {
    const Sequence* t = Animation::SequenceBank::Get(i);
    if (t->GetNodeKind() != Animation::SEQNODE_PLAIN || t->GetKindCode() != SKILL_TRICK_KIND) continue;
    if ((t->flags & mask) != mask || (t->flags & kFlagSprint) != sprint) continue;
    int32_t at = -1;
    // The match that began earliest wins; on a tie the one met first in the bank stays.
    if (TRICK_matchGesture(player, t, &at) && at >= 0 && at < best) {
      best = at;
      *out = t;
    }
  }
  return *out != nullptr;
}

// ---- tricks ------------------------------------------------------------------

void TRICK_bind(MatchPlayer* player, const Sequence* trick) {
  ReceptionScratch* s = S(player);
  s->trickActive = 1;
  s->trickAnimation = trick;
  s->trickId = trick ? trick->Index() : -1;
  // The scratch keeps a pointer to this record, so it has to outlive the call. The player's next
  // bind overwrites it.
  ContactAnimation& record = g_records[Index(player)];
  CONTACT_measureAnimation(trick, &record, nullptr);
  s->trickRecord = &record;
}

// Takes the stick or a forced trick and returns true only when a trick has begun to play. A trick
// queued for a trapping player returns false as well.
bool TRICK_onStick(MatchPlayer* player, const float* stickHeading, bool forced, const Sequence* forcedTrick,
                   const ContactAnimation*) {
  if (!player || !player->body || !InBallTask(player)) return false;
  ReceptionScratch* s = S(player);
  if (s->touchCount < 1 || s->jostled) return false;
  const int32_t now = Now();
  if (!forced) {
    // The reference heading stands still while a trick runs, so gestures for a linked trick are
    // read against the running trick and not the turning body.
    if (!s->trickActive) s->trickHeading = player->body->GetHeading();
    // Written before the checks below can return, so that movement during a running trick is still
    // there for TRICK_chooseNext.
    if (stickHeading)
      GESTURE_writeNewest(s->gestures, s->gestureStart, s->gestureCount,
                          TRICK_gestureCode(*stickHeading, s->trickHeading), now);
  }
  if (now < s->trickEndTick || s->trickActive) return false;
  // A kick from his feet already playing is the touch he chose: a trick
  // over it took the kick's animation away and left the kick marked as
  // started, so that no later press kicked the ball until the reception
  // ended (a person who shot as he turned in the area never got his shot
  // away).
  if (s->kickStarted) return false;
  const Sequence* trick = forced ? forcedTrick : nullptr;
  if (!forced) TRICK_chooseByGesture(player, &trick);
  if (!trick) return false;
  // A trapping player's trick waits for the reception his trap hands him
  // to (its approach starts the queued trick): started from the trap, a
  // trick that could not play left him in the reception with no step to
  // run, dribbling on for the rest of the match.
  if (player->task == TASK_TRAP) {
    s->queuedTrick = trick;
    s->queuedHeading = player->body->GetHeading();
    s->queuedTick = now;
    s->queuedForced = forced ? 1 : 0;
    return false;
  }
  // Kept because the new end tick is set before the start is known to succeed.
  const int32_t endBefore = s->trickEndTick;
  TRICK_bind(player, trick);
  s->trickForced = forced ? 1 : 0;
  Path(player).forced = forced ? trick : nullptr;
  // A flagged trick of 40 ticks blocks until now + 75 here; TRICK_start then sets now + 70 when it
  // plays.
  s->trickEndTick = now + trick->GetDuration() +
                    ((trick->flags & kFlagSprint) && !IsHeelFlick(trick) ? kFlagEightExtra : 0);
  // The bound trick plays at once from the reception.
  if (!TRICK_start(player, trick, nullptr)) {
    ClearTrick(player);
    s->trickEndTick = endBefore;  // a trick that never played blocks nothing
    return false;
  }
  player->taskStep = RECEIVE_STEP_TRICK;
  player->taskTimer = 0;
  return true;
}

void TRICK_stickRequest(MatchPlayer* player) {
  if (!player || !player->controller || !player->body) return;
  float h = 0.0f;
  const bool deflected = CONTROLLER_getStickHeading(player->controller, &h);
  if (InBallTask(player)) {
    // A centred stick writes no gesture, but the match is still tried against what the ring
    // already holds.
    TRICK_onStick(player, deflected ? &h : nullptr, false, nullptr, nullptr);
  } else if (deflected && player->task == TASK_SHIELD) {
    SHIELD_recordStick(player, h);
  }
}

// Starts the clip and loads its first ball path. A null link means a fresh trick, which must be
// able to meet the ball; a linked one skips that test and keeps the body's position as its origin.
bool TRICK_start(MatchPlayer* player, const Sequence* trick, const Sequence* link) {
  if (!player || !player->body || !trick) return false;
  PlayerBody* body = player->body;
  ReceptionScratch* s = S(player);
  TrickPath& path = Path(player);
  const int32_t now = Now();
  s->trickHeading = Animation::WrapTurn(body->GetHeading());
  const int firstPath = NextPathEvent(trick, -1);
  float offset[3] = {0.0f, 0.0f, 0.0f};
  if (!link) {
    // Where the trick meets the ball (its contact event, else the carry
    // lead at its first ball path) against where the ball will be then.
    const SequenceEvent* meet = trick->FindEventType27();
    const int tick = meet ? meet->time : firstPath >= 0 ? trick->GetEvent(firstPath)->time : 1;
    float ball[3];
    BALL_predictPosition(std::max(tick, 1), false, ball);
    float at[3];
    Animation::PointAtDistance(body->GetPosition(), meet ? static_cast<float>(meet->distance) : kCarryLead,
                               s->trickHeading + (meet ? meet->angle : 0.0f), at);
    offset[0] = ball[0] - at[0];
    offset[2] = ball[2] - at[2];
    // The gap is planar: a ball 30 off in x and 40 off in z is 50 away, so the trick is refused.
    // This comes before RECEIVE_leaveAnimation, so a refusal leaves the current animation playing.
    if (std::sqrt(offset[0] * offset[0] + offset[2] * offset[2]) >= kMeetReach) return false;
    RECEIVE_leaveAnimation(player);
  }
  // The trick's root motion carries him along its travel; a run of his own
  // would move him twice.
  if (!Animation::PlayClip(body, trick, body->GetHeading(),
                           trick->GetBlend() > 0.0f ? trick->GetBlend() : kTrickBlend, 1.0f, 0.0f, false,
                           TRICK_chainChooser, player))
    return false;
  body->StopMovement();
  s->trickActive = 1;
  s->trickAnimation = trick;
  s->trickId = trick->Index();
  s->trickEventTick = now + (trick->GetEventCount() > 0 ? trick->GetEvent(0)->time : 0);
  // Shifted by the gap between the planned meeting point and the predicted ball, so the path
  // begins from where the ball will be.
  for (int i = 0; i < 3; ++i) path.origin[i] = body->GetPosition()[i] + offset[i];
  path.origin[1] = 0.0f;
  if (firstPath >= 0) {
    LoadPath(player, trick, firstPath, trick->GetEvent(firstPath)->time);
  } else {
    // Without a ball path no touch falls due, and the trick step only looks for links.
    path.pathEvent = -1;
    s->trickContactState = kStateNoContact;
  }
  path.animationEndTick = now + trick->GetDuration();
  path.loop = (trick->flags & kFlagLoop) ? 1 : 0;
  if ((trick->flags & kFlagSprint) && !IsHeelFlick(trick))
    s->trickEndTick = now + trick->GetDuration() + kFlagEightStart;
  ++g_stats.tricksStarted;
  if (link) ++g_stats.chained;
  return true;
}

// Looks for a follow-up on a single tick, that of the running trick's first event; at any other
// tick it does nothing.
void TRICK_chooseNext(MatchPlayer* player) {
  ReceptionScratch* s = S(player);
  const int32_t now = Now();
  if (now != s->trickEventTick) return;
  const Sequence* running = s->trickAnimation;
  if (!running) return;
  const Sequence* forced = s->trickForced ? Path(player).forced : nullptr;
  const Sequence* kept = nullptr;
  int32_t best = now + kLinkWindow;
  for (int i = 0; i < running->LinkCount(); ++i) {
    const Sequence* l = running->LinkTarget(i);
    if (!l || l->GetNodeKind() != Animation::SEQNODE_PLAIN) continue;
    if (forced) {
      if (l == forced) kept = l;
      continue;
    }
    // Rolled anew for each link, so every candidate takes a draw of its own. A link with flags 3
    // passes on tier 1 or 2.
    if (!(static_cast<uint32_t>(SKILL_rollTier(player, l)) & l->flags)) continue;
    int32_t at = -1;
    if (TRICK_matchGesture(player, l, &at) && at >= 0 && at < best) {
      best = at;
      kept = l;
    }
  }
  if (kept) TRICK_start(player, kept, running);
}

// Handed to PlayClip by TRICK_start. The task and step are checked because the player may have
// moved on to something else by the time it is called.
void TRICK_chainChooser(void* context) {
  MatchPlayer* p = static_cast<MatchPlayer*>(context);
  if (!p || p->task != TASK_RECEIVE || p->taskStep != RECEIVE_STEP_TRICK) return;
  ReceptionScratch* s = S(p);
  if (BallAtFeet(p)) ++g_stats.kept;
  ClearTrick(p);
  // Both paths follow ClearTrick, so no trick is active any more. Without the loop flag he goes
  // back to receiving at once.
  if (!Path(p).loop) {
    ResumeReception(p);
  } else {
    // A looping trick hands over to the trap stand at the next step.
    s->trickContactState = kStateTrapStand;
  }
}

// Asks whether the body can be where the move's contact event needs it when the ball gets there,
// without too sharp a change of speed or direction. TRICK_startQueued calls it before starting a
// queued trick.
bool TRICK_canMeetBall(MatchPlayer* player, const ContactAnimation* record) {
  const SequenceEvent* e = record ? record->contactEvent : nullptr;
  if (!player || !player->body || !e) return false;
  const PlayerBody* body = player->body;
  const int ticks = std::max(static_cast<int>(e->time), 1);
  float ball[3];
  BALL_predictPosition(ticks, false, ball);
  if (ball[1] < record->minBallHeight || ball[1] > record->maxBallHeight) return false;
  // Where the body must stand for its contact point to meet that ball, and
  // the run a tick that takes it there.
  const float ref = body->GetTargetHeading();
  float stand[3];
  Animation::PointAtDistance(ball, -static_cast<float>(e->distance), ref + e->angle, stand);
  const float rx = (stand[0] - body->GetPosition()[0]) / static_cast<float>(ticks);
  const float rz = (stand[2] - body->GetPosition()[2]) / static_cast<float>(ticks);
  const float speed = body->speed;
  // A standing move allows little run: up to 3 a tick in any direction when he is slow, up to 4
  // when faster, and then only within a quarter turn of the target heading.
  if (record->standing) {
    if (std::fabs(Animation::WrapTurn(ref - body->GetHeading())) > 0.25f) return false;
    const float run = std::sqrt(rx * rx + rz * rz);
    if (speed <= 3.0f) return run <= 3.0f;
    const float dir = MATH_atan2rev(rx, rz);
    return std::fabs(Animation::WrapTurn(dir - ref)) <= 0.25f && run <= 4.0f;
  }
  float travel[3];
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  Animation::PointAtDistance(origin, record->travelSpeed, ref + record->travelDirection, travel);
  // The needed run and the clip's own travel are added, and the limits below judge the sum.
  const float wx = rx + travel[0], wz = rz + travel[2];
  const float u = std::sqrt(wx * wx + wz * wz);
  const float turn = std::fabs(Animation::WrapTurn(MATH_atan2rev(wx, wz) - ref));
  const float a = u - speed;
  // 0.0972 of a turn is 35 degrees. The last return doubles this to 70 for a player slower than
  // 3.5 and lets him gain more speed.
  if (record->turning) return u <= 11.0f && turn <= 0.097222224f && a >= -4.0f && a <= 4.0f;
  const bool slow = speed < 3.5f;
  return std::fabs(u - record->travelSpeed) <= 4.5f && u <= 11.5f && turn <= (slow ? 0.19444445f : 0.097222224f) &&
         a >= -4.0f && a <= (slow ? 5.5f : 4.5f);
}

// One tick of a playing trick. The gesture slot is opened first, so the ring has a place for this
// tick before any link is matched.
void RECEIVE_trickStep(MatchPlayer* player) {
  GESTURE_recordTick(player);
  ReceptionScratch* s = S(player);
  switch (s->trickContactState) {
    case kStateTrapStand:
      TRAP_chooseStandAnimation(player, 0);
      return;
    case kStateContactPending:
      TRICK_chooseNext(player);
      // Tested again because TRICK_chooseNext may just have started a linked trick with a later
      // contact tick, or one with no contact.
      if (player->task == TASK_RECEIVE && s->trickContactState == kStateContactPending &&
          Now() >= s->trickContactTick)
        PlayPathTouch(player);
      break;
    default:
      TRICK_chooseNext(player);
      break;
  }
  // A trick node that something else replaced never calls its chooser.
  if (player->task == TASK_RECEIVE && player->taskStep == RECEIVE_STEP_TRICK &&
      Now() > Path(player).animationEndTick + 1) {
    ClearTrick(player);
    ResumeReception(player);
  }
}

// ---- fake shots, heel flicks -------------------------------------------------

int FAKESHOT_chance(const MatchPlayer* player) {
  const MatchTeam* opp = player->team ? player->team->opponent : nullptr;
  const MatchPlayer* keeper = opp && opp->playerCount > 0 ? opp->players[0] : nullptr;
  const int keeperBalance = keeper ? keeper->steadiness : 100;
  // A percentage of a percentage: 80 and 70 give 56, raised to 60 in practice mode. A steadier
  // opposing goalkeeper raises the chance; without one he counts as 100.
  const int chance = keeperBalance * player->steadiness / 100;
  return AI_state.practiceMode != 0 ? std::clamp(chance, 60, 75) : std::clamp(chance, 25, 100);
}

// Picks the right, left or forward fake from where opponents stand and plays it as a trick. A
// trapping player only gets his release flag set, which PLAYER_hasFakeShotFlag reports.
void FAKESHOT_start(MatchPlayer* player, bool) {
  if (!player || !player->body) return;
  ReceptionScratch* s = S(player);
  if (player->task == TASK_TRAP) {
    s->release = 1;
    return;
  }
  if (player->task != TASK_RECEIVE || s->jostled || s->trickActive || Now() < s->trickEndTick) return;
  if (!player->body->IsCurrentNodeType4()) return;
  const float* at = player->body->GetPosition();
  const float toBall = PLAYER_getHeadingTo(player, BALL_state.position);
  const MatchTeam* opp = player->team->opponent;
  const MatchPlayer* nearest = nullptr;
  float diff = 0.0f;
  for (int i = 0; opp && i < opp->playerCount && i < TEAM_PLAYERS; ++i) {
    const MatchPlayer* o = opp->players[i];
    if (!o || !o->body) continue;
    if (!(AI_approxDistance(o->body->GetPosition()[0] - at[0], o->body->GetPosition()[2] - at[2]) <
          kFakeReach))
      continue;
    const float d = Animation::WrapTurn(toBall - PLAYER_getHeadingTo(player, o->body->GetPosition()));
    // Nearest by angle, not by distance: of the opponents within reach and a quarter turn of the
    // ball's direction, the one closest to that direction is kept.
    if (std::fabs(d) < 0.25f && (!nearest || std::fabs(d) < std::fabs(diff))) {
      nearest = o;
      diff = d;
    }
  }
  bool right;
  if (nearest) {
    // The difference is ball heading minus opponent heading: 0.10 against 0.15 gives -0.05, so the
    // fake goes right.
    right = diff < 0.0f;
  } else {
    const float* b = BALL_state.position;
    // With nobody near, the ball's place on the pitch decides: x and z of the same sign give
    // right, anything else left, including a ball on either axis.
    right = (b[0] > 0.0f && b[2] > 0.0f) || (b[0] < 0.0f && b[2] < 0.0f);
  }
  const char* name = right ? "FAKESHOT_RIGHT" : "FAKESHOT_LEFT";
  // The roll decides only whether the forward fake may replace the side one; a failed roll still
  // plays the side fake.
  if (static_cast<int>(SIMRAND_range(0, 100)) < FAKESHOT_chance(player)) {
    if (!nearest) {
      name = "FAKESHOT_FWD";
    } else if (nearest->positionIndex != 0) {
      const float* o = nearest->body->GetPosition();
      // An outfield opponent must be within 30 degrees of the ball's direction and near either
      // goal line; for position index 0 the limit is 10 degrees, anywhere on the pitch.
      if (std::fabs(diff) < 1.0f / 12.0f && std::fabs(o[2]) > FIELD_pitch.halfLength - 960.0f &&
          std::fabs(o[0]) < 1056.0f)
        name = "FAKESHOT_FWD";
    } else if (std::fabs(diff) < 0.027777778f) {
      name = "FAKESHOT_FWD";
    }
  }
  // A fake shot the bank lacks is not played.
  const Sequence* fake = Animation::SequenceBank::FindByName(name);
  if (!fake) return;
  TRICK_bind(player, fake);
  s->trickForced = 0;
  s->trickEndTick = Now() + fake->GetDuration();
  if (!TRICK_start(player, fake, nullptr)) {
    ClearTrick(player);
    return;
  }
  player->taskStep = RECEIVE_STEP_TRICK;
  player->taskTimer = 0;
  ++g_stats.fakeShots;
}

void PLAYER_startFakeShot(MatchPlayer* player) { FAKESHOT_start(player, false); }

bool PLAYER_hasFakeShotFlag(const MatchPlayer* player) {
  return player && player->task == TASK_TRAP && RECEIVE_scratch(player)->release != 0;
}

// Stores the flick for TRICK_startQueued, which needs the player in the reception task. Queuing
// again replaces the earlier entry unless the check below keeps it.
void TRAP_queueHeelFlick(MatchPlayer* player, float heading) {
  if (!player || player->task != TASK_TRAP) return;
  ReceptionScratch* s = S(player);
  if (s->kickStarted) return;
  const Sequence* flick = Animation::SequenceBank::FindByName("9SP_HEEL_FLICK");
  if (!flick) return;  // a move the bank lacks is not played
  const int32_t now = Now();
  if (player->controller && s->queuedTrick && now - s->queuedTick < kQueueKeepTicks &&
      std::fabs(Animation::WrapTurn(heading - s->queuedHeading)) > kQueueKeepTurn)
    return;
  s->queuedTrick = flick;
  s->queuedHeading = Animation::WrapTurn(heading);
  s->queuedTick = now;
  s->queuedForced = 1;
  ++g_stats.heelFlicksQueued;
}

// Tries the queued trick. Apart from the cancel just below, a refusal leaves it in the queue, so a
// later call can try again once the ball is low enough or within reach.
bool TRICK_startQueued(MatchPlayer* player) {
  if (!player || !player->body || player->task != TASK_RECEIVE) return false;
  ReceptionScratch* s = S(player);
  const Sequence* trick = s->queuedTrick;
  if (!trick) return false;
  float stick = 0.0f;
  // A flagged trick is dropped when the stick is centred while input channel 15 is held.
  if ((trick->flags & kFlagSprint) && player->controller &&
      !CONTROLLER_getStickHeading(player->controller, &stick) && PLAYER_isInputChannel15Held(player)) {
    s->queuedTrick = nullptr;
    ++g_stats.queuedCancelled;
    return false;
  }
  if (BALL_state.position[1] >= kQueuedBallHeight || s->kickRequested || s->trickActive) return false;
  if (Now() < s->trickEndTick) return false;
  TRICK_bind(player, trick);
  s->trickForced = s->queuedForced;
  Path(player).forced = s->queuedForced ? trick : nullptr;
  // The reach test needs the record that TRICK_bind has just measured, so the bind comes first and
  // is undone on failure.
  if (!TRICK_canMeetBall(player, s->trickRecord) || !TRICK_start(player, trick, nullptr)) {
    ClearTrick(player);
    return false;
  }
  // Replaces the longer block TRICK_start sets for a flagged trick, so a queued one blocks for its
  // own duration.
  s->trickEndTick = Now() + trick->GetDuration();
  s->queuedTrick = nullptr;
  player->ballInControl = 0;
  player->taskStep = RECEIVE_STEP_TRICK;
  player->taskTimer = 0;
  ++g_stats.queuedStarted;
  return true;
}

// Plays the caller's sequence when flag is 1, otherwise the named flick. It is passed on as
// forced, so neither gesture nor tier is consulted, but the reception checks in TRICK_onStick
// still apply.
void PLAYER_startHeelFlick(MatchPlayer* player, float, int flag, const Sequence* sequence, float) {
  ++g_stats.heelFlickRequests;
  const Sequence* trick = flag == 1 ? sequence : Animation::SequenceBank::FindByName("9SP_HEEL_FLICK");
  if (!trick) return;  // a move the bank lacks is not played
  TRICK_onStick(player, nullptr, true, trick, nullptr);
}
