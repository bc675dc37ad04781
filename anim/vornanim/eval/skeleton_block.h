// The skeleton block of the match figure as the library reads it: the
// records a block exports, each checked against the block before use, and
// the rest pose written into a pose. tools/animskel writes such blocks
// (anim/vornanim/enc/skeleton.h).
//
// Exports: "Skeleton" (Skeleton_0: the 64-byte head, the inverse bind
// matrices of the rest pose from byte 64, then the parent table),
// "Skeleton.layout" (PoseDofMap_0 with its tables), "Skeleton.mask" (the
// layout's default blend mask), "Skeleton.rest" (8 floats a bone: the rest
// rotation, then the rest translation (x, y, z, 1)) and "Skeleton.names"
// (BoneName_0 a bone: interned name, i16 mirror partner).
#pragma once

#include <cstdint>
#include <string>

#include "anim/vornanim/checks.h"

namespace VORN {
struct EboFile;
}  // namespace VORN

namespace VornAnim {

// The object holding a record of a fixed block, as the checks take it (an
// empty record when the address lies in no object of the block).
RecordBytes RecordBytesIn(const VORN::EboFile* block, const void* record);

struct SkeletonRecords {
  const uint8_t* skeleton = nullptr;
  const uint8_t* layout = nullptr;
  const uint8_t* mask = nullptr;
  const uint8_t* rest = nullptr;   // 32 bytes a bone
  const uint8_t* names = nullptr;  // 8 bytes a bone
};
// The records of a fixed block, each checked against the block (the
// skeleton, the layout against its bones, the mask against the layout, rest
// and name records for every bone, partners inside the bones): "" or why
// not; nothing is set on failure.
std::string FindSkeletonRecords(const VORN::EboFile* block, SkeletonRecords* out, const char* name = "Skeleton");
// The rest pose into a pose of the layout (its floats from byte 16): the
// rest rotations and translations the pose holds, scales 1.
void FillRestPose(const SkeletonRecords& records, void* pose);

}  // namespace VornAnim
