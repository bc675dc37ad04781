// Audio services that the start-up, the shutdown and the phase changes call.
//
// Stand-in until audio is built: every call is counted in the shared
// stand-in log (shell/standin_log.h); the match pre-load calls its progress
// function between three loading steps, as the real one does between its
// banks.
#pragma once

// Start-up unless "AUDIO" is 0 (the real one starts the mixer thread).
void AUDIO_init();
void AUDIO_shutdown();
void AUDIO_loadFESfxBank();
void AUDIO_unloadFESfxBank();
void AUDIO_stopMusic();
void AUDIO_startLoadingMusic();
void AUDIO_stopLoadingMusic();
using AudioProgressFn = void (*)();
void AUDIO_preInitMatch(AudioProgressFn progress);
void AUDIO_initMatch();
void AUDIO_leaveBE();
void JUKEBOX_closeImportLog();
void PBP_captureMatchContext();
