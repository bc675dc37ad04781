/*
 * Plays one controller while fading out the one before it, and blends their two poses into one.
 * Play picks the slot to reuse and starts the new controller there, Update moves the fade on and
 * copies the current controller's place to the root, and Evaluate mixes the poses by FadeWeight.
 * The current slot's factor alone steers the fade; the previous slot's factor keeps growing but is
 * not used for the weight. Each filled slot holds a counted reference, so a controller lives at
 * least until its slot is emptied or reused.
 */
#include "anim/crossfade.h"

#include <algorithm>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/figure.h"
#include "anim/heightset.h"
#include "anim/locomotion.h"
#include "anim/nodectrl.h"
#include "anim/staterecord.h"
#include "anim/vornanim/pose/pose_tree.h"

namespace Animation::Bank {

static_assert(sizeof(CrossFadeController) <= ANIMPOOL_BLOCKBYTES);

CrossFadeController* CrossFadeController::Create(void* block) {
  if (!block) return nullptr;
  auto* c = new (block) CrossFadeController();
  SequenceInstancePool::SetType(block, ANIMCTRL_CROSSFADE);
  return c;
}

CrossFadeController::~CrossFadeController() {
  Empty(slots_[0]);
  Empty(slots_[1]);
}

void CrossFadeController::Empty(Slot& s) {
  Assign(&s.controller, nullptr);
  s.rate = s.factor = 0.0f;
  s.curve = 0;
}

// With the current factor at 0.75 the slots swap and that controller fades out; at 0.25 it is
// replaced on the spot and the older one stays the source of the fade. The slot references are
// taken after the swap, so q is the slot being filled. A blend of 8 frames gives a rate of 0.125.
void CrossFadeController::Play(AnimationController* c, float playHeading, float blendFrames, int32_t curve) {
  const float h = WrapTurn(playHeading);
  playHeading_ = h;
  // The controller at least half faded in is the one to fade out.
  if (slots_[current_].factor >= 0.5f) current_ = 1 - current_;
  Slot& q = slots_[current_];
  Slot& previous = slots_[1 - current_];
  Assign(&q.controller, c);
  q.rate = blendFrames <= 0.0f ? 1.0f : 1.0f / blendFrames;
  q.curve = curve;
  heading = h;
  if (c) c->Start(position, h);
  if (blendFrames <= 0.0f || !previous.controller) {
    q.factor = 1.0f;
    q.rate = 1.0f;
  } else {
    q.factor = 0.0f;
  }
  if (q.factor >= 1.0f) Empty(previous);
}

// The factor stays as it is, so a running fade carries on with the new controller. Adopting takes
// only the heading; the position follows at the next Update.
void CrossFadeController::PlayImmediate(AnimationController* c, bool adopt) {
  Assign(&slots_[current_].controller, c);
  if (!c) return;
  if (adopt) {
    heading = c->GetHeading();
  } else {
    c->Start(position, heading);
  }
}

// A freed block is recognised only while its type is still 0, so this has to run before Alloc
// hands the block out again.
void CrossFadeController::ForgetFreed() {
  for (Slot& s : slots_) {
    const SequenceInstancePool::Info* info = SequenceInstancePool::Instance().GetInfo(s.controller);
    if (info && info->type == 0) s.controller = nullptr;
  }
}

float CrossFadeController::FadeWeight() const {
  const Slot& q = slots_[current_];
  if (q.factor >= 1.0f || !slots_[1 - current_].controller) return 0.0f;
  return 1.0f - BlendCurve(q.curve, 1.0f - q.factor);
}

float CrossFadeController::GetBlendRemaining() const {
  const Slot& s = slots_[current_];
  return s.factor >= 1.0f ? 0.0f : (1.0f - s.factor) / s.rate;
}

// The factor does not jump, only its pace changes: at 0.25 with t = 3 the rate becomes 0.75 / 3 =
// 0.25. The time is a divisor and must be above 0.
void CrossFadeController::SetBlendTime(float t) {
  Slot& s = slots_[current_];
  if (s.factor < 1.0f) s.rate = (1.0f - s.factor) / t;
}

// Uses the same 0.5 threshold as Play, so it names the controller the next Play would fade from.
AnimationController* CrossFadeController::GetDominant(AnimationController** out) const {
  const Slot& s = slots_[current_];
  AnimationController* c = s.factor < 0.5f ? slots_[1 - current_].controller : s.controller;
  AddRef(c);
  if (out) *out = c;
  return c;
}

void CrossFadeController::Advance(Slot& s, float dt) {
  if (AnimationController* c = s.controller) {
    // The extra reference keeps the controller alive through its own Update, even if that call
    // leads to its slot being emptied.
    AddRef(c);
    c->Update(dt);
    Release(c);
  }
  s.factor = std::clamp(s.factor + dt * s.rate, 0.0f, 1.0f);
}

void CrossFadeController::Update(float frames) {
  Slot& q = slots_[current_];
  // The current slot goes first because its new factor decides whether the previous controller
  // advances again or is released.
  Advance(q, frames);
  Slot& previous = slots_[1 - current_];
  if (q.factor < 1.0f)
    Advance(previous, frames);
  else
    Empty(previous);
  if (AnimationController* c = q.controller) {
    std::memcpy(position, c->GetPosition(), sizeof position);
    heading = c->GetHeading();
  }
}

void CrossFadeController::Evaluate(void* pose, void* partCaches, uint32_t flags) {
  const Slot& q = slots_[current_];
  AnimationController* old = slots_[1 - current_].controller;
  // Null when no fade runs or no slot set could be had. Since it is set only if old exists, the
  // test of temp below covers old as well.
  SlotSet* temp = q.factor < 1.0f && old ? AllocSlotSet() : nullptr;
  if (q.controller) q.controller->Evaluate(pose, partCaches, flags);
  if (!temp) return;
  old->Evaluate(temp, partCaches, flags);
  CrossFadeSlots(static_cast<SlotSet*>(pose), temp, FadeWeight());
  FreeSlotSet(temp);
}

void CrossFadeController::Start(const float* at, float startHeading) {
  std::memcpy(position, at, sizeof position);
  heading = startHeading;
  playHeading_ = 0.0f;
}

AnimationController* CrossFadeController::MakeNext(AnimationController** out) {
  AnimationController* p = slots_[current_].controller;
  AnimationController* made = p;
  if (p) {
    switch (p->GetType()) {
      case ANIMCTRL_SEQUENCENODE:
      case ANIMCTRL_BRANCH: {
        // The node goes on where it is (a branching controller unmirrored).
        const auto* node = dynamic_cast<const SequenceNodeController*>(p);
        const auto* clip = p->GetSequence() && p->GetSequence()->GetKind() == KIND_CLIP
                               ? static_cast<const ClipSequence*>(p->GetSequence())
                               : nullptr;
        const bool mirror = p->GetType() == ANIMCTRL_SEQUENCENODE && node && node->Mirrored();
        if (clip) made = SequenceNodeController::Make(clip, p->GetRate(), p->GetTime(), mirror);
        break;
      }
      // The turn offset is the travel heading relative to the facing, wrapped: travel 0.1 and
      // heading 0.9 give -0.8, which is 0.2 of a turn.
      case ANIMCTRL_PLAYSEQUENCE:
        // A locomotion node goes on in its set from where it is.
        if (const auto* locomotion = dynamic_cast<const PlaySequenceController*>(p))
          made = PlaySequenceController::Make(locomotion->GetBlendSet(),
                                              WrapTurn(p->GetTravelHeading() - p->GetHeading()), p->GetSpeed(),
                                              p->GetPhase());
        break;
      case ANIMCTRL_VARIANT:
        // A height-set controller goes on in its set from where it is.
        if (const auto* heights = dynamic_cast<const AnimationControllerType11*>(p))
          made = AnimationControllerType11::Make(heights->GetSequence(), heights->Key(), heights->Turn(),
                                                 heights->GetRate(), heights->GetTime(), heights->Mirrored());
        break;
      default:
        break;
    }
  }
  // When no case made a new controller, this shares the one in the slot, so the caller and the
  // fade then hold the same object.
  AddRef(made);
  if (out) *out = made;
  return made;
}

const Sequence* CrossFadeController::GetSequence() const {
  const AnimationController* c = Current();
  return c ? c->GetSequence() : nullptr;
}
// These report the current controller even when it has barely faded in. Rate and phase are not
// forwarded, so the base answers 1 and 0 for them.
float CrossFadeController::GetSpeed() const { return Current() ? Current()->GetSpeed() : 0.0f; }
float CrossFadeController::GetTravelHeading() const { return Current() ? Current()->GetTravelHeading() : 0.0f; }
float CrossFadeController::GetTime() const { return Current() ? Current()->GetTime() : 0.0f; }
bool CrossFadeController::GetSequenceId(uint32_t* out) const {
  return Current() ? Current()->GetSequenceId(out) : false;
}

// The current controller must move too, because the next Update copies its position back over the
// root's.
void CrossFadeController::SetPosition(const float* at) {
  if (AnimationController* c = Current()) c->SetPosition(at);
  AnimationController::SetPosition(at);
}

void CrossFadeController::SetHeading(float h) {
  AnimationController* c = Current();
  AnimationController* old = Previous();
  // Has to be read before the current controller is turned. With headings 0.1 and 0.3, a new
  // heading of 0.5 puts the previous one at 0.7.
  const float d = c && old ? WrapTurn(old->GetHeading() - c->GetHeading()) : 0.0f;
  if (c) c->SetHeading(h);
  if (old) old->SetHeading(WrapTurn(d + h));
  heading = h;
}

// A null cursor runs the same path but only counts. The size word is filled in after the children
// are written and leaves out the closing words: a 40-byte child without a fade stores 48 and adds
// 52 to bytes. Enter and leave must stay paired, as the nesting depth decides whether the fading
// child is kept.
void CrossFadeController::WriteState(uint8_t** cursor, uint32_t* bytes) {
  const int depth = EnterStateCrossFade();
  const Slot& q = slots_[current_];
  AnimationController* old = slots_[1 - current_].controller;
  // A cross-fade cut to fit its slot keeps its current branch only.
  const bool fading = old && q.factor < 1.0f && depth >= StateRecordTrimDepth();
  uint8_t* start = cursor && *cursor ? *cursor : nullptr;
  if (start) {
    PutStateWord(start, static_cast<uint32_t>(STATE_CROSSFADE));
    *cursor += 8;
  }
  uint32_t size = 8;
  if (q.controller)
    q.controller->WriteState(cursor, &size);
  else if (fading)
    WriteNothingState(cursor, &size);  // keeps the fading child in its own place
  if (fading) old->WriteState(cursor, &size);
  if (start) {
    PutStateWord(start + 4, size);
    if (fading) {
      PutStateFloat(*cursor, q.factor);
      PutStateWord(*cursor + 4, static_cast<uint32_t>(q.curve));
    } else {
      PutStateWord(*cursor, static_cast<uint32_t>(STATE_ABSENT));
    }
    *cursor += fading ? 8 : 4;
  }
  LeaveStateCrossFade();
  if (bytes) *bytes += size + (fading ? 8 : 4);
}

// With both slots empty the answer is true.
bool CrossFadeController::IsFromBank(const Animation::Bank::SequenceBank* bank) const {
  const AnimationController* c = Current();
  const AnimationController* old = Previous();
  if (c && !c->IsFromBank(bank)) return false;
  if (slots_[current_].factor < 1.0f && old && !old->IsFromBank(bank)) return false;
  return true;
}

}  // namespace Animation::Bank
