// The replay system's playback state as the render manager's scene update
// reads it: the camera view, the ball and the 25 figures.
//
// Stand-in until match presentation is built: no replay is recorded, so the
// state is always the live one, made afresh from the match at each call
// (the camera's current view, the ball's position and orientation, the
// figures' body positions); it reads the match and writes nothing of it.
#pragma once

#include <cstdint>

#include "presentation/standin_cameraview.h"

constexpr int REPLAY_ENTITIES = 25;
// Entities in the state's order: 0-10 the home side's line-up, 11-21 the
// away side's, 22 and 23 the linesmen, 24 the referee.
constexpr int REPLAY_LINESMAN0 = 22;
constexpr int REPLAY_REFEREE = 24;

struct ReplayNetRecord {
  float position[3];
  float velocity[3];
  int32_t contactTick;
};

struct ReplayState {
  CameraView view;
  float ballPosition[3];
  float ballRotation[4];  // quaternion x, y, z, w
  float entities[REPLAY_ENTITIES][3];
  // Whether entity i stands in the match (a body exists); ours, in place of
  // the replay frame's own flags.
  uint8_t present[REPLAY_ENTITIES];
  ReplayNetRecord net;
};

// The live state (never null in the stand-in).
const ReplayState* REPLAY_getState();
