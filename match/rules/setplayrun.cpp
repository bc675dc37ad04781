/*
 * Runs the contest between an attacker heading for his finish point and the opponent marking him,
 * from backing off to the duel for the ball. SETPLAY_runBoxState picks a player's state and calls
 * its handler, which moves the body and may change both players' states. An attacker waits or
 * steers, runs, then meets his marker in a feint or push-off, after which SETPLAY_resolveRunEnd
 * settles who contests the ball. The data sit in each player's task scratch: the box record holds
 * the state and the counterpart, the run record timing, feint and snapshot. SETPLAY_beginRun must
 * set up the run record before the handlers use it.
 */
#include "match/rules/setplayrun.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "anim/runupplay.h"
#include "match/core/aiaccess.h"
#include "match/core/ballstate.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/players/playerreset.h"
#include "match/players/challenge.h"
#include "match/players/controller.h"
#include "match/players/goaliegeom.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplaycount.h"
#include "match/rules/setplayfinish.h"
#include "match/rules/setplayjostle.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplaytransition.h"
#include "platform/settings.h"

namespace {

using Animation::Bank::Sequence;

// The run record sits just ahead of the jostle's at the scratch's tail.
constexpr size_t kJostleBytes = sizeof(BoxJostleScratch);
// Counted back from the scratch's end: the jostle's bytes, this record and 8 bytes to spare, then
// rounded down to a multiple of 8 to keep the offset aligned.
constexpr size_t kRunOffset = (TASK_SCRATCH_BYTES - kJostleBytes - sizeof(RunScratch) - 8) & ~size_t{7};
// Stops the build if the box record grows far enough to reach into the run record.
static_assert(sizeof(BoxScratch) <= kRunOffset);

constexpr float kTwoPi = 6.2831853f;
constexpr float kLookRate = 0.25f;
constexpr float kStandBlend = 20.0f;
constexpr float kMoveBlend = 20.0f;
constexpr float kRunBlend = 10.0f;
constexpr float kFeintBlend = 15.0f;
constexpr float kReactBlend = 8.0f;
constexpr float kStickReach = 160.0f;
constexpr float kSteerSpeed = 3.0f;
constexpr float kSprintSpeed = 4.5f;
constexpr float kArrived = 16.0f;
constexpr float kGuardLead = 48.0f;
constexpr float kGuardPull = 6.0f;
constexpr float kGuardScale = 96.0f;
constexpr int kHeadingTicks = 2;
constexpr float kBackOff = 336.0f;
constexpr float kBackOffSpeed = 7.0f;
// Both the side step and the turn after a feint need more than this many ticks to the contact.
constexpr int kRunLead = 50;
constexpr float kFeintSlack = 8.0f;  // inside the feint's reach, not on its edge
constexpr int kDefenderAttribute = 10;
constexpr int kAttackerAttribute = 0;
constexpr const char* kDefenderKey = "CPURUNDEFENDERATTRIB";
constexpr const char* kAttackerKey = "CPURUNATTACKERATTRIB";
// In turns, from a quarter turn one way to a quarter turn the other. The positions match the
// ratings array in SETPLAY_chooseTurn, and on equal ratings the earlier one wins, so the order
// matters.
constexpr float kTurnOffsets[7] = {0.25f, 1.0f / 6.0f, 1.0f / 12.0f, 0.0f, -1.0f / 12.0f, -1.0f / 6.0f, -0.25f};

RunCounts g_counts;

float Wrap(float h) { return h - std::floor(h + 0.5f); }
int Now() { return AI_clock.matchTick; }

// An opponent who has left the box task counts as no opponent, so his scratch is not read as a box
// record.
MatchPlayer* Counterpart(MatchPlayer* p) {
  MatchPlayer* c = CONTACT_playerAt(SETPLAY_boxScratch(p)->counterpart);
  return c && c->task == TASK_SETPLAY_BOX ? c : nullptr;
}

// Takes a heading in turns, 0 along +z. Each coordinate is read before it is written, so the
// output may be the start point itself, which SETPLAY_snapshotSequenceEnd relies on.
void Along(const float* from, float heading, float distance, float* out) {
  out[0] = from[0] + distance * std::sin(kTwoPi * heading);
  out[1] = 0.0f;
  out[2] = from[2] + distance * std::cos(kTwoPi * heading);
}

float Approx(const float* a, const float* b) { return AI_approxDistance(b[0] - a[0], b[2] - a[2]); }

void LookAtBall(MatchPlayer* p) { p->body->SetLookAtTarget(BALL_state.position, 1, kLookRate, kLookRate); }

// False for a CPU player too, so callers can treat him like a human who leaves the stick alone.
bool StickHeading(MatchPlayer* p, float* heading) {
  return p->controller && CONTROLLER_getStickHeading(p->controller, heading);
}

const Sequence* Get(int32_t index) { return index >= 0 ? Animation::SequenceBank::Get(index) : nullptr; }

bool Playing(MatchPlayer* p, const Sequence* s) { return s && p->body->GetCurrentSequence() == s; }

// The locomotion group as a play-sequence controller, when not already
// playing it.
void KeepGroup(MatchPlayer* p, const char* name, float blend) {
  const Sequence* group = Animation::SequenceBank::FindByName(name);
  if (!group || Playing(p, group)) return;
  // The group starts from the turn still to be made, taken the short way round, and the body's
  // present speed, so the change of animation keeps his motion.
  Animation::AnimationController* c = PLAYER_makeMoveGroup(
      group, Wrap(p->body->GetTargetHeading() - p->body->GetHeading()), p->body->speed, 0.0f);
  if (c) p->body->SetController(c, p->body->GetHeading(), blend);
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The sequence just played on the body carries it by its root motion over
// its length (a feint's or a reaction's travel); his run stops, so that
// nothing takes him on once it has played out.
void CarryByRoot(MatchPlayer* p, const Sequence* s) {
  // If the sequence did not take hold on the body, his movement is left as it is.
  if (Playing(p, s)) p->body->StopMovement();
}

// A value in the settings replaces the player's own grade, for every player asked about that key.
int Grade(MatchPlayer* p, int attribute, const char* key) {
  if (Settings_HasKey(key)) return Settings_GetInt(key);
  return PLAYER_getAttributeGrade(p, attribute);
}

}  // namespace

// The same bytes serve whichever task the player is in, so the result means something only in the
// box task once SETPLAY_beginRun has filled it.
RunScratch* SETPLAY_runScratch(MatchPlayer* player) {
  return reinterpret_cast<RunScratch*>(player->taskScratch + kRunOffset);
}
const RunScratch* SETPLAY_runScratch(const MatchPlayer* player) {
  return reinterpret_cast<const RunScratch*>(player->taskScratch + kRunOffset);
}

RunCounts& SETPLAY_runCounts() { return g_counts; }
void SETPLAY_resetRuns() { g_counts = RunCounts{}; }

void SETPLAY_beginRun(MatchPlayer* player) {
  RunScratch* r = SETPLAY_runScratch(player);
  *r = RunScratch{};
  r->sideStepCountdown = RUN_SIDESTEP_WAIT;
  // No feint chosen yet; SETPLAY_runEndState tests for a negative value before it starts one.
  r->feint = -1;
  r->started = 1;
  SETPLAY_snapshotBody(player);
  // Counted for the attacker alone, so a pair adds one.
  if (!SETPLAY_boxScratch(player)->defender) ++g_counts.prepared;
}

// Estimates a distance without a square root, as the longer side plus half the shorter. For 300
// and 100 it gives 400 - 50 = 350, where the true length is about 316.
float SETPLAY_backOffDistance(const float* a, const float* b) {
  const float dx = std::fabs(b[0] - a[0]), dz = std::fabs(b[2] - a[2]);
  return dx + dz - 0.5f * (dx < dz ? dx : dz);
}

// Returns false while he is still backing off and true once he is far enough away, has reached the
// spot or has no marker. It is meant to be called again each tick until it returns true.
bool SETPLAY_backOffRun(MatchPlayer* runner) {
  BoxScratch* s = SETPLAY_boxScratch(runner);
  PlayerBody* b = runner->body;
  MatchPlayer* marker = CONTACT_playerAt(s->counterpart);
  if (marker && marker->task != TASK_SETPLAY_BOX) marker = nullptr;
  if (marker && SETPLAY_backOffDistance(b->GetPosition(), marker->body->GetPosition()) < kBackOff) {
    float spot[3];
    // The spot lies kBackOff from the marker, on the side away from the finish point: the
    // direction to the finish plus half a turn.
    Along(marker->body->GetPosition(), Wrap(SETPLAY_headingBetween(b->GetPosition(), s->finish) + 0.5f),
          kBackOff, spot);
    // He backs off facing the marker: a step of the slide each tick.
    b->StopMovement();
    b->SetFacingRequest(SETPLAY_headingBetween(b->GetPosition(), marker->body->GetPosition()));
    const float left = MATH_distanceXZ(b->GetPosition(), spot);
    if (left >= kArrived) {
      // The share of the remaining way covered this tick: with 70 left it is 7 / 70 = 0.1. The
      // test above keeps the divisor at 16 or more.
      const float step = (left < kBackOffSpeed ? left : kBackOffSpeed) / left;
      b->SetMoveParameters((spot[0] - b->GetPosition()[0]) * step, (spot[2] - b->GetPosition()[2]) * step, 1,
                           0);
      return false;
    }
  }
  b->StopMovement();
  return true;
}

bool SETPLAY_approachRun(MatchPlayer* runner) {
  if (!SETPLAY_backOffRun(runner)) return false;
  MatchPlayer* marker = CONTACT_playerAt(SETPLAY_boxScratch(runner)->counterpart);
  if (marker && marker->task != TASK_SETPLAY_BOX) marker = nullptr;
  // Both go over to the run in the same call, so neither handler meets an opponent whose run
  // record is not set up. The marker may be null.
  for (MatchPlayer* p : {runner, marker}) {
    if (!p) continue;
    SETPLAY_prepareFinish(p);
    SETPLAY_beginRun(p);
    p->taskStep = 3;
    p->taskTimer = 0;
  }
  return true;
}

// States with an exit of their own are returned unchanged; the rest are chosen afresh each tick. A
// CPU player's steering is his side step and must last until he arrives, while a human's is chosen
// again, so releasing the stick puts him back to waiting.
int SETPLAY_selectRunState(int state, bool defender, bool human, bool stickDeflected) {
  switch (state) {
    case RUN_CHARGE:
    case RUN_AWAIT_END:
    case RUN_END:
    case RUN_IDLE:
    case RUN_STRIKE_WAIT:
    case RUN_APPROACH:
    case RUN_FINISHED:
    case RUN_CPU_RUN:
      return state;
    case RUN_STEER:
      if (!human) return state;
      break;
    default:
      break;
  }
  // Tested before the stick, so a human defender marks as well.
  if (defender) return RUN_MARK;
  if (human && stickDeflected) return RUN_STEER;
  return RUN_AUTO;
}

void SETPLAY_runBoxState(MatchPlayer* player) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  RunScratch* r = SETPLAY_runScratch(player);
  float stick = 0.0f;
  SETPLAY_setBoxState(player, SETPLAY_selectRunState(s->state, s->defender != 0, player->controller != nullptr,
                                                     StickHeading(player, &stick)));
  switch (s->state) {
    case RUN_CHARGE:
      // Taken before the handler runs, because a feint or push-off started there replaces it with
      // the predicted end of that move.
      SETPLAY_snapshotBody(player);
      SETPLAY_chargeMarker(player);
      break;
    case RUN_STEER:
      SETPLAY_snapshotBody(player);
      SETPLAY_steerRun(player);
      break;
    case RUN_AUTO:
      SETPLAY_snapshotBody(player);
      SETPLAY_autoRun(player);
      break;
    case RUN_MARK:
      SETPLAY_snapshotBody(player);
      SETPLAY_markRun(player);
      break;
    case RUN_END:
      // No snapshot here: it would overwrite the predicted end that the move now playing has
      // stored.
      SETPLAY_runEndState(player);
      break;
    case RUN_CPU_RUN: {
      LookAtBall(player);
      // His arrival at the run target ends the run: the body comes within
      // reach of the point before the run-up's arrival, and a run
      // controller has no end of its own.
      const Animation::AnimationController* c = player->body->GetCurrent();
      // With a run speed of 6 he has arrived within 22 units. A body without a controller counts
      // as arrived too, since nothing would carry it further.
      if (!c || MATH_distanceXZ(player->body->GetPosition(), r->runTarget) <= SETPLAY_getRunSpeed(player) + kArrived)
        SETPLAY_onRunEnd(player);
      break;
    }
    case RUN_IDLE:
      break;
    default:  // the meeting: 12, 15, 16, 17
      SETPLAY_runMeetingState(player);
      break;
  }
}

