// The player body: a footballer's animated figure, steered by intent.
//
// The AI says where the player should go (SetTargetPosition), which way he
// should face (facingRequest), how fast he should move (requestedSpeed) and
// where he should look (SetLookAtTarget). Every frame Update turns these
// into the movement node: a play-sequence controller (anim/locomotion.h) on
// the walk set ("PLAYER_WALK_MG") or the run set ("PHASE_MOVEGROUP") whose
// speed, facing and travel heading it eases towards the request (heading
// smoothers, anim/headingsmoother.h), switching walk to run after 11 frames
// above the walk's top speed and back after 31 below it; a sharp change of
// direction far from the target plays a turn move (anim/turnchoice.h) once
// the debouncer lets it; standing still long enough plays idles; a timed
// offset (SetMoveParameters) slides the figure; the head turns to the look
// target. The AI plays its own nodes too (StartSequenceNode, PlayNode:
// kicks, tackles, traps) and RestartMovement brings movement back.
//
// Per frame the owner calls Advance (the base's split at the current node's
// end, then Update twice). Angles are turns, speeds units a frame, times
// frames. Steering, gait and look run in the Update without the choose flag.
//
// Random draws (the idle wait and the idles, anim/idles.h) come from the
// body's generator: the match sets its own on the bodies it makes; any
// other body keeps the platform's, so that figures in menus never move the
// match's draws.
#pragma once

#include <cstdint>

#include "anim/figure.h"
#include "anim/headingsmoother.h"
#include "anim/idles.h"
#include "anim/locomotion.h"
#include "anim/turnchoice.h"

namespace Animation {

// The turn data set the bodies' turn-or-run choice reads; null (as until
// the set is built) offers no turn moves, and the movement node steers
// round instead.
void SetBodyTurnSet(const TurnDataSet* set);
const TurnDataSet* BodyTurnSet();

}  // namespace Animation

namespace Animation::Bank {

class PlayerBody : public AnimatedBody {
 public:
  // Over the bank's "PLAYER_WALK_MG" and "PHASE_MOVEGROUP" direction sets.
  explicit PlayerBody(SequenceBank* bank);
  // Over given sets; a missing walk set leaves the body without a movement
  // node (it stands in its rest pose until something is played).
  PlayerBody(const DirectionBlendSet* walkSet, const DirectionBlendSet* runSet);
  // Releases the turn, sequence and movement nodes.
  ~PlayerBody() override;

  // ---- state the AI reads ------------------------------------------------
  float desiredSpeed = 0.0f;          // the request after the arrival cap
  float speed = 0.0f;                 // of the current node
  float desiredFacing = 0.0f;         // facing request wrapped (and quantised)
  float heading = 0.0f;               // of the current node; steered for movement
  float phase = 0.0f;                 // of the current node
  float desiredTravelHeading = 0.0f;  // towards the target position
  float travelHeading = 0.0f;         // of the current node; steered for movement
  HeadingSmoother facingSmoother;
  HeadingSmoother travelSmoother;
  int32_t switchCounter = 0;  // consecutive frames for a walk/run switch
  int32_t idleCounter = 0;    // consecutive frames without a desired speed
  int32_t idleThreshold = 0;  // still frames before an idle
  uint8_t nodeDriven = 0;     // the current node (type 2, 11, 12) drives the figure
  uint8_t idlePlaying = 0;    // the current node's sequence is an idle (group 15)
  float offsetVelocity[3] = {0, 0, 0};  // a frame; y stays 0
  float offsetTime = 0.0f;              // frames of the timed offset left
  uint8_t offsetGlide = 0;              // after it, slide on while slowing
  float facingVector[3] = {0, 0, 0};    // GetFacingVector's record
  float targetPosition[3] = {0, 0, 0};
  float lastTarget[3] = {0, 0, 0};
  HeadingDebouncer debouncer;

