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
// the current node's end).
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

// The bank's sequence node (anim/nodectrl.h, type 2) in a fresh pool block,
// playing the clip sequence from its first frame at the rate: the match
// asks it for no follow-up, so once past its end it holds its last frame
// (a stand, a signal). Null when s is no clip sequence or the pool is
// exhausted.
AnimationController* ClipNode(const Bank::Sequence* s, float rate);
// Whether c is the bank's sequence node.
bool IsClipNode(const AnimationController* c);
// Whether c plays its sequence mirrored: the bank's sequence node's
// mirror; false for the others.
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

// Whether the bodies pose from the manager's figure.
bool BodiesUseFigure();

// The frames until the controller's clock reaches its next contact: the
// first contact event at or after its time in its sequence, a ball
// contact controller's frames to its contact, or a frame set's wanted
// frame; -1 when none lies ahead.
float FramesToContact(const AnimationController* c);

// Advances the body by the ticks of this step, each tick: the body's own
// advance (steering, gait, look, the timed offset, the clocks), the place
// of a run that moves itself (a run-up, an intercept run), then the body's
// end callback and a run-up's hand-over.
void SplitAdvance(PlayerBody* body, int ticks);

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
