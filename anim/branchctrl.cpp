/*
 * Plays a clip sequence through a cross-fade root and moves to another sequence when a step
 * reaches a branch frame and a candidate's window holds the wanted heading. Start must come before
 * Update, since it places the root and puts the first node on it. Update advances the root, copies
 * its position and heading back, and on a branch swaps sequence_, on which the follow-up and
 * remaining time then rest. Pose, speed and state calls go to the root. A separate search picks a
 * branch target by direction from the same link lists, without a controller.
 */
#include "anim/branchctrl.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/clipseq.h"
#include "anim/crossfade.h"
#include "anim/matchbank.h"
#include "anim/nodectrl.h"

namespace Animation::Bank {

namespace {

// The number of candidates of link l when it is a branch point, else 0.
int BranchCandidates(const Sequence* s, int l) {
  const uint16_t label = s->GetLink(l);
  return label < SEQBANK_ALTERNATIVE_LABEL ? label : 0;
}

// The kind is checked before the cast because a target index may name another kind of sequence; a
// null bank gives null.
const ClipSequence* BranchClipAt(const SequenceBank* bank, uint16_t index) {
  const Sequence* s = bank ? bank->At(index) : nullptr;
  return s && s->GetKind() == KIND_CLIP ? static_cast<const ClipSequence*>(s) : nullptr;
}

// The phase record of a candidate's target: p, q, r.
bool BranchPhase(const Sequence* s, float* p, float* q, float* r) {
  const EventRecord* e = nullptr;
  if (!s->GetPhaseEvent(&e)) return false;
  *p = e->F32(4);
  *q = e->F32(8);
  *r = e->F32(12);
  return true;
}

}  // namespace

// Create builds the controller in a pool block by placement new, so a class grown past the block
// size has to stop the build.
static_assert(sizeof(AnimationControllerType8) <= ANIMPOOL_BLOCKBYTES);

AnimationControllerType8::AnimationControllerType8(CrossFadeController* root, const ClipSequence* sequence,
                                                   const SequenceBank* bank, const void* evaluatorContext)
    : root_(root), sequence_(sequence), bank_(bank), evaluatorContext_(evaluatorContext) {
  AddRef(root_);
}

AnimationControllerType8* AnimationControllerType8::Create(void* block, const ClipSequence* sequence,
                                                           const SequenceBank* bank, const void* evaluatorContext) {
  if (!block) return nullptr;
  SequenceInstancePool& pool = SequenceInstancePool::Instance();
  // The root is obtained before the constructor runs, so on failure only the raw block has to go
  // back.
  CrossFadeController* root = sequence ? CrossFadeController::Create(pool.Alloc(ANIMCTRL_CROSSFADE)) : nullptr;
  if (!root) {
    pool.Free(block);
    return nullptr;
  }
  auto* c = new (block) AnimationControllerType8(root, sequence, bank, evaluatorContext);
  SequenceInstancePool::SetType(block, ANIMCTRL_BRANCH);
  return c;
}

AnimationControllerType8* AnimationControllerType8::Make(const ClipSequence* sequence, const SequenceBank* bank,
                                                         const void* evaluatorContext) {
  return Create(SequenceInstancePool::Instance().Alloc(ANIMCTRL_BRANCH), sequence, bank, evaluatorContext);
}

AnimationControllerType8::~AnimationControllerType8() { Release(root_); }

void AnimationControllerType8::TakeRoot() {
  heading = root_->heading;
  // The base version is called because this class's own SetPosition would write the position back
  // into the root.
  AnimationController::SetPosition(root_->position);
}

void AnimationControllerType8::Evaluate(void* pose, void* partCaches, uint32_t flags) {
  root_->Evaluate(pose, partCaches, flags);
}

void AnimationControllerType8::Start(const float* at, float startHeading) {
  root_->Start(at, startHeading);
  AnimationController::SetPosition(at);
  startHeading_ = heading = startHeading;
  time_ = 0.0f;
  root_->Play(SequenceNodeController::Make(sequence_, 1.0f, 0.0f, false), startHeading, 0.0f, 0);
}

const FollowUpRecord* AnimationControllerType8::FittingCandidate(int l, const ClipSequence** target) const {
  const int count = BranchCandidates(sequence_, l);
  for (int c = 0; c < count; ++c) {
    const FollowUpRecord* f = sequence_->GetBankEntry(l, c);
    const ClipSequence* t = f ? BranchClipAt(bank_, f->target) : nullptr;
    float p = 0.0f, q = 0.0f, r = 0.0f;
    // A target that is no clip sequence, or has no phase window, cannot be
    // tested.
    if (!t || !BranchPhase(t, &p, &q, &r)) continue;
    const float centre = WrapTurn(startHeading_ + p + f->floatParam);
    const float d = WrapTurn(wantedHeading_ - centre);
    if (-q <= d && d <= r) {
      *target = t;
      return f;
    }
  }
  return nullptr;
}

void AnimationControllerType8::Update(float frames) {
  for (int l = 0; l < sequence_->GetNumLinks(); ++l) {
    if (!BranchCandidates(sequence_, l)) continue;
    const FollowUpRecord* first = sequence_->GetBankEntry(l, 0);
    if (!first) continue;
    const float branchFrame = static_cast<float>(first->value);
    // The interval is half open: a branch frame exactly at the step's end waits for the next step,
    // so it is tried once.
    if (!(time_ <= branchFrame && branchFrame < time_ + frames)) continue;
    const ClipSequence* target = nullptr;
    const FollowUpRecord* f = FittingCandidate(l, &target);
    if (!f) continue;
    // The root stops at the branch frame first, so that the heading the offset is added to below
    // is the one reached there.
    root_->Update(branchFrame - time_);
    TakeRoot();
    sequence_ = target;
    root_->Play(SequenceNodeController::Make(target, 1.0f, 0.0f, false), f->floatParam + heading,
                static_cast<float>(f->param1), 0);
    // From time 9.5 with a step of 1 and a branch at 10, the root runs 0.5, the target starts, and
    // the rest of 0.5 becomes the new time.
    const float rest = time_ + frames - branchFrame;
    root_->Update(rest);
    TakeRoot();
    time_ = rest;
    // Leaves at once because l counts the links of the old sequence; at most one branch is taken
    // in a step.
    return;
  }
  root_->Update(frames);
  TakeRoot();
  time_ += frames;
}

AnimationController* AnimationControllerType8::MakeNext(AnimationController** out) {
  AnimationController* made = nullptr;
  if (const SequenceRequestBase* request = sequence_->GetFollowUpRequest()) {
    made = request->Create(nullptr);
  } else {
    made = SequenceNodeController::Make(sequence_, 1.0f, 0.0f, false);
    // The request's result is handed on as it is, while a node made here needs its reference
    // added.
    AddRef(made);
  }
  if (out) *out = made;
  return made;
}

float AnimationControllerType8::GetBlendOutFrames() const {
  // Without clips there is no last one to index, so the overlap is 0.
  return sequence_->clipCount ? static_cast<float>(sequence_->clips[sequence_->clipCount - 1].overlap) : 0.0f;
}

float AnimationControllerType8::GetFollowUpFloat() const { return sequence_->followUp.floatParam; }

float AnimationControllerType8::GetSpeed() const { return root_->GetSpeed(); }

float AnimationControllerType8::GetTravelHeading() const { return root_->GetTravelHeading(); }

bool AnimationControllerType8::GetSequenceId(uint32_t* out) const { return root_->GetSequenceId(out); }

float AnimationControllerType8::GetTimeRemaining() const { return SequenceDuration(*sequence_) - time_; }

void AnimationControllerType8::SetPosition(const float* at) {
  root_->SetPosition(at);
  AnimationController::SetPosition(at);
}

void AnimationControllerType8::SetHeading(float h) {
  heading = h;
  root_->SetHeading(h);
}

void AnimationControllerType8::WriteState(uint8_t** cursor, uint32_t* bytes) { root_->WriteState(cursor, bytes); }

bool AnimationControllerType8::IsFromBank(const Animation::Bank::SequenceBank* bank) const {
  return root_->IsFromBank(bank);
}

}  // namespace Animation::Bank

