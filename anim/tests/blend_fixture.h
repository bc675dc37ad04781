// Hand-made members for the blend-set and cross-fade tests: clip sequences
// over the hand-made root tracks carrying the events the sets read (key
// value 42, contact 27), and pose services whose body leaves need no
// animation data, so that a test reads the blend nodes a pose is built
// from.
#pragma once

#include <cstring>
#include <vector>

#include "anim/animbank.h"
#include "anim/controller.h"
#include "anim/tests/root_tracks.h"
#include "anim/vornanim/pose/pose_tree.h"

namespace blendfixture {

using Animation::Bank::Clip;
using Animation::Bank::ClipSequence;
using Animation::Bank::EventRecord;

inline EventRecord Event(uint16_t type, int16_t frame, float value) {
  EventRecord e;
  e.type = type;
  e.frame = frame;
  std::memcpy(e.bytes, &type, 2);
  std::memcpy(e.bytes + 2, &frame, 2);
  std::memcpy(e.bytes + 4, &value, 4);
  return e;
}

// A clip sequence of one clip of the length over the track, with one event
// (none for type 0); its clip's animation handle is its own address, so
// that its body leaves tell the members apart.
struct Member {
  Member(int16_t length, const void* track, uint16_t type, int16_t frame, float value)
      : clip(roottrack::MakeClip(0, 0, length, 0, track)), event(Event(type, frame, value)) {
    clip.handle = this;
    eventTable = &event;
    sequence = roottrack::MakeSequence(&clip, 1);
    if (type) {
      sequence.events = &eventTable;
      sequence.eventCount = 1;
    }
  }
  Member(const Member&) = delete;
  Clip clip;
  EventRecord event;
  const EventRecord* eventTable;
  ClipSequence sequence;
};

// A speed entry as the load leaves it: a cycle of the member at rate 1.
inline Animation::Bank::SpeedEntry SpeedOf(const Member& m, float speed, float phaseOffset = 0.0f,
                                           float length = 30.0f) {
  Animation::Bank::SpeedEntry e;
  e.sequence = &m.sequence;
  e.speed = speed;
  e.phaseOffset = phaseOffset;
  e.length = length;
  e.rate = 1.0f;
  return e;
}

// A direction entry over a speed set, uncapped, its offset curve flat at
// the offset over the wanted speeds 0, 5 and the top column.
inline Animation::Bank::DirectionEntry DirectionOf(const Animation::Bank::SpeedBlendSet* set, float turn,
                                                   float topColumn, float offset = 0.0f) {
  Animation::Bank::DirectionEntry e;
  e.set = set;
  e.cap = -1.0f;
  e.x[0] = 0.0f, e.x[1] = 5.0f, e.x[2] = topColumn;
  e.y[0] = e.y[1] = e.y[2] = offset;
  e.turn = turn;
  return e;
}

// Pose services over a small pose list whose body leaves hold their
// animation as the evaluator pair.
struct FakePose {
  FakePose() {
    list = Animation::PoseList::Create(75, 600, 25);
    Animation::PoseServices s;
    s.poseList = list;
    s.acquireEvaluatorPair = [](const void* animation) {
      return const_cast<Animation::EvaluatorPair*>(static_cast<const Animation::EvaluatorPair*>(animation));
    };
    Animation::SetPoseServices(&s);
  }
  ~FakePose() {
    Animation::SetPoseServices(nullptr);
    Animation::PoseList::Destroy(list);
  }
  Animation::PoseList* list;
};

inline const void* AnimationOf(const Animation::PoseTree* leaf) {
  return leaf && leaf->kind == Animation::kTreeBodyLeaf ? static_cast<const void*>(leaf->body.pair) : nullptr;
}

// A controller of a given type that walks 1 along x a frame and turns by
// `turn` a frame; its pose is one body leaf of its own animation at its
// time. It tells the log when it is destroyed.
class Probe final : public Animation::AnimationController {
 public:
  static Probe* Make(int type, std::vector<const Probe*>* destroyed, float turn = 0.0f) {
    void* block = Animation::SequenceInstancePool::Instance().Alloc(type);
    return block ? new (block) Probe(type, destroyed, turn) : nullptr;
  }
  ~Probe() override {
    if (destroyed_) destroyed_->push_back(this);
  }
  void Evaluate(void* pose, void*, uint32_t) override {
    Animation::PoseTree* leaf = Animation::CreateTreeLeaf(1, {this, nullptr});
    Animation::PutTreeInSlot(static_cast<Animation::SlotSet*>(pose), 1, leaf, 0.0f, 0, time);
    Animation::ReleaseNodeTree(leaf);
  }
  void Update(float frames) override {
    time += frames;
    position[0] += frames;
    heading += turn_ * frames;
  }
  void Start(const float* at, float h) override {
    position[0] = at[0], position[1] = at[1], position[2] = at[2];
    heading = h;
    ++starts;
  }
  const Animation::Bank::Sequence* GetSequence() const override { return nullptr; }
  float GetSpeed() const override { return 1.0f; }
  float GetTravelHeading() const override { return heading; }
  float GetTime() const override { return time; }
  bool GetSequenceId(uint32_t*) const override { return false; }
  int32_t GetFamily() const override { return Animation::ControllerFamilyOf(type_); }
  int32_t GetType() const override { return type_; }
  void WriteState(uint8_t**, uint32_t*) override {}
  bool IsFromBank(const Animation::Bank::SequenceBank*) const override { return fromBank; }

  float time = 0.0f;
  int starts = 0;
  bool fromBank = true;

 private:
  Probe(int type, std::vector<const Probe*>* destroyed, float turn) : type_(type), turn_(turn), destroyed_(destroyed) {}
  int type_;
  float turn_;
  std::vector<const Probe*>* destroyed_;
};

}  // namespace blendfixture
