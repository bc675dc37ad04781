#include "render/draw/device.h"

#include <chrono>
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
#include "render/draw/planview.h"
#include "render/standin_device.h"
#include "render/standin_display.h"
#include "render/standin_scene.h"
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

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The frame hook's path for `frame` ("N:PATH" entries, ';' between them);
// empty when the frame is not asked for.
std::string AskedPath(int frame) {
  const char* ask = std::getenv("KIVO_FRAME_PNG");
  while (ask && *ask) {
    char* rest = nullptr;
    const long asked = std::strtol(ask, &rest, 10);
    if (!rest || *rest != ':') return {};
    const char* end = std::strchr(rest + 1, ';');
    const std::string path(rest + 1, end ? static_cast<size_t>(end - rest - 1) : std::strlen(rest + 1));
    if (asked == frame) return path;
    ask = end ? end + 1 : nullptr;
  }
  return {};
}

// The frame hook: saves the back buffer when `frame` is one asked for.
void SaveFrameIfAsked(int frame) {
  const std::string path = AskedPath(frame);
  if (path.empty()) return;
  gpu::Picture picture;
  std::string error;
  if (gpu::Failed(gpu::ReadBackBuffer(g_device.target->GetGpuDevice(), &picture)) ||
      !gpu::WritePng(path, picture, &error)) {
    std::printf("render: frame %d not saved: %s\n", frame, error.c_str());
  }
}

// A new back buffer's cleared picture is presented at once: the device's
// first present builds its programs and copies a whole picture, which takes
// the time of several frames, and the start-up or the mode change pays it
// rather than the next paced frame. So does the plan view's first drawing
// (a software rasteriser compiles its line and triangle programs at their
// first draw, a tenth of a second and more): it is drawn under the clear.
void PresentFirstPicture() {
  g_device.gate.Reset();
  g_device.plan.Lost();
  g_device.exposures = os::ExposureCount();
  g_device.target->BeginFrame();
  g_device.port->Begin();
  float width = 0.0f, height = 0.0f;
  g_device.target->GetSize(&width, &height);
  PLANVIEW_draw(width, height);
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
  // The pixel projection is made from the rectangle: again for the new size.
  g_device.port->SetOrthographic(0.0f, 1.0f);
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

// The frame's clear is made at its first drawing or at its end: a back-end
// frame that keeps the window's plan view (PlanCadence) makes none.
void BeginFrame(bool clear) {
  if (!g_device.target || g_device.inFrame) return;
  g_device.inFrame = true;
  g_device.frameClear = clear;
  g_device.frameStarted = false;
  g_device.frameHeld = false;
  g_device.framePlanStart = -1;
  const uint32_t exposures = os::ExposureCount();
  if (exposures != g_device.exposures) {
    g_device.gate.Exposed();
    g_device.plan.Lost();
  }
  g_device.exposures = exposures;
}

// The open frame's start on the device: cleared when the gate asks it.
void StartFrame() {
  if (g_device.frameStarted) return;
  g_device.frameStarted = true;
  if (g_device.gate.Begin(g_device.frameClear, g_device.clearColour)) {
    UsePort();
    g_device.port->Clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER);
  }
}

// The plan view into the open frame, its device work timed from `start`.
void DrawPlanNow(int64_t start) {
  StartFrame();
  UsePort();
  float width = 0.0f, height = 0.0f;
  g_device.target->GetSize(&width, &height);
  if (!PLANVIEW_draw(width, height)) return;
  g_device.gate.Drew();
  g_device.framePlanStart = start;
}

// Every font slot draws in the built-in font until the scene fonts load.
void DrawText(float x, float y, const char* text, uint32_t colour, int) {
  NuvelFont::Font* font = FONT_registeredbuiltin();
  if (!g_device.inFrame || !font) return;
  // A text on a frame that was to keep the plan view: the frame is drawn
  // whole after all.
  if (g_device.frameHeld) {
    g_device.frameHeld = false;
    --g_device.framesHeld;
    DrawPlanNow(NowNanos());
  }
  StartFrame();
  UsePort();
  font->SetColour(colour);
  if (FONT_print(font, x, y, text) > 0) g_device.gate.Drew();
}

// The match's plan view into the open frame (positions read, nothing
// written), until the scene renderer draws the match; a frame for which no
// plan is due keeps the window's picture and does no device work. A frame
// the frame hook saves is always drawn.
void DrawPlan() {
  if (!g_device.inFrame || g_device.frameHeld || g_device.framePlanStart >= 0) return;
  const int64_t now = NowNanos();
  if (!g_device.frameStarted && !g_device.plan.Due(now, SGR_presentSlackNanos()) &&
      AskedPath(g_device.frames + 1).empty()) {
    g_device.frameHeld = true;
    ++g_device.framesHeld;
    return;
  }
  DrawPlanNow(now);
}

void EndFrame() {
  if (!g_device.target || !g_device.inFrame) return;
  g_device.inFrame = false;
  ++g_device.frames;
  if (g_device.frameHeld) return;
  StartFrame();
  if (g_device.portBegun) g_device.port->End();
  g_device.portBegun = false;
  SaveFrameIfAsked(g_device.frames);
  if (!g_device.gate.End()) return;
  g_device.target->Present();
  ++g_device.framesPresented;
  if (g_device.framePlanStart < 0) {
    g_device.plan.Lost();
    return;
  }
  g_device.plan.Shown(g_device.framePlanStart, NowNanos());
  ++g_device.planViews;
}

void Close() {
  PLANVIEW_release();
  if (g_device.target) {
    SaveFrameIfAsked(0);
    std::printf("render: %d plan views drawn, %d frames kept one\n", g_device.planViews, g_device.framesHeld);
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

constexpr RenderDeviceHooks kHooks = {Open, SetMode, BeginFrame, DrawText, EndFrame, Close, DrawPlan};

}  // namespace

void RENDER_installDevice() { RENDER_setDevice(&kHooks); }
const RenderDevice& RENDER_deviceState() { return g_device; }
