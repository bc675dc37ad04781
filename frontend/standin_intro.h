// The intro movie the front end plays as it first starts.
//
// Stand-in until the front end is built: on the first front-end start
// (GUI_Start(0)), with the setting "VIDEO" non-zero, the data set's intro
// clip plays full screen through the scene renderer's video playback
// (render/video/video.h), fit type 0 between black bars, with its sound
// when "AUDIO" is 1. Any key press or pad button ends it. A run that skips
// the front end ("SKIP_FE") never starts it, so no movie plays.
#pragma once

// The data set's intro clip (made by tools/madenc).
constexpr const char* FE_STANDIN_INTROCLIP = "data/movies/synth640.mad";

// Plays the intro once a run; later calls do nothing.
void FE_standinPlayIntro();
// The stop callback: 1 once a key is pressed or a pad button is down.
int FE_standinIntroStop();
