#include "anim/body.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/blendctrl.h"
#include "anim/clipseq.h"
#include "anim/contactctrl.h"
#include "anim/ctrl_receive.h"
#include "anim/ctrl_trap.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "anim/nodectrl.h"
#include "anim/runupplay.h"
#include "anim/staterecord.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/manager/pose_matrices.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "platform/math.h"
#include "platform/memory.h"

namespace {

// The standing figure of bodies without the manager's figure: each bone's
// point relative to the body's position, the rest placements of the match
// figure (tools/data_be/skeleton/skl.txt) where the capsules hang,
// x to the body's right, y up, z forward (units; a player is about 2 yards
// tall). The ball's capsules hang between these points: head 5-4, chest 4-2,
// belly 2-1; arms 7-9-11 (left) and 13-15-17 (right); legs pelvis 1, hip
// 18/22, knee 19/23, ankle 20/24, toes 21/25. Bone 3 stands at 72, the
// height at which the reach over the ground is that of a standing player.
constexpr float kSkeleton[BODY_BONES][3] = {
    {0, 0, 0},      {0, 44, 0},     {0, 58, 0},    {0, 72, 0},     {0, 80, 0},    {0, 88, 0},    {-6, 44, 0},
    {-15, 76, 0},   {-16, 60, 0},   {-17, 60, 1},  {-17, 52, 2},   {-18, 44, 3},  {6, 44, 0},    {15, 76, 0},
    {16, 60, 0},    {17, 60, 1},    {17, 52, 2},   {18, 44, 3},    {-7, 40, 0},   {-8, 23, 2},   {-8, 5, 0},
    {-8, 3, 10},    {7, 40, 0},     {8, 23, 2},    {8, 5, 0},      {8, 3, 10},
};

}  // namespace

// ---- AnimatedBody ----------------------------------------------------------

AnimatedBody::AnimatedBody() : root_(Animation::Bank::CrossFadeController::Create(rootBlock_)) {
  constexpr int32_t kMasks[Animation::Bank::kPartCaches] = {1, 2, 4, 8};
  for (int i = 0; i < Animation::Bank::kPartCaches; ++i) caches_[i].Init(kMasks[i]);
}

AnimatedBody::AnimatedBody(const AnimatedBody& other) : AnimatedBody() { *this = other; }

AnimatedBody& AnimatedBody::operator=(const AnimatedBody& other) {
  if (this == &other) return *this;
  std::memcpy(position_, other.position_, sizeof position_);
  heading_ = other.heading_;
  *root_ = *other.root_;
  onEnd_ = other.onEnd_;
  endContext_ = other.endContext_;
  endFrame_ = other.endFrame_;
  record_ = other.record_;
  recordPosed_ = other.recordPosed_;
  std::memcpy(pose_, other.pose_, sizeof pose_);
  std::memcpy(cached_, other.cached_, sizeof cached_);
  poseValid_ = other.poseValid_;
  evaluatedThisFrame_ = other.evaluatedThisFrame_;
  cachedValid_ = other.cachedValid_;
  for (Animation::Bank::PartCache& c : caches_) c.Clear();
  return *this;
}

AnimatedBody::~AnimatedBody() {
  for (Animation::Bank::PartCache& c : caches_) c.Clear();
  Animation::FreeSlotSet(slots_);
}

namespace {

// Whether the controller plays something with animation to pose: a clip
// sequence whose clip at its time has one, or a blend set whose first
// member's first clip has one.
bool Posable(const Animation::AnimationController* c) {
  using Animation::Bank::ClipSequence;
  const Animation::Bank::Sequence* s = c ? c->GetSequence() : nullptr;
  if (!s) return false;
  if (s->GetKind() == Animation::Bank::KIND_CLIP) {
    const auto* clip = static_cast<const ClipSequence*>(s);
    return clip->clipCount && clip->clips[Animation::Bank::ClipIndexAt(*clip, c->GetTime())].handle;
  }
  if (const Animation::Bank::DirectionBlendSet* set = Animation::Bank::AsDirectionSet(s)) {
    // A locomotion set poses when its first speed set's first cycle has a
    // clip.
    const Animation::Bank::SpeedBlendSet* speeds = set->entryCount && set->entries ? set->entries[0].set : nullptr;
    const Animation::Bank::ClipSequence* cycle =
        speeds && speeds->entryCount && speeds->entries ? speeds->entries[0].sequence : nullptr;
    return cycle && cycle->clipCount && cycle->clips[0].handle;
  }
  if (s->GetKind() != Animation::Bank::KIND_VALUE_BLEND && s->GetKind() != Animation::Bank::KIND_FRAME_BLEND)
    return false;
  const Animation::Bank::Sequence* first = s->GetMember(0);
  if (!first || first->GetKind() != Animation::Bank::KIND_CLIP) return false;
  const auto* clip = static_cast<const ClipSequence*>(first);
  return clip->clipCount && clip->clips[0].handle;
}

bool SlotsPosed(const Animation::SlotSet* slots) {
  for (const Animation::PoseTree* t : slots->slots)
    if (t) return true;
  return false;
}

// Hands the body's place and heading to the root for one evaluation and puts
// back everything the hand-over wrote when it goes: a pose is a read of the
// animation, and the match's later steps must not see whether anyone (the
// match's contacts, a drawn frame) asked for one.
class PoseHandOver {
 public:
  PoseHandOver(Animation::Bank::CrossFadeController* root, const float* position, float heading)
      : root_(root), current_(root->Current()), previous_(root->Previous()) {
    std::memcpy(rootPosition_, root_->GetPosition(), sizeof rootPosition_);
    rootFacing_ = root_->GetFacing();
    if (current_) {
      std::memcpy(currentPosition_, current_->GetPosition(), sizeof currentPosition_);
      currentFacing_ = current_->GetFacing();
    }
    if (previous_) previousFacing_ = previous_->GetFacing();
    // The root faces the body's heading; the one fading out keeps the
    // difference it had.
    root_->SetPosition(position);
    root_->SetHeading(heading);
  }
  ~PoseHandOver() {
    root_->AnimationController::SetPosition(rootPosition_);
    root_->RestoreFacing(rootFacing_);
    if (current_) {
      current_->SetPosition(currentPosition_);
      current_->RestoreFacing(currentFacing_);
    }
    if (previous_) previous_->RestoreFacing(previousFacing_);
  }
  PoseHandOver(const PoseHandOver&) = delete;
  PoseHandOver& operator=(const PoseHandOver&) = delete;

