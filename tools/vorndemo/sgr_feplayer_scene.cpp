// "feplayer": the front end's 3-D player (render/feplayer/) run as the
// player screens run it, in the build folder (the one holding data/): the
// game's start-up preload (the body's skeleton and bank) and database (the
// team's kit), then the view starts, its frames load and draw its scene in
// the box, and a scripted pad (device 0 held at 255, 5 degrees a frame) and
// then a mouse drag across half the box (half a turn) turn the kitted
// figure with its game face. --png saves the last turning frame (however
// many frames the load took).
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/asynchloader.h"
#include "platform/filedevice.h"
#include "platform/settings.h"
#include "render/feplayer/feplayer.h"
#include "render/sgr/frame.h"
#include "render/sgr/grab.h"
#include "render/sgr/objects.h"
#include "render/sgr/scene.h"
#include "shell/db/dbfile.h"
#include "shell/gamemain.h"
#include "tools/vorndemo/scene.h"

namespace vorndemo {

namespace {

constexpr int kLoadFrames = 600;
constexpr int kRequests = 100;
// The player's team (its kit) unless the command line names one: the first
// of the data set's teams.
constexpr int kTeam = 101;

// One frame's scripted input: the pad for the first half of the turning
// frames, then the mouse dragging from the box's left edge to its middle.
void ScriptedTurn(uint32_t frame, uint32_t frames, int width, int height) {
  RMFEPlayerState& s = RM_fePlayerState();
  int box[4];
  RM_getFEPlayerBox(width, height, s.widescreen != 0, box);
  int pads[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  const uint32_t half = frames / 2;
  if (frame < half) {
    pads[0] = 255;
    RM_turnFEPlayer(&s, pads, 0, 0, 0, box, width, height);
    return;
  }
  const uint32_t steps = frames - half;
  const int x = box[0] + 1 + static_cast<int>(static_cast<float>(box[2] / 2) * static_cast<float>(frame - half + 1) /
                                              static_cast<float>(steps));
  const int y = box[1] + box[3] / 2;
  // The window's pixels back to the mouse's 0..2047.
  const int mx = (x * 2047 + width - 1) / width, my = y * 2047 / height;
  RM_turnFEPlayer(&s, pads, mx, my, frame + 1 == frames ? 1 : 2, box, width, height);
}

}  // namespace

int RunSgrFEPlayerScene(const DisplayOptions& options) {
  gpu::AdapterFacts facts;
  DisplayOptions o = options;
  // The picture is saved here, at the last turning frame: the renderer's own
  // screenshot counts frames from the start, load frames included.
  std::string png;
  if (!o.png.empty()) png = std::filesystem::absolute(o.png).string();
  o.png.clear();
  if (!std::filesystem::exists("data/FEscene.cs")) {
    std::fprintf(stderr, "vorndemo: run from the build folder (no data/FEscene.cs here)\n");
    return 1;
  }
  if (!FILESYS_isinitialized() && !FILESYS_init(0, 0, 0)) {
    std::fprintf(stderr, "vorndemo: the file system did not start\n");
    return 1;
  }
  if (!StartSgrScene(o, "vorndemo feplayer", &facts)) return 1;
  SGR_loadRenderMethodModule();
  AsynchLoader* loader = AsynchLoader::CreateInstance(nullptr, 500);
  loader->InitFat("data/kivo.fat", 500);
  // The match resources the game preloads at start-up (the view's body
  // stands on their skeleton and bank) and the database the kit comes from.
  loader->InitRequests(kRequests);
  BE_preloadResources();
  BE_finishPreload();
  if (!Settings_HasKey("AVAILABLE_LANGS")) SettingsStore::Instance()->SetString("AVAILABLE_LANGS", "eng");
  DB_startup();
  if (!Settings_HasKey("OPTIONS/MYTEAM")) Settings_SetInt("OPTIONS/MYTEAM", kTeam);
  SGR_setClearColour(0.10f, 0.12f, 0.20f);
  RM_initFEPlayer();
  int loadFrames = 0;
  for (; loadFrames < kLoadFrames && !RM_isFEPlayerLoaded() && !RM_fePlayerState().finished; ++loadFrames) {
    SGR_beginFrame(true);
    RM_updateFEPlayer();
    SGR_endFrame();
  }
  int rc = 0;
  if (!RM_isFEPlayerLoaded()) {
    std::fprintf(stderr, "vorndemo: the view did not load its scene\n");
    rc = 1;
  } else {
    const int width = static_cast<int>(SGR_getScreenWidth()), height = static_cast<int>(SGR_getScreenHeight());
    const uint32_t frames = o.frames < 2 ? 2 : o.frames;
    bool saved = png.empty();
    for (uint32_t frame = 0; frame < frames; ++frame) {
      ScriptedTurn(frame, frames, width, height);
      SGR_beginFrame(true);
      RM_updateFEPlayer();
      if (frame + 1 == frames && !png.empty()) saved = SGR_saveScreenshot(png.c_str());
      SGR_endFrame();
    }
    std::printf("vorndemo: feplayer loaded after %d frames, %d objects, angle %d after %u frames\n", loadFrames,
                SGR_getSceneObjectCount(), RM_fePlayerState().angle, frames);
    if (!png.empty()) {
      if (saved)
        std::printf("vorndemo: the last frame saved to %s\n", png.c_str());
      else
        std::fprintf(stderr, "vorndemo: no picture saved\n");
    }
    if (!saved) rc = 1;
  }
  RM_freeFEPlayer();
  DB_shutdown();
  AsynchLoader::DestroyInstance();
  EndSgrScene();
  // As the game does at its shutdown, after the renderer's.
  BE_freeResources();
  return rc;
}

}  // namespace vorndemo
