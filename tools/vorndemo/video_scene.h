// The "video" scene: the stream player plays a clip (the data set's
// synthetic clip by default) from its file with its sound, and the video
// frame drawer shows each frame centred through the textured batch.
//
// The player's timer is a virtual clock that moves a sixtieth of a second
// per drawn frame, so a run that saves a PNG or draws on the recording
// device shows the same frame every time; in a window the demo waits for
// real time to catch up, and the audio sync keeps the picture with the
// sound. The sound goes to SDL2's audio output, or to the silent device
// when none opens, or is captured into a WAV file.
#pragma once

#include <string>

#include "tools/vorndemo/scene.h"

namespace vorndemo {

struct VideoOptions {
  std::string clip = "data/movies/synth640.mad";
  std::string wav;  // capture the sound here instead of playing it
  bool paced = true;  // wait for real time between frames
};

Scene* MakeVideoScene(const VideoOptions& options);

}  // namespace vorndemo
