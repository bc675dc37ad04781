/*
 * Hands out fixed-size blocks of one static array to animation controllers and ends a controller
 * when its last counted reference goes. Alloc pops the free list and Free pushes onto it, with the
 * links kept inside the free blocks themselves, while info_ holds a type for each block and type 0
 * marks it free. Release leads through delete and the class's operator delete back to Free.
 * SequenceNodeRequest::Create looks up a clip in a bank, has a controller made for it and returns
 * it already counted.
 */
#include "anim/controller.h"

#include <cstdio>
#include <cstring>

#include "anim/animbank.h"
#include "anim/matchbank.h"
#include "anim/nodectrl.h"

namespace Animation {

namespace {

alignas(ANIMPOOL_ALIGN) uint8_t g_storage[SequenceInstancePool::STORAGE_BYTES];

}  // namespace

// A new controller type needs a case here too, or it falls to the default and reports family 0.
int ControllerFamilyOf(int type) {
  switch (type) {
    case ANIMCTRL_CROSSFADE:
      return ANIMFAMILY_CROSSFADE;
    case ANIMCTRL_SEQUENCENODE:
    case ANIMCTRL_CONTACT:
    case ANIMCTRL_BRANCH:
    case ANIMCTRL_VALUEBLEND:
    case ANIMCTRL_VARIANT:
      return ANIMFAMILY_CLIP;
    case ANIMCTRL_POKE:
      return ANIMFAMILY_FRAMEBLEND;
    case ANIMCTRL_PLAYSEQUENCE:
    case ANIMCTRL_RECEIVE:
    case ANIMCTRL_BLEND:
    case ANIMCTRL_RUN:
    case ANIMCTRL_CONTEST:
    case ANIMCTRL_JOSTLE:
      return ANIMFAMILY_LOCOMOTION;
    default:
      return 0;
  }
}

// ---- AnimationController -----------------------------------------------------

void AnimationController::operator delete(void* block) { SequenceInstancePool::Instance().Free(block); }

void AnimationController::Evaluate(void*, void*, uint32_t) {}

AnimationController* AnimationController::MakeNext(AnimationController** out) {
  if (out) *out = nullptr;
  return nullptr;
}

float AnimationController::GetBlendOutFrames() const { return 0.0f; }
float AnimationController::GetFollowUpFloat() const { return 0.0f; }
int32_t AnimationController::GetBlendCurve() const { return 0; }
float AnimationController::GetRate() const { return 1.0f; }
float AnimationController::GetPhase() const { return 0.0f; }
float AnimationController::GetHeading() const { return heading; }
float AnimationController::GetTime() const { return 0.0f; }
float AnimationController::GetTimeRemaining() const { return ANIMCTRL_NEVER_ENDS; }
float* AnimationController::GetPosition() { return position; }

void AnimationController::SetPosition(const float* at) {
  position[0] = at[0];
  position[1] = at[1];
  position[2] = at[2];
}

void AnimationController::SetHeading(float h) { heading = h; }

void AddRef(AnimationController* c) {
  if (c) ++c->refs;
}

// The block is looked up before refs is touched, because Free writes its link over the block's
// first bytes. A pointer outside the pool has no info and is still counted down. The delete runs
// the virtual destructor and then gives the block to Free.
void Release(AnimationController* c) {
  if (!c) return;
  // A block the pool has taken back (released already, or freed by a
  // reset of the pool) holds no controller to destroy.
  const SequenceInstancePool::Info* info = SequenceInstancePool::Instance().GetInfo(c);
  if (info && info->type == 0) return;
  if (--c->refs <= 0) delete c;
}

// ---- SequenceInstancePool ------------------------------------------------------

SequenceInstancePool::SequenceInstancePool() { Init(ANIMPOOL_BLOCKS, ANIMPOOL_BLOCKBYTES); }

SequenceInstancePool& SequenceInstancePool::Instance() {
  static SequenceInstancePool pool;
  return pool;
}

// Relinks the same static storage without running destructors, so holders of controllers still in
// it must forget them. The size is settled first because the cap on count divides by it: with
// 16-byte alignment 588 becomes 592, and 118400 / 592 allows 200 blocks.
void SequenceInstancePool::Init(int count, size_t size) {
  // An index link takes four bytes, and info_ has one entry for every four bytes of storage, so
  // smaller blocks would outnumber its entries.
  if (size < 4) size = 4;
  if (size > ANIMPOOL_ALIGN) size = (size + ANIMPOOL_ALIGN - 1) / ANIMPOOL_ALIGN * ANIMPOOL_ALIGN;
  if (count < 0) count = 0;
  if (static_cast<size_t>(count) > STORAGE_BYTES / size) count = static_cast<int>(STORAGE_BYTES / size);
  base_ = g_storage;
  count_ = count;
  size_ = size;
  peak_ = inUse_ = 0;
  serial_ = 0;
  std::memset(info_, 0, sizeof info_);
  // Address order: each free block's first word names the next one (blocks
  // too small for a pointer name it by index).
  freeHead_ = nullptr;
  // Runs from the last block down, so freeHead_ is the block after i when the link is written and
  // ends up at block 0.
  for (int i = count - 1; i >= 0; --i) {
    uint8_t* block = base_ + static_cast<size_t>(i) * size_;
    if (size_ < sizeof(void*)) {
      const uint32_t next = i + 1 < count ? static_cast<uint32_t>(i + 1) : UINT32_MAX;
      std::memcpy(block, &next, sizeof next);
    } else {
      std::memcpy(block, &freeHead_, sizeof freeHead_);
    }
    freeHead_ = block;
  }
}

// Matches only the exact start of a block: with 592-byte blocks offset 1184 is block 2, but 1200
// gives -1. Null gives -1 as well, which Free turns into the end-of-list mark.
int SequenceInstancePool::IndexOf(const void* block) const {
  const uint8_t* p = static_cast<const uint8_t*>(block);
  if (!p || p < base_ || p >= base_ + static_cast<size_t>(count_) * size_) return -1;
  const size_t offset = static_cast<size_t>(p - base_);
  return offset % size_ == 0 ? static_cast<int>(offset / size_) : -1;
}

void* SequenceInstancePool::BlockAt(int i) const {
  return i >= 0 && i < count_ ? base_ + static_cast<size_t>(i) * size_ : nullptr;
}

bool SequenceInstancePool::Owns(const void* block) const { return IndexOf(block) >= 0; }

const SequenceInstancePool::Info* SequenceInstancePool::GetInfo(const void* block) const {
  const int i = IndexOf(block);
  return i < 0 ? nullptr : &info_[i];
}

void* SequenceInstancePool::Alloc(int type) {
  if (!freeHead_) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(freeHead_);
  if (size_ < sizeof(void*)) {
    uint32_t next;
    std::memcpy(&next, block, sizeof next);
    freeHead_ = next == UINT32_MAX ? nullptr : base_ + static_cast<size_t>(next) * size_;
  } else {
    std::memcpy(&freeHead_, block, sizeof freeHead_);
  }
  // Wipes only the link; the rest of the block keeps its former bytes, so the constructor must set
  // the fields it relies on.
  std::memset(block, 0, size_ < sizeof(void*) ? size_ : sizeof(void*));
  Info& info = info_[IndexOf(block)];
  info.type = type;
  info.serial = ++serial_;
  if (++inUse_ > peak_) peak_ = inUse_;
  return block;
}

// The type test stops a second Free from linking the block in twice, which would hand it to two
// owners and count inUse_ down too far.
void SequenceInstancePool::Free(void* block) {
  const int i = IndexOf(block);
  if (i < 0 || info_[i].type == 0) return;  // not ours, or freed already
  info_[i].type = 0;
  if (size_ < sizeof(void*)) {
    const int head = IndexOf(freeHead_);
    const uint32_t next = head < 0 ? UINT32_MAX : static_cast<uint32_t>(head);
    std::memcpy(block, &next, sizeof next);
  } else {
    std::memcpy(block, &freeHead_, sizeof freeHead_);
  }
  freeHead_ = block;
  --inUse_;
}

void SequenceInstancePool::SetType(const void* block, int type) {
  SequenceInstancePool& pool = Instance();
  const int i = pool.IndexOf(block);
  if (i >= 0 && pool.info_[i].type != 0) pool.info_[i].type = type;
}

// ---- SequenceNodeRequest -------------------------------------------------------

namespace {

// Bits above the low 16 are dropped, so 0x00020005 asks for entry 5.
const Bank::ClipSequence* ClipAt(const Bank::SequenceBank* bank, uint32_t index) {
  const Bank::Sequence* s = nullptr;
  return bank && bank->GetSequenceAt(index & 0xFFFF, &s) ? static_cast<const Bank::ClipSequence*>(s) : nullptr;
}

}  // namespace

AnimationController* SequenceNodeRequest::Create(AnimationController** out) const {
  // The target is an entry of the bank the request was read with, which
  // need not be the main bank nor as small as it.
  const Bank::ClipSequence* sequence = ClipAt(bank_, target_);
  if (!sequence) sequence = ClipAt(bank_, 0);
  AnimationController* made =
      sequence ? Bank::SequenceNodeController::Make(sequence, 1.0f, static_cast<float>(startFrame_), false) : nullptr;
  AddRef(made);
  if (out) *out = made;
  return made;
}

}  // namespace Animation
