// The bodies on the pitch (players, referee, linesmen) as kinematic bodies:
// until the animation system's skeletons arrive, a body is a point that
// runs toward its movement target, turns toward its heading and plays
// sequences of the bank only as clocks (their events fire at their times).
//
// Per tick (Animation::SplitAdvance): a pending slide moves the body by its
// share, and a body playing a contact sequence (one with a contact event)
// goes by that sequence's root motion up to the contact (a reception node's
// body by its stride's root motion at its pace: its run only turns it and
// sets that pace); with a movement target the heading turns toward the target by 0.06
// a tick (0.02 above speed 4), the speed moves toward the wanted speed by
// at most the acceleration limit (0.4 unless set), and the body steps along
// its heading; the wanted speed is the requested speed (0 stands, as on the
// animated body) capped by the maximum, and in mode 1 also by the speed
// from which the body can still stop at the target. A body within one step
// of its target stands on it, stops and drops the target. Without a target
// the body brakes by the acceleration limit and turns toward its facing
// target. The body's cross-fade root runs the clocks, one tick a tick at
// their rates: the current controller's and, while it fades in, the one it
// replaces. A locomotion node (a play-sequence controller of
// anim/locomotion.h) is steered by these kinematics: it stands at the
// body's position, faces and travels along its heading at its speed (the
// set's range at that turn clamps it), and its phase is the body's running
// phase. The jostle controller (anim/jostlectrl.h) steers its own
// locomotion instead: while it is the current controller the body neither
// runs nor keeps a move target, and after each step takes the controller's
// place (x, z), facing, travel heading, speed and phase.
//
// Pose: 26 bone matrices (4x4, row order, the translation row last). While
// the animation manager holds the match figure (Animation::Init with the
// skeleton block), each body keeps a pose record: the pose of its
// cross-fade root (the clip sequence or blend set the current controller
// plays, at its time and facing the body's heading, the one fading out
// blended in by the fade's curve; a controller with nothing to pose stands
// at rest on its side of the fade), sampled through the body's part caches (anim/figure.h;
// the body part's trees stay, the face's and hands' go 20 frames after
// their last use), else the figure's rest pose with its root turned to the
// heading; its matrices are the manager's body palette at the body's
// position; bone points come from the manager's
// bone world transform. Without the figure (a body outside a match) a fixed
// standing figure of the same rest placements stands in. The frame ends
// keep the last pose evaluated in the frame. The figure fits the ball's
// body capsules (match/core/bodycontact.h): head, chest, belly, two arms and
// two legs with feet; bone 3 stands at the reach height 72, bones 11 and 17
// are the hands.
#pragma once

#include <cstdint>

#include "anim/controller.h"
#include "anim/bodyfwd.h"
#include "anim/crossfade.h"
#include "anim/figure.h"
#include "anim/vornanim/pose/pose_record.h"
#ifdef KIVO_ANIMATED_BODY
#include "anim/playerbody.h"
#endif


constexpr int BODY_BONES = 26;
constexpr int BODY_BONE_REACH = 3;
constexpr int BODY_BONE_LEFTHAND = 11;
constexpr int BODY_BONE_RIGHTHAND = 17;
constexpr float BODY_DEFAULT_ACCELERATION = 0.4f;
constexpr float BODY_TURN_SLOW = 0.06f;  // a tick, up to speed 4
constexpr float BODY_TURN_FAST = 0.02f;  // a tick, above speed 4
constexpr float BODY_TURN_SPEED = 4.0f;

class AnimatedBody {
 public:
  AnimatedBody();
  ~AnimatedBody();
  // A copy takes the placement, controller (uncounted, as before) and
  // poses; its part caches start empty and it keeps its own slot set.
  AnimatedBody(const AnimatedBody& other);
  AnimatedBody& operator=(const AnimatedBody& other);

