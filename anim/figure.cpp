/*
 * Drives a body's animation and turns it into bone matrices. AnimatedBody plays its controllers on
 * one cross-fade root: Advance splits the step where the current controller ends, ChooseNext finds
 * the follower and PlayNode starts it. For a pose, the root fills a slot set with trees from the
 * part caches, the slots are written into a pose record, and the animation manager computes
 * matrices from that record. The current and pending controllers are counted references into pool
 * blocks that the pool may take back, so Update and SplitAdvance call ForgetFreed before using
 * them.
 */
#include "anim/figure.h"

#include <algorithm>
#include <cstring>

#include "anim/angle.h"
#include "anim/clipseq.h"
#include "anim/nodectrl.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/manager/pose_matrices.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "platform/memory.h"
#include "platform/print.h"

namespace Animation::Bank {

namespace {

// Incremented before use, so the first body after a reset gets serial 1. Bodies that live through
// a reset can share a serial with later ones.
uint32_t g_serial = 0;

// The clip's own flag and the caller's mirror cancel: a flagged clip played mirrored comes out
// unmirrored.
bool Mirror(const Clip& c, bool mirror) { return ((c.flags & 1) != 0) != mirror; }

float LastEnd(const ClipSequence& s) {
  // Needs at least one clip; EvaluateClipSequence returns before this for an empty sequence.
  const Clip& c = s.clips[s.clipCount - 1];
  return static_cast<float>(c.start + c.length);
}

// One clip at animation time a into the pose's body slot.
void SampleClip(const Clip& c, float a, float h, bool mirror, SlotSet* pose, PartCache* caches) {
  if (!c.handle) return;
  PoseTree* tree = caches[0].GetNode(AnimationHandle{c.handle, c.rootTrack});
  if (!tree) return;
  // The bounds are clip frames scaled by the rate into animation time: in point 10, out point 40
  // and rate 2 hold a within 20 to 80.
  a = std::clamp(a, static_cast<float>(c.inPoint) * c.rate, static_cast<float>(c.outPoint) * c.rate);
  const float sign = mirror ? -1.0f : 1.0f;
  // The pre-roll's sign follows the caller's mirror alone, while the tree's mirroring also counts
  // the clip's own flag.
  PutTreeInSlot(pose, 1, tree, h - sign * c.preRoll, Mirror(c, mirror) ? 1 : 0, a);
}

void SamplePart(int part, const AnimationHandle& animation, float time, bool mirror, SlotSet* pose,
                PartCache* caches) {
  if (!animation.animation) return;
  // The index must agree with kMasks in the AnimatedBody constructor: part 2 uses cache 1, part 4
  // cache 2 and part 8 cache 3.
  const int cache = part == 2 ? 1 : (part == 4 ? 2 : 3);
  if (PoseTree* tree = caches[cache].GetNode(animation)) PutTreeInSlot(pose, part, tree, 0.0f, mirror ? 1 : 0, time);
}

void EvaluateLayers(const ClipSequence& s, float t, bool mirror, SlotSet* pose, PartCache* caches) {
  constexpr int kParts[3] = {2, 4, 8};
  const Layer* active[3][2] = {};
  int count[3] = {0, 0, 0};
  for (int i = 0; i < s.layerCount; ++i) {
    const Layer& l = s.layers[i];
    // Half open, so where one layer ends at the frame another starts, just the newer one plays.
    if (!(l.start <= t && t < l.end)) continue;
    for (int p = 0; p < 3; ++p)
      if (l.part == kParts[p] && count[p] < 2) active[p][count[p]++] = &l;
  }
  for (int p = 0; p < 3; ++p) {
    const int part = kParts[p];
    if (count[p] == 0) {
      float weight;
      // A part without an active layer takes its default animation at time 0. The weight is a
      // required output that is not used here.
      SamplePart(part, GetDefaultAnimation(part, &weight), 0.0f, mirror, pose, caches);
      continue;
    }
    const Layer& first = *active[p][0];
    // Time inside the layer's animation: origin 10 and rate 2 put t = 15 at 10.
    const auto local = [t](const Layer& l) { return (t - l.origin) * l.rate; };
    SamplePart(part, AnimationHandle{first.handle, nullptr}, local(first), mirror, pose, caches);
    if (count[p] < 2) continue;
    const Layer& second = *active[p][1];
    // Two layers of one part blend over the span where both play; a span
    // of no length takes the newer one alone.
    const float span = static_cast<float>(first.end - second.start);
    // With the first layer ending at 30 and the second starting at 20, t = 25 gives the second a
    // weight of 0.5.
    const float w = span > 0.0f ? std::clamp((t - second.start) / span, 0.0f, 1.0f) : 1.0f;
    SlotSet* temp = AllocSlotSet();
    // Without a spare slot set the first layer stands alone, already in the pose.
    if (!temp) continue;
    SamplePart(part, AnimationHandle{second.handle, nullptr}, local(second), mirror, temp, caches);
    CrossFadeSlots(pose, temp, w);
    FreeSlotSet(temp);
  }
}

}  // namespace

// ---- part caches ------------------------------------------------------------------

PoseTree* PartCache::GetNode(const AnimationHandle& animation) {
  for (Entry& e : entries_) {
    // An entry of age 0 has been handed out since the last Age and is not given again. Two
    // requests for one animation in the same pose, such as a clip fading into itself at another
    // time, therefore get separate trees.
    if (e.animation.animation && e.animation.animation == animation.animation &&
        e.animation.rootTrack == animation.rootTrack && e.age != 0) {
      e.age = 0;
      return e.node;
    }
  }
  Entry* slot = nullptr;
  for (Entry& e : entries_)
    if (!e.animation.animation) {
      slot = &e;
      break;
    }
  if (!slot) {
    // No free entry: the one unused for longest gives way, the first of them on a tie.
    slot = &entries_[0];
    for (Entry& e : entries_)
      if (e.age > slot->age) slot = &e;
  }
  if (slot->node) ReleaseNodeTree(slot->node);
  slot->node = CreateTreeLeaf(mask_, animation);
  // A leaf that could not be made leaves the entry empty, so the next request tries again instead
  // of finding a null node.
  slot->animation = slot->node ? animation : AnimationHandle{};
  slot->age = 0;
  return slot->node;
}

void PartCache::Age(bool expire) {
  for (Entry& e : entries_) {
    if (!e.animation.animation) continue;
    ++e.age;
    // Without expire an entry just grows older and leaves when GetNode needs its place or Clear
    // empties the cache.
    if (expire && e.age > kPartCacheExpiry) {
      ReleaseNodeTree(e.node);
      e = Entry{};
    }
  }
}

void PartCache::Clear() {
  for (Entry& e : entries_) {
    if (e.node) ReleaseNodeTree(e.node);
    e = Entry{};
  }
}

// ---- clip sequence poses ---------------------------------------------------------

void EvaluateClipSequence(const ClipSequence& s, float turn, bool mirror, float t, SlotSet* pose, PartCache* caches,
                          bool layers) {
  if (!s.clipCount || !pose || !caches) return;
  // Past the end the sequence holds its last frame.
  t = std::min(t, LastEnd(s));
  const int c = ClipIndexAt(s, t);
  const Clip& clip = s.clips[c];
  const float sign = mirror ? -1.0f : 1.0f;
  // The lead-in cancels out: this is the rate times the frames since the clip's start, at most its
  // length. Start 10, length 30, lead-in 5, rate 2 and t = 25 give 2 * (5 + 10) = 30.
  const float a = clip.rate * (clip.leadIn + std::min(t - clip.start - clip.leadIn,
                                                      static_cast<float>(clip.length - clip.leadIn)));
  const float h = turn + sign * clip.startHeading;
  const Clip* previous = c > 0 ? &s.clips[c - 1] : nullptr;
  const float previousEnd = previous ? static_cast<float>(previous->start + previous->length) : 0.0f;
  // In the overlap the clip before fades out by its curve; an overlap of no
  // length leaves the newer clip alone.
  SlotSet* temp = previous && t < previousEnd && previous->overlap > 0 ? AllocSlotSet() : nullptr;
  if (temp) {
    // The newer clip goes into temp and the older one into pose, because the fade's last argument
    // is the share of temp.
    SampleClip(clip, a, h, mirror, temp, caches);
    // The curve's argument runs from 0 where the overlap begins to 1 at the older clip's end: end
    // 40, overlap 10 and t = 33 give 0.3. The result w is the older clip's share.
    const float w = BlendCurve(previous->curve, 1.0f - (previousEnd - t) / static_cast<float>(previous->overlap));
    const float ap = (t - previous->start) * previous->rate;
    SampleClip(*previous, ap, turn + HeadingAt(s, static_cast<float>(previous->start + previous->leadIn), mirror),
               mirror, pose, caches);
    CrossFadeSlots(pose, temp, 1.0f - w);
    FreeSlotSet(temp);
  } else {
    SampleClip(clip, a, h, mirror, pose, caches);
  }
  if (layers) EvaluateLayers(s, t, mirror, pose, caches);
}

// ---- the root ------------------------------------------------------------------

void ResetBodySerials() { g_serial = 0; }

void Assign(AnimationController** holder, AnimationController* c) {
  AnimationController* old = *holder;
  // The new reference is taken before the old one is dropped. Assigning the controller already
  // held would otherwise destroy it when this is its last reference.
  AddRef(c);
  *holder = c;
  Release(old);
}

// ---- the body ------------------------------------------------------------------

AnimatedBody::AnimatedBody() : serial_(++g_serial) {
  pose_ = AllocSlotSet();
  // The root lives in the body, not in the controller pool: the pool's
  // reset (a new bank, the match's start) leaves the figure standing, and a
  // full pool never leaves a body without its root.
  root_ = CrossFadeController::Create(rootBlock_);
  // The body's own reference. The destructor does not release it but ends the root by a direct
  // destructor call.
  AddRef(root_);
  constexpr int32_t kMasks[kPartCaches] = {1, 2, 4, 8};
  // Cache 0 serves the body slot, the other three the layer parts; SampleClip and SamplePart pick
  // them by these positions.
  for (int i = 0; i < kPartCaches; ++i) caches_[i].Init(kMasks[i]);
}

AnimatedBody::~AnimatedBody() {
  for (PartCache& c : caches_) c.Clear();
  if (matrices_) MEM_free(matrices_);
  if (pose_) FreeSlotSet(pose_);
  // Its block is the body's own: the pool never takes it back.
  root_->~CrossFadeController();
  root_ = nullptr;
  ClearPending();
  Assign(&current_, nullptr);
}

namespace {

// Whether the pool has taken the controller's block back.
bool Freed(const AnimationController* c) {
  const SequenceInstancePool::Info* info = c ? SequenceInstancePool::Instance().GetInfo(c) : nullptr;
  // A controller the pool has no record of counts as not freed.
  return info && info->type == 0;
}

}  // namespace

AnimationController* AnimatedBody::Current() const { return Freed(current_) ? nullptr : current_; }

void AnimatedBody::ForgetFreed() {
  root_->ForgetFreed();
  // Cleared without Release: the block is already the pool's again, and a release would write a
  // count into memory the body no longer holds.
  if (Freed(current_)) current_ = nullptr;
  if (Freed(pending_.controller)) pending_.controller = nullptr;
}

void AnimatedBody::ClearPending() {
  // Drops the reference first; resetting the struct alone would lose the pointer with its count
  // still raised.
  Assign(&pending_.controller, nullptr);
  pending_ = Pending{};
}

void AnimatedBody::SetPosition(const float* at) {
  if (root_) root_->SetPosition(at);
}

const float* AnimatedBody::GetPosition() const {
  static const float kOrigin[3] = {0, 0, 0};
  return root_ ? root_->position : kOrigin;
}

float AnimatedBody::GetHeading() const { return root_ ? WrapTurn(root_->heading) : 0.0f; }

float AnimatedBody::GetRootAngle() const { return root_ ? root_->PlayHeading() : 0.0f; }

void AnimatedBody::SetHeading(float h) {
  if (root_) root_->SetHeading(h);
}

void AnimatedBody::PlaySequence(AnimationController* c, ChooserFn chooser, void* data, uint32_t userWord,
                                bool adopt) {
  chooser_ = chooser;
  Assign(&current_, c);
  // Unlike PlayNode this does not look at choosing_: it reaches the root at once even when called
  // from inside a chooser.
  if (root_) root_->PlayImmediate(c, adopt);
  chooserData_ = data;
  userWord_ = userWord;
}

const Sequence* AnimatedBody::PlayNode(AnimationController* c, float playHeading, float blendFrames,
                                                  ChooserFn chooser, void* data, uint32_t userWord, int32_t curve) {
  const float h = WrapTurn(playHeading);
  // Called from inside a chooser, the request is parked and a later call replaces it. ChooseNext
  // plays it if the chooser returns no controller itself.
  if (choosing_) {
    Assign(&pending_.controller, c);
    pending_.heading = h;
    pending_.blendFrames = blendFrames;
    pending_.chooser = chooser;
    pending_.data = data;
    pending_.userWord = userWord;
    pending_.curve = curve;
    return c ? c->GetSequence() : nullptr;
  }
  // Nothing to play keeps what plays.
  if (!c) return nullptr;
  chooser_ = chooser;
  Assign(&current_, c);
  if (root_) root_->Play(c, h, blendFrames, curve);
  userWord_ = userWord;
  chooserData_ = data;
  return c->GetSequence();
}

void AnimatedBody::Update(float dt, bool choose) {
  caches_[0].Age(false);
  // The layer caches expire, the body cache does not. Advance runs Update twice, so ages rise by
  // two for one step.
  for (int i = 1; i < kPartCaches; ++i) caches_[i].Age(true);
  ForgetFreed();
  // Half of a split step is often 0; the root is then left alone while the rest of the update
  // still runs.
  if (dt > 0.0f) root_->Update(dt);
  if (!choose) {
    // The call without choosing is the last one of an Advance, so the frame's matrices are closed
    // once per step.
    EndFrame();
    return;
  }
  if (endReached_) ChooseNext();
}

AnimationController** DefaultChooser(AnimationController** out, AnimatedBody*, AnimationController* current, float*,
                                     float*, int32_t*, Chooser*, void*) {
  *out = nullptr;
  if (current) current->MakeNext(out);
  return out;
}

bool AnimatedBody::SetPendingChooser(ChooserFn chooser, void* data) {
  // Works only while a chooser runs and after it has parked a controller through PlayNode;
  // otherwise nothing changes and the answer is false.
  if (!choosing_ || !pending_.controller) return false;
  pending_.chooser = chooser;
  pending_.data = data;
  return true;
}

void AnimatedBody::ChooseNext() {
  if (!current_) return;
  float heading = GetHeading();
  float blendFrames = current_->GetBlendOutFrames();
  int32_t curve = current_->GetBlendCurve();
  Chooser next;
  AnimationController* chosen = nullptr;
  void* data = chooserData_;
  uint32_t userWord = userWord_;
  if (chooser_) {
    choosing_ = true;
    // Drops what an earlier choice left parked, so that only a request made by this chooser can be
    // picked up below.
    ClearPending();
    AnimationController* out = nullptr;
    // The chooser may overwrite the heading, blend length and curve, which start from the current
    // controller's values, and names its successor in next.
    AnimationController** result = chooser_(&out, this, current_, &heading, &blendFrames, &curve, &next, data);
    chosen = result ? *result : nullptr;
    // Must be cleared before PlayNode below, which would otherwise park the chosen controller
    // instead of playing it.
    choosing_ = false;
    if (!chosen && pending_.controller) {
      blendFrames = pending_.blendFrames;
      heading = pending_.heading;
      next.fn = pending_.chooser;
      data = pending_.data;
      userWord = pending_.userWord;
      chosen = pending_.controller;
      // ClearPending drops the parked reference, so chosen needs one of its own; the Release at
      // the end pays it back.
      AddRef(chosen);
      curve = pending_.curve;
      ClearPending();
    }
  }
  if (!chosen) defaultChooser_(&chosen, this, current_, &heading, &blendFrames, &curve, &next, data);
  // Set here too because PlayNode returns early on a null controller and would leave the old
  // chooser in place.
  chooser_ = next.fn;
  PlayNode(chosen, heading, blendFrames, next.fn, data, userWord, curve);
  Release(chosen);
}

float AnimatedBody::GetCurrentNodeTime() const {
  const AnimationController* c = Current();
  return c ? c->GetTime() : 0.0f;
}

int AnimatedBody::GetSequenceNodeFlag() const {
  const AnimationController* c = Current();
  if (!c || c->GetType() != ANIMCTRL_SEQUENCENODE) return 0;
  const auto* node = dynamic_cast<const SequenceNodeController*>(c);
  return node && node->Mirrored() ? 1 : 0;
}

const Sequence* AnimatedBody::GetCurrentSequence() const {
  const AnimationController* c = Current();
  return c ? c->GetSequence() : nullptr;
}

bool AnimatedBody::IsCurrentNodeType4() const {
  const AnimationController* c = Current();
  return c && c->GetType() == ANIMCTRL_RECEIVE;
}

AnimationController* AnimatedBody::GetCurrentNodeIfType4(AnimationController** out) const {
  AnimationController* c = IsCurrentNodeType4() ? Current() : nullptr;
  // One reference is taken for the caller to release, although the pointer is given both through
  // out and as the result.
  AddRef(c);
  if (out) *out = c;
  return c;
}

void AnimatedBody::SplitAdvance(float dt) {
  // A controller held past its end has nothing left to split off: the
  // whole step is its own.
  ForgetFreed();
  const float r = current_ ? std::max(current_->GetTimeRemaining(), 0.0f) : ANIMCTRL_NEVER_ENDS;
  // With 0.3 left and dt = 1 the step splits into 0.3 up to the end and 0.7 for the follower. An
  // end falling exactly on dt is not reached yet: the next step finds 0 left and splits there.
  if (r < dt) {
    split_[0] = r;
    split_[1] = dt - r;
    endReached_ = true;
  } else {
    split_[0] = 0.0f;
    split_[1] = dt;
    endReached_ = false;
  }
}

void AnimatedBody::Advance(float dt) {
  SplitAdvance(dt);
  // Runs the old controller to its end and starts the follower, which the second call moves by the
  // remainder. A follower shorter than that remainder waits for the next Advance to be replaced.
  Update(split_[0], true);
  Update(split_[1], false);
}

namespace {

// Whether the evaluation posed anything. A body playing nothing with
// animation (no controller, a sequence without clips) stands in the
// figure's rest pose, whose root faces +z: it is turned to the body's
// heading, as the played poses are, so the hands and limbs the match reads
// stand where the body faces.
bool Posed(const SlotSet& slots) {
  for (const PoseTree* t : slots.slots)
    if (t) return true;
  return false;
}

}  // namespace

SlotSet* AnimatedBody::EvaluatePose(uint32_t flags) {
  if (!pose_) return nullptr;
  // The slot set is reused, so trees of an earlier evaluation go first. The caller gets the body's
  // own set, valid until the next evaluation or ClearPose.
  ReleaseSlots(pose_);
  if (root_) root_->Evaluate(pose_, caches_, flags);
  return pose_;
}

void AnimatedBody::ClearPose() { ReleaseSlots(pose_); }

const float* AnimatedBody::GetMatrices(uint32_t flags) {
  AnimationManager* m = GetAnimationManager();
  if (!m || !m->HasFigure()) return nullptr;
  // Allocated at first use and kept until the body is destroyed. The returned pointer stays the
  // same and the next call overwrites its contents.
  if (!matrices_)
    matrices_ = static_cast<float*>(MEM_alloc("AnimatedBody matrices", sizeof(float) * 16 * kPoseBones, 0));
  PoseRecord* record = matrices_ ? AllocPoseRecord() : nullptr;
  if (!record) return nullptr;
  m->ResetBoneRecords(record);
  bool posed = false;
  if (SlotSet* pose = EvaluatePose(flags)) {
    // Read before ClearPose empties the slots, after which any pose would look like none.
    posed = Posed(*pose);
    EvaluateSlots(pose, record, (flags & 1) != 0, 0.0f);
    ClearPose();
  }
  if (!posed) TurnRoot(record, GetHeading());
  m->ComputeBoneMatrices(record, matrices_, kPoseBones, kPoseBones);
  FreePoseRecord(record);
  return matrices_;
}

PoseRecord* AnimatedBody::EvaluateRecord() {
  AnimationManager* m = GetAnimationManager();
  if (!m || !m->HasFigure()) return nullptr;
  // The record passes to the caller, who must give it back with FreePoseRecord; null means there
  // is no figure or no record to be had.
  PoseRecord* record = AllocPoseRecord();
  if (!record) return nullptr;
  m->ResetBoneRecords(record);
  bool posed = false;
  if (SlotSet* pose = EvaluatePose(0)) {
    posed = Posed(*pose);
    EvaluateSlots(pose, record, false, 0.05f);
    ReleaseSlots(pose);
  }
  if (!posed) TurnRoot(record, GetHeading());
  return record;
}

void AnimatedBody::ComputePose(BodyMatrices* out, bool look) {
  if (PoseRecord* record = EvaluateRecord()) {
    // The look turns the bones in the record, so it has to come before the palette is computed
    // from them.
    if (look && root_) LookAtWords(record->bones, root_->LookAt(0), root_->LookAt(1));
    GetAnimationManager()->ComputeBodyPalette(record, GetPosition(), &out->m[0][0]);
    FreePoseRecord(record);
    return;
  }
  // Without the figure the bones stand at the root.
  for (auto& m : out->m) {
    std::memset(m, 0, sizeof m);
    // An identity matrix with the body's position in elements 12 to 14.
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    m[12] = GetPosition()[0], m[13] = GetPosition()[1], m[14] = GetPosition()[2];
  }
}

const BodyMatrices* AnimatedBody::GetPoseMatrices() {
  // Computed once per frame: a move or a new controller after the first call does not show until
  // EndFrame has cleared this_.
  if (this_) return this_;
  ComputePose(&frames_[0]);
  this_ = &frames_[0];
  return this_;
}

void AnimatedBody::EndFrame() {
  if (this_) {
    // Copied rather than pointed to, since the next GetPoseMatrices writes into frames_[0] again.
    // If nobody asked for matrices in this frame there is no previous pose either.
    frames_[1] = *this_;
    previous_ = &frames_[1];
  } else {
    previous_ = nullptr;
  }
  this_ = nullptr;
}

void AnimatedBody::ViewPoseMatrices(BodyMatrix out[26]) {
  // A local block keeps the look's turn out of the matrices cached for the frame.
  BodyMatrices seen;
  ComputePose(&seen, true);
  std::memcpy(out, seen.m, sizeof seen.m);
}

void AnimatedBody::ViewPoseMatricesAt(const float* place, BodyMatrix out[26]) {
  if (!root_) {
    ViewPoseMatrices(out);
    return;
  }
  // The root and its current controller stand at the place for the look
  // only.
  float own[3], current[3] = {0, 0, 0};
  std::memcpy(own, root_->position, sizeof own);
  AnimationController* c = root_->Current();
  // Saved apart from the root's position, because the two may differ and each gets its own back.
  if (c) std::memcpy(current, c->GetPosition(), sizeof current);
  root_->SetPosition(place);
  ViewPoseMatrices(out);
  // The base version puts back the root's position alone; the controller's own is restored on the
  // next line.
  root_->AnimationController::SetPosition(own);
  if (c) c->SetPosition(current);
}

uint32_t AnimatedBody::SaveState(uint8_t** cursor, uint32_t* bytes, uint32_t room) {
  return root_ ? root_->SaveState(cursor, bytes, room) : 0;
}

void AnimatedBody::GetBoneTransform(int bone, const float* point, float* out, uint32_t) {
  static const float kOrigin[3] = {0, 0, 0};
  // Evaluates the whole pose anew on each call instead of using the frame's matrices, so it shows
  // the current state but costs a full evaluation.
  PoseRecord* record = EvaluateRecord();
  if (!record) {
    std::memcpy(out, GetPosition(), 3 * sizeof(float));
    return;
  }
  // A null point asks for the bone's own origin.
  BoneWorldTransform(record->bones, bone, GetPosition(), point ? point : kOrigin, out, nullptr);
  FreePoseRecord(record);
}

}  // namespace Animation::Bank
// ViewPoseMatrices copies the whole block into the caller's 26 matrices with one memcpy, so a
// difference in size would overrun them or leave some unset.
static_assert(sizeof(BodyMatrix) * 26 == sizeof(Animation::Bank::BodyMatrices::m), "the pose rows and the block differ");
