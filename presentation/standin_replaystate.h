// The replay system's playback state as the render manager's scene update
// reads it: the camera view, the ball and the 25 figures.
//
// Stand-in until match presentation is built: outside the replay after a
// goal (presentation/standin_replayplay.h) the state is the live one, made
// afresh from the match at each call (the camera's current view, the
// ball's position and orientation, the figures' body positions); while it
// plays, the replay ring's frames about the playback time. It reads the
// match and writes nothing of it.
#pragma once

#include <cstdint>

#include "presentation/standin_cameraview.h"
#include "anim/bodyfwd.h"

constexpr int REPLAY_ENTITIES = 25;
// Entities in the state's order: 0-10 the home side's figures (each
// player at the presentation slot the match's player-slot hook gives him),
// 11-21 the away side's, 22 and 23 the linesmen, 24 the referee.
constexpr int REPLAY_LINESMAN0 = 22;
constexpr int REPLAY_REFEREE = 24;

// The goal net's record in a replay frame: what RMNET_saveState writes (the
// last contact's position, velocity and tick, 28 little-endian bytes).
constexpr int REPLAY_NETRECORDBYTES = 28;

struct ReplayState {
  CameraView view;
  float ballPosition[3];
  float ballRotation[4];  // quaternion x, y, z, w
  float entities[REPLAY_ENTITIES][3];
  // Whether entity i stands in the match (a body exists); ours, in place of
  // the replay frame's own flags.
  uint8_t present[REPLAY_ENTITIES];
  uint8_t net[REPLAY_NETRECORDBYTES];
};


// The live state (never null in the stand-in), the replay's while the
// replay after a goal plays, or the stand-in's playback frame while one is
// set.
const ReplayState* REPLAY_getState();
// The playback time in ticks; 0 when no playback frame is set.
float REPLAY_getPlaybackTime();

// The body standing for each entity in the state's order; null where none
// does.
void REPLAY_entityBodies(PlayerBody* out[REPLAY_ENTITIES]);

// ---- stand-in controls (tests and tools) -----------------------------------
// A playback frame: REPLAY_getPlaybackTime answers `time` and the state's
// net record is `net`; null ends it (time 0, the live state again).
void REPLAY_setStandinPlayback(float time, const uint8_t* net);
