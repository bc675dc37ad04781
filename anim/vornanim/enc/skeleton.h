// Skeletons of our tools: a skeleton text (bones with parents, rest
// placements and mirror partners; runs of animated components) into the
// records the evaluators read, written as data objects of one block, and the
// block read back with every record checked.
//
// The text, one item a line ('#' starts a comment):
//   run COUNT COMPONENT...   the next COUNT bones carry these components:
//                            scale, rotation, translation, each from the
//                            pose or, with ":const", from the constants
//   bone NAME PARENT TX TY TZ [rotation QX QY QZ QW] [scale SX SY SZ]
//        [mirror NAME]       PARENT is an earlier bone's name or "-"; the
//                            rest placement is relative to the parent
// The runs cover the bones in order.
//
// The block (read by eval/skeleton_block.h) exports "Skeleton" (Skeleton_0 with the inverse binds of the
// rest pose), "Skeleton.layout" (PoseDofMap_0: constants hold the rest
// values of the constant components, the mirror table maps each pose
// vector to its partner bone's), "Skeleton.mask" (the default blend mask:
// rotations, translations and scales the pose holds, by run),
// "Skeleton.rest" (BoneRest_0 a bone: rotation, translation (x, y, z, 1))
// and "Skeleton.names" (BoneName_0 a bone).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "anim/vornanim/eval/skeleton_block.h"

namespace VORN {
class TypeDatabase;
class EboWriter;
struct EboFile;
}  // namespace VORN

namespace VornAnim {

struct BoneIn {
  std::string name;
  int parent = -1;
  float scale[3] = {1, 1, 1};
  float rotation[4] = {0, 0, 0, 1};
  float translation[3] = {0, 0, 0};
  int mirror = -1;  // -1: itself
};

struct RunIn {
  int count = 0;
  int components = 0;  // 1 scale, 2 rotation, 4 translation
  int constants = 0;   // of those, the ones from the constants
};

struct SkeletonIn {
  std::vector<BoneIn> bones;
  std::vector<RunIn> runs;
};

// "" or "line N: why".
std::string ParseSkeleton(const std::string& text, SkeletonIn* out);
// The text ParseSkeleton reads back as the same skeleton.
std::string SkeletonText(const SkeletonIn& skeleton);
// The block of the records (empty string) or why not. The records are
// exported under name ("Skeleton", "Skeleton.layout", ... by default); more,
// when given, adds further objects to the same block before it is written
// ("" or why not).
using MoreObjects = std::function<std::string(VORN::EboWriter&)>;
std::string WriteSkeletonBlock(const SkeletonIn& skeleton, VORN::TypeDatabase* db, std::vector<uint8_t>* block,
                               const std::string& name = "Skeleton", const MoreObjects& more = nullptr);

// The skeleton a checked block holds.
SkeletonIn ReadSkeleton(const SkeletonRecords& records);

}  // namespace VornAnim
