// An animated figure over the bank's own entries: its four body-part caches
// of pose trees, the root controller every new controller is played
// through, the sequence chooser that picks what follows, and the pose and
// 26 skinning matrices evaluated at most once a frame.
//
// Times are frames of the time step (controller ticks); headings in turns.
// The figure's pose is a slot set of pose trees (anim/vornanim/pose/
// pose_tree.h) that the controllers fill through the part caches:
//   cache 0  mask 1: the body with its root motion (never expires);
//   cache 1  mask 2: the face;  caches 2, 3  masks 4, 8: the hands
//            (entries unused past 20 updates are released).
// The pose trees are evaluated by the animation manager's figure
// (anim/vornanim/manager/manager.h); without it the matrices are the
// identity.
//
// The root is a cross-fade controller (anim/crossfade.h): each played
// controller fades in over the one before by the blend frames and curve it
// is played with.
//
// The match's bodies are the player body (anim/playerbody.h) on this
// figure; the match's own sequence records (anim/body.h) are posed through
// these part caches and EvaluateClipSequence.
#pragma once

#include <cstdint>

#include "anim/animbank.h"
#include "anim/controller.h"
#include "anim/crossfade.h"
#include "anim/vornanim/pose/pose_record.h"

// One skinning matrix of a body's pose (4x4, row order, the translation
// row last).
struct BodyMatrix {
  float m[16];
};

namespace Animation::Bank {

constexpr int kPartCaches = 4;
constexpr int kPartCacheEntries = 5;
constexpr int kPartCacheExpiry = 20;  // updates

// One body part's pose trees by animation.
class PartCache {
 public:
  struct Entry {
    AnimationHandle animation;
    uint32_t age = 0;
    PoseTree* node = nullptr;
  };

  void Init(int32_t mask) { mask_ = mask; }
  // The tree of the animation: an entry holding it that has not been
  // handed out since the last Age, else a new leaf in the first empty entry
  // (or the oldest, whose tree is released). Null when no leaf can be made.
  PoseTree* GetNode(const AnimationHandle& animation);
  // Every entry grows one older; with expire, those past the expiry are
  // released.
  void Age(bool expire);
  // Releases every entry's tree.
  void Clear();
  int32_t Mask() const { return mask_; }
  const Entry& At(int i) const { return entries_[i]; }

 private:
  int32_t mask_ = 0;
  Entry entries_[kPartCacheEntries];
};

// The clip sequence's pose at t into the slot set (anim/clipseq.h's timeline:
// the clip at t, in an overlap blended with the clip before by that clip's
// curve; the layers when asked: face and hands, two at most a part, else the
// part's default animation). Turn is the heading the sequence started at.
void EvaluateClipSequence(const ClipSequence& s, float turn, bool mirror, float t, SlotSet* pose, PartCache* caches,
                          bool layers);

class AnimatedBody;
struct Chooser;
// The sequence chooser: the controller to follow the current one (one
// reference, through out; null for none). On entry heading is the body's,
// blend frames and curve the current controller's, next null; it may change
// all four (next becomes the body's chooser for the following end; null the
// default). Returns out.
using ChooserFn = AnimationController** (*)(AnimationController** out, AnimatedBody* body,
                                            AnimationController* current, float* heading, float* blendFrames,
                                            int32_t* curve, Chooser* next, void* data);
struct Chooser {
  ChooserFn fn = nullptr;
};
// The default chooser: the current controller's own follow-up (MakeNext)
// at the heading, blend frames and curve as they stand.
AnimationController** DefaultChooser(AnimationController** out, AnimatedBody* body, AnimationController* current,
                                     float* heading, float* blendFrames, int32_t* curve, Chooser* next, void* data);

struct BodyMatrices {
  float m[26][16];
};

class AnimatedBody {
 public:
  AnimatedBody();
  virtual ~AnimatedBody();
  AnimatedBody(const AnimatedBody&) = delete;
  AnimatedBody& operator=(const AnimatedBody&) = delete;

