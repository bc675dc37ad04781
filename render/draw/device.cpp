#include "render/draw/device.h"

#include <cstdio>
#include <cstring>

#include "os/window.h"
#include "platform/bigfile.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "render/draw/planview.h"
#include "render/sgr/frame.h"
#include "vorn/gfx/memory.h"
#include "vorn/loader.h"

namespace {

RenderDevice g_device;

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

// Only on a display, as the renderer's module load will: without one the
// renderer draws on the null device and the match draws no plan.
bool Open() {
  if (g_device.open) return true;
  if (!os::IsVideoUp() || os::IsHeadless()) return false;
  float width = SGR_getScreenWidth(), height = SGR_getScreenHeight();
  std::printf("render: screen target open, %.0fx%.0f\n", width, height);
  LoadModule();
  g_device.open = true;
  return true;
}

// The match's plan view (positions read, nothing written), in 2-D over
// the screen's pixels; the view mode is put back.
void DrawPlan() {
  if (!g_device.open || !SGR_isInFrame()) return;
  const bool threeD = SGR_state().viewMode == 2;
  SGR_setViewMode(true);
  if (PLANVIEW_draw(SGR_getScreenWidth(), SGR_getScreenHeight())) ++g_device.planViews;
  if (threeD) SGR_setViewMode(false);
}

void Close() {
  PLANVIEW_release();
  if (g_device.open) {
    std::printf("render: %d plan views drawn, %d frames presented\n", g_device.planViews,
                SGR_state().framesPresented);
  }
  if (g_device.module) {
    g_device.module->Unload();
    delete g_device.module;
    VORN::Free(g_device.moduleImage, g_device.moduleBytes);
    std::printf("render: %s unloaded, %s\n", kModuleMember,
                DynamicLoader::FirstLoaded() ? "objects still linked" : "no object linked");
  }
  g_device = RenderDevice{};
}

constexpr RenderDeviceHooks kHooks = {Open, Close, DrawPlan};

}  // namespace

void RENDER_installDevice() { RENDER_setDevice(&kHooks); }
const RenderDevice& RENDER_deviceState() { return g_device; }
