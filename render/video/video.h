// Full-screen video playback: intro and menu movies, played by the scene
// renderer in a blocking loop of its own.
//
// The graphics library's stream player (vorn/av/streamplayer.h) decodes
// the clip; the video frame drawer (vorn/av/framedrawer.h) draws each frame
// into the back buffer through a textured immediate batch made for the
// call; every frame is bracketed by SGR_beginFrame / SGR_endFrame in the
// 2-D view. With video enabled (the shell sets it at start-up when the
// setting "VIDEO" is non-zero) the picture is sized for the display's
// aspect and bars of the bar colour are painted round it: under
// "OPTIONS/WIDESCREEN" a 4:3 clip shows with side bars (fit types 0 and 1)
// or fills the width with its top and bottom cut off (fit type 2); with a
// 4:3 setting it fills the screen. Without video enabled the frame keeps
// the drawer's own place (centred, unscaled) and no bars are drawn.
//
// Use: VIDEO_load, VIDEO_play (returns when the clip ends or the stop
// callback asks), VIDEO_free. Nothing else is drawn while a clip plays.
// Main thread only; the loop itself allocates nothing (the batch, the
// drawer and the player are made before it).
#pragma once

#include <cstdint>

namespace AV {
class StreamPlayer;
}

namespace SGSM {

// Called once a frame while a clip plays; non-zero stops it.
using VideoStopFn = int (*)();

// The stream buffer the player reads the clip into.
constexpr uint32_t VIDEO_STREAMBUFFER = 0x500000;

void VIDEO_setEnabled(int flag);
bool VIDEO_isEnabled();

// A player on the clip: its memory from the game allocator (tag
// "SGSM::VIDEO_load", 16-byte aligned; the C++ heap without one), the
// 5 MB stream buffer, silent unless `audio`. Null when the memory cannot
// be had. A clip that cannot be opened gives a player that yields no
// frame (VIDEO_play then returns at once).
AV::StreamPlayer* VIDEO_load(const char* file, bool audio);

// Plays the clip until it ends or `stop` (null: none) returns non-zero;
// `stop` is asked after every frame, so one frame always shows. Fit types
// as above (other values act as 1); the bars' colour is 32-bit ARGB. A
// null player, or a clip without a first frame, returns at once after the
// two cleared frames that end every play.
void VIDEO_play(AV::StreamPlayer* player, VideoStopFn stop, int fit, uint32_t barColour);

// Closes and frees the player; nothing for null.
void VIDEO_free(AV::StreamPlayer* player);

// ---- ours, for tests and tools ------------------------------------------------
// The layout VIDEO_play gives a frame of fw x fh pixels on a W x H screen:
// the drawer's position and scale, and the picture's edges (truncated)
// that the bars run to.
struct VideoLayout {
  float x0, y0;
  float kx, ky;
  int left, top, right, bottom;
};
VideoLayout VIDEO_layout(int fit, bool widescreen, int screenWidth, int screenHeight, int frameWidth,
                         int frameHeight);
// Frames drawn (begun and ended) by the last VIDEO_play, cleared frames
// included, and the frames of the clip it showed (new or repeated).
struct VideoPlayStats {
  int frames;
  int shown;
  int newFrames;
};
const VideoPlayStats& VIDEO_lastPlay();

}  // namespace SGSM
