// fuzz-deps: kivo_vornanim_eval
// Evaluator records from outside: a skeleton and pose layout (and a bound
// mask) that pass their checks are read by every matrix, expansion and
// blending operation without a byte read past the block (which ends at a
// guard page) or a write outside the pose and matrices; a template that
// passes its check is constructed and destroyed inside its instance.
//
// Input: byte 0 the kind (0 skeleton and layout, 1 template), byte 1 the
// layout's (or mask's) offset in 4-byte units, then the block. Pointer
// fields hold offsets from the block's start, turned into addresses as the
// fix-up would.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "anim/vornanim/eval/bonemath.h"
#include "anim/vornanim/eval/records.h"
#include "anim/vornanim/eval/templates.h"

namespace {

using namespace VornAnim;

void Quiet(const char*, const char*) {}

// A copy of the block that ends where a no-access page begins, below 2 GiB.
struct Guarded : fuzzsupport::GuardedCopy {
  using GuardedCopy::GuardedCopy;
  void Relocate(size_t at) {
    if (at + 4 > size) return;
    uint32_t offset;
    std::memcpy(&offset, block + at, 4);
    const uint32_t address = offset == 0 ? 0 : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block) + offset);
    std::memcpy(block + at, &address, 4);
  }
  RecordBytes At(size_t at) const {
    return {block + at, static_cast<uint32_t>(size - at), block, block + size};
  }
};

void SkeletonAndLayout(Guarded& g, size_t layoutAt) {
  g.Relocate(12);
  for (size_t f : {8, 12, 16, 20, 24}) g.Relocate(layoutAt + f);
  if (CheckSkeleton(g.At(0))) return;
  const Skeleton skel(g.block);
  if (CheckPoseLayout(g.At(layoutAt), skel.BoneCount())) return;
  const PoseLayout layout(g.block + layoutAt);
  const uint32_t bones = skel.BoneCount();
  std::vector<uint8_t> a(Pose::Bytes(layout)), b(Pose::Bytes(layout)), out(Pose::Bytes(layout));
  Pose pa(a.data()), pb(b.data()), po(out.data());
  for (Pose* p : {&pa, &pb, &po}) p->SetLayout(layout.p);
  for (uint32_t k = 0; k < 4 * layout.PoseVectors(); ++k) {
    pa.Data()[k] = 0.25f * static_cast<float>(k % 7);
    pb.Data()[k] = -0.5f + 0.125f * static_cast<float>(k % 5);
  }
  std::vector<float> m(16 * bones);
  std::vector<Sqt> sqts(bones);
  const uint8_t* mask = layout.DefaultMask();
  for (int mode = 0; mode < 3; ++mode) {
    PoseToMatrices(pa, skel, mode, nullptr, m.data());
    if (mask) PoseToMatrices(pa, skel, mode, mask, m.data());
    SkelMatrices(m.data(), skel, mode, mask);
  }
  ExpandPose(pa, sqts.data());
  if (mask) ExpandPoseMasked(pa, DofMask(mask), sqts.data());
  const Pose sources[2] = {pa, pb};
  const float w[2] = {0.5f, 0.5f};
  BlendPoses(2, sources, w, po, nullptr);
  float q[4];
  for (uint32_t i = 0; i < bones; ++i) {
    GetBoneSqt(layout, static_cast<int>(i), pa.Data());
    GetBoneRotation(pa, static_cast<int>(i), q);
    SetBoneRotation(pa, static_cast<int>(i), q);
    for (int code : {1, 2, 4, 7, 8, 16, 32, 64, 112}) GetConstantDof(layout, static_cast<int>(i), code, q);
  }
}

// String slots hold interned strings once fixed up: the fix-up checks those
// words, so here they are cleared in the image, before the check (the image
// may share bytes with the template itself, whose check must see the bytes
// the instance is then built from).
void ClearStrings(Guarded& g) {
  if (g.size < 28) return;
  // Passes until nothing changes: a cleared slot may lie on a list entry (an
  // earlier one then names offset 0), on the count, or on the image word
  // itself (the slots then move), so each pass reads them afresh; every
  // change zeroes bytes, so the passes end.
  static const uint8_t kZero[4] = {};
  for (bool changed = true; changed;) {
    changed = false;
    uint16_t strings;
    std::memcpy(&strings, g.block + 20, 2);
    uint32_t word;
    std::memcpy(&word, g.block + 4, 4);
    uint8_t* image = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(word));
    if (image < g.block || image >= g.block + g.size) return;
    for (uint32_t i = 0; i < strings && 30 + 2 * i <= g.size; ++i) {
      uint16_t at;
      std::memcpy(&at, g.block + 28 + 2 * i, 2);
      if (image + at + 4 > g.block + g.size || std::memcmp(image + at, kZero, 4) == 0) continue;
      std::memset(image + at, 0, 4);
      changed = true;
      break;  // the slot may have moved the image, the count or the list
    }
  }
}

void Template(Guarded& g) {
  g.Relocate(4);
  ClearStrings(g);
  if (CheckTemplate(g.At(0))) return;
  const InstanceSize s = GetInstanceSize(g.block);
  if (!s.hasLayout || s.size > (1u << 20)) return;  // a large instance only costs memory
  // Children keep their stored offsets as image pointers, so only children
  // that read no image pass the check. The instance ends at a guard page.
  const std::vector<uint8_t> zeros(s.size);
  Guarded instance(zeros.data(), zeros.size());
  if (ConstructInstance(g.block, instance.block)) DestroyInstance(instance.block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  SetChannelLog(Quiet);
  const int kind = data[0] % 2;
  const size_t layoutAt = 4u * data[1];
  data += 2;
  size -= 2;
  Guarded g(data, size);
  if (kind == 0) {
    if (layoutAt < size) SkeletonAndLayout(g, layoutAt);
  } else {
    Template(g);
  }
  return 0;
}
