// A figure's pose as the renderers and the animation manager read it.
//
// A bone record is 48 bytes: scale (x, y, z, w), rotation quaternion
// (x, y, z, w), translation (x, y, z, w). A pose record is 51 bone records
// (2448 bytes), bone i at 48 i: bones 0-25 the body, 26-40 the face, 41-45
// hand A, 46-50 hand B. This layout is a contract with the renderers (the
// shared pose buffer holds two records back to back) and with the pose
// list, whose largest block class is one record.
//
// A figure shows what it is doing as four pose trees, one per body part,
// held in a slot set (slot 0 body, 1 face, 2 hand B, 3 hand A). Tree nodes
// are native records (their words hold pointers); see pose_tree.h.
#pragma once

#include <cstdint>

namespace Animation {

struct BoneRecord {
  float scale[4];
  float rotation[4];
  float translation[4];
};
static_assert(sizeof(BoneRecord) == 48);

constexpr int kPoseBones = 51;

struct PoseRecord {
  BoneRecord bones[kPoseBones];
};
static_assert(sizeof(PoseRecord) == 2448);

// Bone ranges of the body parts (first, last, inclusive).
struct BoneRange {
  int first;
  int last;
};
constexpr BoneRange kBodyBones{0, 25};
constexpr BoneRange kFaceBones{26, 40};
constexpr BoneRange kHandABones{41, 45};
constexpr BoneRange kHandBBones{46, 50};
constexpr int kBodyBoneCount = 26;

// Slots of a slot set and the bones each covers.
enum PoseSlot : int { kSlotBody = 0, kSlotFace = 1, kSlotHandB = 2, kSlotHandA = 3, kSlotCount = 4 };
constexpr BoneRange kSlotBones[kSlotCount] = {kBodyBones, kFaceBones, kHandBBones, kHandABones};

// Part flags of leaves and slot placement: bit 0 body, bit 1 face, bits 2
// and 3 the hands.
enum PartFlag : int32_t { kPartBody = 1, kPartFace = 2, kPartHand4 = 4, kPartHand8 = 8 };

// An animation as the game names it: the animation record and, for body
// animations, its root-motion track (null when it has none). Both point
// into loaded data blocks.
struct AnimationHandle {
  const void* animation = nullptr;
  const void* rootTrack = nullptr;
};

struct PoseTree;

// Four pose trees, null when empty.
struct SlotSet {
  PoseTree* slots[kSlotCount];
};

}  // namespace Animation
