// fuzz-deps: kivo_vorn
//
// An effect description from outside (the input's words): the checked
// reader, then for a description it takes the whole effect built and
// validated on a recording device, every slot drawn with all its passes,
// and the effect destroyed with its shader records.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "os/gpu/device.h"
#include "os/gpu/recording.h"
#include "platform/memory.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/effect.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define KIVO_LEAKCHECK 1
#endif
#endif

namespace {

bool Start() {
  // Validation's textures keep their records in 32-bit words: the game heap.
  if (!VORN::UseGameHeap(64u << 20)) return false;
  VORN::SetPrintHook([](int, const char*) {});
  static gpu::AdapterFacts facts = gpu::DefaultFacts();
  // Shader versions, so that shader assignments are made and checked.
  facts.caps.vertexShaderVersion = 0xFFFE0101u;
  facts.caps.pixelShaderVersion = 0xFFFF0104u;
  gpu::Adapter* adapter = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, facts);
  gpu::PresentParameters pp{};
  pp.backBufferWidth = pp.backBufferHeight = 64;
  pp.backBufferCount = 1;
  pp.swapEffect = gpu::SWAPEFFECT_DISCARD;
  pp.windowed = 1;
  gpu::Device* device = nullptr;
  if (!adapter || gpu::Failed(adapter->CreateDevice(0, gpu::DEVTYPE_HAL, nullptr,
                                                    gpu::CREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device))) {
    return false;
  }
  VORN::SetDevice(device);
  VORN::gCurrentCaps = VORN::FillCapabilityRecord(device, nullptr, 0);
  VORN::gFullScreenCaps = VORN::gCurrentCaps;
  if (!VORN::gCurrentCaps) return false;
  VORN::DecideHardwareProcessing(VORN::gCurrentCaps);
  VORN::TextureStageBlock::ResetDevice();
  // The first capability query asks the graphics probe for the video memory,
  // which loads the GL driver; its blocks outlive the run and are not ours.
#ifdef KIVO_LEAKCHECK
  __lsan_disable();
#endif
  VORN::GetDeviceCaps();
#ifdef KIVO_LEAKCHECK
  __lsan_enable();
#endif
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  // Validation makes a texture per pass: larger inputs only take longer.
  if (!ready || size < 4 || size > (64u << 10)) return 0;
  fuzzsupport::GuardedCopy copy(data, size & ~size_t{3});
  const auto* words = reinterpret_cast<const uint32_t*>(copy.block);
  const auto count = static_cast<uint32_t>(size / 4);
  char why[96];
  const bool readable = VORN::CheckEffectDescription(words, count, why, sizeof why);
  VORN::ETTObject* effect = VORN::ETTObject::Create(words, count);
  if ((effect != nullptr) != readable) __builtin_trap();
  if (!effect) return 0;
  auto* state = static_cast<VORN::GeoPrimState*>(MEM_alloc("fuzzed state", sizeof(VORN::GeoPrimState), 0));
  if (state) {
    new (state) VORN::GeoPrimState();
    for (uint32_t slot = 0; slot <= effect->GetSlotCount(); ++slot) {
      effect->SetCurrentSlot(slot);
      const uint32_t passes = effect->GetPassCount(nullptr, state);
      for (uint32_t p = 0; p <= passes && p < 64; ++p) effect->SetPass(p, state);
      effect->EndPasses();
    }
    MEM_free(state);
  }
  delete effect;
  // The next input starts from a device without this effect's shaders.
  VORN::ClearPixelShader();
  VORN::SetVertexShader(0x142u);
  VORN::UnbindTextureStages();
  // The recording device logs every call: forget them, or the log grows for
  // the whole run.
  if (gpu::RecordingDevice* rec = gpu::RecordingDevice::From(VORN::GetDevice())) rec->ClearLog();
  return 0;
}
