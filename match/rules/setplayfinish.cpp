/*
 * Times a set-play delivery to the receiver's predicted contact and takes him and his counterpart
 * through approach, strike and release. Preparation leaves both waiting with an aim point, and
 * starting the duel plans two run-ups that meet at one contact tick. Just before the kick the
 * flight is shifted and that tick is fixed for both; the touch is reserved after it. From then on
 * the meeting runs tick by tick from the box state. Each player's box scratch names the other, so
 * a call-off or a change of ball player has to be written to both records.
 */
#include "match/rules/setplayfinish.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "anim/runupplay.h"
#include "match/core/ballstate.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/challenge.h"
#include "match/players/contactmove.h"
#include "match/players/controller.h"
#include "match/players/goaliegeom.h"
#include "match/players/goaliestate.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplayboxstrike.h"
#include "match/rules/setplaycount.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplaytransition.h"

namespace {

using Animation::Bank::Sequence;
using Animation::SequenceEvent;
using Animation::WrapTurn;

// Waiting states set by SETPLAY_prepareFinish. SETPLAY_timeDelivery counts states 8 to 11 as a
// free run, so a receiver still in one of these at the kick has his meeting called off.
constexpr int kRunnerWaits = 10;
constexpr int kMarkerGuards = 11;
constexpr int kRunPlaysOut = 13;  // a run, feint or push-off plays out
constexpr float kStandBlend = 12.0f;
constexpr int kAttackerMoveAttribute = 11;
// Either bit is enough: SETPLAY_ticksToContact takes a sequence as a run to go on from when its
// flags share a bit with this mask.
constexpr uint32_t kRunFlags = 4u | 16u;
// A remaining time at or above this counts as an animation without a usable end, so no approach is
// predicted from it.
constexpr float kFinite = 1.0e5f;
constexpr int32_t kSnapshotSlack = 2;  // ticks a predicted end may lie behind

FinishCounts g_counts;

// Gives null both for a null player and for one whose task is no longer the box task, so callers
// need one test for the two cases.
BoxScratch* Box(MatchPlayer* p) { return p && p->task == TASK_SETPLAY_BOX ? SETPLAY_boxScratch(p) : nullptr; }

// Checks the link at both ends: the player and the one he names must both still be in the box
// task. Callers must cope with null, since one of the pair can leave first.
MatchPlayer* Counterpart(MatchPlayer* p) {
  BoxScratch* s = Box(p);
  MatchPlayer* c = s ? CONTACT_playerAt(s->counterpart) : nullptr;
  return Box(c) ? c : nullptr;
}

const Sequence* Finish(const BoxScratch* s) { return SETPLAY_getFinishSequence(s->variant); }

// A negative index means nothing was chosen yet; callers then fall back to the finish.
const Sequence* Chosen(const BoxScratch* s) {
  return s->meeting.chosenAnimation >= 0 ? Animation::SequenceBank::Get(s->meeting.chosenAnimation) : nullptr;
}

// The contact event of the chosen animation, else of the finish.
const SequenceEvent* ContactEvent(const BoxScratch* s) {
  const Sequence* c = Chosen(s);
  const SequenceEvent* e = c ? c->FindEventType27() : nullptr;
  if (!e) {
    const Sequence* f = Finish(s);
    e = f ? f->FindEventType27() : nullptr;
  }
  return e;
}

// Without a contact event in either animation the frame is 0, which puts the contact on the
// animation's first tick.
int32_t ContactFrame(const BoxScratch* s) {
  const SequenceEvent* e = ContactEvent(s);
  return e ? static_cast<int32_t>(e->time) : 0;
}

// Ticks from the start of the finish to its strike: the strike event's
// time, else the contact's.
int32_t StrikeLead(const BoxScratch* s) {
  const Sequence* f = Finish(s);
  const SequenceEvent* e = f ? f->FindEvent(BOX_STRIKE_EVENT) : nullptr;
  return e ? static_cast<int32_t>(e->time) : ContactFrame(s);
}

int32_t Now() { return AI_clock.matchTick; }

// Both heights are set to zero first, so a ball in the air gives the same heading as one on the
// ground below it.
float HeadingXZ(const float* a, const float* b) {
  const float f[3] = {a[0], 0.0f, a[2]}, t[3] = {b[0], 0.0f, b[2]};
  return MATH_headingTo(f, t);
}

void ForgetKick() {
  for (MatchTeam& t : AI_teams)
    if (t.goalkeeper) GOALIE_setKickSerial(t.goalkeeper, -1);
}

// The ball player can be either of the pair. The result is null when the receiver has left the box
// task, or when he does not play the ball and has no counterpart.
MatchPlayer* BallPlayerOf(MatchPlayer* receiver) {
  BoxScratch* s = Box(receiver);
  if (!s) return nullptr;
  return s->ballPlayer ? receiver : Counterpart(receiver);
}

// Starts the plan's run-up on the body, timed to the plan's ticks (untimed
// when no path takes exactly that long); false when the pool or every path
// refuses it.
bool StartPlan(MatchPlayer* p, const ApproachPlan& plan) {
  Animation::Bank::AnimationControllerType6* c =
      Animation::RunUpTo(p->body, plan.point, plan.heading, plan.endSpeed, static_cast<float>(plan.ticks));
  if (!c) c = Animation::RunUpTo(p->body, plan.point, plan.heading, plan.endSpeed);
  if (!c) return false;
  // The player goes along as the callback's context; SETPLAY_onApproachEnd casts it straight back
  // to MatchPlayer, so nothing else may be passed here.
  Animation::PlayRunUp(p->body, c, MEETING_BLEND, SETPLAY_onApproachEnd, p);
  return true;
}

void PlayChosen(MatchPlayer* p) {
  BoxScratch* s = SETPLAY_boxScratch(p);
  const Sequence* seq = Chosen(s);
  if (!seq) seq = Finish(s);
  SETPLAY_playMove(p, seq, 1.0f, s->meeting.side != 0, s->meeting.plan.heading, MEETING_BLEND, nullptr);
}

// The approach ended: the finish or the interception plays.
void EndApproach(MatchPlayer* p) {
  BoxScratch* s = SETPLAY_boxScratch(p);
  MeetingRecord& m = s->meeting;
  // Set before the move is played, because SETPLAY_onApproachEnd returns at once when it finds
  // this flag. The run-up's callback and the poll in SETPLAY_awaitContact can both report the same
  // end.
  m.approachEnded = 1;
  MatchPlayer* other = Counterpart(p);
  if (s->ballPlayer) {
    // The blend's clock runs in the tick it starts, a tick ahead of the
    // match's: a tick's difference is no contest.
    if (std::abs(s->contactTick - (Now() + ContactFrame(s))) > 1) {
      // With contact tick 200 and contact frame 10, an approach ending at tick 189 predicts 199
      // and passes; one ending at 187 predicts 197 and is contested. SETPLAY_strikeFinish then
      // takes the plain strike part whoever aims.
      s->contested = 1;
      if (other) SETPLAY_boxScratch(other)->contested = 1;
    }
    SETPLAY_setBoxState(p, MEETING_STRIKE_WAIT);
    // The ball player still has to choose his strike part, so he waits for this tick; the
    // challenger goes straight to the finished state and just plays his animation out.
    m.strikeTick = Now() + StrikeLead(s);
  } else {
    SETPLAY_setBoxState(p, MEETING_FINISHED);
  }
  const Sequence* seq = Chosen(s) ? Chosen(s) : Finish(s);
  // State 17 holds the player until this tick, so the animation can play to its end before he is
  // released. Without a sequence the end is now.
  m.endTick = Now() + (seq ? static_cast<int32_t>(seq->GetDuration()) : 0);
  PlayChosen(p);
  ++g_counts.finishes;
}

}  // namespace

