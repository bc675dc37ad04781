// Pose trees: what a figure shows, one tree per body part, evaluated once a
// frame into a pose record (pose_record.h).
//
// A tree is built from animation leaves, blend nodes that cross-fade an old
// tree into a new one, and root-turn nodes. Every node is a native record
// from the pose list (pose_list.h), as are the four-slot sets that hold the
// trees and the temporary pose records of blends:
//   kind 1  free;
//   kind 2  body animation leaf: evaluator pair, root-motion track, heading
//           (turns), mirror byte, time, reference count;
//   kind 3  part animation leaf: animation, part flags (2 face, 4 or 8 a
//           hand), mirror byte, time, reference count;
//   kind 4  blend: weight of the new tree, old tree, new tree, first and
//           last bone;
//   kind 5  root turn: angle (turns), child tree.
// Leaves are shared: part caches and slot sets each hold a counted
// reference. Blend and turn nodes belong to the one tree above them.
//
// The operations reach the animation manager through the pose services it
// installs (SetPoseServices): its pose list, its evaluator pairs and its
// evaluation of one body part into a record. Without services (or without
// a pose list) nothing can be taken and every take gives null.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "anim/vornanim/pose/pose_list.h"
#include "anim/vornanim/pose/pose_record.h"

namespace Animation {

// The manager's pair of an evaluator node and the value node holding the
// animation it evaluates; opaque here.
struct EvaluatorPair;

enum PoseTreeKind : int32_t {
  kTreeFree = 1,
  kTreeBodyLeaf = 2,
  kTreePartLeaf = 3,
  kTreeBlend = 4,
  kTreeRootTurn = 5,
};

struct BodyLeaf {
  EvaluatorPair* pair;
  const void* rootTrack;
  float heading;
  uint8_t mirror;
  float time;
  int32_t refs;
};
struct PartLeaf {
  const void* animation;
  int32_t partFlags;
  uint8_t mirror;
  float time;
  int32_t refs;
};
struct BlendNode {
  float weight;
  PoseTree* oldTree;
  PoseTree* newTree;
  int32_t first;
  int32_t last;
};
struct RootTurn {
  float angle;
  PoseTree* child;
};

struct PoseTree {
  int32_t kind;
  union {
    BodyLeaf body;
    PartLeaf part;
    BlendNode blend;
    RootTurn turn;
  };
};

// What the animation manager provides to the trees. A missing operation
// does nothing (an acquire gives null).
struct PoseServices {
  PoseList* poseList = nullptr;
  // A pair whose value node now holds the animation; null when none is free.
  EvaluatorPair* (*acquireEvaluatorPair)(const void* animation) = nullptr;
  void (*releaseEvaluatorPair)(EvaluatorPair* pair) = nullptr;
  // Body bones 0-25 from the pair's animation at `time`, the root turned by
  // the track's facing and the heading.
  void (*evaluateBodyLeaf)(EvaluatorPair* pair, const void* rootTrack, float heading, uint8_t mirror, float time,
                           PoseRecord* record) = nullptr;
  void (*evaluateFace)(const void* animation, float time, uint8_t mirror, PoseRecord* record) = nullptr;
  void (*evaluateHandA)(const void* animation, float time, PoseRecord* record) = nullptr;
  void (*evaluateHandB)(const void* animation, float time, PoseRecord* record) = nullptr;
  // Rest rotations and translations of bones 26-50.
  void (*copyRestFaceAndHands)(PoseRecord* record) = nullptr;
};

// Installs the manager's services (copied); null removes them.
void SetPoseServices(const PoseServices* services);
const PoseServices& GetPoseServices();

// A leaf for an animation: part flags with bit 0 make a body leaf (an
// evaluator pair acquired for the animation, the root-motion track kept),
// flags 2, 4 or 8 a part leaf; reference count 1. Null for other flags, when
// no node is free, or when no evaluator pair is free (the caller's slot then
// keeps its tree).
PoseTree* CreateTreeLeaf(int32_t partFlags, const AnimationHandle& animation);
// Drops one reference of a leaf; the last frees it (a body leaf gives its
// pair back) and returns true. Null and other kinds: false, untouched.
bool ReleaseNodeTree(PoseTree* node);
// Stores a tree in the slot its flags and mirror name (flag bit 0 the body,
// bit 1 the face, a hand by 2 + ((mirror == 0) XOR flag bit 2)); the slot
// takes a reference. A body leaf takes the mirror, heading and time, a part
// leaf the mirror, time and part flags; blend and turn nodes are stored as
// they are. A tree the slot held before is released. Null or free: nothing.
void PutTreeInSlot(SlotSet* set, int32_t partFlags, PoseTree* tree, float heading, uint8_t mirror, float time);
// For every slot the incoming set fills: a face or hand part leaf of the
// same animation at a time less than 0.001 away keeps the current leaf (the
// incoming one is released); else a held tree is blended into the incoming
// one with `weight` over the slot's bones; else the incoming tree is
// installed. The incoming slots are cleared. Without a free node the
// incoming tree replaces the current one unblended.
void CrossFadeSlots(SlotSet* current, SlotSet* incoming, float weight);
// Wraps the tree of a slot in a root turn by `angle`: the new node, or null
// (the slot unchanged) when the slot is empty or no node is free.
PoseTree* WrapSlotWithTurn(PoseTree** slot, float angle);
// Releases every slot's whole tree and clears the slots; null accepted.
void ReleaseSlots(SlotSet* set);
// A zeroed slot set; null when the pool has none free.
SlotSet* AllocSlotSet();
// Releases the slots and returns the block; null accepted.
void FreeSlotSet(SlotSet* set);
// A pose record of the pool (contents as last left); null when none is free.
PoseRecord* AllocPoseRecord();
void FreePoseRecord(PoseRecord* record);

// Evaluates slots 0..3 in order into the record, in the match's
// floating-point environment (round to nearest, exceptions masked; the
// caller's is restored on return). With allParts false, once the first
// non-empty slot has been evaluated the face and hands are set to the rest
// pose and the rest is skipped.
void EvaluateSlots(const SlotSet* set, PoseRecord* record, bool allParts, float tolerance);
// One tree into the record. A blend whose weight is within `tolerance` of 0
// or 1 evaluates only the side that dominates; otherwise both sides go into
// temporary records (tolerances scaled by 1 / (1 - w) and 1 / w) and are
// blended over the node's bones. Without two free records the dominant side
// is evaluated alone.
void EvaluateTree(const PoseTree* tree, PoseRecord* record, float tolerance);
// For bones first..last: bone 0's translation lerped from a to b by w, the
// others' copied from a; rotations lerped on one hemisphere (b's rotation
// is negated in b when it points away from a's) and renormalised by an
// approximate reciprocal square root, within 5e-4 of unit length for
// squared lengths in [0.5, 1]. Scales are left alone.
void BlendPoseRecords(PoseRecord* a, PoseRecord* out, PoseRecord* b, float w, int first, int last);
// Turns the root (bone 0's rotation and translation) about the vertical
// axis by `angle` turns.
void TurnRoot(PoseRecord* record, float angle);

}  // namespace Animation
