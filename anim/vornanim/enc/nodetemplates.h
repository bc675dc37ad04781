// The data templates (ObjectInfo_0, eval/templates.h) of the fourteen
// plug-ins' node data for a skeleton, written into its block by
// WriteSkeletonBlock as "Skeleton.node.<plug-in>" (the type name without
// "VornAnim::" and "_0", e.g. "Skeleton.node.SkelDeltaAnimEval").
//
// Each template's default image is the whole node: the header words (input
// count; the input accessor and the evaluate operation as imports of the
// "ptr" symbols "VornAnim::Evaluator::GetExternalVariable" and
// "<plug-in>_Evaluate", which the library binds when it starts), fresh
// inputs and zeroed state; its instance size covers the plug-in's state for
// the skeleton. The templates of plug-ins that take an animation carry a
// name-binding list: animation type name -> entry {descriptor (an import
// of the "VornAnim::EvalPlugin_0" symbol of the plug-in), init data}. A
// pose-animation node (plug-ins 3 and 6) binds both the compressed and the
// raw animation types, its caches sized from the skeleton's pose (every
// rotation and translation the pose holds; raw single floats for every
// translation float). The bone-position node (5) has four children: a
// pose-animation node, a PoseToMatrices node, a pose of the layout and the
// matrices object (the bones' matrices from byte 64).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "anim/vornanim/enc/skeleton.h"
#include "anim/vornanim/eval/sampling.h"
#include "vorn/data/interned.h"

namespace VORN {
class EboWriter;
}  // namespace VORN

namespace VornAnim {

// The channel counts of a skeleton's pose: what its nodes' caches hold.
struct PoseChannels {
  uint16_t rotations = 0;     // rotations the pose holds
  uint16_t translations = 0;  // translation vectors the pose holds
  uint16_t scales = 0;        // scale vectors the pose holds
};
PoseChannels CountPoseChannels(const SkeletonIn& skeleton);
SkelInitData SkelInitFor(const PoseChannels& c);
RawInitData RawInitFor(const PoseChannels& c);
// User-channel nodes hold this many channels of each kind.
constexpr uint16_t kUserNodeChannels = 32;

// The bytes the writer reads until the block is written.
struct NodeTemplateStore {
  std::deque<std::vector<uint8_t>> buffers;
  std::deque<VORN::String> strings;
};

// Adds the fourteen templates: "" or why not. layout is the skeleton's
// PoseDofMap_0 bytes in the writer (the poses' layout pointer).
// The exports are "<name>.node.<plug-in>".
std::string AddNodeTemplates(VORN::EboWriter& writer, const SkeletonIn& skeleton, const void* layout,
                             uint32_t poseVectors, NodeTemplateStore* store, const std::string& name = "Skeleton");

}  // namespace VornAnim
