// The bodies on the pitch (players, referee, linesmen) are the animated
// player body (anim/playerbody.h): the match steers it through its target
// position, move parameters and speed, and it walks, runs, turns and idles
// through the bank's walk and run sets, turn data and idle table.
//
// Per tick (Animation::SplitAdvance): the jostle and dribble controllers
// take the body's move target aside while they steer their own
// locomotion, a clip the match plays (a stand, a signal) gives way to
// the movement once the match sends the body somewhere, and the body
// advances (steering, gait, look, the timed offset, then the clocks split at
// the current node's end). A stand-in record of the match (below) moves no
// figure of its own: the body runs under it as the match steers it, and a
// contact sequence's root motion carries the body up to its contact; the
// record's end callback then runs, once.
//
// Pose: 26 bone matrices (4x4, row order, the translation row last), the
// manager's body palette of the body's pose record at its position. The
// figure fits the ball's body capsules (match/core/bodycontact.h): head,
// chest, belly, two arms and two legs with feet; bone 3 stands at the reach
// height 72, bones 11 and 17 are the hands.
#pragma once

#include <cstdint>

#include "anim/controller.h"
#include "anim/bodyfwd.h"
#include "anim/crossfade.h"
#include "anim/figure.h"
#include "anim/vornanim/pose/pose_record.h"
#include "anim/playerbody.h"

constexpr int BODY_BONES = 26;
constexpr int BODY_BONE_REACH = 3;
constexpr int BODY_BONE_LEFTHAND = 11;
constexpr int BODY_BONE_RIGHTHAND = 17;
constexpr float BODY_DEFAULT_ACCELERATION = 0.4f;
constexpr float BODY_TURN_SLOW = 0.06f;  // a tick, up to speed 4
constexpr float BODY_TURN_FAST = 0.02f;  // a tick, above speed 4
constexpr float BODY_TURN_SPEED = 4.0f;

namespace Animation {

// The stand-in sequence-node record (type 2): a record on the common base
// whose clock runs one tick a tick (SplitAdvance).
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
  // Root motion: the heading the body took as the controller became its
  // current one; while it plays a contact sequence the body moves by the
  // sequence's motion from that heading up to the contact (SplitAdvance).
  float rootHeading = 0.0f;

  AnimController() = default;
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
// Whether c plays its sequence mirrored: a stand-in record's flag, the
// bank's sequence node's mirror; false for the others.
bool PlaysMirrored(const AnimationController* c);
// Plays the clip sequence on the body through the bank's sequence node
// from the start time at the rate, mirrored or not, at the play heading
// over the blend frames: the node's root motion moves the body and its
// turn turns it. The node plays through: a move target the match sets
// meanwhile does not cut it short before its end (a stand played by
// ClipNode gives way at once). With onEnd, the body's end callback runs it
// once when the node reaches its end. The node, or null (no clip
// sequence, the pool exhausted: nothing is played).
AnimationController* PlayClip(PlayerBody* body, const Bank::Sequence* s, float playHeading, float blendFrames,
                              float rate = 1.0f, float startTime = 0.0f, bool mirror = false,
                              void (*onEnd)(void* context) = nullptr, void* context = nullptr);

// A sequence-node controller (type 2): plays the sequence from the start
// time at the rate; with flag 1 it ends at the sequence's last frame and
// calls the end callback set on it.
AnimController* SequenceNodeController(AnimController* block, const Bank::Sequence* sequence, float rate, float startTime,
                                       int flag);
// Whether the bodies pose from the manager's figure.
bool BodiesUseFigure();

// The frames until the controller's clock reaches its next contact: the
// first contact event at or after its time in its sequence, a ball
// contact controller's frames to its contact, or a frame set's wanted
// frame; -1 when none lies ahead.
float FramesToContact(const AnimationController* c);

// The sequence whose root motion moves a body playing the stand-in record:
// its own when it holds the contact event, for a sequence-node record; null
// for the others and for records playing no contact.
const Bank::Sequence* RootMotionSequence(const AnimController* c);
// The ground travel (x, z) by which that root motion carries a body playing
// c from the controller's time up to time t (its contact at most), from
// its root heading, mirrored with it; zero when c moves no body.
void RootTravelTo(const AnimController* c, float t, float out[2]);
// Advances the body by the ticks of this step, each tick: the body's own
// advance (steering, gait, look, the timed offset, the clocks), its run
// under a stand-in record, the place of a run that moves itself (a run-up,
// an intercept run), the record's end frame (its callback) and the root
// motion of a contact sequence over the clock's step (up to its contact,
// turned to the controller's root heading, mirrored with it), then the
// body's end callback and a run-up's hand-over.
void SplitAdvance(PlayerBody* body, int ticks);
// The stand-in record a controller is; null for the others.
AnimController* StandInOf(AnimationController* c);
// The controller's time crossed t in its last step (t in (previous, now]).
bool ControllerPassed(const AnimController* c, float t);

// A match body built in the block (16-aligned, sizeof(PlayerBody) bytes):
// the animated body runs on the main bank's walk and run sets.
PlayerBody* ConstructMatchBody(void* block);
// The generator a match body draws its idles from (the idle wait and the
// idles), so that its draws follow the match's own.
void SetBodyRandom(PlayerBody* body, uint32_t (*random)());
// This frame's pose and the previous frame's (null when that frame
// evaluated none), bone b at [b].
const BodyMatrix* BodyPose(PlayerBody* body);
const BodyMatrix* BodyPreviousPose(const PlayerBody* body);
// Releases the controller the body plays: the movement comes back.
void ReleaseNodeTree(Bank::PlayerBody* owner, AnimationController* node);

}  // namespace Animation
