// 22 figures of the match figure through the animation manager: each frame
// a pose tree blending two body leaves of the starter clips (walk into run)
// is evaluated into the figure's record and its 26 body matrices are
// computed, against each figure evaluating one leaf alone. The counter is
// the time ratio (blend plus palette over one leaf, processor time),
// recorded for the summary table: two leaf evaluations, the blend over the
// body bones and the palette should cost under four single leaves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/enc/keyclip.h"
#include "anim/vornanim/enc/skeleton.h"
#include "anim/vornanim/eval/skeleton_block.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "bench/alternate.h"
#include "bench/summary.h"
#include "platform/allocator.h"
#include "platform/memory.h"
#include "vorn/data/dataobjects.h"
#include "vorn/data/ebofile.h"

namespace {

using namespace Animation;

constexpr int kFigures = 22;
constexpr int kFrames = 50;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Figure {
  SlotSet* blend = nullptr;  // walk cross-faded into run
  SlotSet* single = nullptr;  // walk alone
  PoseRecord* record = nullptr;
  float position[3] = {0, 0, 0};
};

struct Scene {
  AnimationManager manager;
  VornAnim::SkeletonIn skeleton;
  std::vector<VornAnim::EncodedClip> encoded;
  std::vector<VornAnim::ClipAnimations> animations;
  std::vector<Figure> figures;
  bool ok = false;
};

uint8_t* Block(const std::vector<uint8_t>& bytes) {
  auto* b = static_cast<uint8_t*>(MEM_allocaligned("bench block", bytes.size(), VORN::Ebo::kAlignment, 0, 0));
  std::memcpy(b, bytes.data(), bytes.size());
  return b;
}

Scene& TheScene() {
  static Scene* scene = [] {
    auto* s = new Scene();
    if (!NuvelMemory::Startup(256u << 20)) return s;
    if (s->manager.StartLibraryWithText(VornAnim::ChannelDeclarations()) != 1) return s;
    const std::string source = KIVO_SOURCE_DIR;
    std::vector<uint8_t> bytes;
    if (!VornAnim::ParseSkeleton(ReadText(source + "/tools/data_be/skeleton/skl.txt"), &s->skeleton).empty() ||
        !VornAnim::WriteSkeletonBlock(s->skeleton, VORN::GetTypeDatabase(), &bytes).empty())
      return s;
    uint8_t* skeletonBlock = Block(bytes);
    if (s->manager.AddDataBlock(skeletonBlock, static_cast<uint32_t>(bytes.size())) != 1) return s;
    VornAnim::SkeletonRecords records;
    if (!VornAnim::FindSkeletonRecords(reinterpret_cast<VORN::EboFile*>(skeletonBlock), &records).empty()) return s;
    VornAnim::KeyClipFile set;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(source + "/tools/data_anim/clips"))
      files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    for (const std::string& f : files)
      if (!VornAnim::ParseKeyClips(ReadText(f), &set).empty()) return s;
    std::vector<VornAnim::ClipIn> all;
    if (!VornAnim::BuildKeyClips(set, s->skeleton, records.layout, &all).empty()) return s;
    std::vector<VornAnim::ClipIn> clips;
    for (const char* name : {"WALK", "RUN"})
      for (const VornAnim::ClipIn& c : all)
        if (c.name == name) clips.push_back(c);
    if (clips.size() != 2) return s;
    s->encoded.resize(2);
    s->animations.resize(2);
    std::vector<VornAnim::AnimationOut> outs(2);
    for (size_t c = 0; c < 2; ++c) {
      if (!VornAnim::EncodeClip(clips[c], VornAnim::EncodeOptions(), &s->encoded[c]).empty()) return s;
      VornAnim::BuildClipAnimations(s->encoded[c], &s->animations[c]);
      outs[c].clip = &s->encoded[c];
      outs[c].animations = &s->animations[c];
    }
    if (!VornAnim::WriteAnimationBlock(outs, VORN::GetTypeDatabase(), &bytes).empty()) return s;
    uint8_t* clipBlock = Block(bytes);
    if (s->manager.AddDataBlock(clipBlock, static_cast<uint32_t>(bytes.size())) != 1) return s;
    if (!s->manager.BuildFigure(skeletonBlock).empty()) return s;
    const AnimationHandle walk = s->manager.FindAnimation("WALK"), run = s->manager.FindAnimation("RUN");
    for (int i = 0; i < kFigures; ++i) {
      Figure f;
      f.position[0] = 10.0f * static_cast<float>(i);
      f.blend = AllocSlotSet();
      f.single = AllocSlotSet();
      f.record = AllocPoseRecord();
      SlotSet* incoming = AllocSlotSet();
      PoseTree* leaf[3] = {CreateTreeLeaf(kPartBody, walk), CreateTreeLeaf(kPartBody, run),
                           CreateTreeLeaf(kPartBody, walk)};
      if (!f.blend || !f.single || !f.record || !incoming || !leaf[0] || !leaf[1] || !leaf[2]) return s;
      const float heading = 0.05f * static_cast<float>(i);
      PutTreeInSlot(f.blend, kPartBody, leaf[0], heading, 0, 0);
      PutTreeInSlot(incoming, kPartBody, leaf[1], heading, 0, 0);
      CrossFadeSlots(f.blend, incoming, 0.5f);
      PutTreeInSlot(f.single, kPartBody, leaf[2], heading, 0, 0);
      for (PoseTree* l : leaf) ReleaseNodeTree(l);
      FreeSlotSet(incoming);
      s->figures.push_back(f);
    }
    s->ok = true;
    return s;
  }();
  return *scene;
}

// Every figure through kFrames frames: the tree into the record, and with
// the palette its body matrices.
void Play(Scene& s, bool blend) {
  float palette[16 * kBodyBoneCount];
  for (int frame = 0; frame < kFrames; ++frame) {
    for (Figure& f : s.figures) {
      // Each leaf's time is its own: the frame goes into the tree's leaves.
      for (SlotSet* set : {f.blend, f.single}) {
        PoseTree* t = set->slots[kSlotBody];
        if (t && t->kind == kTreeBlend) {
          t->blend.oldTree->body.time = static_cast<float>(frame);
          t->blend.newTree->body.time = static_cast<float>(frame);
        } else if (t) {
          t->body.time = static_cast<float>(frame);
        }
      }
      EvaluateSlots(blend ? f.blend : f.single, f.record, false, 0.01f);
      if (blend) s.manager.ComputeBodyPalette(f.record, f.position, palette);
      benchmark::DoNotOptimize(palette);
      benchmark::DoNotOptimize(f.record);
    }
  }
}

void BM_BlendAndPaletteOverOneLeaf(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("scene not built");
    return;
  }
  Play(s, true);  // binds every node once
  Play(s, false);
  const double ratio =
      benchratio::Alternate(state, "blend_over_leaf", [&] { Play(s, true); }, [&] { Play(s, false); });
  if (ratio > 0) benchsummary::Record("22 figures, two-leaf blend and palette / one leaf", ratio, 4.0);
}
BENCHMARK(BM_BlendAndPaletteOverOneLeaf)->Unit(benchmark::kMillisecond);

}  // namespace
