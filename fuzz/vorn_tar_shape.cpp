// fuzz-deps: kivo_vorn
//
// A shape from outside made into a texture: the checked chain, its palette,
// info block and levels, then two TARs (the shape's embedded record or heap
// records), a refresh and the releases, on a recording device. Only shapes
// that pass the check reach the set-up, as loaded shapes do.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "os/gpu/device.h"
#include "platform/memory.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"

namespace {

bool Start() {
  // Records that TARs reach through 32-bit words live on the game heap.
  if (!VORN::UseGameHeap(64u << 20)) return false;
  VORN::SetPrintHook([](int, const char*) {});
  static gpu::AdapterFacts facts = gpu::DefaultFacts();
  gpu::Adapter* adapter = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, facts);
  gpu::PresentParameters pp{};
  pp.backBufferWidth = pp.backBufferHeight = 64;
  pp.backBufferCount = 1;
  pp.swapEffect = gpu::SWAPEFFECT_DISCARD;
  pp.windowed = 1;
  gpu::Device* device = nullptr;
  if (!adapter || gpu::Failed(adapter->CreateDevice(0, gpu::DEVTYPE_HAL, nullptr, gpu::CREATE_SOFTWARE_VERTEXPROCESSING,
                                                    &pp, &device))) {
    return false;
  }
  VORN::SetDevice(device);
  VORN::gCurrentCaps = VORN::FillCapabilityRecord(device, nullptr, 0);
  return VORN::gCurrentCaps != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size < 16 || size > (1u << 20)) return 0;
  auto* bytes = static_cast<uint8_t*>(MEM_allocaligned("fuzzed shape", size, 16, 0, 0));
  if (!bytes) return 0;
  std::memcpy(bytes, data, size);
  const auto* shape = reinterpret_cast<const NuvelShape::Shape*>(bytes);
  if (VORN::TextureShapeFault(shape, size) == nullptr) {
    auto* tars = static_cast<VORN::TAR*>(MEM_alloc("fuzzed TARs", 2 * sizeof(VORN::TAR), 0));
    if (tars) {
      new (&tars[0]) VORN::TAR(shape);
      new (&tars[1]) VORN::TAR(shape);
      tars[1].Refresh();
      tars[0].Apply();
      tars[0].Release();
      tars[1].Release();
      MEM_free(tars);
    }
  }
  MEM_free(bytes);
  return 0;
}