FinishCounts& SETPLAY_finishCounts() { return g_counts; }
void SETPLAY_resetFinish() { g_counts = FinishCounts{}; }

// Records position, heading, speed and tick together. The planners start from this record and not
// from the live body, so a plan made later still counts its ticks from the snapshot's tick.
void SETPLAY_snapshotMeeting(MatchPlayer* player) {
  MeetingSnapshot& n = SETPLAY_boxScratch(player)->meeting.snapshot;
  const PlayerBody* b = player->body;
  std::memcpy(n.position, b->GetPosition(), sizeof n.position);
  n.heading = b->GetHeading();
  n.speed = b->speed;
  n.tick = Now();
}

// Resets the meeting's record for a new delivery. The plan and the contact tick are not set here:
// SETPLAY_startDuel fills them from the aim point and the snapshot left by this method.
void SETPLAY_prepareFinish(MatchPlayer* player) {
  BoxScratch* s = Box(player);
  if (!s) return;
  MeetingRecord& m = s->meeting;
  s->strikeAim = 0;
  std::memcpy(m.start, player->body->GetPosition(), sizeof m.start);
  const Sequence* finish = Finish(s);
  s->finishAnimation = finish ? finish->Index() : -1;
  m.chosenAnimation = -1;
  m.endTick = SETPLAY_plannedContactTick(s);
  m.strikeTick = 0;
  m.awaitingEnd = 0;
  m.approachEnded = 0;
  MatchPlayer* other = Counterpart(player);
  // The marker takes the runner's finish point, so that both later plan to the same place; without
  // a counterpart he keeps his own.
  const float* point = s->defender && other ? SETPLAY_boxScratch(other)->finish : s->finish;
  SETPLAY_setBoxState(player, s->defender ? kMarkerGuards : kRunnerWaits);
  s->aim[0] = point[0];
  s->aim[2] = point[2];
  const SequenceEvent* contact = finish ? finish->FindEventType27() : nullptr;
  s->aim[1] = contact ? static_cast<float>(contact->height) : 0.0f;
  // A marker with a counterpart faces that player's body, while the others face the aim point.
  const float* look = s->defender && other ? other->body->GetPosition() : s->aim;
  SETPLAY_playStand(player, Animation::SequenceBank::FindByName(SETPLAY_getStandAnimation(player)),
                    HeadingXZ(player->body->GetPosition(), look), kStandBlend);
  SETPLAY_snapshotMeeting(player);
  ++g_counts.prepared;
}

