// The match camera's current view, as the render manager's scene update and
// the input code's heading read it.
//
// Stand-in until match presentation is built: a broadcast camera on the
// west touch line (x below the pitch), 1100 units high at the halfway line,
// panning after the ball with a smoothed aim and a field of view of 0.45
// radians. It moves only in CAMERA_update, which the match step calls on
// every match tick (headless too) and never per drawn frame, so the
// heading, and with it the command stream, depends neither on drawing nor
// on the frame rate. It reads the match and writes nothing of it. While
// the replay after a goal plays (presentation/standin_replayplay.h) it
// follows the replayed ball instead, closer (a field of view of 0.2
// radians), and the replay gives it its live aim back at the end.
//
// There is a view while the camera system exists (CAMERA_createSystem to
// CAMERA_destroySystem) or while a test sets CAMERA_viewStandin().present.
#pragma once

#include <cstddef>

// The view block: eye, target, field of view (radians, horizontal), roll,
// near, far, heading and pitch, at float indices 0-2, 3-5, 6, 7, 8, 9, 10
// and 11. The angles are in radians and turn the view as the render
// manager's view matrix does (render/rm/manager.h): heading h and pitch p
// look along (-sin h cos p, sin p, -cos h cos p), so the broadcast camera,
// looking east (+x) and down, has a heading near -pi/2 and a negative
// pitch.
struct CameraView {
  float eye[3] = {0, 0, 0};
  float target[3] = {0, 0, 1};
  float fov = 0.45f;
  float roll = 0.0f;
  float nearZ = 50.0f;
  float farZ = 20000.0f;
  float heading = 0.0f;
  float pitch = 0.0f;
};
static_assert(offsetof(CameraView, heading) == 10 * sizeof(float) && sizeof(CameraView) == 12 * sizeof(float));

// The current camera view, or null without a camera system.
const CameraView* CAMERA_getView();

// The broadcast camera back at its start, aimed at the centre spot (the
// system's creation and the match entry's camera reset).
void CAMERA_resetView();
// One match tick of the broadcast camera: the aim moves toward the ball by
// a share of the distance that grows with the step (seconds, 0 while the
// match is paused: no move).
void CAMERA_stepView(float timeStep);

// The aim (x, z on the pitch) the camera pans after, and a new one (the
// view aimed at it at once).
void CAMERA_getAim(float out[2]);
void CAMERA_setAim(const float aim[2]);

struct CameraViewStandin {
  bool present = false;
  CameraView view;
  int reads = 0;
};
CameraViewStandin& CAMERA_viewStandin();
void CAMERA_viewStandinReset();