 private:
  Animation::Bank::CrossFadeController* root_;
  Animation::AnimationController* current_;
  Animation::AnimationController* previous_;
  float rootPosition_[3] = {0, 0, 0};
  float currentPosition_[3] = {0, 0, 0};
  Animation::AnimationController::Facing rootFacing_, currentFacing_, previousFacing_;
};

}  // namespace

bool AnimatedBody::PosePlayed() {
  root_->ForgetFreed();
  Animation::AnimationController* current = root_->Current();
  Animation::AnimationController* fading = root_->FadeWeight() > 0.0f ? root_->Previous() : nullptr;
  const bool currentPosed = Posable(current), fadingPosed = Posable(fading);
  if (!currentPosed && !fadingPosed) return false;
  if (!slots_) slots_ = Animation::AllocSlotSet();
  if (!slots_) return false;
  const PoseHandOver handOver(root_, position_, heading_);
  Animation::ReleaseSlots(slots_);
  if (currentPosed && (fadingPosed || !fading)) {
    // Both pose (the root weighs them by the fade's curve), or the current
    // one alone.
    root_->Evaluate(slots_, caches_, 0);
    const bool posed = SlotsPosed(slots_);
    if (posed) Animation::EvaluateSlots(slots_, &record_, false, 0.05f);
    Animation::ReleaseSlots(slots_);
    return posed;
  }
  // One side of the fade plays nothing with animation: it stands at rest,
  // as a body playing it alone does, and the other is blended over the
  // rest pose at its own weight.
  Animation::AnimationController* posable = currentPosed ? current : fading;
  posable->Evaluate(slots_, caches_, 0);
  Animation::PoseRecord* posed = SlotsPosed(slots_) ? Animation::AllocPoseRecord() : nullptr;
  if (posed) {
    Animation::GetAnimationManager()->ResetBoneRecords(posed);
    Animation::EvaluateSlots(slots_, posed, false, 0.05f);
    Animation::TurnRoot(&record_, heading_);
    const float weight = currentPosed ? 1.0f - root_->FadeWeight() : root_->FadeWeight();
    Animation::BlendPoseRecords(&record_, &record_, posed, weight, 0, Animation::kPoseBones - 1);
    Animation::FreePoseRecord(posed);
  }
  Animation::ReleaseSlots(slots_);
  return posed != nullptr;
}

void AnimatedBody::GetBonePosition(int bone, const float* offset, float* out) {
  const float zero[3] = {0, 0, 0};
  const float* o = offset ? offset : zero;
  const BodyMatrix* pose = GetPoseMatrices();
  if (recordPosed_) {
    Animation::BoneWorldTransform(record_.bones, bone, position_, o, out, nullptr);
    return;
  }
  const float* m = pose[bone < 0 || bone >= BODY_BONES ? 0 : bone].m;
  for (int k = 0; k < 3; ++k) out[k] = o[0] * m[k] + o[1] * m[4 + k] + o[2] * m[8 + k] + m[12 + k];
}

void AnimatedBody::SetPosition(const float* p) {
  position_[0] = p[0];
  position_[1] = p[1];
  position_[2] = p[2];
  poseValid_ = false;
}

const BodyMatrix* AnimatedBody::GetPoseMatrices() {
  if (!poseValid_ && Animation::BodiesUseFigure()) {
    // The played sequence's pose, else the rest pose with its root turned
    // to the heading, placed at the position.
    const Animation::AnimationManager* m = Animation::GetAnimationManager();
    m->ResetBoneRecords(&record_);
    if (!PosePlayed()) Animation::TurnRoot(&record_, heading_);
    m->ComputeBodyPalette(&record_, position_, pose_[0].m);
    recordPosed_ = true;
    poseValid_ = true;
    evaluatedThisFrame_ = true;
  }
  if (!poseValid_) {
    recordPosed_ = false;
    const float s = MATH_sinrev(heading_), c = MATH_cosrev(heading_);
    // Row vectors: local x (right) -> (c, 0, -s), local z (forward) -> (s, 0, c).
    for (int b = 0; b < BODY_BONES; ++b) {
      const float* l = kSkeleton[b];
      float* m = pose_[b].m;
      const float rows[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0,
                              position_[0] + l[0] * c + l[2] * s, position_[1] + l[1],
                              position_[2] - l[0] * s + l[2] * c, 1};
      std::memcpy(m, rows, sizeof rows);
    }
    poseValid_ = true;
    evaluatedThisFrame_ = true;
  }
  return pose_;
}