// The limit itself is still allowed. With a flight of 50 ticks, a contact in 60 gives a shift of
// 10 and one in 75 gives 25, but one in 80 is 30 apart, so it sets off and returns 0.
int32_t SETPLAY_deliveryShift(int32_t contactTicks, int32_t flightTicks, bool* off) {
  const int32_t d = contactTicks - flightTicks;
  *off = std::abs(d) > MEETING_TIMING_LIMIT;
  return *off ? 0 : d;
}

// Must run in the tick of the kick, because the contact tick becomes Now() plus the flight. How
// the contact is predicted depends on the receiver's state: from the run-up already playing, from
// a plan made after the current animation, or not at all in a free run.
void SETPLAY_timeDelivery(MatchPlayer* receiver, float* target, int32_t* flightTicks) {
  BoxScratch* s = Box(receiver);
  if (!s) return;
  std::memcpy(target, s->aim, 3 * sizeof(float));
  int32_t d = 0;
  bool off = false;
  const int state = s->state;
  // Both are already running, so the contact is what is left of the ball player's run-up plus his
  // contact frame. With 17.6 ticks left and frame 9 that is 18 + 9 = 27; a flight of 40 is
  // shortened by 13.
  if (state == MEETING_APPROACH && s->contactTick > Now()) {
    MatchPlayer* bp = BallPlayerOf(receiver);
    const BoxScratch* b = Box(bp);
    const Animation::AnimationController* c = bp ? Animation::AsRunUp(bp->body->GetCurrent()) : nullptr;
    if (b && ContactEvent(b) && c) {
      const float left = Animation::RunUpTimeLeft(c);
      d = SETPLAY_deliveryShift(static_cast<int32_t>(left + 0.5f) + ContactFrame(b), *flightTicks, &off);
      if (off) {
        SETPLAY_tallyCallOff(CALLOFF_TIMING);
        SETPLAY_abandonDuel(receiver, 0);
      }
    }
  } else if (state == MEETING_AWAIT_END || state == kRunPlaysOut) {
    d = SETPLAY_deliveryShift(SETPLAY_ticksToContact(receiver), *flightTicks, &off);
    if (off) {
      SETPLAY_tallyCallOff(CALLOFF_TIMING);
      // The snapshot's tick can lie ahead when it holds a predicted animation end. The finished
      // state then lasts until that tick, and a tick already past gives no delay.
      const int32_t delay = s->meeting.snapshot.tick - Now();
      SETPLAY_abandonDuel(receiver, delay > 0 ? delay : 0);
    }
  } else if ((state >= 8 && state <= 11) || state == 18) {
    SETPLAY_tallyCallOff(CALLOFF_FREE_RUN);
    SETPLAY_abandonDuel(receiver, 0);
  }
  MatchPlayer* other = Counterpart(receiver);
  // The flag counts when either of the two carries it. The flight then keeps its length and the
  // goalkeepers' kick serial is cleared.
  const bool uncontested = s->uncontested || (other && SETPLAY_boxScratch(other)->uncontested);
  if (!uncontested) {
    *flightTicks += d < -MEETING_TIMING_LIMIT ? -MEETING_TIMING_LIMIT : d > MEETING_TIMING_LIMIT ? MEETING_TIMING_LIMIT : d;
    // A flight has to last at least one tick, which keeps the contact after the kick when a large
    // negative shift meets a short flight.
    if (*flightTicks < 1) *flightTicks = 1;
    g_counts.retimed += d != 0 ? 1 : 0;
  } else {
    ForgetKick();
  }
  // Both records get the same contact tick, even after a call-off. From here on
  // SETPLAY_applyApproachPlan treats the tick as fixed and calls the meeting off if a new plan
  // misses it.
  for (MatchPlayer* p : {receiver, other}) {
    BoxScratch* b = Box(p);
    if (!b) continue;
    b->timingFixed = 1;
    b->meeting.kickTick = Now();
    b->meeting.flightTicks = *flightTicks;
    b->contactTick = Now() + *flightTicks;
  }
}

// Expects the flight as SETPLAY_timeDelivery left it and the same tick, so that the reserved touch
// falls on the fixed contact tick. A called-off meeting reserves nothing and returns false.
bool SETPLAY_reserveDuelTouch(MatchPlayer* receiver, const float* target, int32_t flightTicks) {
  BoxScratch* s = Box(receiver);
  if (!s || s->calledOff) return false;
  MatchPlayer* bp = BallPlayerOf(receiver);
  if (!bp) return false;
  CONTACT_setPendingTouch(bp, Now() + flightTicks, target);
  BALL_setIntendedReceiver(bp);
  ++g_counts.touches;
  if (!s->uncontested) SETPLAY_maybeKeeperClaims(receiver);
  return true;
}

void SETPLAY_contactPointFromEvent(const Sequence* finish, const float* from, const float* aim, float* out) {
  const SequenceEvent* e = finish ? finish->FindEventType27() : nullptr;
  const float back = e ? static_cast<float>(e->distance) : 0.0f;
  const float d = MATH_distanceXZ(from, aim);
  out[0] = aim[0];
  out[1] = 0.0f;
  out[2] = aim[2];
  // From and aim coincide on the ground, so there is no direction to step back along and the
  // division below would be by zero; the aim point itself is the answer.
  if (d <= 0.0f) return;
  // The step back is capped at the whole distance, so the point cannot fall behind the start. From
  // x 0 to aim x 10 with an event distance of 3, k is 0.3 and the point is x 7; a distance of 12
  // gives k 1 and the start itself.
  const float k = (back < d ? back : d) / d;
  out[0] -= (aim[0] - from[0]) * k;
  out[2] -= (aim[2] - from[2]) * k;
}

