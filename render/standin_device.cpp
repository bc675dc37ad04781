#include "render/standin_device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/gpu/readback.h"
#include "os/window.h"
#include "platform/bigfile.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "render/standin_display.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/loader.h"

namespace {

RenderDeviceStandin g_device;
os::WindowHandle g_window = nullptr;  // the target reads it at each open

constexpr char kModuleArchive[] = "data\\vornrm.big";
constexpr char kModuleMember[] = "vornrm.o";

// Links the module: the archive loaded whole, the member copied to a block
// of the library's (the archive keeps members at any byte offset, the
// module's records want their alignment), the archive freed.
void LoadModule() {
  uint32_t length = 0;
  void* archive = FILE_loadsize(kModuleArchive, &length, 0x400);
  if (!archive) return;
  uint32_t size = 0;
  const uint8_t* member = BIGFILE_member(archive, length, kModuleMember, &size);
  // A missing member or a failed allocation leaves module null; the device still opens, as
  // RENDER_openDevice does not ask for the result.
  if (member && size) {
    g_device.moduleImage = static_cast<uint8_t*>(VORN::Alloc(size, "render-method module"));
    if (g_device.moduleImage) {
      std::memcpy(g_device.moduleImage, member, size);
      g_device.moduleBytes = size;
      g_device.module = new DynamicLoader(g_device.moduleImage, size, 0, nullptr);
      std::printf("render: %s linked, %u objects constructed\n", kModuleMember,
                  g_device.module->DestructorCount());
    }
  } else {
    std::printf("render: %s holds no %s\n", kModuleArchive, kModuleMember);
  }
  MEM_free(archive);
}

// The variable reads as number, colon, path: 3:shot.png saves the third frame, when
// framesPresented is still 2. Without a colon right after the number nothing is saved.
void SaveFrameIfAsked() {
  const char* ask = std::getenv("KIVO_FRAME_PNG");
  if (!ask) return;
  char* rest = nullptr;
  const long frame = std::strtol(ask, &rest, 10);
  if (!rest || *rest != ':' || frame != g_device.framesPresented + 1) return;
  gpu::Picture picture;
  std::string error;
  if (gpu::Failed(gpu::ReadBackBuffer(g_device.target->GetGpuDevice(), &picture)) ||
      !gpu::WritePng(rest + 1, picture, &error)) {
    std::printf("render: frame %ld not saved: %s\n", frame, error.c_str());
  }
}

}  // namespace

RenderDeviceStandin& RENDER_deviceStandin() { return g_device; }

bool RENDER_openDevice() {
  if (g_device.target) return true;
  g_window = RENDER_displayStandin().window;
  if (!g_window || !os::IsVideoUp() || os::IsHeadless()) return false;
  auto* context = new VORN::Context;
  if (!context->Init()) {
    context->UnregisterSymbols();
    delete context;
    return false;
  }
  VORN::RenderTarget* target = context->CreateRenderTarget();
  int width = 640, height = 480;
  os::GetClientSize(g_window, &width, &height);
  target->SetSize(static_cast<float>(width), static_cast<float>(height));
  // The address is passed, not the handle, so this has to be a variable that outlives the call.
  target->GetDevice().SetExternalWindow(&g_window);
  target->GetDevice().SetDisplayMode(3);
  if (!target->Open()) {
    std::printf("render: the screen target did not open; drawing nothing\n");
    context->UnregisterSymbols();
    delete context;
    return false;
  }
  // Filled only once the target is open, so a failed attempt leaves g_device closed and can be
  // tried again.
  g_device.context = context;
  g_device.target = target;
  std::printf("render: screen target open, %dx%d\n", width, height);
  LoadModule();
  return true;
}

void RENDER_beginDeviceFrame(bool clear) {
  // A second begin inside a frame does nothing, not even the clear it asks for.
  if (!g_device.target || g_device.inFrame) return;
  g_device.target->BeginFrame();
  g_device.inFrame = true;
  if (!clear) return;
  gpu::Device* device = g_device.target->GetGpuDevice();
  if (device) device->Clear(0, nullptr, gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, g_device.clearColour, 1.0f, 0);
}

void RENDER_endDeviceFrame() {
  if (!g_device.target || !g_device.inFrame) return;
  g_device.inFrame = false;
  // Read before Present, since the back buffer's contents are not guaranteed afterwards, and
  // before the count goes up, which the frame number relies on.
  SaveFrameIfAsked();
  g_device.target->Present();
  ++g_device.framesPresented;
}

void RENDER_closeDevice() {
  // The loader goes before the image it was built on, and Free takes the size kept at load.
  if (g_device.module) {
    g_device.module->Unload();
    delete g_device.module;
    VORN::Free(g_device.moduleImage, g_device.moduleBytes);
    std::printf("render: %s unloaded, %s\n", kModuleMember,
                DynamicLoader::FirstLoaded() ? "objects still linked" : "no object linked");
  }
  if (g_device.context) {
    g_device.context->UnregisterSymbols();
    delete g_device.context;
  }
  // The count survives the reset, so frame numbers run on if the device is opened again.
  const int frames = g_device.framesPresented;
  g_device = RenderDeviceStandin{};
  g_device.framesPresented = frames;
}