void AnimatedBody::ViewPoseMatrices(BodyMatrix out[BODY_BONES]) {
  // The match's pose of the frame stays as the match saw it: a look must
  // not decide what its next request reads (a cached pose gone stale by a
  // move, the record a bone position reads, whether the frame saw a pose).
  const Animation::PoseRecord record = record_;
  BodyMatrix pose[BODY_BONES];
  std::memcpy(pose, pose_, sizeof pose);
  const bool recordPosed = recordPosed_, poseValid = poseValid_, evaluated = evaluatedThisFrame_;
  poseValid_ = false;
  std::memcpy(out, GetPoseMatrices(), sizeof pose);
  record_ = record;
  std::memcpy(pose_, pose, sizeof pose);
  recordPosed_ = recordPosed;
  poseValid_ = poseValid;
  evaluatedThisFrame_ = evaluated;
}

uint32_t AnimatedBody::SaveState(uint8_t** cursor, uint32_t* bytes, uint32_t room) {
  root_->ForgetFreed();
  const PoseHandOver handOver(root_, position_, heading_);
  return root_->SaveState(cursor, bytes, room);
}

const BodyMatrix* AnimatedBody::GetCachedPoseMatrices() const { return cachedValid_ ? cached_ : nullptr; }

Animation::AnimationController* AnimatedBody::GetCurrent() const {
  root_->ForgetFreed();
  return root_->Current();
}

const Animation::Bank::Sequence* AnimatedBody::GetCurrentSequence() const {
  const Animation::AnimationController* c = GetCurrent();
  return c ? c->GetSequence() : nullptr;
}

Animation::AnimationController* AnimatedBody::GetPlaySequence() const {
  Animation::AnimationController* c = GetCurrent();
  return c && c->GetType() == Animation::ANIMCTRL_PLAYSEQUENCE ? c : nullptr;
}

Animation::AnimController* AnimatedBody::GetController() const { return Animation::StandInOf(GetCurrent()); }

void AnimatedBody::SetController(Animation::AnimationController* controller, float newHeading, float blend) {
  Animation::AnimationController* current = GetCurrent();
  if (controller && controller == current) return;
  onEnd_ = nullptr;
  endContext_ = nullptr;
  if (controller) heading_ = Animation::WrapTurn(newHeading);
  if (Animation::AnimController* c = Animation::StandInOf(controller)) c->rootHeading = heading_;
  // The match aims a contact by the played sequence's pose: its fade ends
  // by the contact, so the limb is the sequence's own when it meets the
  // ball.
  const float toContact = Animation::FramesToContact(controller);
  if (toContact >= 0.0f && blend > toContact) blend = toContact;
  root_->SetPosition(position_);
  root_->Play(controller, controller ? heading_ : root_->GetHeading(), controller ? blend : 0.0f, 0);
  poseValid_ = false;
}

void AnimatedBody::SetEndCallback(void (*onEnd)(void* context), void* context, float atFrame) {
  onEnd_ = onEnd;
  endContext_ = context;
  endFrame_ = atFrame;
}

void AnimatedBody::CheckEnd() {
  const Animation::AnimationController* c = GetCurrent();
  if (!onEnd_ || !c) return;
  if (endFrame_ >= 0.0f ? c->GetTime() < endFrame_ : c->GetTimeRemaining() > 0.0f) return;
  void (*onEnd)(void*) = onEnd_;
  onEnd_ = nullptr;  // once
  onEnd(endContext_);
}

void AnimatedBody::EndFrame() {
  // The last pose evaluated in the frame is kept, even when the body moved
  // after it (separation, pushes): the ball's swept test wants the limbs
  // where they were seen.
  cachedValid_ = evaluatedThisFrame_;
  if (evaluatedThisFrame_) std::memcpy(cached_, pose_, sizeof pose_);
  evaluatedThisFrame_ = false;
  poseValid_ = false;
  caches_[0].Age(false);
  for (int i = 1; i < Animation::Bank::kPartCaches; ++i) caches_[i].Age(true);
}

// ---- PlayerBody ------------------------------------------------------------

const float* KinematicBody::GetFacingVector() {
  facingVector[0] = MATH_sinrev(heading_) * speed;
  facingVector[1] = 0.0f;
  facingVector[2] = MATH_cosrev(heading_) * speed;
  return facingVector;
}

void KinematicBody::SetFacingRequest(float h) { facingRequest = Animation::WrapTurn(h); }

void KinematicBody::SetLookAtTarget(const float* point, bool useHead, float, float) {
  lookAt[0] = point[0];
  lookAt[1] = point[1];
  lookAt[2] = point[2];
  headTracking = useHead;
}