// A true result means that the animation has a contact event, not that a path exists. Callers must
// also check lean, which is 1 when both the timed and the untimed run-up were refused.
bool SETPLAY_planApproach(const MeetingSnapshot& from, const Sequence* animation, const float* aim,
                          int32_t targetTick, float endLimit, ApproachPlan* plan) {
  const SequenceEvent* e = animation ? animation->FindEventType27() : nullptr;
  if (!e) return false;
  // The approach gets what remains after the animation's own lead to the contact. For target 200,
  // event time 10 and snapshot tick 150 that is 40 ticks; the floor of 1 keeps the division below
  // valid when the target is too near.
  int32_t time = targetTick - static_cast<int32_t>(e->time) - from.tick;
  if (time < 1) time = 1;
  SETPLAY_contactPointFromEvent(animation, from.position, aim, plan->point);
  plan->heading = MATH_distanceXZ(from.position, aim) > 0.0f ? HeadingXZ(from.position, aim) : from.heading;
  // The end speed of a run at an even change of pace over the approach
  // time, and a run-up timed to it; when no path takes that time, the
  // run-up runs to the finish's own speed in its own time (the caller
  // lengthens the approach to it).
  const float d = MATH_distanceXZ(from.position, plan->point);
  // At an even change of pace the mean of start and end speed covers the distance. For distance
  // 100 in 20 ticks from speed 4, the end speed is 10 - 4 = 6, and the mean of 5 over 20 ticks
  // gives 100 again.
  float end = 2.0f * d / static_cast<float>(time) - from.speed;
  if (end < 0.0f) end = 0.0f;
  if (end > endLimit) end = endLimit;
  int32_t ticks = Animation::RunUpTicks(from.position, from.heading, from.speed, plan->point, plan->heading, end,
                                        static_cast<float>(time));
  if (ticks == 0) {
    end = animation->GetSpeed();
    ticks = Animation::RunUpTicks(from.position, from.heading, from.speed, plan->point, plan->heading, end);
  }
  plan->endSpeed = end;
  plan->ticks = ticks;
  plan->lean = ticks == 0 ? 1 : 0;
  return true;
}

bool SETPLAY_planFinishApproach(MatchPlayer* player, int32_t targetTick, ApproachPlan* plan) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  return SETPLAY_planApproach(s->meeting.snapshot, Finish(s), s->aim, targetTick, SETPLAY_getRunSpeed(player), plan);
}

bool SETPLAY_planInterception(MatchPlayer* marker, MatchPlayer* ballPlayer, int32_t targetTick, ApproachPlan* plan) {
  BoxScratch* s = SETPLAY_boxScratch(marker);
  return SETPLAY_planApproach(s->meeting.snapshot, Finish(s), SETPLAY_boxScratch(ballPlayer)->aim, targetTick,
                             SETPLAY_getRunSpeed(marker), plan);
}

// Stores the plan and derives the contact tick from it. Before the delivery the plan sets that
// tick; afterwards the tick is fixed and a plan that differs by even one tick calls the meeting
// off.
void SETPLAY_applyApproachPlan(MatchPlayer* player, const Sequence* animation, const ApproachPlan& plan,
                               const float* aim) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  MeetingRecord& m = s->meeting;
  // Stored before ContactEvent is asked below, since that looks up the event through this index.
  m.chosenAnimation = animation ? animation->Index() : -1;
  m.plan = plan;
  // Only the ground position is taken from the given aim. The height stays his own, and is renewed
  // from the contact event further down while the timing is still open.
  const float height = s->aim[1];
  std::memcpy(s->aim, aim, sizeof s->aim);
  s->aim[1] = height;
  m.endTick = plan.ticks + (animation ? static_cast<int32_t>(animation->GetDuration()) : 0) + m.snapshot.tick;
  const SequenceEvent* e = ContactEvent(s);
  if (!e) return;
  const int32_t contact = plan.ticks + static_cast<int32_t>(e->time) + m.snapshot.tick;
  if (!s->timingFixed) {
    s->contactTick = contact;
    s->aim[1] = static_cast<float>(e->height);
  } else if (contact != s->contactTick) {
    // The delivery was fixed to the old contact: the plan cannot reach it.
    const BoxScratch* o = Box(Counterpart(player));
    // Counted once for the pair: if either is already called off, the reason is not added again.
    if (!s->calledOff && !(o && o->calledOff)) SETPLAY_tallyCallOff(CALLOFF_UNREACHABLE);
    s->calledOff = 1;
  }
}

int SETPLAY_matchFinishAlternative(const float* ballFrom, const float* contact, const float* player,
                                   const float* challenger) {
  const float line = HeadingXZ(ballFrom, contact);
  const float a = WrapTurn(HeadingXZ(contact, player) - line);
  const float b = WrapTurn(HeadingXZ(contact, challenger) - line);
  // Needs strictly opposite signs. Turns of 0.4 and -0.3 give 2, while 0.4 and 0.1 give 1; a
  // player exactly on the line has turn 0 and also gives 1.
  return (a > 0.0f) != (b > 0.0f) && a != 0.0f && b != 0.0f ? 2 : 1;
}