// The angle is wrapped first, so 0.95 counts as 0.05 off the marker. Both tests are strict: a
// value exactly on either limit still steers.
int SETPLAY_chargeOrSteer(float relative, float magnitude) {
  return std::fabs(Wrap(relative)) < RUN_STICK_CONE && magnitude > RUN_STICK_FULL ? RUN_CHARGE : RUN_STEER;
}

float SETPLAY_headingBetween(const float* a, const float* b) { return MATH_headingTo(a, b); }

// Keeps a target within a cone that opens at the finish point round the line to the runner. Inside
// it the target is returned unchanged; outside, it moves to where his path crosses the cone's
// edge. If the lines do not meet he gets his own position and so stays put.
void SETPLAY_clampRunTarget(const float* finish, const float* runner, const float* target, float* out) {
  std::memcpy(out, target, 3 * sizeof(float));
  const float line = SETPLAY_headingBetween(finish, runner);
  const float off = Wrap(SETPLAY_headingBetween(finish, target) - line);
  if (std::fabs(off) < RUN_TARGET_CONE) return;
  // The stick line (runner to target) meets the limit line out of the
  // finish point.
  float edge[3];
  // The edge lies on the side the target strayed to; the length merely gives the line a second
  // point.
  Along(finish, Wrap(line + (off > 0.0f ? RUN_TARGET_CONE : -RUN_TARGET_CONE)), 8000.0f, edge);
  float meet[3];
  if (GOALIE_intersectLines(runner, target, finish, edge, meet)) {
    out[0] = meet[0];
    out[2] = meet[2];
  } else {
    out[0] = runner[0];
    out[2] = runner[2];
  }
}