void KinematicBody::SetMoveParameters(float dx, float dz, float time, uint8_t glide) {
  const float f = time < 1.0f ? 1.0f : time;
  offsetVelocity[0] = dx / f;
  offsetVelocity[1] = 0.0f;
  offsetVelocity[2] = dz / f;
  offsetTime = f;
  offsetGlide = glide;
}

void KinematicBody::RestartMovement(bool restart) {
  hasMoveTarget = false;
  if (restart) SetController(nullptr, heading_, 0.0f);
}

void KinematicBody::RestartIfSequenceNode() {
  if (GetCurrentSequence()) SetController(nullptr, heading_, 0.0f);
}

void KinematicBody::SetTargetPosition(const float* target, uint8_t mode) {
  targetPosition[0] = target[0];
  targetPosition[1] = 0.0f;
  targetPosition[2] = target[2];
  arrival = mode;
  hasMoveTarget = true;
}

void KinematicBody::ApplyOffset() {
  constexpr float kGlideSlowing = 0.5f, kStill = 0.1f;
  float u = 1.0f;  // the tick
  if (offsetTime > 0.0f) {
    const float t = offsetTime < 1.0f ? offsetTime : 1.0f;
    position_[0] += t * offsetVelocity[0];
    position_[2] += t * offsetVelocity[2];
    offsetTime -= 1.0f;
    // The glide takes what is left of the tick.
    u = 1.0f - t;
  }
  if (offsetGlide && u > 0.0f) {
    const float slow = u * kGlideSlowing;
    for (int k : {0, 2}) {
      float& v = offsetVelocity[k];
      v = std::fabs(v) > slow ? (v > 0.0f ? v - slow : v + slow) : 0.0f;
      position_[k] += u * v;
    }
    if (std::fabs(offsetVelocity[0]) < kStill && std::fabs(offsetVelocity[2]) < kStill) offsetGlide = 0;
  }
}

void KinematicBody::Step(bool carried) {
  ApplyOffset();
  const float turnStep = speed > BODY_TURN_SPEED ? BODY_TURN_FAST : BODY_TURN_SLOW;
  if (!hasMoveTarget) {
    speed = speed > acceleration ? speed - acceleration : 0.0f;
    heading_ = Animation::TurnTowards(heading_, facingRequest, turnStep);
    if (carried) return;
    position_[0] += MATH_sinrev(heading_) * speed;
    position_[2] += MATH_cosrev(heading_) * speed;
    return;
  }
  const float dx = targetPosition[0] - position_[0], dz = targetPosition[2] - position_[2];
  const float distance = MATH_sqrt(dx * dx + dz * dz);
  if (distance > 0.0f) {
    facingRequest = Animation::WrapTurn(MATH_atan2rev(dx, dz));
    heading_ = Animation::TurnTowards(heading_, facingRequest, turnStep);
  }
  float wanted = requestedSpeed > 0.0f ? (requestedSpeed < topSpeed ? requestedSpeed : topSpeed) : 0.0f;
  if (arrival == 1) {
    // The speed from which braking by the acceleration limit stops on the
    // target.
    const float braking = MATH_sqrt(2.0f * acceleration * distance);
    if (braking < wanted) wanted = braking;
  }
  if (speed < wanted)
    speed = speed + acceleration < wanted ? speed + acceleration : wanted;
  else if (speed > wanted)
    speed = speed - acceleration > wanted ? speed - acceleration : wanted;
  if (distance <= speed) {
    if (!carried) {
      position_[0] = targetPosition[0];
      position_[2] = targetPosition[2];
    }
    speed = 0.0f;
    hasMoveTarget = false;
    return;
  }
  if (carried) return;
  position_[0] += MATH_sinrev(heading_) * speed;
  position_[2] += MATH_cosrev(heading_) * speed;
}

// ---- controllers -----------------------------------------------------------

