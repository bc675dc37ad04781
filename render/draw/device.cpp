#include "render/draw/device.h"

#include <cstdio>
#include <cstring>

#include "os/window.h"
#include "render/draw/planview.h"
#include "render/sgr/frame.h"
#include "render/sgr/loader.h"
#include "vorn/loader.h"

namespace {

RenderDevice g_device;

// The renderer's module load (fatal when the archive or its member is
// missing), told on the standard output.
void LoadModule() {
  if (!SGR_loadRenderMethodModule()) return;
  const DynamicLoader* module = SGR_getRenderMethodModule();
  std::printf("render: vornrm.o linked, %u objects constructed\n", module ? module->DestructorCount() : 0u);
}

// Only on a display: without one the renderer draws on the null device,
// loads no module and the match draws no plan.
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
  g_device = RenderDevice{};
}

constexpr RenderDeviceHooks kHooks = {Open, Close, DrawPlan};

}  // namespace

void RENDER_installDevice() { RENDER_setDevice(&kHooks); }
const RenderDevice& RENDER_deviceState() { return g_device; }