// Places the marker on the line from the finish point to the runner. With the runner 200 away the
// guard limit is 152, so a ring of 180 gives 152 and a ring of 100 gives 100. A runner 30 away
// would give -18, which becomes 0, the finish point itself.
void SETPLAY_markingPoint(const float* finish, const float* runner, float ring, float* out) {
  float d = 0.0f, h = 0.0f;
  MATH_distanceAndHeadingXZ(finish, runner, &d, &h);
  // His own ring round the finish point, never nearer the runner than the
  // guard distance (and never past the finish point).
  float r = d - kGuardLead;
  if (ring < r) r = ring;
  if (r < 0.0f) r = 0.0f;
  Along(finish, h, r, out);
}

// Adds two movements: how far the marking point shifts when the runner takes one step along his
// facing vector, and a pull that brings the marker back to that point. Being 48 off pulls by 6 *
// 0.5 = 3, and from 96 on by the full 6.
void SETPLAY_markingVelocity(const float* finish, const float* runner, const float* facing, const float* marker,
                             float ring, float* out) {
  float g[3], moved[3], g2[3];
  SETPLAY_markingPoint(finish, runner, ring, g);
  moved[0] = runner[0] + facing[0];
  moved[1] = 0.0f;
  moved[2] = runner[2] + facing[2];
  SETPLAY_markingPoint(finish, moved, ring, g2);
  float d = 0.0f, h = 0.0f;
  MATH_distanceAndHeadingXZ(g, marker, &d, &h);
  const float pull = kGuardPull * Clamp(d / kGuardScale, 0.0f, 1.0f);
  // The heading runs from the marking point to the marker, so the pull is subtracted to draw him
  // back.
  out[0] = g2[0] - g[0] - pull * std::sin(kTwoPi * h);
  out[1] = 0.0f;
  out[2] = g2[2] - g[2] - pull * std::cos(kTwoPi * h);
}

namespace {
// The meeting plans its approach from the run's snapshot: one body state
// for both, so a feint or push-off predicted to end somewhere is where the
// approach starts.
void ShareSnapshot(MatchPlayer* player) {
  // Has to follow each change to the run's snapshot, or the meeting would plan from an older body
  // state.
  const RunSnapshot& n = SETPLAY_runScratch(player)->snapshot;
  MeetingSnapshot& m = SETPLAY_boxScratch(player)->meeting.snapshot;
  std::memcpy(m.position, n.position, sizeof m.position);
  m.heading = n.heading;
  m.speed = n.speed;
  m.tick = n.tick;
}
}  // namespace

void SETPLAY_snapshotBody(MatchPlayer* player) {
  RunSnapshot& n = SETPLAY_runScratch(player)->snapshot;
  const PlayerBody* b = player->body;
  std::memcpy(n.position, b->GetPosition(), sizeof n.position);
  n.heading = b->GetHeading();
  n.targetHeading = b->GetTargetHeading();
  n.speedValue = b->requestedSpeed;
  n.speed = b->speed;
  n.tick = Now();
  ShareSnapshot(player);
}

// Records where and how the body will be when the sequence ends, on top of a snapshot of now. A
// null sequence leaves the present state. The heading is the one the sequence is played at, which
// need not be the body's current one.
void SETPLAY_snapshotSequenceEnd(MatchPlayer* player, const Sequence* sequence, float heading) {
  SETPLAY_snapshotBody(player);
  if (!sequence) return;
  RunSnapshot& n = SETPLAY_runScratch(player)->snapshot;
  float direction = 0.0f, distance = 0.0f;
  Sequence::MotionBetween(sequence, 0.0f, static_cast<float>(sequence->GetDuration()), &direction, &distance);
  Along(n.position, Wrap(heading + direction), distance, n.position);
  n.heading = n.targetHeading = Wrap(heading + sequence->GetTurn());
  // The sequence's root motion sets his pace: he leaves it at the
  // sequence's own (a feint's shuffle, a push-off's standstill), and the
  // approach that follows is timed from that.
  n.speedValue = n.speed = sequence->GetSpeed();
  // The snapshot lies in the future: a sequence of 40 ticks started at tick 1000 is stamped 1040.
  n.tick = Now() + sequence->GetDuration();
  ShareSnapshot(player);
}

// The waiting state: he stands facing his aim and watches the ball. A human stays here until the
// stick moves him on. For a CPU attacker the start of the run is worked out again each tick, as
// the marker's movement shifts the target, and he may side-step while there is time.
void SETPLAY_autoRun(MatchPlayer* player) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  RunScratch* r = SETPLAY_runScratch(player);
  PlayerBody* b = player->body;
  MatchPlayer* other = Counterpart(player);
  const float aim = s->defender && other
                        ? SETPLAY_headingBetween(b->GetPosition(), other->body->GetPosition())
                        : SETPLAY_headingBetween(b->GetPosition(), s->aim);
  const Sequence* stand = Animation::SequenceBank::FindByName(SETPLAY_getStandAnimation(player));
  if (stand && !Playing(player, stand)) SETPLAY_playStand(player, stand, aim, kStandBlend);
  LookAtBall(player);
  b->StopMovement();
  b->SetFacingRequest(aim);
  if (player->controller) return;
  if (r->sideStepCountdown > 0) --r->sideStepCountdown;
  // Moves nobody: it just sets runStartTick for the test that follows.
  SETPLAY_startRun(player);
  if (r->runStartTick - Now() < 1) {
    // If no controller can be built he keeps this state and tries again next tick, the start tick
    // being past already.
    if (SETPLAY_buildRunController(player)) {
      ++g_counts.runs;
      SETPLAY_setBoxState(player, RUN_CPU_RUN);
    }
    return;
  }
  if (r->runStartTick - Now() > kRunLead && r->sideStepCountdown <= 0 && SETPLAY_cpuAttackerReacts(player)) {
    const float toFinish = SETPLAY_headingBetween(b->GetPosition(), s->finish);
    // A quarter turn from the way to the finish, on the side the marker is not on: a marker at a
    // positive angle off the run sends him to the negative side.
    const float side = other && SETPLAY_headingOffRun(other) > 0.0f ? -0.25f : 0.25f;
    Along(b->GetPosition(), Wrap(toFinish + side), RUN_SIDESTEP, r->sideStepTarget);
    r->sideStep = 1;
    b->requestedSpeed = kSteerSpeed;
    b->SetTargetPosition(r->sideStepTarget, 0);
    ++g_counts.sideSteps;
    SETPLAY_setBoxState(player, RUN_STEER);
  }
}