  // Ages the part caches, advances the root by dt (when positive); without
  // choose rolls this frame's matrices into the previous frame's; with
  // choose and the current controller's end reached in this step, chooses
  // what follows it (ChooseNext).
  virtual void Update(float dt, bool choose);
  // Plays the controller through the root at the heading (wrapped); while
  // the chooser runs the play waits until it returns. The controller's
  // sequence.
  virtual const Sequence* PlayNode(AnimationController* c, float playHeading, float blendFrames,
                                              ChooserFn chooser, void* data, uint32_t userWord, int32_t curve);
  // The root's pose into the body's slot set.
  virtual SlotSet* EvaluatePose(uint32_t flags);
  // The pose evaluated with the flags (bit 0: the face and hand layers, and
  // every part evaluated) as the figure's skinning matrices, kPoseBones of
  // them (4x4, row order), into a buffer taken on the first call and kept
  // for the next; null without the figure or when no buffer could be had.
  virtual const float* GetMatrices(uint32_t flags);
  // Empties the body's slot set (the part caches keep their trees).
  virtual void ClearPose();
  virtual void SetHeading(float h);

  void SetSequenceChooser(ChooserFn chooser, void* data) {
    chooser_ = chooser;
    chooserData_ = data;
  }
  void SetChooserData(void* data) { chooserData_ = data; }
  ChooserFn GetSequenceChooser() const { return chooser_; }
  void SetPosition(const float* at);
  const float* GetPosition() const;
  // The root's heading wrapped into [-0.5, 0.5).
  float GetHeading() const;
  // The heading the root was given by the last play.
  float GetRootAngle() const;
  // Plays the controller at once (no blend); with adopt the root takes its
  // heading, else it starts at the root's position and heading.
  void PlaySequence(AnimationController* c, ChooserFn chooser, void* data, uint32_t userWord, bool adopt);

  // This frame's 26 skinning matrices, evaluated on the first request in a
  // frame (tolerance 0.05) at the root's position.
  const BodyMatrices* GetPoseMatrices();
  // The previous frame's, or null when that frame evaluated none.
  const BodyMatrices* GetCachedPoseMatrices() const { return previous_; }
  // The same matrices as rows of one block, as the match's readers index
  // them (bone b at [b]).
  const BodyMatrix* PoseRows() { return reinterpret_cast<const BodyMatrix*>(GetPoseMatrices()->m); }
  const BodyMatrix* CachedPoseRows() const {
    return previous_ ? reinterpret_cast<const BodyMatrix*>(previous_->m) : nullptr;
  }
  // Ends a frame: the matrices evaluated in it become the previous frame's
  // (none evaluated: none), and the next request evaluates afresh. The
  // update without the choose flag ends the frame it starts from.
  void EndFrame();
  // The body's matrices as they stand, for a reader that only looks
  // (drawing, replays, tools): evaluated afresh into out, leaving this
  // frame's and the previous frame's matrices as they were. The head is
  // turned by the root's look-at words (what the player body's look asks
  // for), as the replay records pose it; the match's own matrices above
  // never turn it.
  void ViewPoseMatrices(BodyMatrix out[26]);
  // The same look as if the body stood at the place (its own position is
  // kept bit for bit).
  void ViewPoseMatricesAt(const float* place, BodyMatrix out[26]);
  // The root's replay record (the root stands at the body's place and
  // heading): what the root's SaveState writes.
  uint32_t SaveState(uint8_t** cursor, uint32_t* bytes, uint32_t room);
  // The world position of a point in the bone's frame (null: its origin).
  void GetBoneTransform(int bone, const float* point, float* out, uint32_t flags);

  // Splits a step at the current controller's end: (remaining, dt -
  // remaining) and the end reached when it is shorter than dt, else (0, dt).
  void SplitAdvance(float dt);
  // The split, then Update (first part, choose) and Update (rest, no choose).
  void Advance(float dt);
  float FirstPart() const { return split_[0]; }
  float SecondPart() const { return split_[1]; }
  bool EndReached() const { return endReached_; }

