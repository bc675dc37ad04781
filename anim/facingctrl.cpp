/*
 * Plays a direction blend set on a figure that stays where it is put. Start places a new play
 * controller on the cross-fade root, and Update feeds it the facing and speed, steps the root and
 * then restores the position. The methods use root_ without a test, which holds because Create
 * builds no object without a root; play_ is tested, since it is null until Start.
 */
#include "anim/facingctrl.h"

#include "anim/matchbank.h"
#include "anim/staterecord.h"

namespace Animation::Bank {

AnimationControllerType9::AnimationControllerType9(const DirectionBlendSet* set, ChooserFn chooser, float f,
                                                   float s, CrossFadeController* root)
    : facing(f), speed(s), set_(set), root_(root), initialFacing_(f), initialSpeed_(s), chooser_(chooser) {}

AnimationControllerType9* AnimationControllerType9::Create(void* block, const DirectionBlendSet* set,
                                                           ChooserFn chooser, float f, float s) {
  if (!block) return nullptr;
  SequenceInstancePool& pool = SequenceInstancePool::Instance();
  CrossFadeController* root = set ? CrossFadeController::Create(pool.Alloc(ANIMCTRL_UNTYPED)) : nullptr;
  if (!root) {
    // The raw block goes back as it is: nothing has been constructed in it yet, so there is no
    // destructor to run.
    pool.Free(block);
    return nullptr;
  }
  auto* c = new (block) AnimationControllerType9(set, chooser, f, s, root);
  SequenceInstancePool::SetType(block, ANIMCTRL_CONTEST);
  return c;
}

AnimationControllerType9* AnimationControllerType9::Make(const DirectionBlendSet* set, ChooserFn chooser, float f,
                                                         float s) {
  return Create(SequenceInstancePool::Instance().Alloc(ANIMCTRL_UNTYPED), set, chooser, f, s);
}

AnimationControllerType9::~AnimationControllerType9() {
  // The root goes first, while play_ still holds its reference, so the inner controller outlives
  // the root that plays it.
  delete root_;
  root_ = nullptr;
  Release(play_);
  play_ = nullptr;
}

void AnimationControllerType9::Evaluate(void* pose, void* partCaches, uint32_t flags) {
  if (play_) root_->Evaluate(pose, partCaches, flags);
}

void AnimationControllerType9::Update(float dt) {
  if (play_) {
    play_->SetHeadingValue(facing);
    play_->SetSpeed(speed);
  }
  const float at[3] = {position[0], position[1], position[2]};
  root_->Update(dt);
  // The owner places the figure: the stride's travel is not ours to keep.
  root_->SetPosition(at);
  SetPosition(at);
}

void AnimationControllerType9::Start(const float* at, float startHeading) {
  SetPosition(at);
  root_->SetPosition(at);
  SetHeading(startHeading);
  root_->SetHeading(startHeading);
  facing = initialFacing_;
  speed = initialSpeed_;
  // The new controller is made while the old one is still held, so a restart needs a free block
  // besides the old one. If Make fails, play_ still becomes null and Evaluate poses nothing.
  PlaySequenceController* made = PlaySequenceController::Make(set_, 0.0f, speed, 0.0f);
  AddRef(made);
  Release(play_);
  play_ = made;
  if (play_) root_->Play(play_, heading, 0.0f, 0);
}

bool AnimationControllerType9::GetSequenceId(uint32_t* out) const {
  if (out) *out = set_->id;
  return true;
}

void AnimationControllerType9::SetPosition(const float* at) {
  // The qualified call runs the base version; unqualified, it would call this override without
  // end.
  AnimationController::SetPosition(at);
  root_->SetPosition(at);
}

void AnimationControllerType9::SetHeading(float h) {
  heading = h;
  // The inner controller hears of the heading at once; the root's own heading is not touched here.
  if (play_) play_->SetTravelHeading(h);
}

void AnimationControllerType9::WriteState(uint8_t** cursor, uint32_t* bytes) {
  if (!play_) {
    WriteNothingState(cursor, bytes);
    return;
  }
  root_->WriteState(cursor, bytes);
}

bool AnimationControllerType9::IsFromBank(const Animation::Bank::SequenceBank* bank) const {
  return set_->bank == bank;
}

}  // namespace Animation::Bank