  // ---- the steering interface: the AI writes these ---------------------
  float facingRequest = 0.0f;
  float requestedSpeed = 0.0f;
  uint8_t arrival = 0;  // slow down nearing the target position
  float topSpeed = 9.0f;
  float acceleration = 0.4f;  // largest speed change a frame
  uint8_t fallbackEnabled = 1;  // run back to walk, walk to idles
  uint32_t idleFlags = 0;  // matched against the idles' flags
  IdleRandom random = PlatformIdleRandom;  // the idles' draws
  float lookYaw = 0.0f, lookYawTarget = 0.0f, lookPitch = 0.0f, lookPitchTarget = 0.0f;
  uint8_t lookRequested = 0;
  uint8_t lookEnabled = 1;
  uint8_t turnChoiceEnabled = 1;
  uint8_t flaggedTurnsAllowed = 1;  // turn moves flagged 0x400 may be taken
  uint8_t steeringEnabled = 1;      // set again by every play
  uint8_t steerDuringBlend = 1;     // set again by every play; 0 waits out the fade
  float turnDistance = 159.84f;     // least distance to the target for a turn move
  uint8_t immediateIdle = 0;        // the next idle at once, from a random frame
  float eyeHeight = 96.0f;
  uint8_t quantiseHeadings = 1;  // desired facing and travel to 1/16 turn

  // ---- the frame ---------------------------------------------------------
  // Steering, gait and look (without the choose flag), the timed offset,
  // then the current node's update, the movement node steered first.
  void Update(float dt, bool choose) override;
  // The base play, then the body's copies of the node's speed, headings,
  // phase and kind; a driven node lets the movement node go, any other the
  // sequence node.
  const Sequence* PlayNode(AnimationController* c, float playHeading, float blendFrames, ChooserFn chooser,
                           void* data, uint32_t userWord, int32_t curve) override;
  // heading and facing request = h, then the root's; a body at rest (below
  // speed 0.1) takes h as its travel too, on its movement node as well.
  void SetHeading(float h) override;
  // A sequence node on the clip sequence, played; null (nothing played)
  // for a sequence that is no clip or an exhausted pool.
  AnimationController* StartSequenceNode(const Sequence* sequence, float playHeading, float rate, float startTime,
                                         float blendFrames, bool mirror, ChooserFn chooser, void* data,
                                         uint32_t userWord, int32_t curve);

  // ---- queries and requests ----------------------------------------------
  // (sin, 0, cos) of the travel heading times the speed, in facingVector.
  const float* GetFacingVector();
  float GetTargetHeading() const { return travelHeading; }
  // WrapTurn(travel heading - GetHeading()).
  float GetHeadingError() const;
  // facing request = the heading from the body to the point.
  void SetHeadingTowards(const float* point);
  // (x, 0, z) of the point; arrive slows the body down nearing it.
  void SetTargetPosition(const float* point, uint8_t arrive);
  // A timed offset of (dx, dz) over time frames (raised to 1); glide keeps
  // the body sliding, slowing by 0.5 a frame, afterwards.
  void SetMoveParameters(float dx, float dz, float time, uint8_t glide);
  // The point goes into the match's lookAt and useHead into its
  // headTracking. This frame's look targets: towards the point, the pitch from the eye
  // height limited to [-down, up]; with useHead measured from the head
  // bone's facing (unlimited, and cancelled when the head is below 48 or
  // the point nearer than 160).
  void SetLookAtTarget(const float* point, bool useHead, float downLimit, float upLimit);
  // Where the body will be after t frames of the node (null: the current
  // node): a sequence node by its sequence's motion (and the movement that
  // follows it), anything else along its travel at its speed.
  void PredictPosition(float t, float* out, AnimationController* node = nullptr);
  // Idle threshold 0 and the next idle at once; with restart, a walk
  // movement node at the body's speed and phase replaces what plays.
  void RestartMovement(bool restart);
  // A sequence node playing gives way to a movement node on the current
  // set (the walk set while there is none: a bank without the run set).
  void RestartIfSequenceNode();
  // The turn move for the request (the body turn set, the body's phase),
  // one reference for the caller, or null.
  TurnNodeController* ChooseTurnOrRun(float wantedFacing, float wantedTravel, float wantedSpeed,
                                      const TurnLimits& limits);
  // The sequence's alternative whose start phase is nearest the body's
  // stride phase.
  const Sequence* ChooseTurnAlternative(const Sequence* s) const;
  // What the turn choice reads of the body.
  TurnChoiceBody TurnFigures() const;

