// Audio services that the focus check calls when the game loses and regains
// the main window's focus.
//
// Stand-in until audio is built: the calls are counted.
#pragma once

void AUDIO_suspend();
void AUDIO_resume();

struct AudioFocusStandin {
  int suspends = 0, resumes = 0;
  bool suspended = false;
};
AudioFocusStandin& AUDIO_focusStandin();
void AUDIO_focusStandinReset();
