// An allocator for the front end's tests: provider and allocator in one. It
// answers the provider handshake with itself, records every request list,
// serves blocks from the game heap and can be told to fail.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/iallocator.h"
#include "platform/memory.h"
#include "vorn/data/alloc.h"

class RecordingAllocator : public IAllocator {
 public:
  using List = std::vector<std::pair<uint32_t, uint32_t>>;

  void* Alloc(size_t size, const uint32_t* options) override {
    List list;
    for (const VornCore::AllocAttribute* a = VornCore::AttributesOf(options); a; a = a->next.get())
      list.emplace_back(a->code, a->value);
    if (!list.empty() && list[0].first == 0x1000003) {
      handshakes.push_back({size, list});
      AddRef();
      return this;
    }
    requests.push_back(list);
    for (const auto& [code, value] : list)
      if (code == VornCore::kAttrName) names.emplace_back(reinterpret_cast<const char*>(uintptr_t{value}));
    if (fail) return nullptr;
    uint32_t alignment = 0;
    for (const auto& [code, value] : list)
      if (code == VornCore::kAttrAlignment) alignment = value;
    return MEM_allocaligned("RecordingAllocator", size, alignment, 0, 0);
  }
  void Free(void* block, uintptr_t info) override {
    freedBytes += info;
    MEM_free(block);
  }
  int AddRef() override { return refs++; }
  int Release() override {
    ++releases;
    return refs--;
  }

  struct Handshake {
    size_t size;
    List list;
  };
  std::vector<Handshake> handshakes;
  std::vector<List> requests;
  std::vector<std::string> names;
  uintptr_t freedBytes = 0;
  int refs = 0;
  int releases = 0;
  bool fail = false;
};

// Installs a recording allocator for one test and takes it out again.
struct InstalledAllocator {
  InstalledAllocator() { VornCore::SetAllocator(&allocator); }
  ~InstalledAllocator() { VornCore::ResetAllocator(); }
  RecordingAllocator allocator;
};