  // ---- the match's forms -------------------------------------------------
  // The match's own words on its bodies, kept for it and read by it (the
  // body itself does not act on them): the outfield flag, the transition
  // permissions, the idle permission and context, the head-tracking flag
  // and look-release byte with the point looked at, the facing target
  // word, the transition and busy states, and the running speed.
  bool outfield = true;
  bool turnOrRunAllowed = true;
  bool variantsAllowed = true;
  bool idleAllowed = true;
  uint32_t idleContext = 0;
  bool headTracking = false;
  uint8_t lookAtRelease = 0;
  float lookAt[3] = {0, 0, 0};
  uint32_t facingTarget = 0;
  uint8_t transitionInProgress = 0;
  int busyState = 0;
  float runningSpeed = 0.0f;
  // Whether the body still runs to its target position: SetTargetPosition
  // sets it; StopMovement, RestartMovement and arriving drop it. It arrives
  // within a frame's run at its speed, or, slowing down (arrival), where
  // the arrival cap wants no more speed: about 8 short at top speed 9 (the
  // cap wants nothing within 6, and below 0.1 counts as nothing). Without
  // it the body wants no speed and turns to its facing request, its travel
  // turning alongside (so that it comes to rest whatever way it faces).
  // The match's waits and state hash read it.
  bool hasMoveTarget = false;
  void StopMovement() { hasMoveTarget = false; }
  void RequestTopSpeed() { requestedSpeed = topSpeed; }
  // The body's pace now. The body reads its speed back from the current
  // node every update, so the pace is set on that node: a movement node
  // takes it clamped to its set's range at its turn (the body reads the
  // clamped pace; told to stand, below 0.1, its travel is first turned to
  // its facing, so that the stand is not a side step's least pace). Any
  // other node (a sequence, a turn) goes by its own
  // motion: the field changes until the next update reads the node again.
  void SetSpeed(float v);
  // The facing request, wrapped into [-0.5, 0.5).
  void SetFacingRequest(float h);
  // Plays the controller over the blend frames (curve 0, no chooser); the
  // controller already current plays on as it is; null brings the movement
  // back (RestartMovement with restart). A cross-fade (a controller's own
  // root, handed over as it ends in mid-fade) is not played itself: its
  // follow-up is, what it fades to going on where it is. The match plays no
  // follow-up: the controller plays on past its end (a clip holds its last
  // frame) until the match plays another.
  void SetController(AnimationController* c, float playHeading, float blendFrames);
  AnimationController* GetCurrent() const { return Current(); }
  // The match plays the controller through (anim/body.h's PlayClip): while
  // it is the current one a move target does not cut it short before its
  // end. Playing another controller drops the mark.
  void PlayThrough(const AnimationController* c) { playThrough_ = c; }
  bool PlaysThrough() const { return playThrough_ && playThrough_ == Current(); }
  // It plays through and has not reached its end yet.
  bool StillPlaysThrough() const { return PlaysThrough() && Current()->GetTimeRemaining() > 0.0f; }
  // Whether the body moves on its own: its current node is its movement
  // node and not one the match played (SetController).
  bool MovesOnItsOwn() const { return Current() && Current() == movementNode_ && held_ != Current(); }
  // What the match plays on the body as a sequence: the node it plays
  // through; null for movement and stands.
  AnimationController* GetPlayed() const;
  // The current controller when it plays a play sequence (type 3), else
  // null.
  AnimationController* GetPlaySequence() const;
  // Moves the body along the ground by (dx, dz): a root motion's step.
  void Carry(float dx, float dz);
  // The world position of a point in the bone's frame (null: its origin).
  void GetBonePosition(int bone, const float* offset, float* out) { GetBoneTransform(bone, offset, out, 0); }
  // The match's end callback, which the body takes as its sequence chooser
  // (chooser data: the callback's record): it runs once from CheckEnd once
  // the current controller's remaining time has run out or, given a frame
  // of 0 or more, its time has reached that frame. It chooses nothing
  // itself: a controller it plays (its follow-up) is played once it has
  // returned, else the current one plays on. Playing another controller
  // drops it, as any play drops the chooser before it; set from inside an
  // end callback after its play, it goes with that play.
  void SetEndCallback(void (*onEnd)(void* context), void* context, float atFrame = -1.0f);
  bool HasEndCallback(void (*onEnd)(void* context), const void* context) const {
    return onEnd && GetSequenceChooser() == EndChooser && end_.onEnd == onEnd && end_.context == context;
  }
  // The match's end check, at the close of its tick (anim/body.h's
  // SplitAdvance): at the end callback's end or frame, the chooser runs
  // (AnimatedBody::ChooseNext). The body's own step leaves that end to it.
  void CheckEnd();