  const float* GetPosition() const { return position_; }
  // Places the body; the pose is evaluated afresh on its next request.
  void SetPosition(const float* p);
  // Moves the body along the ground by its root motion's step, as the
  // clocks advance (before the tick's pose is asked for).
  void Carry(float dx, float dz) {
    position_[0] += dx;
    position_[2] += dz;
  }
  float GetHeading() const { return heading_; }
  // Turns the body at once (turns, kept as given).
  void SetHeading(float h) { heading_ = h; }
  // The root bone's angle: the heading (the kinematic body has no sway).
  float GetRootAngle() const { return heading_; }
  // The current bone matrices, evaluated on first use in a frame.
  const BodyMatrix* GetPoseMatrices();
  // The body's bone matrices as they stand, for a reader that only looks
  // (drawing, tools): evaluated afresh into out, leaving the body, its
  // controllers and the match's own pose of the frame (GetPoseMatrices,
  // GetCachedPoseMatrices, GetBonePosition) exactly as they were.
  void ViewPoseMatrices(BodyMatrix out[BODY_BONES]);
  // The same look as if the body stood at the place (its own position is
  // kept bit for bit).
  void ViewPoseMatricesAt(const float* place, BodyMatrix out[BODY_BONES]) {
    float own[3];
    for (int k = 0; k < 3; ++k) own[k] = position_[k], position_[k] = place[k];
    ViewPoseMatrices(out);
    for (int k = 0; k < 3; ++k) position_[k] = own[k];
  }
  // The root's replay record as the figure is seen (its controllers facing
  // the body's heading, at its place), written as the root's SaveState
  // does; the controllers are left as they were.
  uint32_t SaveState(uint8_t** cursor, uint32_t* bytes, uint32_t room);
  // The previous frame's matrices when they were evaluated in that frame,
  // else null.
  const BodyMatrix* GetCachedPoseMatrices() const;
  // The world position of a point given in the bone's frame (offset null:
  // the bone's origin) in the current pose; a bone outside 0-25 reads the
  // root.
  void GetBonePosition(int bone, const float* offset, float* out);
  // The sequence of the current controller, or null.
  const Animation::Bank::Sequence* GetCurrentSequence() const;
  // Plays the controller through the body's cross-fade root: it becomes the
  // current one (the root takes a reference), started at the body's place
  // and the heading, and fades in over the blend frames (curve 0) while the
  // one it replaces fades out; a blend of 0 or less replaces at once. A
  // controller with a contact ahead fades in by its contact at the latest
  // (the match aims the contact by the played sequence's pose). Null
  // empties the root at once. The controller that is already current stays
  // as it is. The end callback is dropped.
  void SetController(Animation::AnimationController* controller, float heading, float blend);
  // The current controller when it is one of the match's stand-in records
  // (or the move a ball contact controller plays), else null (a blend-set
  // controller, or nothing).
  Animation::AnimController* GetController() const;
  // The current controller of any kind, or null (also when the pool has
  // taken its block back: the root forgets it).
  Animation::AnimationController* GetCurrent() const;
  // The current controller when it plays a play sequence (type 3), else
  // null.
  Animation::AnimationController* GetPlaySequence() const;
  Animation::Bank::CrossFadeController* Root() const { return root_; }
  // Runs once, from SplitAdvance, in the tick the current controller
  // reaches its end (its remaining time runs out), or, given a frame of 0
  // or more, in the tick its time reaches that frame (a stand that hands
  // over before its own end); playing another controller drops it.
  void SetEndCallback(void (*onEnd)(void* context), void* context, float atFrame = -1.0f);
  // Whether that callback, with that context, is still to run.
  bool HasEndCallback(void (*onEnd)(void* context), const void* context) const {
    return onEnd_ && onEnd_ == onEnd && endContext_ == context;
  }
  // Runs the end callback when the current controller has reached its end.
  void CheckEnd();
  // Ends a frame: the pose evaluated in it becomes the cached one, and the
  // part caches age (the face and hand entries unused past 20 frames go).
  void EndFrame();
  const Animation::Bank::PartCache& Cache(int part) const { return caches_[part]; }

