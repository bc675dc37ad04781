// The match camera's current view as the input system reads it.
//
// Stand-in until match presentation is built: there is a view only while
// CAMERA_viewStandin().present is set; its heading is what tests put there.
#pragma once

struct CameraView {
  float heading = 0.0f;  // radians
};

// The current camera view, or null without a camera system.
const CameraView* CAMERA_getView();

struct CameraViewStandin {
  bool present = false;
  CameraView view;
  int reads = 0;
};
CameraViewStandin& CAMERA_viewStandin();
void CAMERA_viewStandinReset();
