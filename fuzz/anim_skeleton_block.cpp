// fuzz-deps: kivo_vornanim_enc kivo_vornanim_eval
// Skeleton blocks from outside: a block the fix-up takes is read for its
// skeleton records, and records that pass their checks are read back, give
// the rest pose and are turned into bone matrices, all without a byte read
// past the block (which ends at most 127 bytes before a guard page: the
// fix-up wants 128-byte aligned blocks) or a write outside the pose and
// matrices.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/enc/skeleton.h"
#include "anim/vornanim/eval/bonemath.h"
#include "anim/vornanim/eval/skeleton_block.h"
#include "platform/memory.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/typedb.h"

namespace {

using namespace VornAnim;

VORN::TypeDatabase* Database() {
  static VORN::TypeDatabase* db = [] {
    if (!MEM_initmainheap(64u << 20)) std::abort();
    auto* d = new VORN::TypeDatabase();  // the game heap: blocks name it in a word
    if (d->AddBuiltInTypes() != 1 || d->ParseText(ChannelDeclarations()) != 1) std::abort();
    return d;
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VORN::TypeDatabase* db = Database();
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t rounded = (size + 127) / 128 * 128;
  const size_t length = (rounded + page - 1) / page * page + page;
  void* m = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (m == MAP_FAILED) std::abort();
  auto* base = static_cast<uint8_t*>(m);
  mprotect(base + length - page, page, PROT_NONE);
  uint8_t* block = base + length - page - rounded;
  if (size) std::memcpy(block, data, size);
  if (db->Fix(block, static_cast<uint32_t>(size)) == 1) {
    SkeletonRecords r;
    if (FindSkeletonRecords(reinterpret_cast<VORN::EboFile*>(block), &r).empty()) {
      const SkeletonIn s = ReadSkeleton(r);
      if (s.bones.size() != Skeleton(r.skeleton).BoneCount()) std::abort();
      const PoseLayout layout(r.layout);
      std::vector<uint8_t> pose(Pose::Bytes(layout));
      Pose(pose.data()).SetLayout(r.layout);
      FillRestPose(r, pose.data());
      std::vector<float> matrices(16 * s.bones.size());
      for (int mode = 0; mode < 3; ++mode) PoseToMatrices(Pose(pose.data()), Skeleton(r.skeleton), mode, nullptr, matrices.data());
      (void)SkeletonText(s);
    }
    if (db->Unfix(block) != 1) std::abort();
  }
  munmap(base, length);
  return 0;
}
