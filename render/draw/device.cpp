#include "render/draw/device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/gpu/readback.h"
#include "os/window.h"
#include "platform/bigfile.h"
#include "platform/file.h"
#include "platform/font.h"
#include "platform/memory.h"
#include "render/standin_device.h"
#include "render/standin_display.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/font.h"
#include "vorn/gfx/memory.h"
#include "vorn/loader.h"

namespace {

RenderDevice g_device;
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

// The frame hook: saves the back buffer when `frame` is the one asked for.
void SaveFrameIfAsked(int frame) {
  const char* ask = std::getenv("KIVO_FRAME_PNG");
  if (!ask) return;
  char* rest = nullptr;
  const long asked = std::strtol(ask, &rest, 10);
  if (!rest || *rest != ':' || asked != frame) return;
  gpu::Picture picture;
  std::string error;
  if (gpu::Failed(gpu::ReadBackBuffer(g_device.target->GetGpuDevice(), &picture)) ||
      !gpu::WritePng(rest + 1, picture, &error)) {
    std::printf("render: frame %ld not saved: %s\n", asked, error.c_str());
  }
}

// A new back buffer's cleared picture is presented at once: the device's
// first present builds its programs and copies a whole picture, which takes
// the time of several frames, and the start-up or the mode change pays it
// rather than the next paced frame.
void PresentFirstPicture() {
  g_device.gate.Reset();
  g_device.exposures = os::ExposureCount();
  g_device.target->BeginFrame();
  g_device.port->Begin();
  if (g_device.gate.Begin(true, g_device.clearColour))
    g_device.port->Clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER);
  g_device.port->End();
  if (g_device.gate.End()) g_device.target->Present();
}

bool Open() {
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
  target->GetDevice().SetExternalWindow(&g_window);
  target->GetDevice().SetDisplayMode(3);
  // The stand-in renderer paces its presents itself (SGR_endFrame): the
  // device presents at once.
  target->SetVSync(0);
  if (!target->Open()) {
    std::printf("render: the screen target did not open; drawing nothing\n");
    context->UnregisterSymbols();
    delete context;
    return false;
  }
  g_device.context = context;
  g_device.target = target;
  // One view port over the whole target, in pixels.
  g_device.port = target->CreateViewPort();
  g_device.port->SetRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f);
  g_device.port->SetOrthographic(0.0f, 1.0f);
  g_device.port->SetClearColour(g_device.clearColour);
  std::printf("render: screen target open, %dx%d\n", width, height);
  // The font host draws on the device; the built-in font is prepared with it.
  FONT_sethostcallbacks(VORN::Font::HostCallbacks());
  FONT_registertype();
  LoadModule();
  PresentFirstPicture();
  return true;
}

// A new video mode: the back buffer takes its size, as the renderer resets
// its device for a mode (the present then copies the picture unscaled into
// the window that the mode sized).
void SetMode(int width, int height) {
  if (!g_device.target || width <= 0 || height <= 0) return;
  float w = 0.0f, h = 0.0f;
  g_device.target->GetSize(&w, &h);
  if (static_cast<int>(w) == width && static_cast<int>(h) == height) return;
  g_device.target->SetSize(static_cast<float>(width), static_cast<float>(height));
  if (!g_device.target->Open()) {
    std::printf("render: the screen target did not reopen at %dx%d\n", width, height);
    return;
  }
  g_device.port->SetRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f);
  PresentFirstPicture();
}

// The target's frame and the view port are begun at the frame's first use
// of the device: a frame that neither clears nor draws (the same picture
// again) does no device work at all (the stand-in has read the window's
// messages already).
void UsePort() {
  if (g_device.portBegun) return;
  g_device.target->BeginFrame();
  g_device.port->Begin();
  g_device.portBegun = true;
}

void BeginFrame(bool clear) {
  if (!g_device.target || g_device.inFrame) return;
  g_device.inFrame = true;
  const uint32_t exposures = os::ExposureCount();
  if (exposures != g_device.exposures) g_device.gate.Exposed();
  g_device.exposures = exposures;
  if (g_device.gate.Begin(clear, g_device.clearColour)) {
    UsePort();
    g_device.port->Clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER);
  }
}

// Every font slot draws in the built-in font until the scene fonts load.
void DrawText(float x, float y, const char* text, uint32_t colour, int) {
  NuvelFont::Font* font = FONT_registeredbuiltin();
  if (!g_device.inFrame || !font) return;
  UsePort();
  font->SetColour(colour);
  if (FONT_print(font, x, y, text) > 0) g_device.gate.Drew();
}

void EndFrame() {
  if (!g_device.target || !g_device.inFrame) return;
  g_device.inFrame = false;
  if (g_device.portBegun) g_device.port->End();
  g_device.portBegun = false;
  ++g_device.frames;
  SaveFrameIfAsked(g_device.frames);
  if (!g_device.gate.End()) return;
  g_device.target->Present();
  ++g_device.framesPresented;
}

void Close() {
  if (g_device.target) {
    SaveFrameIfAsked(0);
    std::printf("render: %d frames, %d presented\n", g_device.frames, g_device.framesPresented);
  }
  if (g_device.module) {
    g_device.module->Unload();
    delete g_device.module;
    VORN::Free(g_device.moduleImage, g_device.moduleBytes);
    std::printf("render: %s unloaded, %s\n", kModuleMember,
                DynamicLoader::FirstLoaded() ? "objects still linked" : "no object linked");
  }
  if (g_device.context) {
    FONT_unregistertype();
    FONT_sethostcallbacks(nullptr);
    g_device.context->UnregisterSymbols();
    delete g_device.context;
  }
  g_device = RenderDevice{};
}

constexpr RenderDeviceHooks kHooks = {Open, SetMode, BeginFrame, DrawText, EndFrame, Close};

}  // namespace

void RENDER_installDevice() { RENDER_setDevice(&kHooks); }
const RenderDevice& RENDER_deviceState() { return g_device; }
