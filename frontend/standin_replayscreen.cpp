/*
 * Notes each call in the log before touching the replay state, so a null record, refused without
 * reaching REPLAY_loadBuffer, still counts as a call.
 */
#include "frontend/standin_replayscreen.h"

#include "presentation/standin_presentation.h"
#include "presentation/standin_replaystate.h"
#include "shell/standin_log.h"

bool GUI_replayScreenPlaySaved(const ReplayBufferRecord* record) {
  STANDIN_call("GUI_replayScreenPlaySaved");
  return record != nullptr && REPLAY_loadBuffer(record);
}

ReplayScreenStatus GUI_replayScreenStatus() {
  STANDIN_call("GUI_replayScreenStatus");
  return ReplayScreenStatus{REPLAY_isPlaying(), REPLAY_getPlaybackTime(), REPLAY_getFrameCount()};
}
