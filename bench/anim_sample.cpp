// 25 figures of the 51-bone match figure playing the starter clips (walk,
// run, idle, kick) forward half a frame a step through skeletal-animation
// nodes of the compressed clips, against raw-animation nodes playing the
// same clips keyed at every frame. Both write every animated rotation and
// translation into each figure's pose; the counter is the time ratio
// (compressed over raw, processor time), recorded for the summary table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/enc/keyclip.h"
#include "anim/vornanim/enc/skeleton.h"
#include "anim/vornanim/eval/library.h"
#include "anim/vornanim/eval/records.h"
#include "anim/vornanim/eval/sampling.h"
#include "bench/alternate.h"
#include "bench/summary.h"
#include "platform/allocator.h"
#include "platform/memory.h"
#include "vorn/data/alloc.h"
#include "vorn/data/dataobjects.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/evalplugin.h"
#include "vorn/data/typedb.h"

namespace {

using namespace VornAnim;

constexpr int kFigures = 25;
const char* const kClips[] = {"WALK", "RUN", "IDLE", "KICK_SHOT"};

// A path that can't be opened gives an empty string instead of an error, so the parsers get the
// text as it is and decide.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The records hold addresses as 4-byte words, so only the low 32 bits are kept. Run turns such a
// word back into a function pointer, so what is passed here has to lie below 4 GB.
uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// A node bound through a template to one plug-in.
struct Node {
  Node(const char* pluginName, const char* type, const std::vector<uint16_t>& init, uint32_t bytes) : typeName(type) {
    // The walk ends only on a match, so pluginName has to be one of the names in the static table.
    const EvalPlugin* p = StaticEvalPlugins();
    while (!VORN::String::Equals(p->name, pluginName)) ++p;
    // Both buffers get their full size before their addresses are taken: the node memory points at
    // objectInfo and objectInfo at entry, so resizing either later would leave a stale address
    // behind.
    objectInfo.assign(64, 0);
    entry.assign(32, 0);
    const uint32_t plugin = Word(p);
    std::memcpy(entry.data(), &plugin, 4);
    // The init halfwords follow the 4-byte plug-in address. Six of them fill bytes 4 to 15 of the
    // 32, and 14 would be the limit.
    std::memcpy(entry.data() + 4, init.data(), 2 * init.size());
    objectInfo[0] = 3;
    std::memcpy(objectInfo.data() + 8, &bytes, 4);
    const uint32_t one = 1, name = typeName.Word(), at = Word(entry.data());
    std::memcpy(objectInfo.data() + 28, &one, 4);
    std::memcpy(objectInfo.data() + 32, &name, 4);
    std::memcpy(objectInfo.data() + 36, &at, 4);
    size = bytes;
    memory = static_cast<uint8_t*>(VornCore::Alloc(bytes, 16, "bench node", 0));
    // The zero fill has to come before the header words and the inputs, which it would otherwise
    // wipe. The inputs are then constructed in place, ready for Set.
    std::memset(memory, 0, bytes);
    Put(kNodeTypeRecordAt, Word(objectInfo.data()));
    Put(kNodeInputCountAt, static_cast<uint32_t>(p->attributeCount));
    Put(kNodeEvaluateAt, Word(reinterpret_cast<const void*>(p->evaluate)));
    for (int32_t i = 0; i < p->attributeCount; ++i) new (GetExternalVariable(memory, i)) VORN::NodeInput();
  }
  void Put(uint32_t at, uint32_t w) { std::memcpy(memory + at, &w, 4); }
  void Set(int32_t i, const void* v) { VORN::NodeInput::SetConstant(GetExternalVariable(memory, i), v); }
  // Calls the evaluator through the address stored in the node memory, so the constructor must
  // have put it there first.
  void Run() {
    uint32_t w;
    std::memcpy(&w, memory + kNodeEvaluateAt, 4);
    reinterpret_cast<EvalEvaluateFn>(static_cast<uintptr_t>(w))(memory);
  }
  VORN::String typeName;
  std::vector<uint8_t> objectInfo, entry;
  uint8_t* memory = nullptr;
  uint32_t size = 0;
};

// Both nodes of a figure are bound to the same time and the same pose, so they do the same job on
// the same memory and only the evaluator differs.
struct Figure {
  float* time = nullptr;
  uint8_t* pose = nullptr;
  Node* delta = nullptr;
  Node* raw = nullptr;
};

struct Scene {
  VORN::TypeDatabase* db = nullptr;
  SkeletonIn skeleton;
  SkeletonRecords records;
  std::vector<ClipIn> clips;
  std::vector<EncodedClip> encoded;
  std::vector<ClipAnimations> animations;
  std::vector<RawClip> raws;
  VORN::EboFile* block = nullptr;
  std::vector<Figure> figures;
  bool ok = false;
};

// Copies the bytes into an aligned block of its own, which is fixed up and registered there; the
// caller can then reuse its vector, as TheScene does for the second block. The result is the block
// itself, or nullptr if the fix-up fails.
VORN::EboFile* Load(Scene& s, const std::vector<uint8_t>& bytes) {
  auto* b = static_cast<uint8_t*>(MEM_allocaligned("bench block", bytes.size(), VORN::Ebo::kAlignment, 0, 0));
  std::memcpy(b, bytes.data(), bytes.size());
  if (s.db->Fix(b, static_cast<uint32_t>(bytes.size())) != 1) return nullptr;
  VORN::GetDataObjectManager()->RegisterPlain(b, static_cast<uint32_t>(bytes.size()));
  return reinterpret_cast<VORN::EboFile*>(b);
}

// Built on the first call and kept for the whole run. Every early return leaves ok false, and a
// failed build is not tried again.
Scene& TheScene() {
  static Scene* scene = [] {
    auto* s = new Scene();
    if (!NuvelMemory::Startup(256u << 20) || VORN::InitDataObjects() != 1) return s;
    s->db = new (VornCore::Alloc(sizeof(VORN::TypeDatabase), 16, "bench db", 0)) VORN::TypeDatabase();
    if (s->db->AddBuiltInTypes() != 1 || s->db->ParseText(ChannelDeclarations()) != 1) return s;
    const std::string source = KIVO_SOURCE_DIR;
    const std::string skeletonText = ReadText(source + "/tools/data_be/skeleton/skl.txt");
    std::vector<uint8_t> bytes;
    // These calls return an error text, so empty means success. The block is written only if the
    // skeleton parsed.
    if (!ParseSkeleton(skeletonText, &s->skeleton).empty() ||
        !WriteSkeletonBlock(s->skeleton, s->db, &bytes).empty())
      return s;
    VORN::EboFile* skeletonBlock = Load(*s, bytes);
    if (!skeletonBlock || !FindSkeletonRecords(skeletonBlock, &s->records).empty()) return s;
    KeyClipFile set;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(source + "/tools/data_anim/clips"))
      files.push_back(e.path().string());
    // Directory order is unspecified; sorting makes the files parse into the set in the same order
    // on each run.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files)
      if (!ParseKeyClips(ReadText(f), &set).empty()) return s;
    std::vector<ClipIn> all;
    if (!BuildKeyClips(set, s->skeleton, s->records.layout, &all).empty()) return s;
    // The outer loop runs over kClips, so the clips come out in that order wherever they stand in
    // the files.
    for (const char* name : kClips)
      for (const ClipIn& c : all)
        if (c.name == name) s->clips.push_back(c);
    const size_t n = s->clips.size();
    // The vectors are sized before the loop because outs keeps pointers to their elements, which
    // growth would move.
    s->encoded.resize(n);
    s->animations.resize(n);
    s->raws.resize(n);
    std::vector<AnimationOut> outs(n);
    for (size_t c = 0; c < n; ++c) {
      if (!EncodeClip(s->clips[c], EncodeOptions(), &s->encoded[c]).empty()) return s;
      BuildClipAnimations(s->encoded[c], &s->animations[c]);
      if (!EncodeRawClip(s->clips[c], {}, &s->raws[c]).empty()) return s;
      outs[c].clip = &s->encoded[c];
      outs[c].animations = &s->animations[c];
      outs[c].raw = &s->raws[c];
    }
    if (!WriteAnimationBlock(outs, s->db, &bytes).empty() || !(s->block = Load(*s, bytes))) return s;
    const PoseLayout layout(s->records.layout);
    const uint32_t poseBytes = Pose::Bytes(layout);
    // These repeat the init lists given to the nodes below and set the node sizes, so a change to
    // one has to be made in the other.
    const SkelInitData skelInit{64, 64, 0, 64, 64, 0};
    const RawInitData rawInit{64, 0, 0, 128, 0};
    for (int i = 0; i < kFigures; ++i) {
      Figure f;
      // Clips are dealt out in turn: with four clips, figures 0, 4, up to 24 share the first, so
      // it has seven figures and the others six.
      const std::string& name = s->clips[static_cast<size_t>(i) % n].name;
      f.time = static_cast<float*>(VornCore::Alloc(16, 16, "bench time", 0));
      *f.time = 1.3f * static_cast<float>(i);
      f.pose = static_cast<uint8_t*>(VornCore::Alloc(poseBytes, 16, "bench pose", 0));
      std::memset(f.pose, 0, poseBytes);
      const uint32_t layoutWord = Word(s->records.layout);
      std::memcpy(f.pose + 12, &layoutWord, 4);
      f.delta = new Node("VornAnim::SkelDeltaAnimEval_0", kSkelDeltaAnimType, {64, 64, 0, 64, 64, 0},
                         SkelDeltaNodeBytes(skelInit));
      f.delta->Set(0, f.time);
      f.delta->Set(1, f.pose);
      f.delta->Set(2, s->block->FindExport(VORN::String(name.c_str())));
      f.raw = new Node("VornAnim::RawAnimEval_0", kRawAnimType, {64, 0, 0, 128, 0}, RawNodeBytes(rawInit));
      f.raw->Set(0, f.time);
      f.raw->Set(1, f.pose);
      f.raw->Set(2, s->block->FindExport(VORN::String((name + ".raw").c_str())));
      s->figures.push_back(f);
    }
    s->ok = true;
    return s;
  }();
  return *scene;
}

// Half a frame a step makes the last offset 59.5 frames, and one Play runs 25 * 120 = 3000
// evaluations.
constexpr int kSteps = 120;

// Each figure forward half a frame a step from where it stands.
void Play(Scene& s, bool delta) {
  for (Figure& f : s.figures) {
    // Each time is computed from the start and the start is put back afterwards, so the compressed
    // and raw passes, and every repeat, sample exactly the same times.
    const float start = *f.time;
    for (int step = 0; step < kSteps; ++step) {
      *f.time = start + 0.5f * static_cast<float>(step);
      (delta ? f.delta : f.raw)->Run();
      benchmark::DoNotOptimize(f.pose);
    }
    *f.time = start;
  }
}

void BM_DeltaOverRaw(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("scene not built");
    return;
  }
  Play(s, true);  // binds every node once
  Play(s, false);
  const double ratio =
      benchratio::Alternate(state, "delta_over_raw", [&] { Play(s, true); }, [&] { Play(s, false); });
  if (ratio > 0) benchsummary::Record("25 figures, 51-bone clips, compressed / raw evaluator", ratio, 1.0);
}
BENCHMARK(BM_DeltaOverRaw)->Unit(benchmark::kMillisecond);

}  // namespace