 private:
  // The root lives in the body (not in the pool): the pool's reset at a
  // match phase's end leaves it standing.
  alignas(Animation::Bank::CrossFadeController) unsigned char rootBlock_[sizeof(Animation::Bank::CrossFadeController)];
  Animation::Bank::CrossFadeController* root_ = nullptr;
  void (*onEnd_)(void* context) = nullptr;
  void* endContext_ = nullptr;
  float endFrame_ = -1.0f;  // -1: the controller's own end

  // The record the pose was evaluated from (valid with the pose, when the
  // figure is held).
  Animation::PoseRecord record_{};
  bool recordPosed_ = false;
  BodyMatrix pose_[BODY_BONES] = {};
  BodyMatrix cached_[BODY_BONES] = {};
  bool poseValid_ = false;
  bool evaluatedThisFrame_ = false;
  bool cachedValid_ = false;
  // The played sequence's pose trees by body part (masks 1, 2, 4, 8) and
  // the slot set they are sampled into (taken on the first played pose).
  Animation::Bank::PartCache caches_[Animation::Bank::kPartCaches];
  Animation::SlotSet* slots_ = nullptr;
  // The root's current controller's pose into record_; false when it plays
  // nothing with animation (the record is left alone).
  bool PosePlayed();

 protected:
  float position_[3] = {0, 0, 0};
  float heading_ = 0.0f;  // turns, [-0.5, 0.5)
};

class KinematicBody : public AnimatedBody {
 public:
  float speed = 0.0f;            // units a tick
  float facingRequest = 0.0f;    // the heading being turned or run toward
  float requestedSpeed = 0.0f;   // 0: stand
  float topSpeed = 9.0f;
  float acceleration = BODY_DEFAULT_ACCELERATION;
  float targetPosition[3] = {0, 0, 0};  // y stays 0
  bool hasMoveTarget = false;
  uint8_t arrival = 0;  // 1: slow down as the target nears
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
  // The stride of the running cycle (0 to 1): the phase of the locomotion
  // node the body plays, kept when it plays another.
  float phase = 0.0f;
  // The timed offset of SetMoveParameters: the step a frame, the frames of
  // it left and, after it, a glide that slows by 0.5 a frame.
  float offsetVelocity[3] = {0, 0, 0};
  float offsetTime = 0.0f;
  uint8_t offsetGlide = 0;
  float facingVector[3] = {0, 0, 0};  // GetFacingVector's record

  float GetTargetHeading() const { return facingRequest; }
  // (sin, 0, cos) of the travel heading (the kinematic body runs along its
  // heading) times the speed, in facingVector.
  const float* GetFacingVector();
  // The facing request, wrapped into [-0.5, 0.5).
  void SetFacingRequest(float heading);
  // The look target (useHead: measured from the head); the pitch limits
  // are accepted and the look is not modelled.
  void SetLookAtTarget(const float* point, bool useHead, float downLimit, float upLimit);
  // A timed offset of (dx, dz) over time frames (raised to 1); glide keeps
  // the body sliding, slowing by 0.5 a frame, afterwards.
  void SetMoveParameters(float dx, float dz, float time, uint8_t glide);
  // Drops the pending movement; with restart also clears the controller.
  void RestartMovement(bool restart);
  // When the current controller plays a sequence, drops it (the idle
  // stance).
  void RestartIfSequenceNode();
  // Sends the body to (x, 0, z) of the point (arrive 1 slows down nearing
  // it) at the requested speed.
  void SetTargetPosition(const float* target, uint8_t arrive);
  // The body brakes to a stand and turns to its facing request; the next
  // SetTargetPosition sets it going again.
  void StopMovement() { hasMoveTarget = false; }
  void RequestTopSpeed() { requestedSpeed = topSpeed; }
  // The body's pace now (units a tick): the kinematics go on from it.
  void SetSpeed(float v) { speed = v; }

