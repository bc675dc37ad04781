// The data-object manager: registration and its refusals, deferred releases,
// DataRefs detached and moved, queued moves, and a long run of random moves
// of blocks that import each other and hold DataRefs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "vorn/data/dataobjects.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/ebowriter.h"
#include "vorn/data/tests/ebo_block.h"
#include "vorn/data/typedb.h"

namespace {

using VORN::DataRef;
using VORN::String;

uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

struct Manager {
  Manager() {
    EXPECT_EQ(VORN::InitDataObjects(), 1);
    m = VORN::GetDataObjectManager();
    EXPECT_EQ(VORN::GetTypeDatabase()->ParseText(vorntest::kItemDeclaration), 1);
    EXPECT_EQ(VORN::GetTypeDatabase()->ParseText("Node { i32 id; i16 small; i16 spare; ptr next; String name; AssetName asset; }"), 1);
  }
  ~Manager() {
    VORN::SetDataObjectReleaseDelay(0);
    VORN::SetDataObjectMoveHook(nullptr);
    EXPECT_EQ(VORN::ShutdownDataObjects(), 1);
    EXPECT_EQ(VORN::GetDataObjectManager(), nullptr);
  }
  VORN::DataObjectManager* m;
};

struct Heap {
  explicit Heap(size_t n, size_t alignment = 128)
      : p(static_cast<uint8_t*>(MEM_allocaligned("data object test", n, alignment, 0, 0))) {
    std::memset(p, 0, n);
  }
  ~Heap() { MEM_free(p); }
  uint8_t* p;
};

std::vector<std::string> g_calls;
void Done(void* address, uint32_t size, void* user) {
  g_calls.push_back("done " + std::to_string(size) + " " + std::to_string(reinterpret_cast<uintptr_t>(user)));
  (void)address;
}

// The refusals and their codes, one row each, on fresh manager state.
TEST(VornDataObjects, RefusalsTable) {
  const std::vector<uint8_t> item = vorntest::ItemBlock();
  const uint32_t size = static_cast<uint32_t>(item.size());
  const struct Row {
    const char* what;
    std::function<int(VORN::DataObjectManager&, uint8_t*)> run;
    int want;
  } rows[] = {
      {"register twice", [&](auto& m, uint8_t* b) { m.Register(b, size); return m.Register(b, size); }, -151},
      {"register while deferred",
       [&](auto& m, uint8_t* b) {
         VORN::SetDataObjectReleaseDelay(1);
         m.Register(b, size);
         m.Unregister(b, Done, nullptr);
         return m.Register(b, size);
       },
       -142},
      {"bad magic", [&](auto& m, uint8_t* b) { b[0] = 'X'; return m.Register(b, size); }, -249},
      {"bad version", [&](auto& m, uint8_t* b) { b[4] = 16; return m.Register(b, size); }, -248},
      {"not aligned",
       [&](auto& m, uint8_t* b) {
         std::memmove(b + 16, b, size);
         return m.Register(b + 16, size);
       },
       -247},
      {"unknown type", [&](auto& m, uint8_t* b) { std::memcpy(b + 266, "Iten", 4); return m.Register(b, size); }, -251},
      {"header larger than loaded", [&](auto& m, uint8_t* b) { return m.Register(b, size - 1); }, 0},
      {"unregister null", [&](auto& m, uint8_t*) { return m.Unregister(nullptr, Done, nullptr); }, -143},
      {"unregister unknown", [&](auto& m, uint8_t* b) { return m.Unregister(b, Done, nullptr); }, -148},
      {"plain of size 0", [&](auto& m, uint8_t* b) { return m.RegisterPlain(b, 0); }, -150},
      {"plain overlapping",
       [&](auto& m, uint8_t* b) {
         m.Register(b, size);
         return m.RegisterPlain(b + 200, 400);
       },
       -151},
      {"move of null", [&](auto& m, uint8_t* b) { return m.Move(nullptr, b, Done, nullptr, nullptr); }, -143},
      {"move unregistered", [&](auto& m, uint8_t* b) { return m.Move(b + 512, b, Done, nullptr, nullptr); }, -147},
      {"move onto a registered block",
       [&](auto& m, uint8_t* b) {
         m.Register(b, size);
         m.RegisterPlain(b + 1024, 64);
         return m.Move(b + 896, b, Done, nullptr, nullptr);
       },
       -146},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Heap block(4096);
    Manager mgr;
    std::memcpy(block.p, item.data(), size);
    EXPECT_EQ(row.run(*mgr.m, block.p), row.want);
    if (row.want < 0 && row.want != -151 && row.want != -142 && row.want != -146) {
      EXPECT_EQ(mgr.m->IsRegistered(block.p), false);
    }
    mgr.m->Flush();
  }
}

TEST(VornDataObjects, ReleaseDelayAndQueuedMoves) {
  const std::vector<uint8_t> item = vorntest::ItemBlock();
  Heap mem(8192);
  Manager mgr;
  auto& m = *mgr.m;
  uint8_t* a = mem.p;
  uint8_t* b = mem.p + 1024;
  std::memcpy(a, item.data(), item.size());
  ASSERT_EQ(m.Register(a, 296), 1);
  ASSERT_EQ(m.RegisterPlain(b, 512), 1);
  g_calls.clear();
  VORN::SetDataObjectReleaseDelay(2);
  ASSERT_EQ(m.Unregister(b, Done, reinterpret_cast<void*>(5)), 1);
  m.Update();
  m.Update();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(m.IsPendingRelease(b));
  m.Update();
  EXPECT_EQ(g_calls, std::vector<std::string>{"done 512 5"});
  EXPECT_EQ(m.GetNumDeferred(), 0);

  // A block queued for a move makes a move onto it wait (102); the waiting
  // move happens in a later Update once the way is clear.
  VORN::SetDataObjectReleaseDelay(0);
  ASSERT_EQ(m.RegisterPlain(b, 512), 1);
  uint8_t* c = mem.p + 4096;
  ASSERT_EQ(m.RegisterPlain(c, 512), 1);
  // b's destination is blocked by a deferred release, so b's move waits...
  VORN::SetDataObjectReleaseDelay(1);
  ASSERT_EQ(m.Unregister(c, Done, nullptr), 1);
  EXPECT_EQ(m.Move(c, b, Done, nullptr, nullptr), VORN::kMoveQueued);
  EXPECT_EQ(m.Move(c + 256, b, Done, nullptr, nullptr), VORN::kStatusMoveQueued);
  EXPECT_EQ(m.Move(c + 256, a, Done, nullptr, nullptr), VORN::kStatusDestinationQueued);
  // ...and a move onto b waits for it.
  EXPECT_EQ(m.Move(b - 128, a, Done, nullptr, nullptr), VORN::kMoveQueued);
  EXPECT_EQ(m.GetNumPendingMoves(), 2);
  m.Update();  // the release counts down; both still wait
  EXPECT_EQ(m.GetNumPendingMoves(), 2);
  m.Update();  // the release is delivered, b moves to c, then a onto b's old place
  m.Flush();
  EXPECT_EQ(m.GetNumPendingMoves(), 0);
  EXPECT_TRUE(m.IsRegistered(c));
  EXPECT_TRUE(m.IsRegistered(b - 128));
  EXPECT_EQ(Get32(b - 128 + 144), Word(b - 128 + 172));  // fixed up at its new place
}

// A move onto the block's own bytes first tells the move hook (the owner's
// chance to settle the memory) and delivers every deferred release, then
// moves at once; a move elsewhere does not call the hook.
void* g_hookSaw = nullptr;
void Hook(void** oldAddress) {
  g_hookSaw = *oldAddress;
  g_calls.push_back("hook");
}

TEST(VornDataObjects, MoveOntoItselfCallsTheHookAndFlushes) {
  const std::vector<uint8_t> item = vorntest::ItemBlock();
  Heap mem(8192);
  Manager mgr;
  auto& m = *mgr.m;
  uint8_t* a = mem.p;
  uint8_t* spare = mem.p + 4096;
  std::memcpy(a, item.data(), item.size());
  ASSERT_EQ(m.Register(a, 296), 1);
  ASSERT_EQ(m.RegisterPlain(spare, 256), 1);
  VORN::SetDataObjectMoveHook(Hook);
  VORN::SetDataObjectReleaseDelay(5);
  ASSERT_EQ(m.Unregister(spare, Done, reinterpret_cast<void*>(7)), 1);
  g_calls.clear();

  uint8_t* shifted = a + 128;
  ASSERT_EQ(m.Move(shifted, a, Done, nullptr, nullptr), 1);
  ASSERT_GE(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0], "hook");
  EXPECT_EQ(g_calls[1], "done 256 7");  // the deferred release, delivered before the move
  EXPECT_EQ(g_hookSaw, a);
  EXPECT_EQ(m.GetNumDeferred(), 0);
  EXPECT_TRUE(m.IsRegistered(shifted));
  EXPECT_FALSE(m.IsRegistered(a));
  EXPECT_EQ(Get32(shifted + 144), Word(shifted + 172));  // fixed up at its new place