// Predicts how many ticks from now the contact comes. Once a strike tick lies ahead the fixed
// contact tick answers; otherwise an approach is planned from the snapshot, and replaced by one
// from the end of the animation still playing when that end is known.
int32_t SETPLAY_ticksToContact(MatchPlayer* player) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  MeetingRecord& m = s->meeting;
  if (m.strikeTick > Now()) return s->contactTick - Now();
  ApproachPlan plan{};
  const int32_t frame = ContactFrame(s);
  // This target leaves no ticks for the approach, which the planner raises to 1. The plan is
  // therefore a one-tick run-up if there is one, else the run-up in its own time.
  if (!SETPLAY_planFinishApproach(player, m.snapshot.tick + frame, &plan)) return s->contactTick - Now();
  int32_t best = plan.ticks + frame + m.snapshot.tick - Now();
  // While his animation plays on, the approach starts at its end: from
  // where a run goes on or from the end of any run it links to.
  // A single sequence: the bank's node.
  const Animation::AnimationController* c = player->body->GetCurrent();
  const Sequence* playing = Animation::IsClipNode(c) ? c->GetSequence() : nullptr;
  const float left = playing ? PLAYER_playedTimeLeft(player) : kFinite;
  if (playing && left < kFinite && left > 0.0f) {
    // Where the animation leaves him: the run machine's prediction for its
    // end when it made one (the approach will start from exactly that),
    // else where its remaining motion takes him.
    MeetingSnapshot end = m.snapshot;
    if (m.snapshot.tick <= Now()) {
      float direction = 0.0f, distance = 0.0f;
      Animation::Bank::Sequence::MotionBetween(playing, c->GetTime(), static_cast<float>(playing->GetDuration()),
                                               &direction, &distance);
      Animation::PointAtDistance(player->body->GetPosition(), distance,
                                 WrapTurn(player->body->GetHeading() + direction), end.position);
      end.tick = Now() + static_cast<int32_t>(left);
    }
    // The longest of the possible approaches is kept, because it is not known here which linked
    // run will follow. Starting at -1 lets a plan of 0 ticks still count as found.
    int32_t longest = -1;
    auto consider = [&](const Sequence* seq, bool link) {
      if (!seq || !(seq->flags & kRunFlags)) return;
      MeetingSnapshot from = end;
      if (link) {
        float direction = 0.0f, distance = 0.0f;
        Animation::Bank::Sequence::MotionBetween(seq, 0.0f, static_cast<float>(seq->GetDuration()), &direction,
                                           &distance);
        Animation::PointAtDistance(end.position, distance, WrapTurn(end.heading + direction), from.position);
      }
      ApproachPlan p{};
      if (SETPLAY_planApproach(from, Finish(s), s->aim, from.tick + frame, SETPLAY_getRunSpeed(player), &p) &&
          p.ticks > longest)
        longest = p.ticks;
    };
    consider(playing, false);
    for (int i = 0; i < playing->LinkCount(); ++i) consider(playing->LinkTarget(i), true);
    // If the animation ends in 12 ticks, the longest approach takes 30 and the contact frame is 8,
    // the contact is 50 ticks away. Without a usable run the estimate from the snapshot stands.
    if (longest >= 0) best = end.tick - Now() + longest + frame;
  }
  return best;
}

bool SETPLAY_runnerPlaysBall(bool runnerHuman, bool markerHuman, bool runnerYields, bool markerYields,
                             int runnerAttribute, int markerAttribute) {
  // The strict comparison leaves a tie to the marker: 70 against 70 returns false.
  if (runnerHuman && markerHuman) return runnerAttribute > markerAttribute;
  if (runnerHuman) return markerYields;
  return !runnerYields;
}