// Serves two cases: a CPU attacker walking to the side-step point that SETPLAY_autoRun stored, and
// a human moving by the stick.
void SETPLAY_steerRun(MatchPlayer* player) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  RunScratch* r = SETPLAY_runScratch(player);
  PlayerBody* b = player->body;
  KeepGroup(player, PLAYER_MOVEGROUP_NAMES[MG_PHASE], kMoveBlend);
  const float toFinish = SETPLAY_headingBetween(b->GetPosition(), s->finish);
  if (!player->controller) {
    b->SetFacingRequest(toFinish);
    b->requestedSpeed = b->topSpeed < kSteerSpeed ? b->topSpeed : kSteerSpeed;
    b->SetTargetPosition(r->sideStepTarget, 0);
    if (MATH_distanceXZ(b->GetPosition(), r->sideStepTarget) < kArrived) {
      // Restarting the wait keeps him from side-stepping again straight after arriving.
      r->sideStepCountdown = RUN_SIDESTEP_WAIT;
      r->sideStep = 0;
      b->StopMovement();
      SETPLAY_setBoxState(player, RUN_AUTO);
    }
  } else {
    float stick = 0.0f;
    if (StickHeading(player, &stick)) {
      MatchPlayer* other = Counterpart(player);
      const float toMarker =
          other ? SETPLAY_headingBetween(b->GetPosition(), other->body->GetPosition()) : toFinish;
      // The rest of this tick is still steered; the charge handler takes over at the next one.
      // Without a marker the stick is measured against the way to the finish point.
      if (SETPLAY_chargeOrSteer(stick - toMarker, CONTROLLER_getStickMagnitude(player->controller)) == RUN_CHARGE)
        SETPLAY_setBoxState(player, RUN_CHARGE);
      b->SetFacingRequest(toFinish);
      b->requestedSpeed = PLAYER_isInputChannel11Held(player) ? kSprintSpeed : kSteerSpeed;
      float ahead[3], target[3];
      Along(b->GetPosition(), stick, kStickReach, ahead);
      SETPLAY_clampRunTarget(s->finish, b->GetPosition(), ahead, target);
      b->SetTargetPosition(target, 0);
    }
  }
  LookAtBall(player);
}

// SETPLAY_selectRunState keeps this state as it is, so the exits are here: no stick goes back to
// waiting, a stick off the marker or not pushed far enough goes to steering. The stick just holds
// the charge; the way itself leads to the finish point.
void SETPLAY_chargeMarker(MatchPlayer* player) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  RunScratch* r = SETPLAY_runScratch(player);
  PlayerBody* b = player->body;
  float stick = 0.0f;
  if (!StickHeading(player, &stick)) {
    SETPLAY_setBoxState(player, RUN_AUTO);
    return;
  }
  MatchPlayer* other = Counterpart(player);
  const float toMarker = other ? SETPLAY_headingBetween(b->GetPosition(), other->body->GetPosition())
                               : SETPLAY_headingBetween(b->GetPosition(), s->finish);
  if (SETPLAY_chargeOrSteer(stick - toMarker, CONTROLLER_getStickMagnitude(player->controller)) != RUN_CHARGE) {
    SETPLAY_setBoxState(player, RUN_STEER);
    return;
  }
  float ahead[3], target[3];
  Along(b->GetPosition(), SETPLAY_headingBetween(b->GetPosition(), s->finish), kStickReach, ahead);
  SETPLAY_clampRunTarget(s->finish, b->GetPosition(), ahead, target);
  b->SetTargetPosition(target, 0);
  b->SetFacingRequest(SETPLAY_headingBetween(b->GetPosition(), target));
  const float speed = SETPLAY_getRunSpeed(player);
  b->requestedSpeed = b->topSpeed < speed ? b->topSpeed : speed;
  if (SETPLAY_canFake(player)) {
    // One attempt for each time he comes within reach. Dropping out of reach clears the mark, so a
    // later approach may feint again.
    if (!r->feintStarted) {
      r->feintStarted = 1;
      SETPLAY_startFake(player);
    }
  } else {
    r->feintStarted = 0;
  }
}

// Looks for the feint whose reaction takes the marker to an end point that, projected on the line
// from receiver to aim, falls nearest the aim. Reach and turn are written with each better find,
// so on return they belong to the sequence returned; when nothing fits they are left untouched.
const Sequence* SETPLAY_chooseFake(MatchPlayer* receiver, float* reach, float* turn) {
  const BoxScratch* s = SETPLAY_boxScratch(receiver);
  MatchPlayer* marker = Counterpart(receiver);
  const float* from = marker ? marker->body->GetPosition() : receiver->body->GetPosition();
  const float toAim = SETPLAY_headingBetween(from, s->aim);
  const Sequence* best = nullptr;
  float bestDistance = 8000.0f;
  // FindNext carries on the search that FindFirst opened, so nothing inside the loop may start
  // another.
  for (const Sequence* f = Animation::SequenceBank::FindFirst(Animation::SEQNODE_PLAIN, RUN_FEINT_KIND,
                                                              RUN_FEINT_GROUP, -1, false);
       f; f = Animation::SequenceBank::FindNext()) {
    // Takes a feint only if it is its own follow-up and brings a first alternative, which is the
    // marker's reaction.
    if (f->GetNext() != f || f->AlternativeCount() < 1 || !f->Alternative(0)) continue;
    const Sequence* reaction = f->Alternative(0);
    const Animation::SequenceEntry own = reaction->OwnTravel();
    const float offset = SETPLAY_jostleTurnBetween(f, reaction) + own.travelDirection;
    float end[3], foot[3];
    Along(from, Wrap(toAim + offset), own.travelDistance, end);
    MATH_projectOnLine(receiver->body->GetPosition(), s->aim, end, foot);
    const float d = MATH_distanceXZ(foot, s->aim);
    if (d < bestDistance) {
      bestDistance = d;
      best = f;
      // Reach is the travel of both moves together; SETPLAY_canFake compares it with the gap
      // between the players.
      if (reach) *reach = f->OwnTravel().travelDistance + own.travelDistance;
      if (turn) *turn = offset;
    }
  }
  return best;
}

bool SETPLAY_canFake(MatchPlayer* receiver) {
  RunScratch* r = SETPLAY_runScratch(receiver);
  MatchPlayer* marker = Counterpart(receiver);
  float reach = 0.0f, turn = 0.0f;
  const Sequence* f = SETPLAY_chooseFake(receiver, &reach, &turn);
  if (!f || !marker) return false;
  // Stored before the distance is tested, so a false result for distance still leaves a feint to
  // start, which SETPLAY_runEndState makes use of.
  r->feint = f->Index();
  r->feintReach = reach;
  r->feintTurn = turn;
  return Approx(receiver->body->GetPosition(), marker->body->GetPosition()) < reach;
}

