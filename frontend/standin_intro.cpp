#include "frontend/standin_intro.h"

#include "platform/settings.h"
#include "platform/window.h"
#include "render/video/video.h"
#include "shell/diag.h"
#include "shell/inputsys.h"
#include "shell/standin_log.h"

namespace {

bool g_played = false;

}  // namespace

int FE_standinIntroStop() {
  // The frame bracket has taken the window's messages: a key pressed since
  // the last frame waits in the key queue; pads are read as they stand.
  bool pressed = false;
  while (getkey() != 0) pressed = true;
  return pressed || INPUTSYS_getAllButtons() != 0 ? 1 : 0;
}

void FE_standinPlayIntro() {
  if (g_played || Settings_GetInt("VIDEO") == 0) return;
  g_played = true;
  STANDIN_call("FEVIDEO_play");
  AV::StreamPlayer* player = SGSM::VIDEO_load(FE_STANDIN_INTROCLIP, Settings_GetInt("AUDIO") == 1);
  SGSM::VIDEO_play(player, FE_standinIntroStop, 0, 0xFF000000u);
  SGSM::VIDEO_free(player);
  const SGSM::VideoPlayStats& s = SGSM::VIDEO_lastPlay();
  DIAG_trace("FE_INTRO clip=%s shown=%d new=%d", FE_STANDIN_INTROCLIP, s.shown, s.newFrames);
}
