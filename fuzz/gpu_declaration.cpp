// fuzz-deps: kivo_gpu
// Vertex declarations as the device reads them: the bytes as 32-bit tokens
// are decoded; an accepted layout must keep every element inside its
// stream's vertex and, made into a shader of a recording device, draw from
// memory sized by the layout. The first word also goes through the format
// code reader, and the bytes through the pixel expansion of a texture format.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os/gpu/format.h"
#include "os/gpu/layout.h"
#include "os/gpu/recording.h"

namespace {

gpu::Device* TheDevice() {
  static gpu::Device* device = [] {
    gpu::Adapter* adapter = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, gpu::DefaultFacts());
    gpu::PresentParameters pp{16, 16, gpu::FMT_X8R8G8B8, 1, 0, 1, nullptr, 1, 0, 0, 0, 0, 0};
    gpu::Device* d = nullptr;
    adapter->CreateDevice(0, gpu::DEVTYPE_HAL, nullptr, gpu::CREATE_MIXED_VERTEXPROCESSING, &pp, &d);
    adapter->Release();
    return d;
  }();
  return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint32_t> tokens(size / 4);
  if (!tokens.empty()) std::memcpy(tokens.data(), data, tokens.size() * 4);

  gpu::VertexLayout layout;
  if (gpu::LayoutFromDeclaration(tokens.data(), tokens.size(), &layout)) {
    for (int i = 0; i < layout.count; ++i) {
      const gpu::VertexElement& e = layout.elements[i];
      if (e.stream >= gpu::STREAM_COUNT || e.offset + gpu::VertexTypeSize(e.type) > layout.strides[e.stream]) {
        std::abort();
      }
    }
    gpu::Device* device = TheDevice();
    uint32_t handle = 0;
    if (device->CreateVertexShader(tokens.data(), tokens.size(), nullptr, &handle, 0) == gpu::OK) {
      device->SetVertexShader(handle);
      std::vector<uint8_t> vertices(size_t{layout.strides[0] ? layout.strides[0] : 1} * 3);
      device->BeginScene();
      device->DrawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, vertices.data(), layout.strides[0] ? layout.strides[0] : 1);
      device->EndScene();
      device->DeleteVertexShader(handle);
    }
  }
  if (!tokens.empty()) {
    gpu::VertexLayout fvf;
    if (gpu::LayoutFromFvf(tokens[0], &fvf) && fvf.strides[0] != gpu::FvfStride(tokens[0])) std::abort();
  }

  // The bytes as a small level of a texture format.
  if (size >= 3) {
    static const uint32_t kFormats[] = {gpu::FMT_R8G8B8, gpu::FMT_A8R8G8B8, gpu::FMT_R5G6B5, gpu::FMT_A1R5G5B5,
                                        gpu::FMT_A4R4G4B4, gpu::FMT_A8, gpu::FMT_P8, gpu::FMT_V8U8,
                                        gpu::FMT_DXT1, gpu::FMT_DXT3, gpu::FMT_DXT5};
    uint32_t format = kFormats[data[0] % 11];
    uint32_t width = 1 + data[1] % 9, height = 1 + data[2] % 9;
    uint32_t pitch = 0;
    gpu::LevelPitch(format, width, &pitch);
    pitch += data[0] / 11 % 4;
    gpu::PaletteEntry palette[256] = {};
    std::vector<uint32_t> out(size_t{width} * height);
    gpu::ExpandToArgb(format, data + 3, size - 3, pitch, width, height, palette, out.data());
  }
  return 0;
}
