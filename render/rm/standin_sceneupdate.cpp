/*
 * Copies the playback state into the render manager's shared variables: first the camera block,
 * then each figure's record, then the ball's transform. An index mapping bridges the two sides'
 * different order of the officials, and one helper starts every transform afresh. When there is no
 * state, the variables keep their last values.
 */
#include "render/rm/standin_sceneupdate.h"

#include "presentation/standin_replaystate.h"
#include "render/rm/manager.h"
#include "render/rm/varblock.h"
#include "match/core/servicelog.h"

namespace {

constexpr float kBallRadius = 6.75f;
uint8_t g_playerFrameFlag = 0;

void Translation(MathMat4& m, const float* p, float raise) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = r == c ? 1.0f : 0.0f;
  m.m[3][0] = p[0];
  m.m[3][1] = p[1] + raise;
  m.m[3][2] = p[2];
}

// The state's entity behind figure i: the state lists the linesmen (22, 23)
// before the referee (24), the figures the referee first.
int EntityOf(int figure) {
  if (figure == 22) return REPLAY_REFEREE;
  // Figure 23 gives the first linesman's entity and 24 the second.
  if (figure > 22) return REPLAY_LINESMAN0 + figure - 23;
  return figure;
}

}  // namespace

void RM_setPlayerFrameFlag(uint8_t flag) { g_playerFrameFlag = flag; }

void RM_updateBEScene() {
  STANDINCALLS_note("RM_updateBEScene");
  const ReplayState* state = REPLAY_getState();
  if (!state) return;
  const CameraView& v = state->view;
  RMCameraBlock& camera = RM_cameraBlock;
  for (int k = 0; k < 3; ++k) camera.position[k] = v.eye[k];
  camera.heading = v.heading;
  camera.pitch = v.pitch;
  camera.roll = v.roll;
  camera.fov = v.fov;
  camera.nearZ = v.nearZ;
  camera.farZ = v.farZ;

  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
    RMPlayerRecord& figure = RM_vars.player[i];
    const int entity = EntityOf(i);
    figure.position = MathVec3{state->entities[entity][0], state->entities[entity][1], state->entities[entity][2]};
    figure.bOnField = state->present[entity] ? 1 : 0;
    Translation(figure.transform, state->entities[entity], 0.0f);
  }

  // The orientation quaternion as a rotation of row vectors.
  const float x = state->ballRotation[0], y = state->ballRotation[1], z = state->ballRotation[2],
              w = state->ballRotation[3];
  MathMat4& ball = RM_vars.ball.transform;
  Translation(ball, state->ballPosition, kBallRadius);
  // Only the upper 3x3 part is overwritten, so Translation must run first. The formulas need a
  // unit quaternion: a quarter turn about y (y = w = 0.7071) gives m[0][0] = 0, m[0][2] = -1 and
  // m[2][0] = 1.
  ball.m[0][0] = 1 - 2 * (y * y + z * z);
  ball.m[0][1] = 2 * (x * y + z * w);
  ball.m[0][2] = 2 * (x * z - y * w);
  ball.m[1][0] = 2 * (x * y - z * w);
  ball.m[1][1] = 1 - 2 * (x * x + z * z);
  ball.m[1][2] = 2 * (y * z + x * w);
  ball.m[2][0] = 2 * (x * z + y * w);
  ball.m[2][1] = 2 * (y * z - x * w);
  ball.m[2][2] = 1 - 2 * (x * x + y * y);
}
