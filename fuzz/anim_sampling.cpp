// fuzz-deps: kivo_vornanim_eval kivo_vorn
// Animation and inverse-kinematics records from outside, evaluated by the
// sampling and inverse-kinematics plug-ins' nodes: whatever passes a node's
// checks is read without a byte past its block (which ends at a guard page)
// and written without a byte outside the pose, user object, weights or the
// node (each ends at a guard page too).
//
// Input: byte 0 the kind (0 skeletal, 1 raw, 2 events, 3 user channels, 4
// morph weights, 5 inverse kinematics, 6 root position and facing); byte 1
// the time; byte 2 flags (bit 0 mirrored, bit 1 keep the stored type name,
// bit 2 a mask); byte 3 the record's offset and byte 4 the mask's, in
// 4-byte units; bytes 5-10 the node's init counts (below 64); then the
// block. Pointer fields hold offsets from the block's start, turned into
// addresses as the fix-up would: the animation's, and the destination map
// word of each channel record they name.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include "fuzz/fuzz_support.h"
#include "anim/vornanim/eval/ik.h"
#include "anim/vornanim/eval/library.h"
#include "anim/vornanim/eval/sampling.h"
#include "platform/memory.h"
#include "vorn/data/dataobjects.h"
#include "vorn/data/evalplugin.h"

namespace {

using namespace VornAnim;

void Quiet(const char*, const char*) {}

// Bytes below 2 GiB that end where a no-access page begins.
struct Guarded : fuzzsupport::GuardedCopy {
  using GuardedCopy::GuardedCopy;
  uint32_t Get(size_t at) const {
    uint32_t w;
    std::memcpy(&w, block + at, 4);
    return w;
  }
  void Put(size_t at, uint32_t w) { std::memcpy(block + at, &w, 4); }
  // The offset word at `at` becomes an address; true when it names a byte of
  // the block (its offset returned).
  bool Relocate(size_t at, size_t* target = nullptr) {
    if (at + 4 > size) return false;
    const uint32_t offset = Get(at);
    Put(at, offset == 0 ? 0 : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block) + offset));
    if (target) *target = offset;
    return offset != 0 && offset < size;
  }
  uint32_t Word(size_t at = 0) const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block + at)); }
  size_t length;
};

// A four-bone figure: root, a middle-line bone, a mirrored pair; one run of
// rotations and translations from the pose (vectors 0-3 and 4-7).
struct Figure {
  Figure() : g(nullptr, 256) {
    uint8_t* b = g.block;
    const uint16_t count = 4;
    std::memcpy(b + 10, &count, 2);
    g.Put(12, g.Word(64));
    const int16_t parents[4] = {-1, 0, 1, 1};
    std::memcpy(b + 64, parents, 8);
    // Layout at 80: runs at 112, bone table at 120, mirror at 152, mask at 168.
    const uint16_t runs = 1;
    std::memcpy(b + 84, &runs, 2);
    g.Put(88, g.Word(120));
    g.Put(92, g.Word(120));
    g.Put(96, g.Word(152));
    g.Put(100, g.Word(112));
    g.Put(104, g.Word(168));
    const uint16_t run = static_cast<uint16_t>((4 << 6) | (6 << 3));
    std::memcpy(b + 112, &run, 2);
    for (int i = 0; i < 4; ++i) {
      const uint16_t entry[4] = {0x78, 0xFFFF, static_cast<uint16_t>(4 * i), static_cast<uint16_t>(16 + 4 * i)};
      std::memcpy(b + 120 + 8 * i, entry, 8);
    }
    const uint16_t mirror[8] = {0, 4, 12, 8, 16, 20, 28, 24};
    std::memcpy(b + 152, mirror, 16);
    const uint16_t mask[8] = {6, 0, 1, 2, 2, 0, 4 << 7, 16};
    std::memcpy(b + 168, mask, 16);
    const uint16_t translations = (4 << 7) | 7;
    std::memcpy(b + 184, &translations, 2);
  }
  const uint8_t* Skeleton() const { return g.block; }
  const uint8_t* Layout() const { return g.block + 80; }
  Guarded g;
};