// Starts the feint on the receiver and its reaction on the marker in the same tick, and puts both
// in RUN_END. Before that it checks that the bank has both moves and that the marker is close
// enough; if not, the duel is abandoned and no move is played.
void SETPLAY_startFake(MatchPlayer* receiver) {
  BoxScratch* s = SETPLAY_boxScratch(receiver);
  RunScratch* r = SETPLAY_runScratch(receiver);
  MatchPlayer* marker = Counterpart(receiver);
  const Sequence* feint = Get(r->feint);
  if (!marker) return;
  // A feint or its reaction the bank lacks calls the meeting off.
  if (!feint || feint->AlternativeCount() < 1 || !feint->Alternative(0)) {
    ++g_counts.bankMissing;
    SETPLAY_tallyCallOff(CALLOFF_BANK_MISSING);
    SETPLAY_abandonDuel(marker, 0);
    return;
  }
  const Sequence* reaction = feint->Alternative(0);
  PlayerBody* b = receiver->body;
  const float toAim = SETPLAY_headingBetween(b->GetPosition(), s->aim);
  float point[3];
  const Animation::SequenceEntry own = reaction->OwnTravel();
  // The point the reaction's travel leads to, laid out from the receiver's position and heading.
  // The marker must be within RUN_FEINT_REACH of it, and he is later turned toward it.
  Along(b->GetPosition(), Wrap(b->GetHeading() + own.travelDirection + SETPLAY_jostleTurnBetween(feint, reaction)),
        own.travelDistance, point);
  if (MATH_distanceXZ(marker->body->GetPosition(), point) >= RUN_FEINT_REACH) {
    ++g_counts.feintsCalledOff;
    SETPLAY_tallyCallOff(CALLOFF_FEINT_REACH);
    SETPLAY_abandonDuel(marker, 0);
    return;
  }
  ++g_counts.feints;
  SETPLAY_playMove(receiver, feint, 1.0f, false, toAim, kFeintBlend, nullptr);
  CarryByRoot(receiver, feint);
  SETPLAY_setBoxState(receiver, RUN_END);
  SETPLAY_snapshotSequenceEnd(receiver, feint, toAim);
  r->endTick = Now() + feint->GetDuration();
  const float markerHeading = SETPLAY_headingBetween(marker->body->GetPosition(), point);
  SETPLAY_playMove(marker, reaction, 1.0f, false, markerHeading, kReactBlend, nullptr);
  CarryByRoot(marker, reaction);
  SETPLAY_setBoxState(marker, RUN_END);
  SETPLAY_snapshotSequenceEnd(marker, reaction, markerHeading);
  // The marker takes the feint's end tick even if his reaction has another length, so that both
  // finish together.
  SETPLAY_runScratch(marker)->endTick = r->endTick;
}

// Takes the straight push-off when the marker's target heading is within RUN_TARGET_CONE of the
// runner, the limit included, and the angled one beyond it. Wrapping makes headings of 0.49 and
// -0.49 just 0.02 apart.
const char* SETPLAY_pushOffName(float targetHeading, float toRunner) {
  return std::fabs(Wrap(targetHeading - toRunner)) <= RUN_TARGET_CONE ? "RUN_PUSHOFF" : "RUN_PUSHOFF_45L";
}

// The marker pushes and the runner plays the push's first alternative as his reaction. Both get
// the same callback, which sends each back to his own state when his move ends.
void SETPLAY_startPushOff(MatchPlayer* marker) {
  MatchPlayer* runner = Counterpart(marker);
  if (!runner) return;
  PlayerBody* b = marker->body;
  const float toRunner = SETPLAY_headingBetween(b->GetPosition(), runner->body->GetPosition());
  const Sequence* push =
      Animation::SequenceBank::FindByName(SETPLAY_pushOffName(b->GetTargetHeading(), toRunner));
  if (!push || push->AlternativeCount() < 1 || !push->Alternative(0)) {
    ++g_counts.bankMissing;
    SETPLAY_tallyCallOff(CALLOFF_BANK_MISSING);
    SETPLAY_abandonDuel(marker, 0);
    return;
  }
  // Mirrored to the runner's side.
  const bool mirrored = Wrap(toRunner - b->GetHeading()) < 0.0f;
  const Sequence* reaction = push->Alternative(0);
  const float turn = SETPLAY_jostleTurnBetween(push, reaction);
  ++g_counts.pushOffs;
  // They meet: neither runs on through the other (a body keeps its target
  // and the speed it had when a sequence takes over).
  for (PlayerBody* body : {b, runner->body}) {
    body->SetSpeed(0.0f);
    body->StopMovement();
  }
  SETPLAY_playMove(marker, push, 1.0f, mirrored, toRunner, kReactBlend, SETPLAY_onPushOffEnd);
  SETPLAY_snapshotSequenceEnd(marker, push, toRunner);
  // Half a turn from the push direction makes him face the marker, and the reaction's turn is
  // added, or subtracted when mirrored. With toRunner 0.2 and a turn of 0.05, unmirrored, the sum
  // 0.75 wraps to -0.25.
  const float back = Wrap(toRunner + 0.5f + (mirrored ? -turn : turn));
  SETPLAY_playMove(runner, reaction, 1.0f, mirrored, back, kReactBlend, SETPLAY_onPushOffEnd);
  // The reaction's travel (backward from the way he faces the marker)
  // carries him off the marker, not through him.
  CarryByRoot(runner, reaction);
  SETPLAY_snapshotSequenceEnd(runner, reaction, back);
  SETPLAY_setBoxState(marker, RUN_AWAIT_END);
  SETPLAY_setBoxState(runner, RUN_AWAIT_END);
}

// Ends both the push-off moves and the turns SETPLAY_runEndState plays. The move may outlast the
// contest, so a player who has left the box task or is finished is left alone.
void SETPLAY_onPushOffEnd(void* context) {
  auto* p = static_cast<MatchPlayer*>(context);
  if (p->task != TASK_SETPLAY_BOX) return;
  const BoxScratch* s = SETPLAY_boxScratch(p);
  if (s->state == RUN_FINISHED) return;
  SETPLAY_setBoxState(p, s->defender ? RUN_MARK : RUN_AUTO);
}

