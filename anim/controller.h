// The animation controllers' common base, their fixed-block pool and the
// request objects through which a bank's follow-up records make them.
//
// Every controller lives in a block of the process-wide pool (200 blocks of
// 588 bytes unless Init says otherwise) and is reference counted: a new one
// has count 0, every holder adds one and drops it again, and the last drop
// destroys it and gives its block back (last freed, first reused). Nothing
// is allocated per controller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "anim/seqfwd.h"

namespace Animation {

// Controller types (GetType, and the pool's record of each block).
constexpr int ANIMCTRL_CROSSFADE = 1;
constexpr int ANIMCTRL_SEQUENCENODE = 2;
constexpr int ANIMCTRL_PLAYSEQUENCE = 3;
constexpr int ANIMCTRL_RECEIVE = 4;  // the dribble and reception node
constexpr int ANIMCTRL_CONTACT = 5;
constexpr int ANIMCTRL_BLEND = 6;  // the run-up path
constexpr int ANIMCTRL_RUN = 7;    // the ball intercept run
constexpr int ANIMCTRL_BRANCH = 8;
constexpr int ANIMCTRL_CONTEST = 9;  // in-place facing
constexpr int ANIMCTRL_VALUEBLEND = 10;
constexpr int ANIMCTRL_VARIANT = 11;  // the height set
constexpr int ANIMCTRL_POKE = 12;     // the frame blend set
constexpr int ANIMCTRL_JOSTLE = 13;
// A block taken from the pool whose controller has not recorded its type.
constexpr int ANIMCTRL_UNTYPED = -1;

// Families: how a controller plays.
constexpr int ANIMFAMILY_CROSSFADE = -1;
constexpr int ANIMFAMILY_CLIP = 1;        // types 2, 5, 8, 10, 11
constexpr int ANIMFAMILY_FRAMEBLEND = 4;  // type 12
constexpr int ANIMFAMILY_LOCOMOTION = 6;  // types 3, 4, 6, 7, 9, 13
// The family of a type; 0 for a number that is no controller type.
int ControllerFamilyOf(int type);

constexpr int ANIMPOOL_BLOCKS = 200;
// No controller class may be larger than a block.
constexpr size_t ANIMPOOL_BLOCKBYTES = 588;
// Blocks above the alignment of any record are rounded up to a multiple of
// it, so that every block holds a controller at its natural alignment (588
// becomes 592).
constexpr size_t ANIMPOOL_ALIGN = alignof(std::max_align_t);
// What GetTimeRemaining answers for a controller without an end.
constexpr float ANIMCTRL_NEVER_ENDS = 3.4028235e38f;

class AnimationController {
 public:
  float position[3] = {0.0f, 0.0f, 0.0f};  // y is the height
  float heading = 0.0f;                    // turns
  int refs = 0;

  AnimationController() = default;
  AnimationController(const AnimationController&) = default;
  AnimationController& operator=(const AnimationController&) = default;

  // The deleting destructor gives the block back to the pool.
  virtual ~AnimationController() = default;
  static void operator delete(void* block);
  static void* operator new(size_t, void* block) noexcept { return block; }

  // Writes the pose into the pose buffer; the base draws nothing.
  virtual void Evaluate(void* pose, void* partCaches, uint32_t flags);
  // Advances by a step in frames.
  virtual void Update(float frames) = 0;
  // Places the controller: motion from the position, heading measured from
  // the heading.
  virtual void Start(const float* at, float startHeading) = 0;
  // The controller that follows this one (count 1, owned by the caller), or
  // null.
  virtual AnimationController* MakeNext(AnimationController** out);
  virtual float GetBlendOutFrames() const;
  virtual float GetFollowUpFloat() const;
  virtual int32_t GetBlendCurve() const;
  virtual float GetRate() const;
  virtual const Bank::Sequence* GetSequence() const = 0;
  // Distance covered a frame in the last Update, and its direction.
  virtual float GetSpeed() const = 0;
  virtual float GetTravelHeading() const = 0;
  virtual float GetPhase() const;
  virtual float GetHeading() const;
  virtual float GetTime() const;
  // The global id of the played bank entry.
  virtual bool GetSequenceId(uint32_t* out) const = 0;
  // Frames to the natural end; ANIMCTRL_NEVER_ENDS without one.
  virtual float GetTimeRemaining() const;
  virtual int32_t GetFamily() const = 0;
  virtual int32_t GetType() const = 0;
  virtual float* GetPosition();
  virtual void SetPosition(const float* at);
  virtual void SetHeading(float h);
  // Appends the controller's state record for replays (anim/staterecord.h)
  // at the cursor (a null cursor only counts) and adds its size to bytes.
  virtual void WriteState(uint8_t** cursor, uint32_t* bytes) = 0;
  // A figure's root state for a replay frame (anim/staterecord.h): the
  // look-at words and the record, cut to fit room bytes, at the cursor;
  // advances it and adds to bytes. The bytes written; 0 (nothing written)
  // with a null cursor or less than 20 bytes of room.
  uint32_t SaveState(uint8_t** cursor, uint32_t* bytes, uint32_t room = 148);
  // Whether the played entry belongs to the bank.
  virtual bool IsFromBank(const Bank::SequenceBank* bank) const = 0;
};

// The fixed-block pool. One process-wide instance (SequenceInstancePool::
// Instance()), ready with 200 blocks of 588 bytes before any Init.
class SequenceInstancePool {
 public:
  // Blocks of the pool's storage: at most this many bytes in all.
  static constexpr size_t STORAGE_BYTES =
      ANIMPOOL_BLOCKS * ((ANIMPOOL_BLOCKBYTES + ANIMPOOL_ALIGN - 1) / ANIMPOOL_ALIGN * ANIMPOOL_ALIGN);

