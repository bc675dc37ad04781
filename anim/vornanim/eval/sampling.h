// The sampling evaluators: the plug-ins that read animation data at a time
// and write the result into a pose (compressed skeletal and raw
// animations), a user object (compressed user channels, constant user
// attributes), a weight array (morph weights), a vector or a float (root
// position and facing) or an event handler (events between two times).
//
// Animation layouts (data, little-endian, pointers 32-bit addresses):
//   every kind: 0 interned type name of the plug-in that evaluates it;
//   10 u16 last frame L; 12 key-time table (TimeData_0).
//   SkelDeltaAnim_0: 16 rotations (DeltaQAnimData_0), 20 positions, 24
//     scales (DeltaF1AnimData_0), 28 constant rotations, 32 constant
//     positions, 36 constant scales; null pointers: the group is absent.
//   UserDeltaAnim_0: 16 rotations, 20 floats, 24 constant rotations, 28
//     constant floats, 32 a pointer stored into the user object at 12.
//   MorphDeltaAnim_0: 16 weight channels (DeltaF1AnimData_0).
//   EventBitPackAnim_0: 16 event track (EventBitPackAnimData_0).
//   Raw animations are RawAnimData_0 and root tracks RootAnim_0
//   (channels.h), with the type name at 0.
//
// Init data (the binding entry after its descriptor), u16 channel counts
// that size a node's caches:
//   SkelDeltaAnimEvalInitData_0: rotations, positions, scales, constant
//     rotations, constant positions, constant scales;
//   UserDeltaAnimEvalInitData_0: rotations, floats, constant rotations,
//     constant floats;
//   RawAnimEvalInitData_0: rotations, positions, scales, single position
//     floats, other floats.
// Morph nodes hold kMorphChannels weights; event nodes need no caches.
//
// A node's state lies after its inputs and the check state
// (SamplingStateAt); *NodeBytes give the whole node data a plug-in needs,
// which its data template's instance size must cover: the init operation
// reads the node's template (word 1) and, when the instance is smaller,
// sizes nothing, so that any animation with channels is refused.
//
// Every record an evaluator reads is checked when the node first meets it
// (its counts against the node's caches, its channels against the pose);
// a failing one is skipped with one line logged.
#pragma once

#include <cstdint>

#include "anim/vornanim/channels.h"

namespace VornAnim {

constexpr uint32_t kAnimTypeAt = 0;
constexpr uint32_t kAnimLastFrameAt = 10;
constexpr uint32_t kAnimTimesAt = 12;
constexpr uint32_t kAnimHeadBytes = 16;

// Animation records: header plus 4-byte pointer words from 16.
struct AnimRecord {
  explicit AnimRecord(const void* record = nullptr) : p(static_cast<const uint8_t*>(record)) {}
  uint32_t Type() const { return detail::U32(p); }
  int LastFrame() const { return detail::U16(p + kAnimLastFrameAt); }
  const uint8_t* Times() const { return detail::Address(detail::U32(p + kAnimTimesAt)); }
  // Pointer word i after the key-time table (at 16 + 4 i).
  const uint8_t* Field(int i) const { return detail::Address(detail::U32(p + 16 + 4 * i)); }
  uint32_t FieldWord(int i) const { return detail::U32(p + 16 + 4 * i); }
  const uint8_t* p;
};
constexpr int kSkelAnimFields = 6;   // rotations .. constant scales
constexpr int kUserAnimFields = 5;   // rotations .. user pointer
constexpr uint32_t kSkelAnimBytes = 16 + 4 * kSkelAnimFields;
constexpr uint32_t kUserAnimBytes = 16 + 4 * kUserAnimFields;
constexpr uint32_t kMorphAnimBytes = 20;
constexpr uint32_t kEventAnimBytes = 20;

struct SkelInitData {
  uint16_t rotations = 0, positions = 0, scales = 0;
  uint16_t constRotations = 0, constPositions = 0, constScales = 0;
};
struct UserInitData {
  uint16_t rotations = 0, floats = 0, constRotations = 0, constFloats = 0;
};
struct RawInitData {
  uint16_t rotations = 0, positions = 0, scales = 0, floatPositions = 0, floats = 0;
};
constexpr int kMorphChannels = 64;

// Where a sampling node's state begins (16-aligned, after the check state).
uint32_t SamplingStateAt(int32_t inputs);
uint32_t SkelDeltaNodeBytes(const SkelInitData& d);
uint32_t UserDeltaNodeBytes(const UserInitData& d);
uint32_t RawNodeBytes(const RawInitData& d);
uint32_t MorphNodeBytes();
uint32_t EventNodeBytes();
uint32_t RootNodeBytes();
uint32_t UserAttributeNodeBytes();

// Decoding counters of a skeletal or user node's three channel groups
// (full key decodes and in-block steps), for tests and benchmarks.
struct SamplingCounters {
  uint32_t fullDecodes = 0;
  uint32_t steps = 0;
  uint32_t constDecodes = 0;
};
SamplingCounters NodeCounters(const void* node);

// Plug-in 3: time, pose, animation, mirror, boneMask.
void RawAnimEval_Init(const void* initData, void* node);
void RawAnimEval_Evaluate(void* node);
// Plug-in 6: time, pose, animation, mirror, boneMask.
void SkelDeltaAnimEval_Init(const void* initData, void* node);
void SkelDeltaAnimEval_Evaluate(void* node);
// Plug-in 7: time, previousTime, eventHandler, animation, eventMask.
void EventBitPackAnimEval_Init(const void* initData, void* node);
void EventBitPackAnimEval_Evaluate(void* node);
// Plug-in 8: time, userObject, animation.
void UserDeltaAnimEval_Init(const void* initData, void* node);
void UserDeltaAnimEval_Evaluate(void* node);
// Plug-in 9: time, weights, animation.
void MorphDeltaAnimEval_Init(const void* initData, void* node);
void MorphDeltaAnimEval_Evaluate(void* node);
// Plug-in 10: userObject, animation.
void UserAttributeEval_Evaluate(void* node);
// Plug-ins 13 and 14: time, animation (RootAnim_0), mirror, output.
void RootPosEval_Evaluate(void* node);
void RootFacingEval_Evaluate(void* node);

}  // namespace VornAnim
