// fuzz-deps: kivo_vorn
// The data-object manager driven by a script over a block from outside:
// registering, plain ranges, DataRefs into the block, unregistering with and
// without a release delay, moves between two buffers, updates and flushes.
// Whatever the order, nothing reads or writes outside the buffers, and once
// everything is unregistered and flushed no block stays fixed, no string
// reference or DataRef link is left and every done-callback has run.
//
// Input: 8 script bytes, then the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"
#include "vorn/data/dataobjects.h"
#include "vorn/data/interned.h"

namespace {

constexpr char kDeclarations[] =
    "Item { i32 id; i16 small; i16 spare; f32 value; ptr next; String name; AssetName asset; f64 weight; i64 big; }"
    "Counted { i16 n; Item items[n]; i8 m; f32 v[m]; }"
    "Nested { Counted c; i32 w[c.m]; }";

VORN::DataObjectManager* Manager() {
  static VORN::DataObjectManager* m = [] {
    if (!MEM_initmainheap(64u << 20)) std::abort();
    if (VORN::InitDataObjects() != 1 || VORN::GetTypeDatabase()->ParseText(kDeclarations) != 1) std::abort();
    return VORN::GetDataObjectManager();
  }();
  return m;
}

int g_done = 0;
void Done(void*, uint32_t, void*) { ++g_done; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  VORN::DataObjectManager* m = Manager();
  const int entries = VORN::StringPool::CountEntries();
  const uint8_t* script = data;
  data += 8;
  size -= 8;
  const size_t room = size + 256;
  auto* a = static_cast<uint8_t*>(MEM_allocaligned("fuzz block", room, 128, 0, 0));
  auto* b = static_cast<uint8_t*>(MEM_allocaligned("fuzz block", room, 128, 0, 0));
  auto* refs = static_cast<VORN::DataRef*>(MEM_allocaligned("fuzz refs", 4 * sizeof(VORN::DataRef), 16, 0, 0));
  if (!a || !b || !refs) std::abort();
  std::memset(a, 0, room);
  std::memset(b, 0, room);
  std::memset(static_cast<void*>(refs), 0, 4 * sizeof(VORN::DataRef));
  if (size) std::memcpy(a, data, size);
  uint8_t* at = a;       // where the block is
  uint8_t* other = b;
  uint8_t* plain = nullptr;  // one plain range, in the other buffer
  int expected = 0;
  bool queued = false;
  VORN::SetDataObjectReleaseDelay(0);
  for (int i = 0; i < 8; ++i) {
    const uint8_t op = script[i] & 7, arg = script[i] >> 3;
    switch (op) {
      case 0:
        m->Register(at, static_cast<uint32_t>(size));
        break;
      case 1:
        if (m->Unregister(at, Done, nullptr) == 1) ++expected;
        break;
      case 2:
        if (!plain && m->RegisterPlain(other + arg * 8, 64) == 1) plain = other + arg * 8;
        break;
      case 3:
        if (m->IsRegistered(at)) {
          const int status = m->Move(other, at, Done, nullptr, nullptr);
          if (status == 1) {
            ++expected;
            uint8_t* t = at;
            at = other;
            other = t;
          }
          // A move asked again while one is queued is refused; the queued
          // one still stands.
          if (status == VORN::kMoveQueued) queued = true;
        }
        break;
      case 4:
        refs[arg & 3].Set(at + (arg * 12) % room, nullptr, nullptr, nullptr);
        break;
      case 5:
        m->Update();
        break;
      case 6:
        VORN::SetDataObjectReleaseDelay(arg & 3);
        break;
      case 7:
        m->Flush();
        break;
    }
    // A queued move happens (or fails) in a later Update.
    if (queued && !m->IsPendingMove(at)) {
      queued = false;
      if (!m->IsRegistered(at) && m->IsRegistered(other)) {
        ++expected;
        uint8_t* t = at;
        at = other;
        other = t;
      }
    }
  }
  if (queued) {
    m->Flush();
    if (!m->IsPendingMove(at) && !m->IsRegistered(at) && m->IsRegistered(other)) {
      ++expected;
      uint8_t* t = at;
      at = other;
      other = t;
    }
  }
  if (m->IsRegistered(at) && m->Unregister(at, Done, nullptr) == 1) ++expected;
  if (plain && m->Unregister(plain, Done, nullptr) == 1) ++expected;
  m->Flush();
  VORN::SetDataObjectReleaseDelay(0);
  if (m->GetNumDeferred() != 0 || m->GetNumPendingMoves() != 0 || m->Contains(at) || m->Contains(other)) std::abort();
  if (VORN::GetTypeDatabase()->FirstFixedBlock()) std::abort();
  if (g_done != expected) std::abort();
  g_done = 0;
  for (int r = 0; r < 4; ++r) {
    // A DataRef into a block that went is detached; one elsewhere stays.
    if (refs[r].Target() && (m->Contains(refs[r].Target()))) std::abort();
    refs[r].SetTarget(nullptr);
  }
  for (uint32_t page = 0; page < 4096; ++page)
    if (m->PageSlot(page)) std::abort();
  if (VORN::StringPool::CountEntries() != entries) std::abort();
  MEM_free(refs);
  MEM_free(b);
  MEM_free(a);
  return 0;
}