namespace Animation {

static_assert(sizeof(AnimController) <= ANIMPOOL_BLOCKBYTES, "a stand-in controller outgrows its pool block");

namespace {
// The record of a controller that has been released: what a block holds
// between its controllers.
const AnimController& Blank() {
  static const AnimController blank;
  return blank;
}
}  // namespace

AnimController::~AnimController() {
  AnimationController* inner = child;
  *this = Blank();
  Release(inner);
}

void AnimController::Update(float frames) {
  previousTime = time;
  time += rate * frames;
}

void AnimController::Start(const float* at, float startHeading) {
  SetPosition(at);
  heading = startHeading;
}

void AnimController::Evaluate(void* pose, void* partCaches, uint32_t) {
  if (!sequence || sequence->GetKind() != Bank::KIND_CLIP) return;
  const auto* s = static_cast<const Bank::ClipSequence*>(sequence);
  if (!s->clipCount || !s->clips[Bank::ClipIndexAt(*s, time)].handle) return;
  // The kinematic body keeps its heading: the sequence's own turn since
  // its start is taken back.
  const float turn = heading - Bank::TurnBetween(*s, 0.0f, time, mirrored);
  Bank::EvaluateClipSequence(*s, turn, mirrored, time, static_cast<SlotSet*>(pose),
                             static_cast<Bank::PartCache*>(partCaches), false);
}

float AnimController::GetPhase() const {
  return sequence ? WrapPhase(time / static_cast<float>(sequence->GetDuration())) : 0.0f;
}

bool AnimController::GetSequenceId(uint32_t* out) const {
  if (!sequence) return false;
  if (out) *out = static_cast<uint32_t>(sequence->Index());
  return true;
}

float AnimController::GetTimeRemaining() const {
  const float left = RemainingTime(this);
  return left >= 1.0e9f ? ANIMCTRL_NEVER_ENDS : left;
}

void AnimController::WriteState(uint8_t** cursor, uint32_t* bytes) {
  // The clip record of the sequence it plays, at the turn its pose is
  // evaluated at; a stand-in playing anything else poses nothing.
  if (!sequence || sequence->GetKind() != Bank::KIND_CLIP) {
    WriteNothingState(cursor, bytes);
    return;
  }
  if (cursor && *cursor) {
    const auto* s = static_cast<const Bank::ClipSequence*>(sequence);
    PutStateWord(*cursor, sequence->id);
    PutStateWord(*cursor + 4, mirrored ? 1 : 0);
    PutStateFloat(*cursor + 8, time);
    PutStateFloat(*cursor + 12, heading - Bank::TurnBetween(*s, 0.0f, time, mirrored));
    *cursor += STATE_CLIP_BYTES;
  }
  if (bytes) *bytes += STATE_CLIP_BYTES;
}

bool AnimController::IsFromBank(const SequenceBank*) const { return sequence != nullptr; }

void SetControllerType(AnimController* c, int type) {
  c->type = type;
  SequenceInstancePool::SetType(c, type);
}

void AbandonBlock(AnimController* block) {
  if (block && block->refs == 0 && block->type == 0) delete block;
}

AnimController* SequenceInstancePool::Alloc(void*, int) {
  void* block = Instance().Alloc(ANIMCTRL_UNTYPED);
  return block ? new (block) AnimController() : nullptr;
}

int SequenceInstancePool::InUse() { return Instance().InUseCount(); }

void SequenceInstancePool::Reset() {
  // Holders that outlive a reset read a blank record in their block, not
  // the controller it held.
  SequenceInstancePool& pool = Instance();
  if (pool.BlockSize() >= sizeof(AnimController))
    for (int i = 0; i < pool.BlockCount(); ++i) new (pool.BlockAt(i)) AnimController(Blank());
  pool.Init(ANIMPOOL_BLOCKS, ANIMPOOL_BLOCKBYTES);
}

AnimController* StartRecord(AnimController* block, int type, const Bank::Sequence* sequence) {
  if (!block) return nullptr;
  SetControllerType(block, type);
  block->refs = 0;
  block->sequence = sequence;
  block->turnOffset = 0.0f;
  block->speed = 0.0f;
  block->time = 0.0f;
  block->previousTime = -1.0f;
  block->rate = 1.0f;
  return block;
}

AnimationController* ClipNode(const Bank::Sequence* s, float rate) {
  if (!s || s->GetKind() != Bank::KIND_CLIP) return nullptr;
  return Bank::SequenceNodeController::Make(static_cast<const Bank::ClipSequence*>(s), rate, 0.0f, false);
}

bool IsClipNode(const AnimationController* c) { return dynamic_cast<const Bank::SequenceNodeController*>(c) != nullptr; }

AnimController* SequenceNodeController(AnimController* block, const Bank::Sequence* sequence, float rate, float startTime,
                                       int flag) {
  if (!StartRecord(block, ANIMCTRL_SEQUENCENODE, sequence)) return nullptr;
  block->rate = rate;
  block->time = startTime;
  block->previousTime = startTime - rate;
  block->endFrame = flag == 1 && sequence ? static_cast<float>(sequence->GetDuration()) : -1.0f;
  return block;
}

AnimController* ContactController(AnimController* block, const Bank::Sequence* sequence,
                                  void (*onContact)(AnimController* node, void* context), void* context) {
  if (!block) return nullptr;
  SequenceNodeController(block, sequence, 1.0f, 0.0f, 0);
  SetControllerType(block, ANIMCTRL_CONTACT);
  const SequenceEvent* contact = sequence ? sequence->FindEventType27() : nullptr;
  block->contactFrame = contact ? static_cast<float>(contact->time) : -1.0f;
  block->onContact = onContact;
  block->contactContext = context;
  return block;
}

bool BodiesUseFigure() {
  const AnimationManager* m = GetAnimationManager();
  return m && m->HasFigure();
}

void ReleaseNodeTree(AnimatedBody* owner, AnimationController* node) {
  // The one fading out goes with it.
  if (owner && owner->GetCurrent() == node) owner->SetController(nullptr, owner->GetHeading(), 0.0f);
}

namespace {

// The frames from a clock at time t running at the rate to the sequence's
// first contact event at t or later; -1 without one.
float FramesToSequenceContact(const Bank::Sequence* s, float t, float rate) {
  // A stopped clock never reaches it.
  if (!s || !(rate > 0.0f)) return -1.0f;
  float best = -1.0f;
  for (int i = 0; i < s->GetEventCount(); ++i) {
    const SequenceEvent* e = s->GetEvent(i);
    if (e->type != SEQEVENT_CONTACT || static_cast<float>(e->time) < t) continue;
    const float frames = (static_cast<float>(e->time) - t) / rate;
    if (best < 0.0f || frames < best) best = frames;
  }
  return best;
}

}  // namespace

float FramesToContact(const AnimationController* c) {
  if (!c) return -1.0f;
  if (c->GetType() == ANIMCTRL_POKE) {
    const auto* poke = static_cast<const Bank::AnimationControllerType12*>(c);
    const float left = static_cast<float>(poke->WantedFrame()) - poke->GetTime();
    return left >= 0.0f && poke->GetRate() > 0.0f ? left / poke->GetRate() : -1.0f;
  }
  const AnimController* r = StandInOf(const_cast<AnimationController*>(c));
  if (!r) return -1.0f;
  const float own = FramesToSequenceContact(r->sequence, r->time, r->rate);
  const AnimationController* n = r->child;
  const float inner = n ? FramesToSequenceContact(n->GetSequence(), n->GetTime(), n->GetRate()) : -1.0f;
  if (own < 0.0f) return inner;
  return inner < 0.0f || own < inner ? own : inner;
}

const Bank::Sequence* RootMotionSequence(const AnimController* c) {
  // The blends, runs and sets steer the body to their points themselves.
  if (!c || (c->type != ANIMCTRL_SEQUENCENODE && c->type != ANIMCTRL_CONTACT))
    return nullptr;
  if (c->ownRun) return nullptr;
  if (c->rootRun && c->type == ANIMCTRL_SEQUENCENODE) return c->sequence;
  if (c->sequence && c->sequence->FindEventType27()) return c->sequence;
  return nullptr;
}

namespace {

// Where the root motion of s, played by c, stops carrying the body: the
// contact, or a root run's end.
float RootMotionEnd(const AnimController* c, const Bank::Sequence* s) {
  if (c->rootRun && s == c->sequence) return static_cast<float>(s->GetDuration());
  return static_cast<float>(s->FindEventType27()->time);
}

}  // namespace

void RootTravelTo(const AnimController* c, float t, float out[2]) {
  out[0] = out[1] = 0.0f;
  const Bank::Sequence* s = RootMotionSequence(c);
  if (!s) return;
  const float end = RootMotionEnd(c, s);
  const float last = std::fmin(std::fmax(t, 0.0f), end);
  const float rate = c->rate > 0.0f ? c->rate : 1.0f;
  // Step by step as the clock will run, so the sum is the body's own.
  for (float from = c->time; from < last; from += rate) {
    const float t0 = std::fmin(std::fmax(from, 0.0f), end);
    const float t1 = std::fmin(std::fmax(from + rate, 0.0f), end);
    if (!(t1 > t0)) continue;
    float direction = 0.0f, distance = 0.0f;
    Bank::Sequence::MotionBetween(s, t0, t1, &direction, &distance);
    const float way = c->rootHeading + (c->mirrored ? -direction : direction);
    out[0] += MATH_sinrev(way) * distance;
    out[1] += MATH_cosrev(way) * distance;
  }
}

namespace {

// Moves the body by the root motion of the controller's contact sequence
// over its last clock step.
void MoveByRoot(PlayerBody* body, const AnimController* c) {
  const Bank::Sequence* s = RootMotionSequence(c);
  if (!s) return;
  // Up to the contact: after it the body stands where the contact left it.
  const float end = RootMotionEnd(c, s);
  const float t0 = std::fmin(std::fmax(c->previousTime, 0.0f), end);
  const float t1 = std::fmin(std::fmax(c->time, 0.0f), end);
  if (!(t1 > t0)) return;
  float direction = 0.0f, distance = 0.0f;
  Bank::Sequence::MotionBetween(s, t0, t1, &direction, &distance);
  const float way = c->rootHeading + (c->mirrored ? -direction : direction);
  body->Carry(MATH_sinrev(way) * distance, MATH_cosrev(way) * distance);
  // A root run sets the body's pace: it leaves the sequence at it.
  if (c->rootRun) body->speed = distance / (t1 - t0) * (c->rate > 0.0f ? c->rate : 1.0f);
}

// The root run's motion carries the body this tick (its run only turns it
// and sets its pace).
bool RootRunCarries(const AnimController* c) {
  return c && c->rootRun && RootMotionSequence(c) == c->sequence &&
         c->time < static_cast<float>(c->sequence->GetDuration());
}

#ifndef KIVO_ANIMATED_BODY
// Moves the body by a frame-set controller's blended root motion over its
// last clock step, up to the wanted frame (where the members make their
// contact), from the heading the root played it at. (The animated body's
// root takes the node's own place as it steps: the node carries it.)
void MoveByFrameSet(PlayerBody* body, const Bank::AnimationControllerType12* c, float before) {
  const float w = static_cast<float>(c->WantedFrame());
  const float t0 = std::fmin(std::fmax(before, 0.0f), w);
  const float t1 = std::fmin(std::fmax(c->GetTime(), 0.0f), w);
  if (!(t1 > t0)) return;
  float distance = 0.0f, direction = 0.0f;
  c->Set()->MotionBetween(w, t0, t1, 0.0f, c->Mirrored(), &distance, &direction);
  const float way = body->Root()->PlayHeading() + direction;
  body->Carry(MATH_sinrev(way) * distance, MATH_cosrev(way) * distance);
}
#endif

// What a stand-in controller does after the body's step: its inner clip
// steps, the receive node plays its touch (false: it may have handed the
// body another controller, nothing more is done this step), or the root's
// travel moves the body and the end and contact callbacks run, each once.
bool AfterControllerStep(PlayerBody* body, AnimController* c) {
  if (AnimationController* inner = c->child) inner->Update(1.0f);
  if (c->type == ANIMCTRL_RECEIVE) {
    ReceiveNodeAfterStep(body, c);
    return false;
  }
  MoveByRoot(body, c);
  if (c->endFrame >= 0.0f && ControllerPassed(c, c->endFrame) && c->onEnd) {
    void (*onEnd)(void*) = c->onEnd;
    c->onEnd = nullptr;  // once
    onEnd(c->endContext);
  }
  if (c->type == ANIMCTRL_CONTACT && !c->contactPassed && c->contactFrame >= 0.0f &&
      ControllerPassed(c, c->contactFrame)) {
    c->contactPassed = true;  // once
    if (c->onContact) c->onContact(c, c->contactContext);
  }
  return true;
}

}  // namespace

#ifdef KIVO_ANIMATED_BODY

PlayerBody* ConstructMatchBody(void* block) {
  return new (block) Bank::PlayerBody(Bank::AsDirectionSet(SequenceBank::FindByName("PLAYER_WALK_MG")),
                                      Bank::AsDirectionSet(SequenceBank::FindByName("PHASE_MOVEGROUP")));
}

void SetBodyRandom(PlayerBody* body, uint32_t (*random)()) { body->random = random; }

const BodyMatrix* BodyPose(PlayerBody* body) { return body->PoseRows(); }
const BodyMatrix* BodyPreviousPose(const PlayerBody* body) { return body->CachedPoseRows(); }

void ReleaseNodeTree(Bank::PlayerBody* owner, AnimationController* node) {
  if (owner && node && owner->GetCurrent() == node) owner->RestartMovement(true);
}

namespace {

// A stand-in record moves no figure of its own, so the body runs under it
// as the match steers it: its heading turns toward the move target (else
// its facing request) by the turning rates, its pace moves toward the
// speed its steering wants (the request, capped by the top speed and, on
// arrival, by the arrival cap) by its acceleration, and it steps along its
// heading unless the record's root motion carries it (carried). Reaching
// the target within a step's run it stands on it. The record keeps the
// pace, which is what the body reads back as its speed.
void RunUnderStandIn(PlayerBody* body, AnimController* r, bool carried, bool hadTarget) {
  const float* at = body->GetPosition();
  const float dx = body->targetPosition[0] - at[0], dz = body->targetPosition[2] - at[2];
  const float distance = MATH_sqrt(dx * dx + dz * dz);
  float speed = r->speed;
  float toward = body->facingRequest;
  float wanted = 0.0f;
  if (body->hasMoveTarget) {
    if (distance > 0.0f) toward = WrapTurn(MATH_atan2rev(dx, dz));
    wanted = std::fmin(body->desiredSpeed, body->topSpeed);
  }
  const float heading =
      TurnTowards(body->GetHeading(), toward, speed > BODY_TURN_SPEED ? BODY_TURN_FAST : BODY_TURN_SLOW);
  speed = MoveTowards(speed, wanted, body->acceleration);
  if (hadTarget && !body->hasMoveTarget && !body->arrival) {
    // Arrived this step (within a step's run at the pace he had): he stands
    // on the point rather than braking past it.
    if (!carried) {
      const float place[3] = {body->targetPosition[0], at[1], body->targetPosition[2]};
      body->SetPosition(place);
    }
    speed = 0.0f;
  }
  body->Root()->SetHeading(heading);
  body->heading = heading;
  r->speed = body->speed = speed;
  if (!carried && speed > 0.0f) body->Carry(MATH_sinrev(heading) * speed, MATH_cosrev(heading) * speed);
}

}  // namespace

void SplitAdvance(PlayerBody* body, int ticks) {
  for (int t = 0; t < ticks; ++t) {
    // A reception node sets the run (its root motion carries the body); the
    // jostle controller steers its own locomotion, and the body's move
    // target stands aside while it plays.
    AnimationController* steering = body->GetCurrent();
    if (!steering || steering->GetType() != ANIMCTRL_JOSTLE) steering = nullptr;
    bool carried = false;
    if (AnimController* r = body->GetController(); r && r->type == ANIMCTRL_RECEIVE)
      carried = ReceiveNodeDrive(body, r);
    else
      carried = RootRunCarries(r);
    if (steering) body->StopMovement();
    // A clip the match plays (a stand, a signal) gives way to the movement
    // once the match sends the body somewhere: the body runs only through
    // its movement node.
    if (body->hasMoveTarget && body->requestedSpeed > 0.0f && IsClipNode(body->GetCurrent()))
      body->RestartIfSequenceNode();
    AnimController* record = body->GetController();
    const float recordBefore = record ? record->time : 0.0f;
    const bool hadTarget = body->hasMoveTarget;
    // Under a stand-in record no turn move takes over: the match played the
    // record and ends it.
    const uint8_t turnChoice = body->turnChoiceEnabled;
    if (record) body->turnChoiceEnabled = 0;
    // Steering, gait, look and the timed offset, then the clocks (split at
    // the current node's end, where the next one is chosen).
    body->Advance(1.0f);
    body->turnChoiceEnabled = turnChoice;
    if (record && record == body->GetController()) {
      // A stand-in record's step is the whole tick, even when the body
      // split it at the record's end: its end and contact frames are
      // crossed once.
      record->previousTime = recordBefore;
      RunUnderStandIn(body, record, carried, hadTarget);
    }
    RunMoveBody(body);
    if (AnimController* c = body->GetController()) {
      const bool stepped = AfterControllerStep(body, c);
      // A root run leaves the pace it carried him at; the record holds it.
      if (c == body->GetController()) c->speed = body->speed;
      if (!stepped) continue;
    }
    // A poke's frame set (and any bank node with root motion) moved the body
    // itself in the step: the root stands where the node's motion took it.
    body->CheckEnd();
    RunUpHandOver(body);
  }
}

#else

PlayerBody* ConstructMatchBody(void* block) { return new (block) KinematicBody(); }

void SetBodyRandom(PlayerBody*, uint32_t (*)()) {}

const BodyMatrix* BodyPose(PlayerBody* body) { return body->GetPoseMatrices(); }
const BodyMatrix* BodyPreviousPose(const PlayerBody* body) { return body->GetCachedPoseMatrices(); }

void SplitAdvance(PlayerBody* body, int ticks) {
  for (int t = 0; t < ticks; ++t) {
    // A reception node sets the run; its root motion carries the body.
    bool carried = false;
    // The jostle controller steers its own locomotion: it carries the body,
    // whose own run and move target stand aside while it plays.
    AnimationController* steering = body->GetCurrent();
    if (!steering || steering->GetType() != ANIMCTRL_JOSTLE) steering = nullptr;
    if (AnimController* r = body->GetController(); r && r->type == ANIMCTRL_RECEIVE)
      carried = ReceiveNodeDrive(body, r);
    else
      carried = RootRunCarries(r);
    if (RunCarries(body)) carried = true;
    if (steering)
      body->StopMovement();
    else
      body->Step(carried);
    AnimationController* current = body->GetCurrent();
    const float before = current ? current->GetTime() : 0.0f;
    // The kinematics steer a locomotion node: it stands where the body
    // stands, faces and travels along the body's heading at the body's
    // speed (clamped to its set's range there); its stride is the body's.
    auto* locomotion = dynamic_cast<Bank::PlaySequenceController*>(current);
    if (locomotion) {
      locomotion->SetHeadingValue(body->GetHeading());
      locomotion->SetTravelHeading(body->GetHeading());
      locomotion->SetSpeed(body->speed);
    }
    // A body moved from outside since the last step (placed for a restart,
    // pushed apart in a collision) steers on from where it now stands: the
    // jostle controller would otherwise hand back its own stale place and
    // pull the player back across the pitch.
    if (steering) {
      const float* was = steering->GetPosition();
      if (was[0] != body->GetPosition()[0] || was[2] != body->GetPosition()[2]) {
        const float at[3] = {body->GetPosition()[0], was[1], body->GetPosition()[2]};
        steering->SetPosition(at);
      }
    }
    // The root runs the clocks: the current controller's, the one fading
    // out's while the fade lasts, and the fade.
    body->Root()->Update(1.0f);
    if (steering && steering == body->GetCurrent()) {
      const float* at = steering->GetPosition();
      const float place[3] = {at[0], body->GetPosition()[1], at[2]};
      body->SetPosition(place);
      body->SetHeading(WrapTurn(steering->GetHeading()));
      body->facingRequest = WrapTurn(steering->GetTravelHeading());
      body->speed = steering->GetSpeed();
      body->phase = steering->GetPhase();
    }
    RunMoveBody(body);
    if (locomotion) {
      locomotion->SetPosition(body->GetPosition());
      body->phase = locomotion->GetPhase();
    }
    if (AnimController* c = body->GetController()) {
      if (!AfterControllerStep(body, c)) continue;
    } else if (current && current->GetType() == ANIMCTRL_POKE) {
      MoveByFrameSet(body, static_cast<const Bank::AnimationControllerType12*>(current), before);
    }
    body->CheckEnd();
    RunUpHandOver(body);
  }
  body->EndFrame();
}

#endif

AnimController* StandInOf(AnimationController* c) {
  if (auto* r = dynamic_cast<AnimController*>(c)) return r;
  // A receiving move plays inside the ball contact controller: the move is
  // the record the body and the trapping code read.
  if (auto* k = dynamic_cast<Bank::AnimationControllerType5*>(c))
    return dynamic_cast<AnimController*>(const_cast<AnimationController*>(k->Inner()));
  return nullptr;
}

bool ControllerPassed(const AnimController* c, float t) { return c && c->previousTime < t && t <= c->time; }

}  // namespace Animation
