#include "presentation/standin_cameraview.h"

#include <cmath>

#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "presentation/standin_replayplay.h"

namespace {

constexpr float kHeight = 1100.0f;
// How far behind the touch line the camera stands.
constexpr float kBackFromLine = 1600.0f;
// The share of the way to the ball the aim takes per second.
constexpr float kFollowRate = 3.0f;
// The aim follows the ball across the pitch by this share only, so the
// picture keeps the far touch line.
constexpr float kAcrossShare = 0.5f;
// Horizontal fields of view (radians): live play, and the replay after a
// goal, which frames the replayed ball closer, as a broadcast's replay
// does, so the shot and the net it moves fill the picture.
constexpr float kLiveFov = 0.45f;
constexpr float kReplayFov = 0.2f;

CameraViewStandin g_view;
float g_aim[2] = {0.0f, 0.0f};  // x, z

float HalfWidth() { return FIELD_pitch.halfWidth > 0 ? FIELD_pitch.halfWidth : 1632.0f; }
float HalfLength() { return FIELD_pitch.halfLength > 0 ? FIELD_pitch.halfLength : 2520.0f; }

void Aim() {
  CameraView& v = g_view.view;
  v.eye[0] = -(HalfWidth() + kBackFromLine);
  v.eye[1] = kHeight;
  v.eye[2] = 0.0f;
  v.target[0] = g_aim[0];
  v.target[1] = 0.0f;
  v.target[2] = g_aim[1];
  const float dx = v.target[0] - v.eye[0], dy = v.target[1] - v.eye[1], dz = v.target[2] - v.eye[2];
  // The graphics library's views look along their -z: a camera of heading h
  // and pitch p looks along (-sin h cos p, sin p, -cos h cos p).
  v.heading = std::atan2(-dx, -dz);
  v.pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
  v.roll = 0.0f;
  v.fov = REPLAY_standinPlaying() ? kReplayFov : kLiveFov;
  v.nearZ = 50.0f;
  v.farZ = 20000.0f;
}

float Clamp(float value, float limit) { return value > limit ? limit : (value < -limit ? -limit : value); }

}  // namespace

const CameraView* CAMERA_getView() {
  ++g_view.reads;
  return g_view.present ? &g_view.view : nullptr;
}

void CAMERA_resetView() {
  g_aim[0] = g_aim[1] = 0.0f;
  Aim();
}

void CAMERA_stepView(float timeStep) {
  if (!(timeStep > 0.0f)) return;
  const float share = std::fmin(1.0f, timeStep * kFollowRate);
  float replayed[3];
  const float* ball = REPLAY_playbackBall(replayed) ? replayed : BALL_state.position;
  const float wantX = Clamp(ball[0] * kAcrossShare, HalfWidth());
  const float wantZ = Clamp(ball[2], HalfLength());
  if (std::isfinite(wantX) && std::isfinite(wantZ)) {
    g_aim[0] += (wantX - g_aim[0]) * share;
    g_aim[1] += (wantZ - g_aim[1]) * share;
  }
  Aim();
}

void CAMERA_getAim(float out[2]) {
  out[0] = g_aim[0];
  out[1] = g_aim[1];
}

void CAMERA_setAim(const float aim[2]) {
  g_aim[0] = aim[0];
  g_aim[1] = aim[1];
  Aim();
}

CameraViewStandin& CAMERA_viewStandin() { return g_view; }
void CAMERA_viewStandinReset() {
  g_view = CameraViewStandin{};
  g_aim[0] = g_aim[1] = 0.0f;
}
