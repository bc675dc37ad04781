// Inverse-kinematics records of our tools: limbs named by their bones (upper,
// middle, end) of a skeleton into an Ik_0 record (eval/ik.h), one two-bone
// solve a limb in the order given, targets numbered as the limbs.
//
// From the skeleton's rest pose: the end point is the end bone's origin;
// the middle bone's rest rotation turns the lower segment straight along
// the upper one; the hinge is the figure's sideways axis (x) in the middle
// bone's space, square to the lower segment; c1 and c2 come from the two
// segment lengths a and b (c1 = a^2 + b^2, c2 = 2ab), so that the bend
// cosine is that of the angle the limb bends by. Both swivel references
// are the sideways axis in the upper bone's space.
#pragma once

#include <string>
#include <vector>

#include "anim/vornanim/enc/skeleton.h"

namespace VornAnim {

struct LimbIn {
  std::string upper, middle, end;
};

// The Ik_0 bytes (no pointer fields), or why not.
std::string BuildIkRecord(const SkeletonIn& skeleton, const std::vector<LimbIn>& limbs, std::vector<uint8_t>* out);

}  // namespace VornAnim
