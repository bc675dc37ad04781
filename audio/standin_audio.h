// Audio services that the match's sub-step and restart call.
//
// Stand-in until audio is built: the calls are counted.
#pragma once

// Per-frame audio update (the front end passes 1, the match 0).
void AUDIO_update(int frontEnd);
// Crowd excitement, once per match sub-step.
void EXCITE_update();
void AUDIO_resetMatch();
// Audio-side match AI start.
void AiAUDIO_init();

struct AudioStandin {
  int updates = 0, lastUpdateFlag = -1, exciteUpdates = 0, matchResets = 0, aiInits = 0;
  void (*trace)(const char* name) = nullptr;
};
AudioStandin& AUDIO_standin();
void AUDIO_standinReset();