  // The current controller; null once the pool has taken its block back (a
  // reset of the pool frees every block).
  AnimationController* Current() const;
  // The current controller's time, 0 without one.
  float GetCurrentNodeTime() const;
  // The current controller's mirror flag when it is a sequence node (type
  // 2), else 0.
  int GetSequenceNodeFlag() const;
  // The current controller's sequence, or null.
  const Sequence* GetCurrentSequence() const;
  bool IsCurrentNodeType4() const;
  // A new reference to the current controller when it is of type 4 (also
  // through out), else null.
  AnimationController* GetCurrentNodeIfType4(AnimationController** out) const;
  CrossFadeController* Root() const { return root_; }
  PartCache* Caches() { return caches_; }
  uint32_t Serial() const { return serial_; }
  uint32_t UserWord() const { return userWord_; }

 protected:
  // In this step the current controller plays on past its end: nothing is
  // chosen to follow it.
  void KeepCurrentAtEnd() { endReached_ = false; }
  // The chooser asked when the body's own gives nothing (none installed, or
  // it chose nothing and played nothing); null: DefaultChooser.
  void SetDefaultChooser(ChooserFn chooser) { defaultChooser_ = chooser ? chooser : DefaultChooser; }
  // The follow-up of the current controller, chosen and played now: the
  // chooser runs (a play it makes waits until it returns, then stands for
  // its choice), else the default chooser, and what comes is played with
  // the chooser the choice names for its own end. Update does this at an
  // end reached in its step; an owner that keeps an end of its own (a
  // frame, the close of a step of its own) calls it there.
  void ChooseNext();
  // While the chooser runs and has played a controller (waiting for it to
  // return): the chooser and data that play takes for its own end. False
  // when no play waits.
  bool SetPendingChooser(ChooserFn chooser, void* data);

 private:
  struct Pending {
    float heading = 0.0f, blendFrames = 0.0f;
    AnimationController* controller = nullptr;
    ChooserFn chooser = nullptr;
    void* data = nullptr;
    uint32_t userWord = 0;
    int32_t curve = 0;
  };
  void ClearPending();
  // Lets go, uncounted, of the controllers whose blocks a reset of the pool
  // took back: they hold no controller any more.
  void ForgetFreed();
  // The pose evaluated into a record of the pool (null without one).
  PoseRecord* EvaluateRecord();
  // The pose's matrices at the root's place into out; with look the head
  // turned by the root's look-at words, as the figure is drawn.
  void ComputePose(BodyMatrices* out, bool look = false);

  alignas(CrossFadeController) unsigned char rootBlock_[sizeof(CrossFadeController)];
  CrossFadeController* root_ = nullptr;
  SlotSet* pose_ = nullptr;
  float* matrices_ = nullptr;  // GetMatrices' buffer, taken on first use
  PartCache caches_[kPartCaches];
  uint32_t serial_ = 0;
  AnimationController* current_ = nullptr;
  ChooserFn chooser_ = nullptr;
  ChooserFn defaultChooser_ = DefaultChooser;
  void* chooserData_ = nullptr;
  uint32_t userWord_ = 0;
  bool choosing_ = false;
  Pending pending_;
  float split_[2] = {0.0f, 0.0f};
  bool endReached_ = false;
  BodyMatrices frames_[2] = {};
  const BodyMatrices* this_ = nullptr;
  const BodyMatrices* previous_ = nullptr;
};

// Bodies made after this are numbered from 1 again (the idle table's
// rebuild at the animation system's start does it).
void ResetBodySerials();

// Holder = controller, with the counts moved (one added to the new, one
// dropped from the old, which goes at 0).
void Assign(AnimationController** holder, AnimationController* c);

}  // namespace Animation::Bank
