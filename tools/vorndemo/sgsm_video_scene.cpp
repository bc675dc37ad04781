// "sgsmvideo": the scene renderer plays a clip full screen by the game's
// own calls (SGSM::VIDEO_load, VIDEO_play, VIDEO_free), with the video
// enabled as the shell enables it: fit type --fit, "OPTIONS/WIDESCREEN" from
// --widescreen, blue bars so that they show. --frames ends the play after
// that many frames (the clip's end ends it sooner); with --null or --png the
// clip's clock moves a sixtieth of a second a frame.
#include <cstdio>

#include "os/clock.h"
#include "platform/filedevice.h"
#include "platform/settings.h"
#include "render/sgr/frame.h"
#include "render/video/video.h"
#include "tools/vorndemo/scene.h"

namespace vorndemo {

namespace {

constexpr uint32_t kBarColour = 0xFF203890u;

uint32_t g_frames = 0, g_limit = 0;
os::FakeClock* g_clock = nullptr;

int StopAfterFrames() {
  ++g_frames;
  if (g_clock) g_clock->Advance(g_frames % 3 == 0 ? 16 : 17);
  return g_limit > 0 && g_frames >= g_limit ? 1 : 0;
}

}  // namespace

int RunSgsmVideoScene(const DisplayOptions& o, const std::string& clip, int fit, bool widescreen) {
  gpu::AdapterFacts facts;
  if (!StartSgrScene(o, "vorndemo sgsmvideo", &facts)) return 1;
  if (!FILESYS_isinitialized() && !FILESYS_init(0, 0, 0)) {
    EndSgrScene();
    return 1;
  }
  os::FakeClock clock;
  os::Clock* previous = nullptr;
  if (o.null || !o.png.empty()) {
    g_clock = &clock;
    previous = os::SetClock(&clock);
  }
  Settings_SetInt("OPTIONS/WIDESCREEN", widescreen ? 1 : 0);
  SGSM::VIDEO_setEnabled(1);
  g_frames = 0;
  g_limit = o.frames;
  int rc = 0;
  AV::StreamPlayer* player = SGSM::VIDEO_load(clip.c_str(), false);
  if (!player) {
    std::fprintf(stderr, "vorndemo: no memory for the player\n");
    rc = 1;
  } else {
    SGSM::VIDEO_play(player, StopAfterFrames, fit, kBarColour);
    SGSM::VIDEO_free(player);
    const SGSM::VideoPlayStats& s = SGSM::VIDEO_lastPlay();
    std::printf("vorndemo: scene sgsmvideo, %s, fit %d%s: %d frames shown, %d of them new\n", clip.c_str(), fit,
                widescreen ? ", widescreen" : "", s.shown, s.newFrames);
    if (s.shown == 0) {
      std::fprintf(stderr, "vorndemo: %s gave no frame\n", clip.c_str());
      rc = 1;
    }
  }
  if (rc == 0 && !SgrPictureSaved(o)) rc = 1;
  if (g_clock) os::SetClock(previous);
  g_clock = nullptr;
  SGSM::VIDEO_setEnabled(0);
  EndSgrScene();
  return rc;
}

}  // namespace vorndemo