  g_calls.clear();
  ASSERT_EQ(m.Move(spare, shifted, Done, nullptr, nullptr), 1);
  for (const std::string& c : g_calls) EXPECT_NE(c, "hook");
}

void* g_elsewhere = nullptr;
std::vector<std::string> g_refCalls;
void DetachKeep(void*, void*, uint32_t) { g_refCalls.push_back("keep"); }
void DetachMove(void* owner, void*, uint32_t) {
  g_refCalls.push_back("move");
  static_cast<DataRef*>(owner)->SetTarget(g_elsewhere);
}

TEST(VornDataObjects, DetachCallbacksDecideWhetherARefStays) {
  Heap mem(8192);
  Manager mgr;
  auto& m = *mgr.m;
  uint8_t* block = mem.p;
  g_elsewhere = mem.p + 4096;
  ASSERT_EQ(m.RegisterPlain(block, 1024), 1);
  auto* refs = reinterpret_cast<DataRef*>(mem.p + 2048);  // outside the block
  refs[0].Set(block + 8, &refs[0], DetachKeep, nullptr);
  refs[1].Set(block + 1000, &refs[1], DetachMove, nullptr);
  refs[2].Set(block + 1024, nullptr, DetachKeep, nullptr);  // just past it
  g_refCalls.clear();
  ASSERT_EQ(m.Unregister(block, nullptr, nullptr), 1);
  EXPECT_EQ(g_refCalls.size(), 2u);
  EXPECT_EQ(refs[0].Target(), nullptr);
  EXPECT_FALSE(refs[0].Linked());
  EXPECT_EQ(refs[1].Target(), g_elsewhere);
  EXPECT_TRUE(refs[1].Linked());
  EXPECT_EQ(refs[2].Target(), block + 1024);
  EXPECT_TRUE(refs[2].Linked());
  refs[1].SetTarget(nullptr);
  refs[2].SetTarget(nullptr);
}

