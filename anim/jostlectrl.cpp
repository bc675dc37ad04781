/*
 * Moves a marking player with his opponent, a receiver or the ball, and plays turn and touch moves
 * when their countdowns run out. Each Update goes from targets to goal side to steering decision,
 * and then either Steer moves him through play_ or EndMove runs the move in running_. Both work
 * through root_, whose motion is copied back into this controller. PlayMove drops play_ when a
 * move begins, and EndMove builds a new one when it ends. The task schedules a turn first and then
 * a touch, which leads to PlanMove.
 */
#include "anim/jostlectrl.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/clipseq.h"
#include "anim/nodectrl.h"
#include "platform/math.h"

namespace Animation::Bank {

namespace {

const JostleWorld* g_world = nullptr;

constexpr float kSidePointDistance = 48.0f;
constexpr float kSideMargin = 16.0f;
constexpr float kBlendFirst = 6.0f;
constexpr float kBlendSwitch = 8.0f;
constexpr float kNear = 32.0f;
constexpr float kNarrowNear = 0.125f;
constexpr float kNarrowFar = 0.06944445f;
// The three narrow values belong together: 0.125 less 0.0556 is 0.0694 (45 - 20 = 25 degrees), so
// the tolerance has no jump where the slope meets the far value.
constexpr float kNarrowFall = 0.055555556f;
constexpr float kWide = 0.16666667f;
constexpr float kHysteresis = 0.013888889f;  // 1/72 turn
constexpr float kStillSpeed = 3.0f;
constexpr float kBlockingTurn = 0.30555555f;
constexpr float kBallReferenceCap = 9.0f;
constexpr float kStickStep = 0.0625f;
constexpr float kTouchLineRun = 48.0f;
constexpr float kInwardTurn = 0.12777779f;
constexpr float kPathLength = 160.0f;
constexpr float kTouchReach = 240.0f;
constexpr float kPendingFar = 720.0f;

float Heading(const float* from, const float* to) { return HeadingBetween(from, to); }

float Distance(const float* a, const float* b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  return MATH_sqrt(dx * dx + dy * dy + dz * dz);
}

// Headings are in turns: 0 points along +z and 0.25 along +x.
void Dir(float h, float scale, float* out) {
  out[0] = MATH_sinrev(h) * scale;
  out[1] = 0.0f;
  out[2] = MATH_cosrev(h) * scale;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The heading of a ground vector.
float HeadingOf(const float* v) { return WrapTurn(MATH_atan2rev(v[0], v[2])); }

// Blend frames and curve of a move: the first and second parameters of its
// sequence's own follow-up record (0 without one).
void BlendOf(const AnimationController* move, float* frames, int32_t* curve) {
  const Sequence* s = move->GetSequence();
  const FollowUpRecord* r = s ? s->GetOwnEntry() : nullptr;
  *frames = r ? static_cast<float>(r->param1) : 0.0f;
  *curve = r ? static_cast<int32_t>(r->param2) : 0;
}

}  // namespace

void SetJostleWorld(const JostleWorld* world) { g_world = world; }
const JostleWorld* GetJostleWorld() { return g_world; }

// d1, d2 and d3 are the distances to the right, left and front points. With no side held the
// nearest wins and a tie goes to the front. A held side gives way only to one more than 16 nearer
// than both others: holding right at 60 with the front at 70, left at 50 changes nothing (66 is
// not below 60), but left at 40 takes over (56).
int32_t ChooseJostleSide(int32_t current, float d1, float d2, float d3) {
  const float m = kSideMargin;
  switch (current) {
    case JOSTLE_SIDE_NONE:
      if (d1 < d2 && d1 < d3) return JOSTLE_SIDE_RIGHT;
      if (d2 < d1 && d2 < d3) return JOSTLE_SIDE_LEFT;
      return JOSTLE_SIDE_FRONT;
    case JOSTLE_SIDE_RIGHT:
      if (d2 + m < d1 && d2 + m < d3) return JOSTLE_SIDE_LEFT;
      if (d3 + m < d1 && d3 + m < d2) return JOSTLE_SIDE_FRONT;
      return JOSTLE_SIDE_RIGHT;
    case JOSTLE_SIDE_LEFT:
      if (d1 + m < d2 && d1 + m < d3) return JOSTLE_SIDE_RIGHT;
      if (d3 + m < d2 && d3 + m < d1) return JOSTLE_SIDE_FRONT;
      return JOSTLE_SIDE_LEFT;
    default:
      if (d1 + m < d3 && d1 + m < d2) return JOSTLE_SIDE_RIGHT;
      if (d2 + m < d3 && d2 + m < d1) return JOSTLE_SIDE_LEFT;
      return JOSTLE_SIDE_FRONT;
  }
}

float JostleNarrowTolerance(float d, float g) {
  if (d < kNear) return 0.0f;
  if (d < g) return kNarrowNear - (d - kNear) / (g - kNear) * kNarrowFall;
  return kNarrowFar;
}

float JostleWideTolerance(float d) { return d < kNear ? 0.0f : kWide; }

// The flag is harder to gain than to keep. With a tolerance of 0.125 it is set below 0.1111 and
// lost from 0.1389 up. With a tolerance of 0 a clear flag cannot be set, while a set one lasts as
// long as |e| is under 0.0139.
bool JostleGoalSideFlag(bool current, float e, float tolerance) {
  return std::fabs(e) < (current ? tolerance + kHysteresis : tolerance - kHysteresis);
}

// Gives 1 inside the line or when the step does not lead further out. Otherwise it fades over 48
// units by where the step would end: half 1000, p 1010 and v 4 give 1 - 14 / 48 = 0.71.
float JostleOutwardScale(float p, float v, float half) {
  const float ahead = std::fabs(p + v);
  if (!(std::fabs(p) > half) || !(ahead > std::fabs(p))) return 1.0f;
  return 1.0f - Clamp((ahead - half) / kTouchLineRun, 0.0f, 1.0f);
}

// Handles x against the half width and z against the half length, each on its own. An axis is
// touched only when he is already past its line and the step takes him further out.
void JostleLimitAtTouchLines(const float* at, float halfWidth, float halfLength, float* speed, float* heading) {
  float v[2] = {MATH_sinrev(*heading) * *speed, MATH_cosrev(*heading) * *speed};
  const float half[2] = {halfWidth, halfLength};
  const float p[2] = {at[0], at[2]};
  float inward[2] = {0.0f, 0.0f};
  bool noted[2] = {false, false};
  for (int k = 0; k < 2; ++k) {
    if (std::fabs(p[k]) > half[k] && std::fabs(p[k] + v[k]) > std::fabs(p[k])) {
      v[k] *= JostleOutwardScale(p[k], v[k], half[k]);
      // A vector along this axis alone, pointing back over the line toward the middle.
      const float back[3] = {k == 0 ? -p[0] : 0.0f, 0.0f, k == 1 ? -p[1] : 0.0f};
      inward[k] = HeadingOf(back);
      noted[k] = true;
    }
  }
  *speed = MATH_sqrt(v[0] * v[0] + v[1] * v[1]);
  // A run scaled to nothing has no direction, so the heading is left as it came in.
  if (*speed == 0.0f) return;
  const float ground[3] = {v[0], 0.0f, v[1]};
  *heading = HeadingOf(ground);
  for (int k = 0; k < 2; ++k)
    if (noted[k] && std::fabs(WrapTurn(inward[k] - *heading)) > kInwardTurn) *speed = 0.0f;
}

// ---- life --------------------------------------------------------------------------------

AnimationControllerType13::AnimationControllerType13(const MatchPlayer* player, ChooserFn chooser,
                                                     CrossFadeController* root, PlaySequenceController* play,
                                                     const DirectionBlendSet* set, int32_t grade)
    : root_(root), set_(set), play_(play), player_(player), grade_(grade), chooser_(chooser) {}

// Every failure after the null test gives the block back, so the caller must not free it. The
// world has to be installed with both sets and the ball and body calls before this can succeed.
AnimationControllerType13* AnimationControllerType13::Create(void* block, const MatchPlayer* player, float turnOffset,
                                                             float speed, float phase, ChooserFn chooser) {
  if (!block) return nullptr;
  SequenceInstancePool& pool = SequenceInstancePool::Instance();
  const JostleWorld* w = g_world;
  if (!w || !w->markingSet || !w->runSet || !w->ball || !w->body) {
    pool.Free(block);
    return nullptr;
  }
  // The set by the ball's distance from the player (not from the origin,
  // where a controller not yet placed stands).
  JostleBall ball;
  w->ball(&ball);
  JostleBody body;
  w->body(player, &body);
  const DirectionBlendSet* set = Distance(ball.position, body.position) < kSetSwitch ? w->markingSet : w->runSet;
  CrossFadeController* root = CrossFadeController::Create(pool.Alloc(ANIMCTRL_UNTYPED));
  AddRef(root);
  PlaySequenceController* play = PlaySequenceController::Make(set, turnOffset, speed, phase);
  AddRef(play);
  // Either of the two may have been made without the other, so both are released before the block
  // goes back.
  if (!root || !play) {
    Release(root);
    Release(play);
    pool.Free(block);
    return nullptr;
  }
  // Read once for the controller's life. It shortens the later waits: with grade 2 a wait of 5
  // frames becomes 3.
  const int32_t grade = w->grade ? w->grade(player, kMarkingAttribute) : 0;
  auto* c = new (block) AnimationControllerType13(player, chooser, root, play, set, grade);
  root->Play(play, 0.0f, kBlendFirst, 0);
  SequenceInstancePool::SetType(block, ANIMCTRL_JOSTLE);
  return c;
}

AnimationControllerType13* AnimationControllerType13::Make(const MatchPlayer* player, float turnOffset, float speed,
                                                           float phase, ChooserFn chooser) {
  return Create(SequenceInstancePool::Instance().Alloc(ANIMCTRL_UNTYPED), player, turnOffset, speed, phase, chooser);
}

// running_ and prepared_ are null unless a move plays or waits, and play_ is null during a move,
// so Release has to accept null.
AnimationControllerType13::~AnimationControllerType13() {
  Release(prepared_);
  Release(running_);
  Release(play_);
  Release(root_);
}

// Create has checked that a world is installed; after that it is read here untested, so it must
// stay installed as long as any controller is in use.
const JostleWorld& AnimationControllerType13::World() const { return *g_world; }

void AnimationControllerType13::Evaluate(void* pose, void* partCaches, uint32_t flags) {
  root_->Evaluate(pose, partCaches, flags);
}

void AnimationControllerType13::SetPosition(const float* at) {
  root_->SetPosition(at);
  AnimationController::SetPosition(at);
}

void AnimationControllerType13::Start(const float* at, float startHeading) {
  AnimationController::SetPosition(at);
  heading = startHeading;
  root_->SetHeading(startHeading);
  root_->SetPosition(at);
  // play_ must start before its travel, speed and phase are read. The targets then begin equal to
  // what he already does, and ComputeTargets works from the placed position.
  play_->Start(at, startHeading);
  travelHeading_ = play_->GetTravelHeading();
  speed_ = play_->GetSpeed();
  phase_ = play_->GetPhase();
  targetTravel_ = travelHeading_;
  targetFacing_ = startHeading;
  targetSpeed_ = speed_;
  int32_t frames = -1;
  // -1 stands for no touch expected, since ComputeTargets takes a count of 0 or more as a touch to
  // prepare for.
  if (!World().pendingTouch || !World().pendingTouch(player_, &frames, touchPoint_)) frames = -1;
  touchCountdown_ = frames;
  ComputeTargets();
  debouncer_.Reset();
  debouncer_.Update(targetTravel_);
}

// ---- the frame ---------------------------------------------------------------------------

void AnimationControllerType13::Update(float dt) {
  // The countdowns drop by one per update whatever the size of dt, and run on below 0, which the
  // steering reads as no longer waiting. An update with dt 0 still refreshes targets and decisions
  // but counts and moves nothing.
  if (dt > 0.0f) {
    --turnCountdown_;
    --touchCountdown_;
    --moveCountdown_;
    --guidanceCountdown_;
    --settleCountdown_;
  }
  // The order matters: the goal side point is measured from target_, the flags from that point,
  // and the steering reads them all. SwitchSet needs the distance that ComputeTargets stored.
  UpdateSteeringMode();
  ComputeTargets();
  UpdateGoalSidePoint();
  UpdateGoalSideFlags();
  DecideSteering();
  if ((play_ || touchMoveRunning_) && World().lookAt) {
    JostleBall ball;
    World().ball(&ball);
    World().lookAt(player_, ball.position);
  }
  SwitchSet();
  if (dt <= 0.0f) return;
  // A move begun by DecideSteering in this same update already has running_ set, so it gets its
  // first step here.
  if (running_) {
    EndMove(dt);
    return;
  }
  if (play_) Steer(dt);
}

// Changes between marking set and run set by the distance to the target. The new controller takes
// over turn offset, speed and phase, so the stride goes on through the blend. If none can be made,
// the old one stays and the next update tries again.
void AnimationControllerType13::SwitchSet() {
  if (!play_) return;
  const DirectionBlendSet* wanted = distanceToTarget_ < kSetSwitch ? World().markingSet : World().runSet;
  if (!wanted || wanted->id == set_->id) return;
  PlaySequenceController* next = PlaySequenceController::Make(
      wanted, WrapTurn(play_->GetTravelHeading() - play_->GetHeading()), play_->GetSpeed(), play_->GetPhase());
  if (!next) return;
  AddRef(next);
  Release(play_);
  play_ = next;
  set_ = wanted;
  root_->Play(play_, heading, kBlendSwitch, 0);
}

void AnimationControllerType13::EndMove(float dt) {
  root_->Update(dt);
  AnimationController::SetPosition(root_->GetPosition());
  speed_ = root_->GetSpeed();
  heading = root_->GetHeading();
  travelHeading_ = root_->GetTravelHeading();
  // The handover happens when less than one step of the move is left, so the move does not run
  // past its end.
  if (!(running_->GetTimeRemaining() < dt)) return;
  AnimationController* next = nullptr;
  running_->MakeNext(&next);
  if (firstTouchRunning_) settleCountdown_ = (sprint ? 10 : 6) - grade_;
  float blend = running_->GetBlendOutFrames();
  if (next) {
    // The follow-up is not played. It is started here only to learn its travel, speed and phase,
    // from which a play sequence in the present set is built; the reference to it is dropped at
    // the end.
    next->Start(position, heading);
    phase_ = next->GetPhase();
    PlaySequenceController* made = PlaySequenceController::Make(
        set_, WrapTurn(next->GetTravelHeading() - next->GetHeading()), next->GetSpeed(), phase_);
    if (made) {
      AddRef(made);
      Release(play_);
      play_ = made;
      root_->Play(play_, heading, blend, 0);
    }
  }
  Release(running_);
  running_ = nullptr;
  Release(prepared_);
  prepared_ = nullptr;
  firstTouchRunning_ = touchMoveRunning_ = false;
  turnCountdown_ = 0;
  Release(next);
}

void AnimationControllerType13::Steer(float dt) {
  float step;
  // While a first touch is planned play_ gets no new speed or travel, and the heading closes on
  // the travel heading. StartFirstTouchMove picks its move by the turn between the two.
  if (firstTouchPlanned_) {
    step = 0.02f;
    heading = TurnTowards(heading, travelHeading_, step);
  } else {
    // He turns more slowly the faster he runs: 0.02 of a turn per update up to speed 3, 0.015 at 5
    // and 0.01 from 7 up.
    const float k = Clamp((speed_ - 3.0f) / (7.0f - 3.0f), 0.0f, 1.0f);
    step = 0.01f + 0.01f * Clamp(1.0f - k, 0.0f, 1.0f);
    heading = TurnTowards(heading, targetFacing_, step);
    play_->SetHeading(heading);
    play_->SetSpeed(MoveTowards(play_->GetSpeed(), targetSpeed_, 0.2f));
    play_->SetTravelHeading(TurnTowards(play_->GetTravelHeading(), targetTravel_, step));
  }
  phase_ = play_->GetPhase();
  root_->Update(dt);
  // Unlike in EndMove the heading is not read back from the root, because here this controller is
  // the one that sets it.
  AnimationController::SetPosition(root_->GetPosition());
  speed_ = root_->GetSpeed();
  travelHeading_ = root_->GetTravelHeading();
}

// ---- operations for the task -----------------------------------------------------------

void AnimationControllerType13::ScheduleTurn(int32_t frames, float h) {
  // This flag is what lets ScheduleTouch plan a move, so the turn has to be scheduled first. The
  // countdown is set one higher because Update takes one off before the steering looks at it.
  turnScheduled_ = true;
  if (distanceToTarget_ < kGuidedRange) {
    turnCountdown_ = frames + 1;
    scheduledHeading_ = h;
  }
}

void AnimationControllerType13::ScheduleTouch(int32_t frames, const float* point, float) {
  touchCountdown_ = frames;
  for (int k = 0; k < 3; ++k) touchPoint_[k] = point[k];
  // Without a scheduled turn the touch only changes the targets, through touchCountdown_ and
  // touchPoint_.
  if (!turnScheduled_) return;
  PlanMove();
  turnScheduled_ = false;
}

AnimationController* AnimationControllerType13::ReleaseMovement(AnimationController** out) {
  AnimationController* made = nullptr;
  // During a blend two motions shape the pose, and a copy of the current one alone would make it
  // jump, so a copy is made only after the blend is over.
  if (root_->GetBlendRemaining() <= 0.0f) {
    if (AnimationController* c = root_->Current()) {
      if (c->GetType() == ANIMCTRL_PLAYSEQUENCE) {
        const auto* p = static_cast<const PlaySequenceController*>(c);
        made = PlaySequenceController::Make(p->GetBlendSet(), WrapTurn(p->GetTravelHeading() - p->GetHeading()),
                                            p->GetSpeed(), p->GetPhase());
      } else if (c->GetType() == ANIMCTRL_SEQUENCENODE) {
        if (const auto* n = dynamic_cast<const SequenceNodeController*>(c))
          made = SequenceNodeController::Make(n->Clip(), n->GetRate(), n->GetTime(), n->Mirrored());
      }
      if (made) made->Start(position, c->GetHeading());
    }
  }
  // Still fading, something else playing, or no block for a fresh one: the
  // root itself goes on.
  if (!made) made = root_;
  // The caller gets one reference of his own either way. When it is the root, this keeps it
  // playing after the destructor has released its own.
  AddRef(made);
  if (out) *out = made;
  return made;
}

bool AnimationControllerType13::IsSettled() const {
  return moveCountdown_ <= 0 && settleCountdown_ <= 0 && !running_;
}

bool AnimationControllerType13::IsIdle() const {
  return !turnScheduled_ && !firstTouchPlanned_ && !touchMovePlanned_ && !firstTouchRunning_ && !touchMoveRunning_ &&
         !running_;
}

// Measures, as seen from the opponent, the angle between this player and the ball; under 110
// degrees to either side counts as between. It relies on opponentStill_ from the last
// ComputeTargets.
bool AnimationControllerType13::IsBetweenOpponentAndBall() const {
  if (!opponent || !opponentStill_) return false;
  JostleBody o;
  World().body(opponent, &o);
  JostleBall ball;
  World().ball(&ball);
  return std::fabs(WrapTurn(Heading(o.position, position) - Heading(o.position, ball.position))) < kBlockingTurn;
}

// ---- steering ----------------------------------------------------------------------------

void AnimationControllerType13::UpdateSteeringMode() {
  const bool automatic = World().automatic ? World().automatic(player_) : true;
  if (automatic == automatic_) return;
  // Tested while automatic_ still holds the old mode: only a change from automatic to stick starts
  // the guidance time, during which SteerByStick goes on blending in the target's motion even out
  // of range.
  if (automatic_) guidanceCountdown_ = kGuidance;
  automatic_ = automatic;
  debouncer_.Reset();
}

// Sets target_, the point to reach, and reference_, the velocity to match. With neither opponent
// nor receiver both come from the ball; with a receiver or an opponent a point beside or in front
// of him is chosen first, and the later steps may replace it with the ball.
void AnimationControllerType13::ComputeTargets() {
  opponentStill_ = false;
  kickPending_ = false;
  JostleBall ball;
  World().ball(&ball);
  if (!opponent) {
    if (!ball.receiver) {
      side_ = JOSTLE_SIDE_NONE;
      for (int k = 0; k < 3; ++k) target_[k] = ball.position[k], reference_[k] = ball.velocity[k];
    } else {
      JostleBody r;
      World().body(ball.receiver, &r);
      const float h = r.rootSpeed <= 3.0f ? r.heading : r.targetHeading;
      ChooseMarkingSide(r.position, h);
      for (int k = 0; k < 3; ++k) reference_[k] = r.facing[k];
    }
  } else {
    JostleBody o;
    World().body(opponent, &o);
    float h = World().headingToBall(opponent);
    // With a touch expected the opponent is taken to go toward the touch point, so the marking
    // side and the reference velocity below both use that heading.
    if (touchCountdown_ >= 0) h = Heading(o.position, touchPoint_);
    ChooseMarkingSide(o.position, h);
    // True while the latest kick's serial matches neither the contact nor the reception serial.
    kickPending_ = ball.kickSerial != ball.contactSerial && ball.kickSerial != ball.receptionSerial;
    if (touchCountdown_ < 0) {
      for (int k = 0; k < 3; ++k) reference_[k] = o.facing[k];
      if (Vector3Length(reference_) < kStillSpeed) {
        opponentStill_ = true;
        const float apart = WrapTurn(Heading(o.position, position) - Heading(o.position, ball.position));
        // Against a standing opponent he goes for the ball itself once he is within 110 degrees of
        // its side, or within 32 of the marking point just chosen; otherwise he keeps to that
        // point.
        if (std::fabs(apart) < kBlockingTurn || Distance(position, target_) < kNear)
          for (int k = 0; k < 3; ++k) target_[k] = ball.position[k], reference_[k] = ball.velocity[k];
      }
    } else {
      Dir(h, o.rootSpeed, reference_);
    }
    // This comes last and overrides the points above: without a pending kick the ball is the
    // target, with its velocity cut to 9 so that a fast ball does not swamp the speed sum. side_
    // has still been updated for later use.
    if (!kickPending_) {
      for (int k = 0; k < 3; ++k) target_[k] = ball.position[k], reference_[k] = ball.velocity[k];
      if (Vector3Length(reference_) > kBallReferenceCap) Vector3SetLength(reference_, kBallReferenceCap);
    }
  }
  // The ball's height must not count in the distance that picks the set and the range tests.
  target_[1] = 0.0f;
  distanceToTarget_ = Distance(position, target_);
}

// The three points lie 48 units to the right, left and front of the reference for heading h. The
// held side_ goes back into the choice, which is what gives it its margin.
void AnimationControllerType13::ChooseMarkingSide(const float* reference, float h) {
  float points[3][3];
  PointAtDistance(reference, kSidePointDistance, WrapTurn(h + 0.25f), points[0]);
  PointAtDistance(reference, kSidePointDistance, WrapTurn(h - 0.25f), points[1]);
  PointAtDistance(reference, kSidePointDistance, h, points[2]);
  side_ = ChooseJostleSide(side_, Distance(points[0], position), Distance(points[1], position),
                           Distance(points[2], position));
  const float* chosen = side_ == JOSTLE_SIDE_RIGHT ? points[0] : side_ == JOSTLE_SIDE_LEFT ? points[1] : points[2];
  for (int k = 0; k < 3; ++k) target_[k] = chosen[k];
}

// The direction to the defended goal is taken from target_, but the distance is laid off from the
// opponent when there is one. Without a goal service the goal is taken at z 0.
void AnimationControllerType13::UpdateGoalSidePoint() {
  const float goal[3] = {0.0f, 0.0f, World().defendedGoalZ ? World().defendedGoalZ(player_) : 0.0f};
  const float g = Heading(target_, goal);
  const float* from = target_;
  JostleBody o;
  if (opponent) {
    World().body(opponent, &o);
    from = o.position;
  }
  PointAtDistance(from, goalSideDistance, g, goalSidePoint_);
}

void AnimationControllerType13::UpdateGoalSideFlags() {
  if (!opponent) {
    // Clearing sideOffsetSet_ makes the next opponent's offset start at its wanted value instead
    // of creeping there from the last one's.
    sideOffsetSet_ = goalSideNarrow_ = goalSideWide_ = false;
    return;
  }
  JostleBody o;
  World().body(opponent, &o);
  const float a = Heading(o.position, goalSidePoint_);
  // How far the ball's direction lies from the goal side line, seen from the opponent. The line
  // leans toward the ball by up to 45 degrees, and not at all past 90: m = 0.05 gives 0.05, 0.2
  // gives 0.125, 0.3 gives 0.
  const float m = WrapTurn(World().headingToBall(opponent) - a);
  float wanted = m;
  if (std::fabs(m) > 0.25f)
    wanted = 0.0f;
  else if (m < -0.125f)
    wanted = -0.125f;
  else if (m > 0.125f)
    wanted = 0.125f;
  sideOffset_ = sideOffsetSet_ ? TurnTowards(sideOffset_, wanted, 0.01f) : wanted;
  sideOffsetSet_ = true;
  const float line = WrapTurn(a + sideOffset_);
  const float d = Distance(position, o.position);
  // How far he stands off the leaning line, again seen from the opponent; both flags test this one
  // angle with their own tolerance.
  const float e = WrapTurn(Heading(o.position, position) - line);
  goalSideNarrow_ = JostleGoalSideFlag(goalSideNarrow_, e, JostleNarrowTolerance(d, goalSideDistance));
  goalSideWide_ = JostleGoalSideFlag(goalSideWide_, e, JostleWideTolerance(d));
}

// A move countdown below 0 leaves him free to steer, above 0 holds the targets as planned, and at
// exactly 0 starts the move. moveChosen_ is cleared only when steering runs again, so PlanMove
// cannot choose a second move meanwhile. The debouncer is reset while he waits, so it starts
// afresh afterwards.
void AnimationControllerType13::DecideSteering() {
  if (moveCountdown_ < 0) {
    if (!automatic_) {
      SteerByStick();
      moveChosen_ = false;
    } else if (turnCountdown_ < 0) {
      SteerAutomatically();
      moveChosen_ = false;
    } else {
      debouncer_.Reset();
    }
  } else {
    if (moveCountdown_ == 0) {
      if (firstTouchPlanned_) {
        // Under stick control a planned first touch is dropped, while a prepared touch move below
        // starts in either mode.
        if (automatic_) StartFirstTouchMove();
        firstTouchPlanned_ = false;
      }
      if (touchMovePlanned_) {
        StartPreparedMove();
        touchMovePlanned_ = false;
      }
    }
    debouncer_.Reset();
  }
  // Last, so that it limits whatever the branches above have chosen or kept.
  LimitAtTouchLines();
}

// A travel change the debouncer reports starts a turn move, but only while play_ exists, so a
// running move is not cut off.
void AnimationControllerType13::FeedDebouncer() {
  if (debouncer_.Update(targetTravel_) && play_) StartTurnMove();
}

void AnimationControllerType13::SteerByStick() {
  float s = 0.0f;
  if (!World().stick || !World().stick(player_, &s)) {
    // Centred: hold what he does.
    targetTravel_ = travelHeading_;
    targetFacing_ = heading;
    targetSpeed_ = 0.0f;
    return;
  }
  // Rounded to sixteenths of a turn, 22.5 degrees, so small stick movements leave the heading
  // alone.
  s = RoundToMultiple(s, kStickStep);
  const float sprintSpeed = World().sprintSpeed ? World().sprintSpeed(player_) : 7.0f;
  // Near the target the stick is mixed with the target's motion. Without sprint, 0.67 * 7 = 4.69
  // along the stick plus a third of a reference of 6 the same way, 1.98, gives 6.67. Between 6 and
  // 8 he may look at the target only up to 45 degrees off his travel, and above 8 he looks where
  // he runs.
  if (distanceToTarget_ < kGuidedRange || guidanceCountdown_ > 0) {
    const float top = sprint ? 9.0f : 7.0f;
    float v[3];
    Dir(s, 0.67f * top, v);
    for (int k = 0; k < 3; ++k) v[k] += 0.33f * reference_[k];
    const float cap = sprint ? sprintSpeed : 7.0f;
    targetSpeed_ = Clamp(Vector3Length(v), 0.0f, cap);
    targetTravel_ = HeadingOf(v);
    targetFacing_ = Heading(position, target_);
    if (targetSpeed_ > 8.0f)
      targetFacing_ = targetTravel_;
    else if (targetSpeed_ > 6.0f)
      targetFacing_ = WrapTurn(targetTravel_ + Clamp(WrapTurn(targetFacing_ - targetTravel_), -0.125f, 0.125f));
  } else {
    targetTravel_ = targetFacing_ = s;
    targetSpeed_ = sprint ? sprintSpeed : 7.0f;
  }
  FeedDebouncer();
}

void AnimationControllerType13::SteerAutomatically() {
  float p[3];
  // Aims ahead of the target by eight times its velocity; without a path service he heads straight
  // for that point.
  for (int k = 0; k < 3; ++k) p[k] = target_[k] + 8.0f * reference_[k];
  const float speed = kInterceptSpeed + (sprint ? 2.5f : 0.0f);
  float meet[3] = {p[0], p[1], p[2]};
  if (World().pathIntercept) World().pathIntercept(player_, p, reference_, speed, meet);
  targetTravel_ = Heading(position, meet);
  JostleBall ball;
  World().ball(&ball);
  targetFacing_ = Heading(position, ball.position);
  // Must come after targetTravel_ is set, because the speed may be projected onto it, and before
  // the facing is changed by the speed.
  ComposeSpeed();
  if (targetSpeed_ > 8.0f || (kickPending_ && !goalSideWide_ && targetSpeed_ > 5.0f)) targetFacing_ = targetTravel_;
  FeedDebouncer();
}

// Adds up a pull toward the target, the reference velocity, a human's stick and a push to the goal
// side. The sum's length becomes the speed; its direction counts only through the projection
// below, as the travel was chosen before.
void AnimationControllerType13::ComposeSpeed() {
  float stick[3] = {0, 0, 0};
  float s = 0.0f;
  if (World().hasHuman && World().hasHuman(player_) && World().stick && World().stick(player_, &s)) Dir(s, 4.0f, stick);
  float seek[3];
  Dir(Heading(position, target_), approachSpeed, seek);
  float side[3] = {0, 0, 0};
  if (!goalSideNarrow_ && !opponentStill_ && kickPending_) {
    const float b = WrapTurn(Heading(target_, goalSidePoint_) + sideOffset_);
    float p[3];
    Dir(b, goalSideDistance, p);
    for (int k = 0; k < 3; ++k) p[k] += target_[k];
    Dir(Heading(position, p), sideSpeed, side);
    // Cut to the distance left, so the push fades as he reaches the goal side point instead of
    // carrying him past it.
    Vector3ClampLength(side, Distance(p, position));
  }
  float v[3];
  for (int k = 0; k < 3; ++k) v[k] = seek[k] + reference_[k] + stick[k] + side[k];
  float speed = std::fmin(Vector3Length(v), sprint ? 9.0f : 7.0f);
  if (goalSideWide_ && opponent && !sprint && speed > 5.0f) {
    JostleBody o;
    World().body(opponent, &o);
    // Already goal side and not sprinting, he slows to 5 when the target moves more than 120
    // degrees away from the goal side direction.
    if (std::fabs(WrapTurn(HeadingOf(reference_) - Heading(o.position, goalSidePoint_))) > 0.33333334f) speed = 5.0f;
  }
  if (opponentStill_) {
    // Closes in gently on a standing opponent: f is the distance over 96. At 48 a speed of 6 and a
    // reference of 2 give 0.5 * 6 + 0.5 * 2 = 4. The smaller value is taken, so this never speeds
    // him up.
    const float f = Clamp(distanceToTarget_ * 0.010416667f, 0.0f, 1.0f);
    speed = std::fmin(speed, f * speed + (1.0f - f) * Vector3Length(reference_));
  }
  if (speed > 0.0f) Vector3SetLength(v, speed);
  float wanted = speed;
  if (kickPending_ && distanceToTarget_ < kPendingFar) {
    // Only the part of the speed along the chosen travel counts: 6 at 60 degrees off leaves 3. A
    // part pointing backwards becomes 0, and the last line then raises it to the lower limit.
    wanted = speed * MATH_cosrev(WrapTurn(HeadingOf(v) - targetTravel_));
    if (wanted < 0.0f) wanted = 0.0f;
  }
  const float sprintSpeed = World().sprintSpeed ? World().sprintSpeed(player_) : 9.0f;
  targetSpeed_ = sprint ? Clamp(wanted, 3.0f, sprintSpeed) : Clamp(wanted, 1.5f, 7.0f);
}

void AnimationControllerType13::LimitAtTouchLines() {
  // Without the pitch test there is no limit at all; the targets also stay as they are while he is
  // on the pitch.
  if (!World().onPitch || World().onPitch(position)) return;
  JostleLimitAtTouchLines(position, World().halfWidth, World().halfLength, &targetSpeed_, &targetTravel_);
}

// ---- moves -------------------------------------------------------------------------------

void AnimationControllerType13::ReleaseInner() {
  Release(play_);
  play_ = nullptr;
}

// Takes over the caller's reference to the move and drops that of a move still running. play_ goes
// last, after the root has begun its blend to the move.
void AnimationControllerType13::PlayMove(AnimationController* move, float h) {
  Release(running_);
  running_ = move;
  float frames;
  int32_t curve;
  BlendOf(move, &frames, &curve);
  root_->Play(move, h, frames, curve);
  ReleaseInner();
}

void AnimationControllerType13::StartTurnMove() {
  if (!World().onPitch || !World().onPitch(position) || !World().turnSet.items) return;
  TurnChoiceBody body;
  body.heading = heading;
  body.headingError = WrapTurn(travelHeading_ - heading);
  body.speed = speed_;
  body.phase = phase_;
  TurnNodeController* move = ChooseTurnOrRun(World().turnSet, body, targetFacing_, targetTravel_, targetSpeed_,
                                             kJostleTurnLimits, World().endPhaseMatch);
  // Without a fitting move play_ stays and Steer turns him step by step.
  if (move) PlayMove(move, heading);
}

// Tries a turn on the ball first, then a touch move, and failing both just holds the automatic
// steering for a few frames. The first plan is only a promise, its move being chosen when the
// countdown ends; the touch move is chosen and prepared now. Nothing is planned anew while an
// earlier choice stands.
void AnimationControllerType13::PlanMove() {
  ComputeTargets();
  if (!moveChosen_) {
    if (CanTurnOnBall()) {
      firstTouchPlanned_ = moveChosen_ = true;
      moveCountdown_ = (sprint ? 8 : 5) - grade_;
    } else if (ChooseTouchMove()) {
      touchMovePlanned_ = moveChosen_ = true;
      moveCountdown_ = 8 - grade_;
    } else if (distanceToTarget_ < kGuidedRange) {
      turnCountdown_ = (sprint ? 8 : 5) - grade_;
      // With the two paths clear of each other he also counts as unsettled for as long as the
      // steering waits.
      if (!PathsCross()) settleCountdown_ = turnCountdown_;
    }
  }
  turnScheduled_ = false;
}

// Allows the turn when the target is near and within 120 degrees of his front, his path and the
// ball's do not cross, the scheduled heading differs by more than 22.5 degrees from the ball's way
// to the touch point, and his travel is within 60 degrees of his facing.
bool AnimationControllerType13::CanTurnOnBall() {
  if (!play_ || !(distanceToTarget_ < kMoveReach)) return false;
  if (!(std::fabs(WrapTurn(heading - Heading(position, target_))) < 0.33333334f)) return false;
  if (PathsCross()) return false;
  JostleBall ball;
  World().ball(&ball);
  if (!(std::fabs(WrapTurn(Heading(ball.position, touchPoint_) - scheduledHeading_)) > 0.0625f)) return false;
  return std::fabs(WrapTurn(travelHeading_ - heading)) < 0.16666667f;
}

// Compares the next 160 units of his run with the same length of the ball's way toward the touch
// point. Without the crossing service the paths count as clear.
bool AnimationControllerType13::PathsCross() {
  if (!World().segmentsCross) return false;
  JostleBall ball;
  World().ball(&ball);
  float mine[3], its[3];
  PointAtDistance(position, kPathLength, travelHeading_, mine);
  PointAtDistance(ball.position, kPathLength, Heading(ball.position, touchPoint_), its);
  return World().segmentsCross(position, mine, ball.position, its);
}

// For the follow-up to leave along a he must face a less the item's offset: a = 0.3 and an offset
// of 0.25 ask for 0.05, so at heading 0.1 o1 is 0.05. An item fits with the facing within 45
// degrees and the travel within 60.
bool AnimationControllerType13::CandidateFits(const TurnItem& item, float a, float* o1, float* o2) const {
  *o1 = WrapTurn(heading - WrapTurn(a - item.followTurnOffset));
  *o2 = WrapTurn(travelHeading_ - WrapTurn(item.turn + heading));
  return std::fabs(*o1) <= 0.125f && std::fabs(*o2) <= 0.16666667f;
}

bool AnimationControllerType13::ChooseTouchMove() {
  JostleBall ball;
  World().ball(&ball);
  const float toTouch = Heading(ball.position, touchPoint_);
  if (!play_ || !(distanceToTarget_ < kTouchReach) || !(std::fabs(WrapTurn(toTouch - scheduledHeading_)) > 0.0625f) ||
      !(std::fabs(WrapTurn(travelHeading_ - heading)) > 0.0625f))
    return false;
  float q[3];
  // A point 240 units along the ball's way to the touch point; the move's follow-up should send
  // him toward it.
  PointAtDistance(ball.position, kTouchReach, toTouch, q);
  const float a = Heading(position, q);
  const TurnDataSet& set = World().touchSet;
  const TurnItem* best = nullptr;
  float bestAngles = 2.0f, bestSpeed = 9.0f;
  for (int i = 0; i < set.count; ++i) {
    const TurnItem& item = set.items[i];
    const float speedDifference = std::fabs(speed_ - item.speed);
    float o1, o2;
    if (!(speedDifference < 3.0f) || !CandidateFits(item, a, &o1, &o2)) continue;
    const float angles = std::fabs(o1) + std::fabs(o2);
    if (!best || (IsBeyondOrNear(angles, bestAngles, 0.013888889f) && IsBeyondOrNear(speedDifference, bestSpeed, 0.1f))) {
      best = &item;
      bestAngles = angles;
      bestSpeed = speedDifference;
    }
  }
  if (!best || !best->sequence) return false;
  // He faces the way the move's follow-up wants to go out.
  targetFacing_ = WrapTurn(a - best->followTurnOffset);
  // No steering replaces these targets while the move countdown runs, so he turns toward them
  // meanwhile, and StartPreparedMove plays the move at this facing.
  targetTravel_ = WrapTurn(targetFacing_ + best->turn);
  targetSpeed_ = best->speed;
  SequenceNodeController* move = SequenceNodeController::Make(best->sequence, 1.0f, 0.0f, false);
  if (!move) return false;
  AddRef(move);
  Release(prepared_);
  prepared_ = move;
  return true;
}

// Tries each move by where it would leave him: c is his end point, e his end facing and b the ball
// when the move's frames are over. The ball must then lie 48 to 192 away, within 45 degrees of
// that facing, and have travelled within 45 degrees of it too.
void AnimationControllerType13::StartFirstTouchMove() {
  JostleBall ball;
  World().ball(&ball);
  const TurnDataSet& set = World().firstTouchSet;
  const TurnItem* best = nullptr;
  float bestAngle = 1.0f, bestSpeed = 9.0f;
  const float turn = WrapTurn(travelHeading_ - heading);
  for (int i = 0; i < set.count; ++i) {
    const TurnItem& item = set.items[i];
    const float speedDifference = std::fabs(speed_ - item.speed);
    if (speedDifference > 2.0f || std::fabs(turn - item.turn) > 0.125f || !item.sequence) continue;
    float c[3], b[3];
    PointAtDistance(position, item.endDistance, WrapTurn(item.endDirection + heading), c);
    const float e = WrapTurn(item.endHeading + heading);
    const int frames = static_cast<int>(SequenceDuration(*item.sequence));
    if (!World().predictBall || !World().predictBall(frames, b)) continue;
    const float A = std::fabs(WrapTurn(e - Heading(c, b)));
    const float V = std::fabs(WrapTurn(e - Heading(ball.position, b)));
    const float reach = Distance(c, b);
    if (A > 0.125f || V > 0.125f || reach < 48.0f || reach > 192.0f) continue;
    // A move whose straight way to its end would cross the ball's way is left out.
    if (World().segmentsCross && World().segmentsCross(position, c, ball.position, b)) continue;
    if (!best || (IsBeyondOrNear(A, bestAngle, 0.041666668f) && IsBeyondOrNear(speedDifference, bestSpeed, 0.2f))) {
      best = &item;
      bestAngle = A;
      bestSpeed = speedDifference;
    }
  }
  const Sequence* chosen = best ? ChooseAlternativeByPhase(best->sequence, phase_, World().endPhaseMatch) : nullptr;
  SequenceNodeController* move =
      chosen && chosen->GetKind() == KIND_CLIP
          ? SequenceNodeController::Make(static_cast<const ClipSequence*>(chosen), 1.0f, 0.0f, false)
          : nullptr;
  if (!move) {
    // No move could be made: the new countdown holds the steering for these frames instead, with
    // no first touch planned any more.
    moveCountdown_ = (sprint ? 8 : 5) - grade_;
    return;
  }
  AddRef(move);
  PlayMove(move, heading);
  firstTouchRunning_ = true;
}

void AnimationControllerType13::StartPreparedMove() {
  if (!prepared_) return;
  AnimationController* move = prepared_;
  // The reference passes on to running_ in PlayMove, so prepared_ must be emptied or the move
  // would be released twice.
  prepared_ = nullptr;
  PlayMove(move, targetFacing_);
  touchMoveRunning_ = true;
}

}  // namespace Animation::Bank