  // One tick of the kinematics (SplitAdvance calls it). A body carried by
  // its controller's root motion (carried) only turns and changes pace:
  // the timed offset still moves it, its run does not.
  void Step(bool carried = false);

 private:
  void ApplyOffset();
};

namespace Animation {

// The stand-in controllers of types 2, 4 to 8, 10 and 12: one record on the common base
// whose clock runs one tick a tick (SplitAdvance); the blend and run
// kinds keep more in anim/ctrl_trap.h's table, the reception
// node in anim/ctrl_receive.h's.
constexpr int ANIMCTRL_POOLSIZE = ANIMPOOL_BLOCKS;

struct AnimController : AnimationController {
  int type = 0;
  const Bank::Sequence* sequence = nullptr;
  float time = 0.0f;  // ticks into the sequence
  float previousTime = -1.0f;  // the time before the last step
  float rate = 1.0f;  // ticks a tick
  float turnOffset = 0.0f;
  float speed = 0.0f;
  bool mirrored = false;  // the sequence plays left for right
  // Sequence-node controllers: the frame at which the end callback runs
  // (once), and the callback.
  float endFrame = -1.0f;
  void (*onEnd)(void* context) = nullptr;
  void* endContext = nullptr;
  // Contact controllers (type 5): the contact frame (the sequence's contact
  // event), the callback that runs once when it is passed, and whether it
  // has been.
  float contactFrame = -1.0f;
  void (*onContact)(AnimController* node, void* context) = nullptr;
  void* contactContext = nullptr;
  bool contactPassed = false;
  bool firstTouch = false;
  // The player's own run carries the body while this node plays (a trick
  // runs him along its own travel): no root motion moves it on top.
  bool ownRun = false;
  // A move without a contact that travels (the set-play runs' feints and
  // reactions): its root motion carries the body over its whole length,
  // the body's own run does not move it meanwhile, and it leaves the
  // sequence at the pace the motion carried it.
  bool rootRun = false;
  // A contact controller's inner node (a trap's height-set controller,
  // whose member at the ball's height is the sequence played): it holds one
  // reference, its clock runs with its parent's and it goes with it.
  AnimationController* child = nullptr;
  // Root motion: the heading the body took as the controller became its
  // current one; while it plays a contact sequence the body moves by the
  // sequence's motion from that heading up to the contact (SplitAdvance).
  float rootHeading = 0.0f;

  AnimController() = default;
  // Drops the inner node's reference.
  ~AnimController() override;