// More callback pairs than the static table holds.
void MoveA(void*, void*, void*, uint32_t, void*, void*) {}
template <int N>
void DetachN(void*, void*, uint32_t) {}
TEST(VornDataObjects, CallbackTableGrows) {
  Heap mem(64 * 16);
  Manager mgr;
  auto* refs = reinterpret_cast<DataRef*>(mem.p);
  const VORN::DataRefDetachCallback detach[] = {
      DetachN<0>,  DetachN<1>,  DetachN<2>,  DetachN<3>,  DetachN<4>,  DetachN<5>,  DetachN<6>,
      DetachN<7>,  DetachN<8>,  DetachN<9>,  DetachN<10>, DetachN<11>, DetachN<12>, DetachN<13>,
      DetachN<14>, DetachN<15>, DetachN<16>, DetachN<17>, DetachN<18>, DetachN<19>};
  for (int i = 0; i < 20; ++i) {
    refs[i].SetCallbacks(detach[i], MoveA);
    EXPECT_EQ(VORN::DataRefCallbackPair(refs[i].callbacks).detach, detach[i]);
  }
  refs[20].SetCallbacks(detach[3], MoveA);
  EXPECT_EQ(refs[20].callbacks, refs[3].callbacks);
}

// An object extracted from a registered block registers against its parent:
// pointers into the parent reach the parent, pointers inside reach the copy.
TEST(VornDataObjects, ExtractedObjectRegistersAgainstItsParent) {
  Heap mem(512);
  Manager mgr;
  auto& m = *mgr.m;
  struct Node {
    int32_t id;
    int16_t small, spare;
    uint32_t next, name, asset;
  };
  String keep[] = {String("zero"), String("one")};
  auto* n = reinterpret_cast<Node*>(mem.p);
  n[0] = {1, 0, 0, 0, String("zero").Word(), 0};
  n[1] = {2, 0, 0, Word(&n[0]), String("one").Word(), 0x35};
  n[2] = {3, 0, 0, Word(&n[1]), 0, 0};
  n[3] = {4, 0, 0, 0, 0, 0};
  VORN::EboWriter w(VORN::GetTypeDatabase());
  const int o0 = w.AddObject(10, 0);
  const int o1 = w.AddObject(11, 0);
  ASSERT_EQ(w.AddElement(o0, "Node", &n[0]), 1);
  for (int k = 1; k < 4; ++k) ASSERT_EQ(w.AddElement(o1, "Node", &n[k]), 1);
  ASSERT_EQ(w.AddImport(String("far"), VORN::AssetName(), &n[3].next), 1);
  ASSERT_EQ(w.AddExport(String("second"), VORN::AssetName(), &n[2]), 1);
  const uint32_t size = w.ComputeSize();
  Heap block(size);
  ASSERT_EQ(w.Write(0, block.p, size), 1);
  ASSERT_EQ(m.Register(block.p, size), 1);
  auto* parent = reinterpret_cast<VORN::EboFile*>(block.p);
  uint8_t* parentN0 = block.p + 132;  // object 0's one Node
  uint8_t* parentN2 = reinterpret_cast<uint8_t*>(parent->FindExport(String("second")));
  ASSERT_NE(parentN2, nullptr);

  VORN::EboFile* derived = parent->Extract(parentN2);
  ASSERT_NE(derived, nullptr);
  EXPECT_EQ(parent->firstDerived.get(), derived);
  EXPECT_EQ(derived->objectCount, 1);
  EXPECT_EQ(derived->importCount, 1);
  EXPECT_EQ(derived->exportCount, 1);
  uint8_t* d = reinterpret_cast<uint8_t*>(derived);
  uint8_t* dn1 = d + (parentN2 - 20 - block.p) - derived->objectPosition + 96;  // the copy of n[1]
  EXPECT_EQ(Get32(dn1 + 8), (parentN0 - block.p) | 0x80000000u);  // into the parent, bit 31
  EXPECT_EQ(Get32(dn1 + 28), static_cast<uint32_t>(dn1 - d));       // n[2] -> n[1], inside the copy
  EXPECT_STREQ(parent->GetString(Get32(dn1 + 12)), "one");  // the parent's strings
  VORN::EboFile* second = parent->Extract(parentN0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(parent->firstDerived.get(), second);
  EXPECT_EQ(second->firstDerived.get(), derived);

  ASSERT_EQ(m.Register(derived, derived->size), 1);
  EXPECT_EQ(Get32(dn1 + 8), Word(parentN0));
  EXPECT_EQ(Get32(dn1 + 28), Word(dn1));
  EXPECT_EQ(Get32(dn1 + 12), String("one").Word());
  EXPECT_EQ(Get32(dn1 + 16), 0x35u);
  EXPECT_EQ(VORN::EboFile::ReleaseDerived(derived), 0);  // still fixed
  ASSERT_EQ(m.Unregister(derived, nullptr, nullptr), 1);
  EXPECT_EQ(VORN::EboFile::ReleaseDerived(derived), 1);
  EXPECT_EQ(parent->firstDerived.get(), second);
  EXPECT_EQ(second->firstDerived.get(), nullptr);
  EXPECT_EQ(VORN::EboFile::ReleaseDerived(second), 1);
  EXPECT_EQ(parent->firstDerived.get(), nullptr);
  EXPECT_EQ(VORN::EboFile::ReleaseDerived(parent), 0);  // no parent
  ASSERT_EQ(m.Unregister(block.p, nullptr, nullptr), 1);
}

// ---------------------------------------------------------------------------
// Random moves

constexpr int kTyped = 4;
constexpr int kNodes = 4;
constexpr uint32_t kNodeAt = 132;  // the writer's first element
constexpr uint32_t kSlot = 64 * 1024;

// A typed block: four Nodes chained by pointers, the last one importing the
// first Node of the next block, the first exported as "b<i>".
std::vector<uint8_t> TypedBlock(int i) {
  Heap mem(256);
  struct Node {
    int32_t id;
    int16_t small, spare;
    uint32_t next, name, asset;
  };
  auto* n = reinterpret_cast<Node*>(mem.p);
  VORN::EboWriter w(VORN::GetTypeDatabase());
  const int o = w.AddObject(0, 0);
  for (int k = 0; k < kNodes; ++k) {
    n[k] = {i * 10 + k, 0, 0, k + 1 < kNodes ? Word(&n[k + 1]) : 0, 0, 0};
    w.AddElement(o, "Node", &n[k]);
  }
  w.AddImport(String(("b" + std::to_string((i + 1) % kTyped)).c_str()), VORN::AssetName(), &n[kNodes - 1].next);
  w.AddExport(String(("b" + std::to_string(i)).c_str()), VORN::AssetName(), &n[0]);
  const uint32_t size = w.ComputeSize();
  Heap out(size + 128);
  EXPECT_EQ(w.Write(0, out.p, size), 1);
  return std::vector<uint8_t>(out.p, out.p + size);
}

int g_moveCallbacks = 0;
void CountMove(void*, void*, void*, uint32_t, void*, void*) { ++g_moveCallbacks; }
void NoDone(void*, uint32_t, void*) {}

TEST(VornDataObjects, RandomMovesKeepEveryReferenceAndLink) {
  Manager mgr;
  auto& m = *mgr.m;
  // Slots of 64 KB in three bands 16 MB apart: their pages share slots.
  Heap arena(40u << 20, 1u << 24);
  std::vector<uint8_t*> slots;
  for (int band = 0; band < 3; ++band)
    for (int k = 0; k < 6; ++k) slots.push_back(arena.p + (static_cast<uint32_t>(band) << 24) + k * kSlot);
  // Blocks: 4 typed, 2 plain ones holding DataRefs.
  constexpr int kPlain = 2;
  constexpr int kRefsPerPlain = 16;
  std::vector<uint8_t*> at(kTyped + kPlain);
  std::vector<uint32_t> sizes(kTyped + kPlain);
  std::vector<bool> used(slots.size());
  for (int i = 0; i < kTyped; ++i) {
    const std::vector<uint8_t> bytes = TypedBlock(i);
    at[i] = slots[i * 3];
    used[i * 3] = true;
    sizes[i] = static_cast<uint32_t>(bytes.size());
    std::memcpy(at[i], bytes.data(), bytes.size());
    ASSERT_EQ(m.Register(at[i], sizes[i]), 1);
  }
  // DataRefs: in the plain blocks and outside any block; each aims at a node.
  Heap outside(16 * 16);
  struct Aim {
    int plain;  // -1: outside
    int index, block, node;
  };
  std::vector<Aim> aims;
  std::mt19937 rng(82);
  const auto refOf = [&](const Aim& a) {
    return a.plain < 0 ? reinterpret_cast<DataRef*>(outside.p) + a.index
                       : reinterpret_cast<DataRef*>(at[kTyped + a.plain] + 64) + a.index;
  };
  const auto nodeOf = [&](int block, int node) { return at[block] + kNodeAt + 20 * node; };
  for (int p = 0; p < kPlain; ++p) {
    at[kTyped + p] = slots[p * 3 + 1];
    used[p * 3 + 1] = true;
    sizes[kTyped + p] = 4096;
    ASSERT_EQ(m.RegisterPlain(at[kTyped + p], 4096), 1);
    for (int r = 0; r < kRefsPerPlain; ++r) aims.push_back({p, r, static_cast<int>(rng() % kTyped), static_cast<int>(rng() % kNodes)});
  }
  for (int r = 0; r < 16; ++r) aims.push_back({-1, r, static_cast<int>(rng() % kTyped), static_cast<int>(rng() % kNodes)});
  for (const Aim& a : aims) {
    DataRef* ref = refOf(a);
    ref->Set(nodeOf(a.block, a.node), ref, nullptr, CountMove);
  }

  const auto check = [&](int step) {
    SCOPED_TRACE(step);
    for (int i = 0; i < kTyped; ++i) {
      for (int k = 0; k + 1 < kNodes; ++k) ASSERT_EQ(Get32(nodeOf(i, k) + 8), Word(nodeOf(i, k + 1)));
      ASSERT_EQ(Get32(nodeOf(i, kNodes - 1) + 8), Word(nodeOf((i + 1) % kTyped, 0)));  // the import
    }
    for (const Aim& a : aims) {
      ASSERT_EQ(refOf(a)->Target(), nodeOf(a.block, a.node));
      ASSERT_TRUE(refOf(a)->Linked());
    }
    // Every page list holds only live DataRefs, in their target's slot.
    size_t linked = 0;
    for (uint32_t page = 0; page < 4096; ++page) {
      DataRef* prev = nullptr;
      for (DataRef* r = m.PageSlot(page).get(); r; r = r->next.get()) {
        const bool live = (Word(r) - Word(outside.p) < 256) || (Word(r) - Word(at[kTyped]) < 4096) ||
                          (Word(r) - Word(at[kTyped + 1]) < 4096);
        ASSERT_TRUE(live) << "a page list reaches freed memory";
        ASSERT_EQ(r->prev.get(), prev);
        ASSERT_EQ(VORN::PageOf(r->target.word()), page);
        prev = r;
        ++linked;
      }
    }
    ASSERT_EQ(linked, aims.size());
  };
  check(-1);
  g_moveCallbacks = 0;
  int moves = 0;
  for (int step = 0; step < 1000; ++step) {
    const int b = static_cast<int>(rng() % at.size());
    uint8_t* to;
    size_t slot = 0;
    const bool inPlace = rng() % 5 == 0;
    if (inPlace) {
      // A shift inside its own slot: the block overlaps itself.
      const uint32_t base = Word(at[b]) & ~(kSlot - 1);
      to = reinterpret_cast<uint8_t*>(uintptr_t{base} + 128 * (rng() % 64));
      if (to == at[b]) continue;
    } else {
      do slot = rng() % slots.size();
      while (used[slot]);
      to = slots[slot] + 128 * (rng() % 8);
    }
    ASSERT_EQ(m.Move(to, at[b], NoDone, nullptr, nullptr), 1) << step;
    if (!inPlace) {
      std::memset(at[b], 0xEE, sizes[b]);  // what the owner may do with the old memory
      for (size_t s = 0; s < slots.size(); ++s)
        if (Word(at[b]) - Word(slots[s]) < kSlot) used[s] = false;
      used[slot] = true;
    }
    // The old bytes are garbage now.
    at[b] = to;
    ++moves;
    check(step);
  }
  EXPECT_GT(g_moveCallbacks, 0);
  for (const Aim& a : aims) refOf(a)->SetTarget(nullptr);
  for (int i = 0; i < kTyped + kPlain; ++i) EXPECT_EQ(m.Unregister(at[i], NoDone, nullptr), 1);
}

}  // namespace
