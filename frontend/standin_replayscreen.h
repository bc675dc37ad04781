// The front end's replay screen as it plays saved highlights: it hands the
// saved replay record to the replay manager (REPLAY_loadBuffer) and reads
// the playback's state for its bar (REPLAY_isPlaying,
// REPLAY_getPlaybackTime, REPLAY_getFrameCount).
//
// Stand-in until the front end is built: the two calls note themselves in
// the stand-in log (shell/standin_log.h). Main thread only.
#pragma once

struct ReplayBufferRecord;

// Hands the record over; false for null or when the replay manager refuses
// it (the screen then stays on the list).
bool GUI_replayScreenPlaySaved(const ReplayBufferRecord* record);

struct ReplayScreenStatus {
  bool playing;
  float playbackTime;  // frames
  int frameCount;
};
ReplayScreenStatus GUI_replayScreenStatus();
