// "sgr-frame": the scene renderer opens the display itself and brackets
// each frame: a turning wire cube in its 3-D view, a row of 2-D tiles, the
// safe-frame outline, the frame rate and the newest lines of its message
// log as debug texts.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/settings.h"
#include "render/sgr/debug.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/grab.h"
#include "render/sgr/immediate.h"
#include "render/sgr/memory.h"
#include "render/rm/safearea.h"
#include "tools/vorndemo/scene.h"
#include "vorn/gfx/context.h"

namespace vorndemo {

namespace {

// Draws the turning cube and tile scene, and holds the start, picture check and shutdown that
// other scenes share. RunSgrFrameScene calls StartSgrScene, which fills the settings before it
// starts the renderer, then draws Cube in the 3-D view and Tiles in the 2-D one inside each begun
// frame. SgrPictureSaved has to run before EndSgrScene, because it reads the renderer's own grab
// count.
void Cube(float turn) {
  const float c = std::cos(turn), s = std::sin(turn);
  float corners[8][3];
  for (int i = 0; i < 8; ++i) {
    const float x = (i & 1) ? 60.0f : -60.0f, y = (i & 2) ? 60.0f : -60.0f, z = (i & 4) ? 60.0f : -60.0f;
    corners[i][0] = c * x + s * z;
    corners[i][1] = y;
    // The turn is about the y axis, then the cube goes 900 down -z. A corner is at most 60 *
    // sqrt(2), about 85, from that axis, so depths stay near 815 to 985, inside the 20 to 17500
    // view range.
    corners[i][2] = -s * x + c * z - 900.0f;
  }
  SGR_setVertexColour(0xFF60D0FFu);
  SGR_beginPrimitives(0);
  for (int i = 0; i < 8; ++i) {
    for (int bit : {1, 2, 4}) {
      // Setting a bit that is clear leads to a neighbour, and skipping bits already set draws each
      // of the 12 edges once: corner 5 gives only 5-7, corner 7 nothing.
      const int j = i | bit;
      if (j == i) continue;
      SGR_addVertex(corners[i][0], corners[i][1], corners[i][2], 1.0f);
      SGR_addVertex(corners[j][0], corners[j][1], corners[j][2], 1.0f);
    }
  }
  SGR_endPrimitives();
}

void Tiles(float width, float height) {
  const uint32_t colours[4] = {0xFFE04040u, 0xFF40C040u, 0xFF4060E0u, 0x80FFFFFFu};
  for (int i = 0; i < 4; ++i) {
    const float x = 40.0f + 70.0f * static_cast<float>(i), y = height - 100.0f;
    SGR_setVertexColour(colours[i]);
    SGR_beginPrimitives(2);
    SGR_addVertex(x, y, 0, 1);
    SGR_addVertex(x + 60, y, 0, 1);
    SGR_addVertex(x, y + 50, 0, 1);
    SGR_addVertex(x + 60, y + 50, 0, 1);
    SGR_endPrimitives();
  }
  (void)width;
}

}  // namespace

bool StartSgrScene(const DisplayOptions& o, const char* title, gpu::AdapterFacts* facts) {
  *facts = gpu::DefaultFacts();
  if (o.null) VORN::UseRecordingAdapter(facts);
  SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  // The old picture goes first, so that the file SgrPictureSaved finds can only come from this
  // run. With 0 frames the run is endless and no picture is asked for.
  if (!o.png.empty() && o.frames > 0) {
    std::error_code ignored;
    std::filesystem::remove(o.png, ignored);
    Settings_SetInt("SCREENSHOT_FRAME", static_cast<int>(o.frames));
    SettingsStore::Instance()->SetString("SCREENSHOT_FILE", o.png.c_str());
  }
  SGR_createPools();
  SGR_setWindowTitle(title);
  SGR_setWindowed(o.mode == 1);
  SGR_setVideoMode(static_cast<float>(o.width), static_cast<float>(o.height), 32, 32, 24, o.mode == 1);
  SGR_init();
  if (!SGR_isInitialized() || !SGR_state().target->GetGpuDevice()) {
    std::fprintf(stderr, "vorndemo: the scene renderer did not start\n");
    return false;
  }
  return true;
}

bool SgrPictureSaved(const DisplayOptions& o) {
  if (o.png.empty()) return true;
  // The count starts at 1 but the message counts from 0: with 60 frames it names frame 59.
  if (SGR_getGrabFrameCount() >= static_cast<int>(o.frames) && std::filesystem::exists(o.png)) {
    std::printf("vorndemo: frame %u saved to %s\n", o.frames - 1, o.png.c_str());
    return true;
  }
  std::fprintf(stderr, "vorndemo: no picture saved\n");
  return false;
}

void EndSgrScene() {
  SGR_shutdown();
  SGR_destroyPools();
  VORN::UseRecordingAdapter(nullptr);
  SettingsStore::Instance()->Shutdown();
}

int RunSgrFrameScene(const DisplayOptions& o) {
  gpu::AdapterFacts facts;
  if (!StartSgrScene(o, "vorndemo sgr-frame", &facts)) return 1;
  Settings_SetInt("DRAW_SAFE_FRAME", 1);  // read at the first safe frame
  RM_setSafeArea();
  SGR_setShowFrameRate(true);
  SGR_setPerspective(22.5f, 20.0f, 17500.0f);
  SGR_setClearColour(0.08f, 0.16f, 0.12f);
  std::printf("vorndemo: scene sgr-frame, %.0fx%.0f, depth %d, stencil %d\n", SGR_getScreenWidth(),
              SGR_getScreenHeight(), SGR_getDepthBits(), SGR_getShadowCapability());
  int rc = 0;
  for (uint32_t frame = 0; o.frames == 0 || frame < o.frames; ++frame) {
    SGR_beginFrame(true);
    SGR_setViewMode(false);
    Cube(static_cast<float>(frame) * 0.03f);
    SGR_setViewMode(true);
    Tiles(SGR_getScreenWidth(), SGR_getScreenHeight());
    // Four log lines at most, at 40, 54, 68 and 82, stay clear of the frame number at 110.
    for (int i = 0; i < SGR_getLogLineCount() && i < 4; ++i) SGR_printf(30.0f, 40.0f + 14.0f * static_cast<float>(i), "%s", SGR_getLogLine(i));
    SGR_printf(30.0f, 110.0f, "frame %u", frame);
    SGR_endFrame();
  }
  if (!SgrPictureSaved(o)) rc = 1;
  EndSgrScene();
  return rc;
}

}  // namespace vorndemo
