#include "presentation/standin_camera.h"

#include "presentation/standin_cameraview.h"
#include "shell/standin_log.h"

namespace {
bool g_cameraSystem = false;
std::deque<uint32_t>* g_script = new std::deque<uint32_t>;
}  // namespace

void CAMERA_createCameraSets() { STANDIN_call("CAMERA_createCameraSets"); }
void CAMERA_createSystem() {
  if (g_cameraSystem) return;
  STANDIN_call("CAMERA_createSystem");
  g_cameraSystem = true;
  CAMERA_viewStandin().present = true;
  CAMERA_resetView();
}
void CAMERA_destroySystem() {
  STANDIN_call("CAMERA_destroySystem");
  g_cameraSystem = false;
  CAMERA_viewStandin().present = false;
}
void CAMERA_resetFromOptions() {
  STANDIN_call("CAMERA_resetFromOptions");
  // Each match's camera starts from the same place, so a match's headings
  // do not depend on the one played before.
  CAMERA_resetView();
}

KeyboardPad::KeyboardPad() : TweakInput(kScreenWidth / 2, kScreenHeight / 2) {}

void KeyboardPad::Refresh() {
  if (!g_script->empty()) {
    buttons_ = g_script->front();
    g_script->pop_front();
    return;
  }
  // Nothing scripted: Enter goes down, then up.
  buttons_ = (emptyPolls_++ % 2 == 0) ? 0x1u : 0u;
}

std::deque<uint32_t>& KEYBOARDPAD_script() { return *g_script; }
