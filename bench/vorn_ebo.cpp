// Registering and unregistering a 1 MB data block (validated, fixed up with
// 52,000 pointers and strings, unfixed again), and moving a registered block
// (unfixed, copied, fixed again), each against MEM_move of the same bytes.
// The ratios (processor time) are recorded for the summary table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/alternate.h"
#include "bench/summary.h"
#include "platform/memcopy.h"
#include "platform/memory.h"
#include "vorn/data/dataobjects.h"
#include "vorn/data/ebowriter.h"

namespace {

constexpr int kNodes = 52000;

// Twenty bytes, so 52,000 nodes come to 1,040,000. The fields must keep the order and widths of
// the type text parsed in Fixture, and the last three are 32-bit words rather than native
// pointers.
struct Node {
  int32_t id;
  int16_t small, spare;
  uint32_t next, name, asset;
};

struct Fixture {
  uint8_t* block = nullptr;
  uint8_t* other = nullptr;
  uint8_t* scratch = nullptr;
  uint32_t size = 0;
  std::vector<VORN::String> names;

  // The heap comes first because the nodes and blocks are allocated from it, and the Node type
  // must be known before the writer uses it.
  Fixture() {
    MEM_initmainheap(256u << 20);
    if (VORN::InitDataObjects() != 1) std::abort();
    if (VORN::GetTypeDatabase()->ParseText("Node { i32 id; i16 small; i16 spare; ptr next; String name; AssetName asset; }") != 1)
      std::abort();
    for (int i = 0; i < 64; ++i) names.emplace_back(("VornAnim::Bone_" + std::to_string(i)).c_str());
    auto* nodes = static_cast<Node*>(MEM_allocaligned("bench nodes", sizeof(Node) * kNodes, 16, 0, 0));
    VORN::EboWriter w(VORN::GetTypeDatabase());
    int object = -1;
    for (int i = 0; i < kNodes; ++i) {
      // A new object starts every 1,000 nodes, giving 52 objects with ids 0 to 51000.
      if (i % 1000 == 0) object = w.AddObject(static_cast<uint32_t>(i), 0);
      // Links jump about the block, often into another object: node 1 points to node 8, node 1000
      // to node 7001. The cast keeps only the low 32 bits of the address.
      nodes[i] = {i, 0, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&nodes[(i * 7 + 1) % kNodes])),
                  names[i % 64].Word(), static_cast<uint32_t>(2 * i + 1)};
      w.AddElement(object, "Node", &nodes[i]);
    }
    size = w.ComputeSize();
    block = static_cast<uint8_t*>(MEM_allocaligned("bench block", size, 128, 0, 0));
    other = static_cast<uint8_t*>(MEM_allocaligned("bench block", size, 128, 0, 0));
    scratch = static_cast<uint8_t*>(MEM_allocaligned("bench block", size, 128, 0, 0));
    if (w.Write(0, block, size) != 1) std::abort();
  }
};

Fixture& Block() {
  static Fixture f;
  return f;
}

void NoDone(void*, uint32_t, void*) {}

// Ends with the block unregistered again, so the next call can start the same way. A failure
// aborts rather than being timed.
void RegisterAndUnregister(Fixture& f) {
  VORN::DataObjectManager* m = VORN::GetDataObjectManager();
  if (m->Register(f.block, f.size) != 1 || m->Unregister(f.block, NoDone, nullptr) != 1) std::abort();
}

void Copy(Fixture& f) {
  MEM_move(f.scratch, f.block, f.size);
  benchmark::ClobberMemory();
}

void BM_RegisterUnregisterOverMove(benchmark::State& state) {
  Fixture& f = Block();
  const double ratio = benchratio::Alternate(
      state, "register_over_move", [&] { RegisterAndUnregister(f); }, [&] { Copy(f); });
  if (ratio > 0) benchsummary::Record("data block Register + Unregister / MEM_move, 1 MB", ratio, 400.0);
}
BENCHMARK(BM_RegisterUnregisterOverMove)->Unit(benchmark::kMicrosecond);

// Registers the block once, then bounces it between f.block and f.other. Only the move and the
// plain copy fall between clock readings; the swap is outside both.
void BM_BlockMoveOverMove(benchmark::State& state) {
  Fixture& f = Block();
  VORN::DataObjectManager* m = VORN::GetDataObjectManager();
  if (m->Register(f.block, f.size) != 1) std::abort();
  uint8_t* at = f.block;
  uint8_t* to = f.other;
  double moveSeconds = 0, copySeconds = 0;
  for (auto _ : state) {
    const double t0 = benchratio::ThreadSeconds();
    if (m->Move(to, at, NoDone, nullptr, nullptr) != 1) std::abort();
    const double t1 = benchratio::ThreadSeconds();
    MEM_move(f.scratch, to, f.size);
    benchmark::ClobberMemory();
    const double t2 = benchratio::ThreadSeconds();
    // From here on, at is again where the registered block lives.
    std::swap(at, to);
    moveSeconds += t1 - t0;
    copySeconds += t2 - t1;
  }
  m->Unregister(at, NoDone, nullptr);
  // After an odd number of moves the block sits in f.other. It is copied back once unregistered,
  // because the library may call this function again and both benchmarks expect it in f.block.
  if (at != f.block) std::memcpy(f.block, at, f.size);
  if (copySeconds <= 0) return;
  state.counters["move_over_memmove"] = moveSeconds / copySeconds;
  benchsummary::Record("data block Move / MEM_move, 1 MB", moveSeconds / copySeconds, 400.0);
}
BENCHMARK(BM_BlockMoveOverMove)->Unit(benchmark::kMicrosecond);

}  // namespace