// Checked in order of urgency: near the finish point or with the timing fixed the duel starts, at
// close quarters he pushes off, and otherwise he shadows the runner.
void SETPLAY_markRun(MatchPlayer* player) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  MatchPlayer* runner = Counterpart(player);
  if (!runner) return;
  PlayerBody* b = player->body;
  const float* finish = s->aim;
  const bool free = MATH_distanceXZ(b->GetPosition(), finish) >= RUN_MARK_FREE &&
                    MATH_distanceXZ(runner->body->GetPosition(), finish) >= RUN_MARK_FREE && !s->timingFixed;
  if (!free) {
    // Near the finish point or with the delivery fixed: the nearer of the
    // two plays the ball.
    MatchPlayer* nearer =
        MATH_distanceXZ(b->GetPosition(), finish) <= MATH_distanceXZ(runner->body->GetPosition(), finish)
            ? player
            : runner;
    int32_t ticks = SETPLAY_plannedContactTick(SETPLAY_boxScratch(nearer)) - Now();
    ++g_counts.duels;
    SETPLAY_startDuel(nearer, &ticks);
    return;
  }
  if (Approx(b->GetPosition(), runner->body->GetPosition()) < RUN_MEET) {
    SETPLAY_startPushOff(player);
    return;
  }
  KeepGroup(player, PLAYER_MOVEGROUP_NAMES[MG_PHASE_MARKING], kReactBlend);
  const float toRunner = SETPLAY_headingBetween(b->GetPosition(), runner->body->GetPosition());
  b->SetFacingRequest(toRunner);
  LookAtBall(player);
  // A CPU marker follows the run only once it threatens to lose him.
  if (SETPLAY_boxScratch(runner)->state == RUN_CPU_RUN && !player->controller) {
    if (SETPLAY_cpuDefenderReacts(player)) SETPLAY_startDefenderRun(player);
    // Returns whether or not he reacted, so the steering below does not interfere with a run-up
    // that is carrying him.
    return;
  }
  float w[3];
  const float* facing = runner->body->GetFacingVector();
  SETPLAY_markingVelocity(finish, runner->body->GetPosition(), facing, b->GetPosition(),
                          MATH_distanceXZ(finish, s->rolePosition), w);
  const float length = std::sqrt(w[0] * w[0] + w[2] * w[2]);
  // Too short to give a direction, and dividing by it below would blow the target up.
  if (length <= 1e-4f) {
    b->StopMovement();
    return;
  }
  // Direction and pace are handed over separately: the target lies kStickReach ahead along the
  // velocity, and the velocity's length becomes the requested speed, capped at his run speed.
  const float target[3] = {b->GetPosition()[0] + w[0] * kStickReach / length, 0.0f,
                           b->GetPosition()[2] + w[2] * kStickReach / length};
  const float runSpeed = SETPLAY_getRunSpeed(player);
  b->requestedSpeed = length < runSpeed ? length : runSpeed;
  b->SetTargetPosition(target, 0);
}

// The first matching bit wins, so flags of 6 give 2. No matching bit, or no sequence, gives 3.
// SETPLAY_resolveRunEnd and the choice of turns both depend on these values.
int SETPLAY_classifySequence(const Sequence* sequence) {
  const uint32_t f = sequence ? sequence->flags : 0;
  if (f & 2u) return 2;
  if (f & 4u) return 4;
  if (f & 8u) return 1;
  return 3;
}

// The class of the runner's current sequence decides who gets the ball: 2 starts the duel for the
// marker, 4 for the runner, 3 sets the two against each other, and 1 leaves both uncontested.
// Without a marker nothing is settled here.
void SETPLAY_resolveRunEnd(MatchPlayer* runner) {
  MatchPlayer* marker = Counterpart(runner);
  if (!marker) return;
  int32_t ticks = SETPLAY_plannedContactTick(SETPLAY_boxScratch(runner)) - Now();
  switch (SETPLAY_classifySequence(runner->body->GetCurrentSequence())) {
    case 2:
      ++g_counts.duels;
      SETPLAY_startDuel(marker, &ticks);
      break;
    case 4:
      ++g_counts.duels;
      SETPLAY_startDuel(runner, &ticks);
      break;
    case 3:
      ++g_counts.duels;
      SETPLAY_startDuelFor(runner, marker);
      break;
    default:
      SETPLAY_boxScratch(runner)->uncontested = SETPLAY_boxScratch(marker)->uncontested = 1;
      break;
  }
}

void SETPLAY_runEndState(MatchPlayer* player) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  RunScratch* r = SETPLAY_runScratch(player);
  // The heading is taken again on each of the first ticks and then stays fixed; a held stick
  // overrides the body's own.
  if (s->stateTimer <= kHeadingTicks) {
    r->runHeading = player->body->GetHeading();
    float stick = 0.0f;
    if (StickHeading(player, &stick)) r->runHeading = stick;
  }
  const bool attacker = !s->defender;
  // A CPU attacker still running his blend feints when one fits; without a
  // stored feint there is nothing to start.
  if (attacker && !player->controller && !SETPLAY_isBodyPlayingSequence(player)) {
    // The result is dropped on purpose: the stored feint is what counts here, and
    // SETPLAY_startFake tests the distance for itself.
    SETPLAY_canFake(player);
    if (r->feint >= 0) {
      SETPLAY_startFake(player);
      return;
    }
  }
  // Just the attacker goes on, and not before the move is over, so the pair is settled once and
  // not by both players.
  if (!attacker || Now() < r->endTick || s->state != RUN_END) return;
  MatchPlayer* marker = Counterpart(player);
  if (!marker) return;
  float stick = 0.0f;
  const float mine = StickHeading(player, &stick) ? stick : SETPLAY_chooseAttackTurn(player);
  const float theirs = StickHeading(marker, &stick) ? stick : SETPLAY_chooseDefendTurn(marker);
  if (!s->timingFixed && s->contactTick - Now() > kRunLead) {
    s->uncontested = SETPLAY_boxScratch(marker)->uncontested = 1;
    const Sequence* next = SETPLAY_findPhaseTransition(player->body->GetCurrentSequence(), mine);
    const Sequence* answer = SETPLAY_findPairedTransition(marker->body->GetCurrentSequence(), next, theirs);
    // Both moves must exist, since a turn by one player without the other's answer would break up
    // the pair.
    if (next && answer) {
      const float h = Wrap(player->body->GetHeading() + mine);
      SETPLAY_playMove(player, next, 1.0f, false, h, kReactBlend, SETPLAY_onPushOffEnd);
      SETPLAY_snapshotSequenceEnd(player, next, h);
      const float hm = Wrap(marker->body->GetHeading() + theirs);
      SETPLAY_playMove(marker, answer, 1.0f, false, hm, kReactBlend, SETPLAY_onPushOffEnd);
      SETPLAY_snapshotSequenceEnd(marker, answer, hm);
      SETPLAY_setBoxState(player, RUN_AWAIT_END);
      SETPLAY_setBoxState(marker, RUN_AWAIT_END);
    }
  }
  // Reached with or without a turn; it judges whatever sequence the runner's body is playing by
  // now.
  SETPLAY_resolveRunEnd(player);
}

// ---- the CPU's run routines ---------------------------------------------------

float SETPLAY_defenderReactDistance(int grade) {
  // How far the marker may be from the run point before he follows. A higher grade reacts sooner:
  // 72, 48, 24, and -1 for the rest, which the caller reads as reacting at once.
  switch (grade) {
    case 0: return 72.0f;
    case 1: return 48.0f;
    case 2: return 24.0f;
    default: return -1.0f;
  }
}

