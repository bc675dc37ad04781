#include "presentation/standin_cameraview.h"

namespace {

CameraViewStandin g_view;

}  // namespace

const CameraView* CAMERA_getView() {
  ++g_view.reads;
  return g_view.present ? &g_view.view : nullptr;
}

CameraViewStandin& CAMERA_viewStandin() { return g_view; }
void CAMERA_viewStandinReset() { g_view = CameraViewStandin{}; }