  // The clock: the time moves by the rate times the step.
  void Update(float frames) override;
  void Start(const float* at, float startHeading) override;
  float GetRate() const override { return rate; }
  const Bank::Sequence* GetSequence() const override { return sequence; }
  float GetSpeed() const override { return speed; }
  float GetTravelHeading() const override { return heading + turnOffset; }
  float GetPhase() const override;
  // The played clip sequence's pose at the time, facing the heading (its
  // own turn since its start taken back); nothing for other entries or a
  // clip without animation.
  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  float GetTime() const override { return time; }
  bool GetSequenceId(uint32_t* out) const override;
  float GetTimeRemaining() const override;
  int32_t GetFamily() const override { return ControllerFamilyOf(type); }
  int32_t GetType() const override { return type; }
  // The clip record of a clip sequence it plays (anim/staterecord.h), else
  // the record that poses nothing.
  void WriteState(uint8_t** cursor, uint32_t* bytes) override;
  bool IsFromBank(const SequenceBank* bank) const override;
};

// Records a stand-in's type in the record and in the pool.
void SetControllerType(AnimController* c, int type);
// Gives back a block that a constructor took but did not build on.
void AbandonBlock(AnimController* block);

// Gives a pool block a fresh record of the type playing the sequence from
// its first frame at rate 1, unreferenced; null block: null.
AnimController* StartRecord(AnimController* block, int type, const Bank::Sequence* sequence);
// The bank's sequence node (anim/nodectrl.h, type 2) in a fresh pool block,
// playing the clip sequence from its first frame at the rate: the match
// asks it for no follow-up, so once past its end it holds its last frame
// (a stand, a signal). Null when s is no clip sequence or the pool is
// exhausted.
AnimationController* ClipNode(const Bank::Sequence* s, float rate);
// Whether c is the bank's sequence node (not one of the stand-in records).
bool IsClipNode(const AnimationController* c);

// A sequence-node controller (type 2): plays the sequence from the start
// time at the rate; with flag 1 it ends at the sequence's last frame and
// calls the end callback set on it.
AnimController* SequenceNodeController(AnimController* block, const Bank::Sequence* sequence, float rate, float startTime,
                                       int flag);
// A contact controller (type 5): plays the sequence from its start at rate
// 1 and calls onContact (node, context) once when its contact frame (the
// contact event's time; none without one) is passed.
AnimController* ContactController(AnimController* block, const Bank::Sequence* sequence,
                                  void (*onContact)(AnimController* node, void* context), void* context);

// Whether the bodies pose from the manager's figure.
bool BodiesUseFigure();
// Releases the controller a body holds in a layer slot (the kinematic body
// has one slot: its root's current controller) and the one fading out with
// it; null empties a root that holds only a controller fading out.
void ReleaseNodeTree(AnimatedBody* owner, AnimationController* node);

// The frames until the controller's clock reaches its next contact: the
// first contact event at or after its time in its sequence or its inner
// node's, or a frame set's wanted frame; -1 when none lies ahead.
float FramesToContact(const AnimationController* c);

// The sequence whose root motion moves a body playing the controller: its
// own or its inner node's when that one holds the contact event, for the
// sequence-node and contact controllers; null for the others (the
// reception, jostle, blend and run nodes drive the body themselves), for a
// node whose player runs the body himself (ownRun) and for controllers
// playing no contact, unless the node is a root run (rootRun: its own
// sequence).
const Bank::Sequence* RootMotionSequence(const AnimController* c);
// The ground travel (x, z) by which that root motion carries a body playing
// c from the controller's time up to time t (its contact at most, a root
// run's end), from its root heading, mirrored with it; zero when c moves
// no body.
void RootTravelTo(const AnimController* c, float t, float out[2]);
// Advances the body by the ticks of this step: the kinematics, the
// controller's clock (an end frame reached calls its callback) and the root
// motion of a contact sequence over the clock's step (up to its contact,
// turned to the controller's root heading, mirrored with it), then the end
// of the frame.
void SplitAdvance(PlayerBody* body, int ticks);
// The stand-in record a controller is, or plays inside (a receiving move
// inside the ball contact controller); null for the others.
AnimController* StandInOf(AnimationController* c);
// The controller's time crossed t in its last step (t in (previous, now]).
bool ControllerPassed(const AnimController* c, float t);

// A match body built in the block (16-aligned, sizeof(PlayerBody) bytes):
// the animated body runs on the main bank's walk and run sets.
PlayerBody* ConstructMatchBody(void* block);
// The generator a match body draws its idles from (the kinematic body
// draws nothing).
void SetBodyRandom(PlayerBody* body, uint32_t (*random)());
// This frame's pose and the previous frame's (null when that frame
// evaluated none), bone b at [b].
const BodyMatrix* BodyPose(PlayerBody* body);
const BodyMatrix* BodyPreviousPose(const PlayerBody* body);
#ifdef KIVO_ANIMATED_BODY
// Releases the controller the body plays: the movement comes back.
void ReleaseNodeTree(Bank::PlayerBody* owner, AnimationController* node);
#endif

}  // namespace Animation