// How close the marker must be to the run point before the attacker side-steps. Grade 1 does so
// from 48 away, grade 3 only inside 15.84, and 0 switches it off.
float SETPLAY_attackerReactDistance(int grade) {
  switch (grade) {
    case 1: return 48.0f;
    case 2: return 31.68f;
    case 3: return 15.84f;
    default: return 0.0f;
  }
}

bool SETPLAY_cpuDefenderReacts(MatchPlayer* defender) {
  MatchPlayer* attacker = Counterpart(defender);
  const float limit = SETPLAY_defenderReactDistance(Grade(defender, kDefenderAttribute, kDefenderKey));
  // Comes before the test for an attacker, so this grade reacts even without one.
  if (limit < 0.0f) return true;
  if (!attacker) return false;
  float point[3];
  SETPLAY_runPoint(attacker, point);
  return MATH_distanceXZ(defender->body->GetPosition(), point) > limit;
}

bool SETPLAY_cpuAttackerReacts(MatchPlayer* attacker) {
  MatchPlayer* marker = Counterpart(attacker);
  const float limit = SETPLAY_attackerReactDistance(Grade(attacker, kAttackerAttribute, kAttackerKey));
  if (limit <= 0.0f || !marker) return false;
  float point[3];
  SETPLAY_runPoint(attacker, point);
  // While the marker is between runner and finish, the point is his own foot on the run line, so
  // this measures how far he stands off the runner's path.
  return MATH_distanceXZ(marker->body->GetPosition(), point) < limit;
}

int SETPLAY_attackLimit(int moveChoice) {
  switch (moveChoice) {
    case 0: return 2;
    case 1: return 4;
    case 2: return 3;
    case 3: return 1;
    default: return 0;
  }
}

int SETPLAY_defendFloor(int moveChoice) {
  switch (moveChoice) {
    case 0: return 4;
    case 1: return 2;
    case 2: return 3;
    case 3: return 1;
    default: return 5;
  }
}

// An attacker takes the highest rating up to his limit, a defender the lowest from his floor up.
// Take ratings 4, 1, 2, 2, 3, -1, 1: an attacker with move 0 has limit 2 and gets the third
// offset, 1/12; a defender with move 2 has floor 3 and gets the fifth, -1/12. If nothing fits the
// result is 0.25.
float SETPLAY_chooseTurn(const int* ratings, bool attacker, int moveChoice) {
  float best = 0.25f;
  int bestRating = attacker ? -1 : 1 << 30;
  const int bound = attacker ? SETPLAY_attackLimit(moveChoice) : SETPLAY_defendFloor(moveChoice);
  for (int i = 0; i < 7; ++i) {
    const int v = ratings[i];
    if (v < 0) continue;  // no transition that way
    if (attacker ? (v <= bound && v > bestRating) : (v >= bound && v < bestRating)) {
      bestRating = v;
      best = kTurnOffsets[i];
    }
  }
  return best;
}

namespace {
float ChooseTurnFor(MatchPlayer* player, bool attacker) {
  int ratings[7];
  const Sequence* current = player->body->GetCurrentSequence();
  for (int i = 0; i < 7; ++i) {
    const Sequence* t = SETPLAY_findRunTransition(current, kTurnOffsets[i]);
    // The marker for a missing transition has to be negative, because SETPLAY_chooseTurn skips
    // just those.
    ratings[i] = t ? SETPLAY_classifySequence(t) : -1;
  }
  return SETPLAY_chooseTurn(ratings, attacker, SETPLAY_boxScratch(player)->move);
}
}  // namespace

float SETPLAY_chooseAttackTurn(MatchPlayer* player) { return ChooseTurnFor(player, true); }
float SETPLAY_chooseDefendTurn(MatchPlayer* player) { return ChooseTurnFor(player, false); }

const Sequence* SETPLAY_findRunTransition(const Sequence* current, float offset) {
  return SETPLAY_findNearestTransition(current, offset, 0, false);
}

float SETPLAY_jostleTurnBetween(const Sequence* from, const Sequence* to) {
  float dx = 0.0f, dz = 0.0f, turn = 0.0f;
  SETPLAY_jostleOffsets(from, to, &dx, &dz, &turn);
  return turn;
}

void SETPLAY_jostleOffsets(const Sequence* from, const Sequence* to, float* dx, float* dz, float* turn) {
  *dx = *dz = *turn = 0.0f;
  // With either sequence missing the three outputs stay 0, so SETPLAY_jostleTurnBetween then
  // reports no turn.
  if (from && to) Sequence::OffsetTo(from, to, dx, dz, turn);
}

// Missing alternatives are left out of the count: 30, none and 40 average 35. With none at all the
// sequence's own length is used, and a null sequence gives 0.
float SETPLAY_averageAlternativeLength(const Sequence* sequence) {
  if (!sequence || sequence->AlternativeCount() == 0)
    return sequence ? static_cast<float>(sequence->GetDuration()) : 0.0f;
  float sum = 0.0f;
  int n = 0;
  for (int i = 0; i < sequence->AlternativeCount(); ++i)
    if (const Sequence* a = sequence->Alternative(i)) {
      sum += static_cast<float>(a->GetDuration());
      ++n;
    }
  return n ? sum / static_cast<float>(n) : static_cast<float>(sequence->GetDuration());
}

// The angle at the runner between his way to the finish and the marker, in turns. Its sign tells
// the side the marker is on, and 0 also stands for no counterpart.
float SETPLAY_headingOffRun(MatchPlayer* marker) {
  MatchPlayer* runner = Counterpart(marker);
  if (!runner) return 0.0f;
  const float* from = runner->body->GetPosition();
  return Wrap(SETPLAY_headingBetween(from, marker->body->GetPosition()) -
              SETPLAY_headingBetween(from, SETPLAY_boxScratch(runner)->finish));
}

// The point on the way to the finish where the marker would meet the run: his foot on that line,
// or the finish point itself when he is absent or not between the two ends.
void SETPLAY_runPoint(MatchPlayer* runner, float* out) {
  const float* finish = SETPLAY_boxScratch(runner)->finish;
  const float* from = runner->body->GetPosition();
  std::memcpy(out, finish, 3 * sizeof(float));
  out[1] = 0.0f;
  MatchPlayer* marker = Counterpart(runner);
  if (!marker) return;
  float foot[3];
  const float along = MATH_projectOnLine(from, finish, marker->body->GetPosition(), foot);
  // A marker behind the runner or beyond the finish point leaves the line
  // open: the run goes all the way.
  if (along <= 0.0f || along >= 1.0f) return;
  out[0] = foot[0];
  out[2] = foot[2];
}