  struct Info {
    int32_t type;  // 0 while the block is free
    uint32_t serial;
  };

  static SequenceInstancePool& Instance();

  // Links count blocks of size bytes (at least 4; above ANIMPOOL_ALIGN
  // rounded up to a multiple of it) into the free list in address order; peak, in-use
  // and serial restart at 0. Fewer blocks when they would not fit the
  // storage.
  void Init(int count, size_t size);
  // The free-list head with {type, ++serial} recorded, or null when every
  // block is in use.
  void* Alloc(int type);
  // Gives a block back (it becomes the next one Alloc hands out). A pointer
  // that is no block of the pool, or a block already free, is ignored.
  void Free(void* block);
  // Records a block's type; ignored for a pointer that is no block.
  static void SetType(const void* block, int type);
  // Whether the pointer is the start of one of the pool's blocks.
  bool Owns(const void* block) const;
  // Block i of the array, or null.
  void* BlockAt(int i) const;
  const Info* GetInfo(const void* block) const;

  int BlockCount() const { return count_; }
  size_t BlockSize() const { return size_; }
  int Peak() const { return peak_; }
  int InUseCount() const { return inUse_; }
  uint32_t Serial() const { return serial_; }

  // How many blocks are in use; every block freed (match phase end).
  static int InUse();
  static void Reset();

 private:
  SequenceInstancePool();
  int IndexOf(const void* block) const;

  void* freeHead_ = nullptr;
  uint8_t* base_ = nullptr;
  int count_ = 0;
  size_t size_ = 0;
  int peak_ = 0;
  int inUse_ = 0;
  uint32_t serial_ = 0;
  Info info_[STORAGE_BYTES / 4];
};

// Adds and drops a counted reference; the last drop destroys the controller
// and frees its block. Null is ignored.
void AddRef(AnimationController* c);
void Release(AnimationController* c);

// A request makes a controller for a bank's follow-up record; requests live
// with their bank and are not counted.
class SequenceRequestBase {
 public:
  virtual ~SequenceRequestBase() = default;
  virtual int GetType() const = 0;
  // A new controller with count 1 through out (and as the result), or null.
  virtual AnimationController* Create(AnimationController** out) const = 0;
};

constexpr int SEQREQUEST_NODE = 1;
constexpr int SEQREQUEST_SEQUENCE = 6;

// Plays the target entry (its low 16 bits, an entry index in the request's
// own bank: a presentation bank's follow-ups name that bank's entries) from
// the start frame at rate 1 on a sequence-node controller; a target that is
// no clip sequence plays the bank's entry 0 when that is one, else (or
// without a bank) nothing is made.
class SequenceNodeRequest final : public SequenceRequestBase {
 public:
  SequenceNodeRequest(uint32_t target, const Bank::SequenceBank* bank, uint16_t startFrame)
      : target_(target), bank_(bank), startFrame_(startFrame) {}
  int GetType() const override { return SEQREQUEST_NODE; }
  AnimationController* Create(AnimationController** out) const override;
  uint16_t StartFrame() const { return startFrame_; }
  uint32_t Target() const { return target_; }
  const Bank::SequenceBank* Bank() const { return bank_; }

 private:
  uint32_t target_;
  const Bank::SequenceBank* bank_;
  uint16_t startFrame_;
};

}  // namespace Animation
