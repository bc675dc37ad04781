// fuzz-deps: kivo_vorn
//
// A relocatable object from outside: opened whole, and split at the section
// header table's offset (the two-buffer form, the tail behind its byte
// count); every symbol asked for, the typed lookups made, and the object
// unloaded. The buffers are exact copies, so anything read past them is
// caught. Records come from the C library here (no game heap): images above
// 2 GiB leave their own addresses unapplied, while pool and run-time
// addresses (statics) are patched in.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vorn/gfx/memory.h"
#include "vorn/gfx/symbols.h"
#include "vorn/loader.h"

namespace {

uint32_t g_poolWords[4];
uint32_t g_runtimeWords[64];
uint32_t g_built = 0;

void Build(void*, void*, const char* name) { g_built += name[0] != 0; }
void Destroy(void*) { --g_built; }
void* RuntimeMake(const char* text, void*, uint32_t* size, uint32_t* keep, const char*) {
  *size = 4;
  *keep = text[0] == 'K';
  return &g_runtimeWords[text[0] & 63];
}
void RuntimeFree(void*, uint32_t) {}

bool Start() {
  VORN::SetPrintHook([](int, const char*) {});
  VORN::gSymbolPool.AddSymbol("&VORN::RenderMethodConstants::gFogParameters", g_poolWords);
  VORN::gSymbolPool.AddSymbol("pool", g_poolWords + 1);
  VORN::gConstructorTypes.Register("RenderMethod", VORN::FunctionAddress(Build), VORN::FunctionAddress(Destroy));
  VORN::gConstructorTypes.Register("Model", VORN::FunctionAddress(Build), VORN::FunctionAddress(Destroy));
  VORN::gRuntimeAllocTypes.Register("VORN::GeoPrimState", VORN::FunctionAddress(RuntimeMake),
                                    VORN::FunctionAddress(RuntimeFree));
  return true;
}

void Exercise(DynamicLoader& loader) {
  const LoadedObject* o = loader.Object();
  const uint32_t count = o ? o->symbolCount : 0;
  for (uint32_t i = 0; i <= count; ++i) {
    const DynamicSymbol s = loader.GetSymbol(i);
    if (!s.name) continue;
    void* address = nullptr;
    loader.GetAddr(s.type, s.name, &address);
    DynamicLinking::dlsym(loader.Object(), s.name);
  }
  uint32_t cursor = 0;
  void* address = nullptr;
  while (loader.FindModel("Model", &cursor, &address)) {
  }
  loader.Unload();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started || size > (1u << 20)) return 0;
  {
    std::vector<uint8_t> whole(data, data + size);
    DynamicLoader loader(whole.data(), static_cast<uint32_t>(size));
    Exercise(loader);
  }
  if (size >= 52) {
    uint32_t begin = 0;
    std::memcpy(&begin, data + 32, 4);
    if (begin <= size) {
      std::vector<uint8_t> head(data, data + begin);
      std::vector<uint8_t> tail(4 + size - begin);
      const uint32_t tailBytes = static_cast<uint32_t>(size - begin);
      std::memcpy(tail.data(), &tailBytes, 4);
      std::memcpy(tail.data() + 4, data + begin, size - begin);
      DynamicLoader loader(head.data(), begin, static_cast<uint32_t>(tail.size()), tail.data());
      Exercise(loader);
    }
  }
  return 0;
}
