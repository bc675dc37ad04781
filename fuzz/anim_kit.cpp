// fuzz-deps: kivo_vornanim_manager kivo_vornanim_enc
// The animation kit from outside: three blocks (clips, skeleton, skin
// skeleton) registered with a started manager (Animation::AddKit, what the
// animation system's start does with the blocks the match preload hands
// it). Either the kit is refused with a message, nothing kept, or the
// figure is built and its fall-back clips play through it into pose records
// and the body's matrices; then the manager takes everything down. No byte
// is read past a block: each ends at most 127 bytes before a guard page
// (blocks register on 128-byte boundaries).
// Input: two little-endian u32 lengths (clips, skeleton), then the clips,
// the skeleton and the skin skeleton block (the rest).
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/manager/kit.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/manager/pose_matrices.h"
#include "platform/memory.h"

namespace {

struct Guarded {
  uint8_t* base = nullptr;
  size_t length = 0;
  uint8_t* block = nullptr;
  Guarded(const uint8_t* data, size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t rounded = (size + 127) / 128 * 128;
    length = (rounded + page - 1) / page * page + page;
    void* m = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (m == MAP_FAILED) std::abort();
    base = static_cast<uint8_t*>(m);
    mprotect(base + length - page, page, PROT_NONE);
    block = base + length - page - rounded;
    if (size) std::memcpy(block, data, size);
  }
  ~Guarded() { munmap(base, length); }
};

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool heap = MEM_initmainheap(128u << 20);
  if (!heap) std::abort();
  if (size < 8) return 0;
  const size_t clips = U32(data), skeleton = U32(data + 4);
  if (clips > size - 8 || skeleton > size - 8 - clips) return 0;
  const uint8_t* at = data + 8;
  Guarded a(at, clips), b(at + clips, skeleton), c(at + clips + skeleton, size - 8 - clips - skeleton);

  auto manager = std::make_unique<Animation::AnimationManager>();
  if (manager->StartLibraryWithText(VornAnim::ChannelDeclarations()) != 1) std::abort();
  void* const blocks[Animation::kKitBlocks] = {a.block, b.block, c.block};
  const uint32_t sizes[Animation::kKitBlocks] = {static_cast<uint32_t>(clips), static_cast<uint32_t>(skeleton),
                                                 static_cast<uint32_t>(size - 8 - clips - skeleton)};
  const std::string why = Animation::AddKit(manager.get(), blocks, sizes);
  if (why.empty() != manager->HasFigure()) std::abort();
  if (why.empty()) {
    auto record = std::make_unique<Animation::PoseRecord>();
    float palette[16 * 26];
    const float origin[3] = {0, 0, 0};
    for (const char* name : {"AAAAAA", "DEFAULT_IDLE", "KICK_SHOT", "NOPE"}) {
      const Animation::AnimationHandle h = manager->FindAnimationPair(name);
      Animation::EvaluatorPair* pair = manager->AcquireEvaluatorPair(h.animation);
      if (!pair) std::abort();
      for (float tick : {0.0f, 7.5f, 31.0f}) {
        manager->ResetBoneRecords(record.get());
        manager->EvaluateBodyLeaf(pair, h.rootTrack, 0.1f, 0, tick, record.get());
        manager->ComputeBodyPalette(record.get(), origin, palette);
      }
      manager->ReleaseEvaluatorPair(pair);
    }
    manager->EvaluateFace(manager->FindAnimation("FACEDFLT").animation, 3, 0, record.get());
    manager->EvaluateHandA(manager->FindAnimation("HANDFTL").animation, 3, record.get());
  } else {
    for (int i = 0; i < Animation::kDataBlockSlots; ++i)
      if (manager->DataBlock(i)) std::abort();
  }
  manager->ShutdownGraph();
  return 0;
}