// Plans the ball player first and fits the challenger to his contact, then starts each run-up or
// lets a current animation finish first. The caller's ticks are rewritten with the resulting
// contact, and a pair that cannot meet is called off.
void SETPLAY_startDuel(MatchPlayer* player, int32_t* ticks) {
  BoxScratch* s = Box(player);
  MatchPlayer* challenger = Counterpart(player);
  if (!s || !challenger) return;
  BoxScratch* c = SETPLAY_boxScratch(challenger);
  const Sequence* finish = Finish(s);
  if (!finish || !finish->FindEventType27()) {
    // A finish the bank lacks: no meeting to play.
    SETPLAY_tallyCallOff(CALLOFF_BANK_MISSING);
    SETPLAY_abandonDuel(challenger, 0);
    return;
  }
  ++g_counts.duels;
  s->aim[1] = static_cast<float>(finish->FindEventType27()->height);
  float ball[3];
  std::memcpy(ball, BALL_state.position, sizeof ball);
  const float line = HeadingXZ(s->meeting.snapshot.position, s->aim);
  // One side is worked out from the ball's position relative to the ball player's line of approach
  // and given to both, so that their moves are played with the same side.
  const int right = WrapTurn(HeadingXZ(s->meeting.snapshot.position, ball) - line) > 0.0f ? 1 : 0;
  s->meeting.side = c->meeting.side = right;
  float contact[3];
  SETPLAY_contactPointFromEvent(finish, s->meeting.snapshot.position, s->aim, contact);
  const int alternative = SETPLAY_matchFinishAlternative(ball, contact, s->meeting.snapshot.position,
                                                         c->meeting.snapshot.position);
  const Sequence* played =
      finish->AlternativeCount() >= alternative ? finish->Alternative(alternative - 1) : finish;
  // An alternative without a contact event could not be timed, so the finish itself is used; its
  // event was checked above.
  if (!played || !played->FindEventType27()) played = finish;

  // The ball player's approach ends at his contact; the challenger's at
  // the same tick on the ball player's point.
  ApproachPlan mine{}, theirs{};
  const int32_t target = *ticks + Now();
  SETPLAY_planFinishApproach(player, target, &mine);
  int32_t contactTick = mine.ticks + static_cast<int32_t>(played->FindEventType27()->time) + s->meeting.snapshot.tick;
  // The contact can come later than asked but not earlier for the challenger's plan. With target
  // 160, a run-up of 30, event time 10 and snapshot tick 115, the contact is 155 and is raised to
  // 160.
  if (contactTick < target) contactTick = target;
  const bool planned = SETPLAY_planInterception(challenger, player, contactTick, &theirs);
  SETPLAY_applyApproachPlan(player, played, mine, s->aim);
  SETPLAY_applyApproachPlan(challenger, Finish(c), theirs, s->aim);
  *ticks = s->contactTick - Now();
  s->ballPlayer = 1;
  c->ballPlayer = 0;
  // A plan with lean has no run-up to play, so either one failing ends the meeting for both. The
  // challenger is passed as the one who gives way, which leaves the player as ball player.
  if (mine.lean || !planned || theirs.lean) {
    SETPLAY_tallyCallOff(CALLOFF_UNREACHABLE);
    SETPLAY_abandonDuel(challenger, 0);
    return;
  }
  for (MatchPlayer* p : {player, challenger}) {
    BoxScratch* b = SETPLAY_boxScratch(p);
    const Sequence* stand = Animation::SequenceBank::FindByName(SETPLAY_getStandAnimation(p));
    // A body busy with anything but its stand is not interrupted. It waits in state 12, and
    // SETPLAY_chooseDuelSequence plans its approach again when the animation ends.
    if (SETPLAY_isBodyPlayingSequence(p) && p->body->GetCurrentSequence() != stand) {
      b->meeting.awaitingEnd = 1;
      SETPLAY_setBoxState(p, MEETING_AWAIT_END);
    } else if (StartPlan(p, b->meeting.plan)) {
      SETPLAY_setBoxState(p, MEETING_APPROACH);
    } else {
      SETPLAY_tallyCallOff(CALLOFF_UNREACHABLE);
      SETPLAY_abandonDuel(challenger, 0);
      return;
    }
  }
}

// With contact tick 200 and margin 40, the ball is expected at tick 240 until the timing is fixed;
// afterwards the margin no longer counts.
int32_t SETPLAY_plannedContactTick(const BoxScratch* s) { return s->timingFixed ? s->contactTick : s->contactTick + s->margin; }

void SETPLAY_startDuelNow(MatchPlayer* player) {
  BoxScratch* s = Box(player);
  if (!s) return;
  // The ticks that SETPLAY_startDuel writes back are dropped here; the contact tick stays readable
  // in the box scratch.
  int32_t ticks = SETPLAY_plannedContactTick(s) - Now();
  SETPLAY_startDuel(player, &ticks);
}

void SETPLAY_startDuelFor(MatchPlayer* runner, MatchPlayer* marker) {
  BoxScratch* r = Box(runner);
  BoxScratch* m = Box(marker);
  if (!r || !m) return;
  // The plan's challenge flag is set when the aggression draw was lost: he
  // yields.
  const bool runnerPlays = SETPLAY_runnerPlaysBall(
      runner->controller != nullptr, marker->controller != nullptr, r->challenge != 0, m->challenge != 0,
      PLAYER_getAttribute(runner, kAttackerMoveAttribute, false), PLAYER_getAttribute(marker, kAttackerMoveAttribute, false));
  SETPLAY_startDuelNow(runnerPlays ? runner : marker);
}

// The player passed in is the one who loses the ball, so callers choose the roles by whom they
// pass. It also works for a lone player, who then ends with no ball player beside him.
void SETPLAY_abandonDuel(MatchPlayer* player, int32_t delay) {
  MatchPlayer* other = Counterpart(player);
  for (MatchPlayer* p : {player, other}) {
    BoxScratch* s = Box(p);
    if (!s) continue;
    SETPLAY_setBoxState(p, MEETING_FINISHED);
    s->meeting.endTick = Now() + delay;
    s->meeting.awaitingEnd = 0;
    s->ballPlayer = p == other ? 1 : 0;
    // This flag makes SETPLAY_reserveDuelTouch refuse the touch, so it must be set before the kick
    // is handled.
    s->calledOff = 1;
  }
  ForgetKick();
}