void SETPLAY_runTarget(MatchPlayer* runner, float* out) {
  SETPLAY_runPoint(runner, out);
  float reach = 0.0f, turn = 0.0f;
  MatchPlayer* marker = Counterpart(runner);
  // Without a marker or a fitting feint the run point stands as it is, with nothing to stop short
  // for.
  if (!marker || !SETPLAY_chooseFake(runner, &reach, &turn)) return;
  // A marker farther off the line than the feint reaches does not stop the
  // run (it goes to the finish point); one nearer it ends where the feint
  // reaches him, short of him.
  if (MATH_distanceXZ(marker->body->GetPosition(), out) >= reach) {
    std::memcpy(out, SETPLAY_boxScratch(runner)->finish, 3 * sizeof(float));
    out[1] = 0.0f;
    return;
  }
  const float* from = runner->body->GetPosition();
  const float d = MATH_distanceXZ(from, out);
  const float back = reach - kFeintSlack;
  if (d <= back) {
    std::memcpy(out, from, 3 * sizeof(float));
    out[1] = 0.0f;
    return;
  }
  // Shortens the way so that he ends inside the feint's reach. With 300 to go and a reach of 100,
  // back is 92 and k is 208 / 300, so he stops after 208, 92 short of the point.
  const float k = (d - back) / d;
  out[0] = from[0] + (out[0] - from[0]) * k;
  out[2] = from[2] + (out[2] - from[2]) * k;
}

// Counts the ticks for a distance. From rest with speed 4, acceleration 1 and 10 to go, the steps
// are 1, 2, 3 and 4, so 4 ticks. Without acceleration, or when starting faster than the speed, he
// moves at that speed from the first step. RUN_ARRIVAL_LIMIT caps the count.
int SETPLAY_runArrivalTicks(float distance, float startSpeed, float speed, float acceleration) {
  if (distance <= 0.0f) return 0;
  if (speed <= 0.0f) return RUN_ARRIVAL_LIMIT;
  // Step by step as the body moves: its speed first gathers by the
  // acceleration limit, then it steps.
  float v = startSpeed, left = distance;
  int ticks = 0;
  while (left > 0.0f && ticks < RUN_ARRIVAL_LIMIT) {
    v = acceleration > 0.0f && v + acceleration < speed ? v + acceleration : speed;
    left -= v;
    ++ticks;
  }
  return ticks;
}

// Works out when the run must begin and stores it in runStartTick. It is called again on each
// waiting tick, so the time follows the marker and any change to the contact tick.
void SETPLAY_startRun(MatchPlayer* runner) {
  const BoxScratch* s = SETPLAY_boxScratch(runner);
  RunScratch* r = SETPLAY_runScratch(runner);
  float target[3];
  SETPLAY_runTarget(runner, target);
  const float speed = SETPLAY_getRunSpeed(runner);
  // The run ends on his arrival (within run speed + 16 of the target), and
  // the body covers the way at the run's end speed, gathering pace by its
  // acceleration limit: timed by that (not by the blend's own, longer
  // clock) the run is over RUN_KICK_LEAD ticks before the planned kick, so
  // the feint that follows it still plays as the ball is struck and the
  // meeting is timed from its end.
  const float way = MATH_distanceXZ(runner->body->GetPosition(), target) - (speed + kArrived);
  const int ticks = SETPLAY_runArrivalTicks(way, runner->body->speed, speed, runner->body->acceleration) + 1;
  // Counted back from the contact: with contact at 1000 and 40 ticks of running, he starts
  // RUN_KICK_LEAD ticks before 960.
  r->runStartTick = s->contactTick - ticks - RUN_KICK_LEAD;
}

bool SETPLAY_buildRunController(MatchPlayer* runner) {
  PlayerBody* b = runner->body;
  const float speed = SETPLAY_getRunSpeed(runner);
  // Written into the scratch and not a local, because SETPLAY_runBoxState tests his arrival
  // against it on the following ticks.
  float* target = SETPLAY_runScratch(runner)->runTarget;
  SETPLAY_runTarget(runner, target);
  // Toward the finish point: the target may be where he stands already
  // (his marker within the feint's reach), which gives no heading.
  const float heading = SETPLAY_headingBetween(b->GetPosition(), SETPLAY_boxScratch(runner)->finish);
  // The run-up takes the time the start was timed by (the body gathering
  // pace to the run speed); a way no run-up covers in it, it runs in its own.
  const float ticks = static_cast<float>(
      SETPLAY_runArrivalTicks(MATH_distanceXZ(b->GetPosition(), target), b->speed, speed, b->acceleration));
  Animation::Bank::AnimationControllerType6* r = Animation::RunUpTo(b, target, heading, speed, ticks);
  if (!r) r = Animation::RunUpTo(b, target, heading, speed);
  if (!r) return false;
  // The runner is the callback's context, so SETPLAY_onRunEnd has to check his task and state
  // before it changes anything.
  Animation::PlayRunUp(b, r, kRunBlend, SETPLAY_onRunEnd, runner);
  return true;
}

bool SETPLAY_buildChaseController(MatchPlayer* marker) {
  MatchPlayer* runner = Counterpart(marker);
  if (!runner) return false;
  // He goes to meet the run where it ends, not to the runner's finish,
  // arriving there at rest in the time his run speed takes him.
  float point[3];
  SETPLAY_runTarget(runner, point);
  PlayerBody* b = marker->body;
  const float speed = SETPLAY_getRunSpeed(marker);
  const float heading = SETPLAY_headingBetween(b->GetPosition(), point);
  const float ticks =
      static_cast<float>(SETPLAY_runArrivalTicks(MATH_distanceXZ(b->GetPosition(), point), b->speed, speed, b->acceleration));
  Animation::Bank::AnimationControllerType6* r = Animation::RunUpTo(b, point, heading, 0.0f, ticks);
  if (!r) r = Animation::RunUpTo(b, point, heading, 0.0f);
  if (!r) return false;
  // No callback: the marker stays in the marking state, and it is the runner's arrival that moves
  // the contest on.
  Animation::PlayRunUp(b, r, kRunBlend, nullptr, nullptr);
  return true;
}

void SETPLAY_startDefenderRun(MatchPlayer* marker) {
  // Called tick after tick while he reacts; a run-up already under way must not be started over.
  if (Animation::AsRunUp(marker->body->GetCurrent())) return;
  SETPLAY_buildChaseController(marker);
}

// Reached from the run-up's callback and from the arrival test in SETPLAY_runBoxState. Whichever
// comes first changes the state, and the other then fails the state test.
void SETPLAY_onRunEnd(void* context) {
  auto* p = static_cast<MatchPlayer*>(context);
  if (p->task != TASK_SETPLAY_BOX) return;
  // RUN_AUTO is accepted too, because the run-up is started just before SETPLAY_autoRun changes
  // the state to RUN_CPU_RUN.
  if (SETPLAY_boxScratch(p)->state != RUN_CPU_RUN && SETPLAY_boxScratch(p)->state != RUN_AUTO) return;
  // Ending at the present tick lets SETPLAY_runEndState settle the meeting without further
  // waiting, unless a feint sets a later end.
  SETPLAY_runScratch(p)->endTick = Now();
  SETPLAY_setBoxState(p, RUN_END);
}