struct Plug {
  const char* plugin;
  const char* type;
};
constexpr Plug kPlugs[] = {
    {"VornAnim::SkelDeltaAnimEval_0", "VornAnim::SkelDeltaAnimEval_0"},
    {"VornAnim::RawAnimEval_0", "VornAnim::RawAnimEval_0"},
    {"VornAnim::EventBitPackAnimEval_0", "VornAnim::EventBitPackAnimEval_0"},
    {"VornAnim::UserDeltaAnimEval_0", "VornAnim::UserDeltaAnimEval_0"},
    {"VornAnim::MorphDeltaAnimEval_0", "VornAnim::MorphDeltaAnimEval_0"},
    {"VornAnim::IkEval_0", "none"},
    {"VornAnim::RootPosEval_0", "none"},
};

const EvalPlugin* PluginNamed(const char* name) {
  const EvalPlugin* p = StaticEvalPlugins();
  for (int i = 0; i < kStaticEvalPlugins; ++i)
    if (VORN::String::Equals(p[i].name, name)) return &p[i];
  return nullptr;
}

struct Counting : EventHandler {
  void Deliver(const EventRecord& e) override { sum += e.id + e.time; }
  uint32_t sum = 0;
};

// A node of the plug-in in memory ending at a guard page, bound through a
// template whose entry carries the init counts.
struct Node {
  Node(const EvalPlugin* plugin, const VORN::String& type, const uint8_t* init, uint32_t bytes)
      : memory(nullptr, bytes), meta(nullptr, 64) {
    meta.block[0] = 3;
    meta.Put(8, bytes);
    meta.Put(28, 1);
    meta.Put(32, type.Word());
    meta.Put(36, meta.Word(40));
    meta.Put(40, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(plugin)));
    std::memcpy(meta.block + 44, init, 12);
    inputs = plugin->attributeCount;
    memory.Put(kNodeTypeRecordAt, meta.Word());
    memory.Put(kNodeInputCountAt, static_cast<uint32_t>(inputs));
    memory.Put(kNodeEvaluateAt, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(plugin->evaluate)));
    for (int32_t i = 0; i < inputs; ++i) new (GetExternalVariable(memory.block, i)) VORN::NodeInput();
  }
  ~Node() {
    for (int32_t i = 0; i < inputs; ++i) GetExternalVariable(memory.block, i)->~NodeInput();
  }
  void Set(int32_t i, const void* value) { VORN::NodeInput::SetConstant(GetExternalVariable(memory.block, i), value); }
  void Run() {
    const uint32_t w = memory.Get(kNodeEvaluateAt);
    reinterpret_cast<EvalEvaluateFn>(static_cast<uintptr_t>(w))(memory.block);
  }
  Guarded memory;
  Guarded meta;
  int32_t inputs = 0;
};

uint32_t NodeBytes(int kind, const uint16_t* c) {
  switch (kind) {
    case 0: return SkelDeltaNodeBytes({c[0], c[1], c[2], c[3], c[4], c[5]});
    case 1: return RawNodeBytes({c[0], c[1], c[2], c[3], c[4]});
    case 2: return EventNodeBytes();
    case 3: return UserDeltaNodeBytes({c[0], c[1], c[2], c[3]});
    case 4: return MorphNodeBytes();
    case 5: return EvalNodeBytes(4);
    default: return RootNodeBytes();
  }
}