namespace Animation {

// Compares each target's bare phase turn with the direction, adding neither a start heading nor
// the candidate's offset as the controller does.
const Bank::Sequence* FindBranchBySector(const Bank::Sequence* sequence, const Bank::SequenceBank* bank,
                                         float direction, int group, uint32_t mask) {
  if (!sequence) return nullptr;
  const int sector = PhaseToOctant(direction);
  const Bank::Sequence* best = nullptr;
  float bestMiss = 0.0f;
  for (int l = 0; l < sequence->GetNumLinks(); ++l) {
    const int count = Bank::BranchCandidates(sequence, l);
    for (int c = 0; c < count; ++c) {
      const Bank::FollowUpRecord* f = sequence->GetBankEntry(l, c);
      const Bank::ClipSequence* t = f ? Bank::BranchClipAt(bank, f->target) : nullptr;
      if (!t || t->GetGroupCode() != group || (mask != 0 && (t->flags & mask) == 0)) continue;
      float p = 0.0f, q = 0.0f, r = 0.0f;
      if (!Bank::BranchPhase(t, &p, &q, &r)) continue;
      if (PhaseToOctant(p) == sector) return t;
      const float miss = std::fabs(WrapTurn(p - direction));
      if (!best || miss < bestMiss) best = t, bestMiss = miss;
    }
  }
  return best;
}

}  // namespace Animation