  const DirectionBlendSet* WalkSet() const { return walkSet_; }
  const DirectionBlendSet* RunSet() const { return runSet_; }
  const DirectionBlendSet* CurrentBlendSet() const { return currentBlendSet_; }
  AnimationController* MovementNode() const { return movementNode_; }
  AnimationController* SequenceNode() const { return sequenceNode_; }
  TurnNodeController* PendingTurn() const { return turnNode_; }

 private:
  void Steer();
  void UpdateGait();
  void ApplyLookAt();
  void ApplyOffset(float dt);
  // A movement node on the set at the turn offset and the body's speed and
  // phase, played at the heading over the blend frames; false when none
  // could be made (no set, or the pool exhausted).
  bool PlayMovement(const DirectionBlendSet* set, float turnOffset, float playHeading, float blendFrames);
  void DropTurn();
  // Lets go, uncounted, of its nodes whose blocks a reset of the pool took
  // back.
  void ForgetFreedNodes();

  const DirectionBlendSet* walkSet_ = nullptr;
  const DirectionBlendSet* runSet_ = nullptr;
  const DirectionBlendSet* currentBlendSet_ = nullptr;
  AnimationController* movementNode_ = nullptr;  // counted
  AnimationController* sequenceNode_ = nullptr;  // counted
  TurnNodeController* turnNode_ = nullptr;       // counted
  // What the idle choice and the idle chooser read: the idle flags and the
  // generator as they stand.
  IdleChoiceBody idleChoice_;
  // The match's end callback: its chooser data.
  struct EndCall {
    void (*onEnd)(void* context) = nullptr;
    void* context = nullptr;
    float frame = -1.0f;  // -1: the controller's own end
  };
  EndCall end_;
  // The chooser the end callback is: runs it once and chooses nothing (the
  // callback's own play, if any, follows); set again from inside without a
  // play, it stays the chooser for the next end.
  static AnimationController** EndChooser(AnimationController** out, AnimatedBody* body,
                                          AnimationController* current, float* heading, float* blendFrames,
                                          int32_t* curve, Chooser* next, void* data);
  // The body's default chooser: a controller the match played
  // (SetController) plays on past its end, as the match asks for no
  // follow-up (a clip holds its last frame, a poke's frame set its pose);
  // any other follows up by its own MakeNext.
  static AnimationController** PlayOnOrNext(AnimationController** out, AnimatedBody* body,
                                            AnimationController* current, float* heading, float* blendFrames,
                                            int32_t* curve, Chooser* next, void* data);
  // The controller the match played (SetController) while it is the
  // current one; compared, not counted.
  const AnimationController* held_ = nullptr;
  // The controller played through (PlayThrough) while it is the current
  // one; compared, not counted.
  const AnimationController* playThrough_ = nullptr;
};

}  // namespace Animation::Bank