void SETPLAY_chooseDuelSequence(MatchPlayer* player) {
  BoxScratch* s = Box(player);
  if (!s || s->state == MEETING_FINISHED) return;
  s->meeting.awaitingEnd = 0;
  // The meeting was timed from where the run machine predicted this
  // animation to leave him: the approach starts from that prediction too,
  // else the contact the delivery was fixed to moves and the meeting is
  // called off. Only a snapshot older than that (a marking loop's) is
  // taken afresh.
  if (s->meeting.snapshot.tick < Now() - kSnapshotSlack) SETPLAY_snapshotMeeting(player);
  MatchPlayer* other = Counterpart(player);
  if (!s->timingFixed) {
    // The approach would start before the delivery.
    SETPLAY_tallyCallOff(CALLOFF_EARLY);
    SETPLAY_abandonDuel(player, 0);
    return;
  }
  ApproachPlan plan{};
  const bool planned = s->ballPlayer || !other ? SETPLAY_planFinishApproach(player, s->contactTick, &plan)
                                               : SETPLAY_planInterception(player, other, s->contactTick, &plan);
  if (planned && !plan.lean) {
    // The plan is applied before the run-up starts, because StartPlan reads the stored copy and
    // the check against the fixed contact tick is made in there.
    SETPLAY_applyApproachPlan(player, Chosen(s), plan, s->aim);
    if (StartPlan(player, s->meeting.plan)) {
      SETPLAY_setBoxState(player, MEETING_APPROACH);
      return;
    }
  }
  // The one farther from the finish point gives way.
  SETPLAY_tallyCallOff(CALLOFF_UNREACHABLE);
  MatchPlayer* farther = player;
  if (other && MATH_distanceXZ(other->body->GetPosition(), s->finish) >
                   MATH_distanceXZ(player->body->GetPosition(), s->finish))
    farther = other;
  SETPLAY_abandonDuel(farther, 0);
}

// Reached from the run-up's callback and from SETPLAY_awaitContact. Only a live meeting whose
// approach has not ended yet goes on to the finish or the interception.
void SETPLAY_onApproachEnd(void* context) {
  MatchPlayer* p = static_cast<MatchPlayer*>(context);
  BoxScratch* s = Box(p);
  if (!s || s->state == MEETING_FINISHED || s->meeting.approachEnded) return;
  if (s->calledOff) {
    SETPLAY_setBoxState(p, MEETING_FINISHED);
    s->meeting.endTick = Now();
    Animation::AnimationController* next = nullptr;
    // A run-up that is called off goes over to the controller it names as its next, so the body
    // keeps moving. The reference obtained here is released once the body has been given the
    // controller.
    if (Animation::AnimationController* r = Animation::AsRunUp(p->body->GetCurrent())) {
      r->MakeNext(&next);
      if (next) p->body->SetController(next, p->body->GetHeading(), MEETING_BLEND);
      Animation::Release(next);
    } else {
      CONTACT_leaveContactMove(p, MEETING_BLEND);
    }
    return;
  }
  // The kick that came is not the delivery.
  if (s->head.kickSerial >= 0 && BALL_state.kickSerial != s->head.kickSerial) {
    SETPLAY_tallyCallOff(CALLOFF_OTHER_KICK);
    MatchPlayer* other = Counterpart(p);
    // The counterpart is passed when this player is the ball player, since SETPLAY_abandonDuel
    // gives the ball to the other one; the roles stay as they were.
    SETPLAY_abandonDuel(s->ballPlayer && other ? other : p, 0);
    return;
  }
  EndApproach(p);
}

uint32_t SETPLAY_strikeMask(bool contested, bool ballPlayerAims, bool challengerAims) {
  // A contested meeting overrides both aims. Otherwise one aim alone decides, and an aim by the
  // challenger alone makes SETPLAY_strikeFinish hand him the ball.
  if (contested || (!ballPlayerAims && !challengerAims)) return STRIKE_MASK_PLAIN;
  if (ballPlayerAims && challengerAims) return STRIKE_MASK_BOTH;
  return ballPlayerAims ? STRIKE_MASK_BALL : STRIKE_MASK_CHALLENGER;
}

const Sequence* SETPLAY_findTurnTransition(const Sequence* finish, uint32_t mask, float turn) {
  if (!finish) return nullptr;
  const float allowance = 0.5f * std::fabs(finish->GetTurn());
  // A finish with a turn of 1.0 allows 0.5 either way, so a wanted turn of 0.8 becomes 0.5. A
  // finish without turn reduces every request to 0.
  turn = turn < -allowance ? -allowance : turn > allowance ? allowance : turn;
  // A part whose phase window holds the turn is made for it; without one,
  // the part whose phase comes nearest.
  if (const Sequence* held = SETPLAY_findPhaseTransition(finish, turn, mask)) return held;
  return SETPLAY_findNearestTransition(finish, turn, mask, true);
}

