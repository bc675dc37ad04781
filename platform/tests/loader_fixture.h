// Shared helpers of the background-loading tests (asynchronous file requests,
// the loader, the stream reader and the hard-disk cache): a gate a device
// thread can be held on, and a recorder of the reads the devices perform.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/filedevice.h"
#include "platform/memory.h"
#include "platform/tests/file_fixture.h"

namespace loadertest {

using filetest::Gate;

inline void BlockOnGate(int32_t op, int, void* user) {
  auto* gate = static_cast<Gate*>(user);
  gate->Enter();
  gate->Wait();
  FILESYS_completeop(op);
}

// Keeps a device's worker busy until the gate opens.
inline bool HoldDevice(int device, Gate* gate) {
  FileOp* op = FILE_allocateop(FILEOP_NOTHING, 0, gate, device);
  if (!op) return false;
  op->callback = BlockOnGate;
  op->flags.fetch_or(FILEOPF_CALLBACK);
  if (!FILE_queueop(op)) return false;
  gate->WaitEntered();
  return true;
}

// Every operation the devices perform, as (type, offset or flags, length).
struct TraceEntry {
  int device, type;
  uint32_t param, length;
};

inline std::mutex g_traceMutex;
inline std::vector<TraceEntry> g_trace;

inline void RecordTrace(int device, int type, uint32_t param, uint32_t length) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_trace.push_back({device, type, param, length});
}

inline void StartTrace() {
  {
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_trace.clear();
    g_trace.reserve(4096);  // recording allocates nothing afterwards
  }
  FILESYS_settrace(RecordTrace);
}

inline std::vector<TraceEntry> Trace(int type) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  std::vector<TraceEntry> out;
  for (const TraceEntry& e : g_trace)
    if (e.type == type) out.push_back(e);
  return out;
}

// Watches the heaps through their hooks: every block allocated while the
// watch runs, and whether it was given back. Needs no memory of its own.
class HeapWatch {
 public:
  static void Start() {
    for (size_t i = 0; i < kSlots; ++i) Table()[i].store(nullptr);
    Allocs().store(0);
    MEM_sethooks(nullptr, AfterAlloc, BeforeFree, nullptr);
  }
  static void Stop() { MEM_sethooks(nullptr, nullptr, nullptr, nullptr); }
  // Blocks allocated since Start.
  static int Allocations() { return Allocs().load(); }
  // Blocks allocated since Start and not freed.
  static int Live() {
    int n = 0;
    for (size_t i = 0; i < kSlots; ++i) n += Table()[i].load() != nullptr;
    return n;
  }

 private:
  static constexpr size_t kSlots = 1 << 16;
  static std::atomic<void*>* Table() {
    static std::atomic<void*> table[kSlots];
    return table;
  }
  static std::atomic<int>& Allocs() {
    static std::atomic<int> n{0};
    return n;
  }
  static size_t Hash(void* p) { return (reinterpret_cast<uintptr_t>(p) >> 4) * 2654435761u % kSlots; }
  static void AfterAlloc(const MemHookRecord* r) {
    if (!r->data) return;
    ++Allocs();
    for (size_t i = Hash(r->data), n = 0; n < kSlots; i = (i + 1) % kSlots, ++n) {
      void* expected = nullptr;
      if (Table()[i].compare_exchange_strong(expected, r->data)) return;
    }
  }
  static void BeforeFree(const MemHookRecord* r) {
    if (!r->data) return;
    // Linear probing without deletion marks: a freed slot is refilled by a
    // later block, so look through the whole probe run.
    for (size_t i = Hash(r->data), n = 0; n < kSlots; i = (i + 1) % kSlots, ++n) {
      void* expected = r->data;
      if (Table()[i].compare_exchange_strong(expected, nullptr)) return;
    }
  }
};

}  // namespace loadertest
