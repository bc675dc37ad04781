#include "render/indicator/indicator.h"

#include "platform/asynchloader.h"
#include "platform/settings.h"
#include "render/indicator/layoutfile.h"
#include "render/indicator/textrecord.h"
#include "render/rm/safearea.h"
#include "render/sgr/debug.h"
#include "render/sgr/frame.h"

namespace {

constexpr int kRequestPriority = 10;
constexpr uint32_t kRequestFlags = 1024;

void* g_file = nullptr;

void Log(const char* message) { SGR_log("%s\n", message); }

void ReleaseFile() {
  if (!g_file) return;
  if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(g_file);
  g_file = nullptr;
}

}  // namespace

void RMINDICATOR_requestLayouts() {
  if (AsynchLoader* loader = AsynchLoader::Instance())
    loader->LoadFile("Effects", RMINDICATOR_LAYOUTFILE, kRequestPriority, kRequestFlags, RMINDICATOR_onLayoutsLoaded, 0,
                     false);
}

void RMINDICATOR_onLayoutsLoaded(void* data, uint32_t bytes, int32_t, uintptr_t) {
  RMINDICATOR_resetTextRecords();
  RMINDICATOR_clearLayouts();
  // A second arrival replaces the first.
  ReleaseFile();
  if (!data) return;
  g_file = data;
  const float* safe = RM_getSafeArea();
  RMIndicatorScreen screen;
  screen.width = SGR_getScreenWidth();
  screen.height = SGR_getScreenHeight();
  screen.marginX = safe[0];
  screen.marginY = safe[1];
  const int size = Settings_GetInt("HUD_PTSIZE");
  RMINDICATOR_buildLayouts(data, bytes, screen, size ? static_cast<float>(size) : RMINDICATOR_DEFAULTTEXTSIZE, Log);
}

void RMINDICATOR_purge(SGRObject*, void*) {
  RMINDICATOR_clearLayouts();
  RMINDICATOR_resetTextRecords();
  ReleaseFile();
}

const void* RMINDICATOR_layoutData() { return g_file; }