// Reads both players' aims at the strike tick, a human's from his stick and a CPU player's from a
// chosen heading, then plays the matching strike part on whoever ends up with the ball. A stick at
// rest leaves the aim as it was.
void SETPLAY_strikeFinish(MatchPlayer* player) {
  BoxScratch* s = Box(player);
  if (!s) return;
  MatchPlayer* other = Counterpart(player);
  for (MatchPlayer* p : {player, other}) {
    BoxScratch* b = Box(p);
    if (!b) continue;
    float heading = 0.0f;
    if (!p->controller)
      SETPLAY_chooseStrikeHeading(p);
    else if (CONTROLLER_getStickMagnitude(p->controller) > 0.0f && CONTROLLER_getStickHeading(p->controller, &heading))
      SETPLAY_setStrikeAim(p, heading);
  }
  const BoxScratch* c = Box(other);
  const uint32_t mask = SETPLAY_strikeMask(s->contested != 0, s->strikeAim != 0, c && c->strikeAim);
  MatchPlayer* striker = player;
  if (mask == STRIKE_MASK_CHALLENGER && other) {
    // The challenger gets there first: he plays the ball, the former ball
    // player winds down.
    ++g_counts.handOvers;
    BoxScratch* o = SETPLAY_boxScratch(other);
    o->ballPlayer = 1;
    o->contactTick = s->contactTick;
    // He counts as past his approach, so SETPLAY_awaitContact does not end it a second time and
    // goes on to strike at the contact tick copied above.
    o->meeting.approachEnded = 1;
    SETPLAY_setBoxState(other, MEETING_APPROACH);
    s->ballPlayer = 0;
    SETPLAY_setBoxState(player, MEETING_FINISHED);
    striker = other;
  }
  BoxScratch* k = SETPLAY_boxScratch(striker);
  const Sequence* finish = Finish(k);
  const float turn = k->strikeAim ? WrapTurn(k->strikeHeading - striker->body->GetHeading()) : 0.0f;
  const Sequence* part = SETPLAY_findTurnTransition(finish, mask, turn);
  // A part already playing is left to run, since playing it again would restart it and lose the
  // timing to the contact.
  if (part && part != striker->body->GetCurrentSequence()) {
    k->head.kickSerial = BALL_state.kickSerial;
    SETPLAY_playMove(striker, part, 1.0f, k->meeting.side != 0, striker->body->GetHeading(), 0.0f, nullptr);
  }
}

void SETPLAY_awaitContact(MatchPlayer* player) {
  BoxScratch* s = Box(player);
  if (!s) return;
  MeetingRecord& m = s->meeting;
  MatchPlayer* other = Counterpart(player);
  // SETPLAY_applyApproachPlan can set this flag without changing the state, so the approach can
  // still be running when the meeting is already off.
  if (s->calledOff) {
    // Both wind down: the ball player's counterpart is the one called off.
    MatchPlayer* bp = s->ballPlayer ? player : other;
    MatchPlayer* loser = bp ? Counterpart(bp) : nullptr;
    SETPLAY_abandonDuel(loser ? loser : player, 0);
    return;
  }
  // Ends the approach by the clock if the run-up has not reported its end. With contact tick 200
  // and contact frame 10 this happens from tick 190, the last moment at which the finish can still
  // reach its contact in time.
  if (!m.approachEnded && Now() >= s->contactTick - ContactFrame(s)) {
    SETPLAY_onApproachEnd(player);
    if (s->state != MEETING_APPROACH) return;
  }
  if (!s->ballPlayer) {
    if (Now() >= m.endTick) {
      SETPLAY_setBoxState(player, MEETING_FINISHED);
      const BoxScratch* o = Box(other);
      // The challenger stays in the finished state until the ball player's contact, so he is not
      // released into open play before the ball is met.
      m.endTick = o ? o->contactTick : Now();
    }
    return;
  }
  // Both conditions are needed: the finish must have started and the ball must have arrived. The
  // end tick set when the approach ended then keeps him until his animation is over.
  if (m.approachEnded && Now() >= s->contactTick) {
    SETPLAY_strikeBall(player);
    SETPLAY_setBoxState(player, MEETING_FINISHED);
  }
}

bool SETPLAY_runMeetingState(MatchPlayer* player) {
  BoxScratch* s = Box(player);
  if (!s) return false;
  switch (s->state) {
    case MEETING_AWAIT_END: {
      const bool ended = PLAYER_playedTimeLeft(player) <= 0.0f;
      // The flag is cleared by SETPLAY_chooseDuelSequence and by a call-off, so one animation end
      // leads to one new plan.
      if (s->meeting.awaitingEnd && ended) SETPLAY_chooseDuelSequence(player);
      return true;
    }
    case MEETING_STRIKE_WAIT:
      if (Now() < s->meeting.strikeTick) return true;
      SETPLAY_strikeFinish(player);
      // The state may be written only while he is still in the box task, and the strike part just
      // played may have changed that.
      if (player->task != TASK_SETPLAY_BOX) return true;
      // The former ball player, if the challenger took over, winds down
      // as the one who does not play the ball.
      SETPLAY_setBoxState(player, MEETING_APPROACH);
      SETPLAY_awaitContact(player);
      return true;
    case MEETING_APPROACH:
      SETPLAY_awaitContact(player);
      return true;
    case MEETING_FINISHED:
      // The release waits for the end tick, which a call-off with a delay puts that many ticks
      // ahead.
      if (Now() >= s->meeting.endTick) SETPLAY_releaseBoxPlayer(player);
      return true;
    default:
      return false;
  }
}