// Relocates the animation's pointer words and the map word of each record
// they name (once each).
void RelocateAnimation(Guarded& g, int kind, size_t at) {
  std::set<size_t> done;
  const auto reloc = [&](size_t word, size_t* target) {
    if (!done.insert(word).second) return false;
    return g.Relocate(word, target);
  };
  size_t target = 0;
  switch (kind) {
    case 0:
    case 3:
    case 4: {
      reloc(at + 12, nullptr);
      const int fields = kind == 0 ? 6 : (kind == 3 ? 4 : 1);
      for (int i = 0; i < fields; ++i)
        if (reloc(at + 16 + 4 * i, &target)) reloc(target, nullptr);
      if (kind == 3) reloc(at + 32, nullptr);
      break;
    }
    case 1:
    case 2:
      reloc(at + 12, nullptr);
      reloc(at + 16, nullptr);
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 11;
  if (size < kHead) return 0;
  SetChannelLog(Quiet);
  const int kind = data[0] % 7;
  const float time = (static_cast<float>(data[1]) - 64.0f) * 0.37f;
  const uint8_t flags = data[2];
  const size_t at = 4u * data[3];
  const size_t maskAt = 4u * data[4];
  uint8_t init[12] = {};
  uint16_t counts[6];
  for (int i = 0; i < 6; ++i) counts[i] = init[2 * i] = data[5 + i] % 64;
  data += kHead;
  size -= kHead;
  if (at >= size) return 0;

  static const bool heap = MEM_initmainheap(64u << 20);
  if (!heap) std::abort();
  static Figure figure;
  static Guarded pose(nullptr, 16 + 4 * 32);
  static Guarded user(nullptr, 4 * 0x10000 + 16);
  static Guarded weights(nullptr, 4 * 64);
  static Guarded targets(nullptr, 16 * 256);
  static Guarded values(nullptr, 64);  // time, previous time, mirror, outputs
  static Guarded handlerMemory(nullptr, sizeof(Counting));
  static auto* handler = new (handlerMemory.block) Counting();
  static const VORN::String types[] = {VORN::String(kPlugs[0].type), VORN::String(kPlugs[1].type),
                                       VORN::String(kPlugs[2].type), VORN::String(kPlugs[3].type),
                                       VORN::String(kPlugs[4].type), VORN::String(kPlugs[5].type),
                                       VORN::String(kPlugs[6].type)};
  pose.Put(12, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(figure.Layout())));
  for (int i = 0; i < 256; ++i) {
    const float v[4] = {0.5f * (i % 7) - 1.0f, 30.0f - (i % 11), 0.25f * (i % 5), 1.0f};
    std::memcpy(targets.block + 16 * i, v, 16);
  }

  Guarded g(data, size);
  RelocateAnimation(g, kind, at);
  if (kind <= 4 && !(flags & 2) && at + 4 <= size) g.Put(at, types[kind].Word());

  if (VORN::InitDataObjects() != 1) std::abort();
  VORN::DataObjectManager* manager = VORN::GetDataObjectManager();
  manager->RegisterPlain(figure.g.block, static_cast<uint32_t>(figure.g.size));
  if (size) manager->RegisterPlain(g.block, static_cast<uint32_t>(size));

  const EvalPlugin* plugin = PluginNamed(kPlugs[kind].plugin);
  {
    Node node(plugin, types[kind], init, NodeBytes(kind, counts));
    float* v = reinterpret_cast<float*>(values.block);
    v[0] = time;
    v[1] = time - 3.7f;
    values.block[8] = 1;
    const void* record = g.block + at;
    const void* mask = (flags & 4) && maskAt < size ? g.block + maskAt : nullptr;
    const void* mirror = (flags & 1) ? values.block + 8 : nullptr;
    switch (kind) {
      case 0:
      case 1:
        node.Set(0, &v[0]);
        node.Set(1, pose.block);
        node.Set(2, record);
        node.Set(3, mirror);
        node.Set(4, mask);
        break;
      case 2:
        node.Set(0, &v[0]);
        node.Set(1, &v[1]);
        node.Set(2, handler);
        node.Set(3, record);
        node.Set(4, mask);
        break;
      case 3:
      case 4:
        node.Set(0, &v[0]);
        node.Set(1, kind == 3 ? user.block : weights.block);
        node.Set(2, record);
        break;
      case 5:
        node.Set(0, targets.block);
        node.Set(1, record);
        node.Set(2, figure.Skeleton());
        node.Set(3, pose.block);
        break;
      default:
        node.Set(0, &v[0]);
        node.Set(1, record);
        node.Set(2, mirror);
        node.Set(3, &v[4]);
        break;
    }
    node.Run();
    v[1] = v[0];
    v[0] = -v[0] + 5.5f;
    node.Run();
    v[0] += 0.25f;
    node.Run();
  }
  VORN::ShutdownDataObjects();
  return 0;
}
