#include "audio/standin_phase.h"

#include "platform/settings.h"
#include "shell/standin_log.h"

void AUDIO_init() {
  // The key must exist as well as read 0, so a missing setting still logs the start.
  if (Settings_GetInt("AUDIO") == 0 && Settings_HasKey("AUDIO")) return;
  STANDIN_call("AUDIO_init");
}
void AUDIO_shutdown() { STANDIN_call("AUDIO_shutdown"); }
void AUDIO_loadFESfxBank() { STANDIN_call("AUDIO_loadFESfxBank"); }
void AUDIO_unloadFESfxBank() { STANDIN_call("AUDIO_unloadFESfxBank"); }
void AUDIO_stopMusic() { STANDIN_call("AUDIO_stopMusic"); }
void AUDIO_startLoadingMusic() { STANDIN_call("AUDIO_startLoadingMusic"); }
void AUDIO_stopLoadingMusic() { STANDIN_call("AUDIO_stopLoadingMusic"); }
void AUDIO_preInitMatch(AudioProgressFn progress) {
  STANDIN_call("AUDIO_preInitMatch");
  for (int step = 0; step < 3; ++step)
    if (progress) progress();
}
void AUDIO_initMatch() { STANDIN_call("AUDIO_initMatch"); }
void AUDIO_leaveBE() { STANDIN_call("AUDIO_leaveBE"); }
void JUKEBOX_closeImportLog() { STANDIN_call("JUKEBOX_closeImportLog"); }
void PBP_captureMatchContext() { STANDIN_call("PBP_captureMatchContext"); }
