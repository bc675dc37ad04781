// The stand-in broadcast camera: it stands on the west touch line, moves
// only with the match's ticks, pans after the ball, and its angles look at
// its aim as the render manager's view matrix reads them.
#include <gtest/gtest.h>

#include <cmath>

#include "match/core/ballstate.h"
#include "presentation/standin_camera.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_presentation.h"

namespace {

class BroadcastCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = BALL_state;
    CAMERA_viewStandinReset();
    CAMERA_createSystem();
  }
  void TearDown() override {
    CAMERA_destroySystem();
    CAMERA_viewStandinReset();
    BALL_state = saved_;
  }
  static void PutBall(float x, float z) {
    BALL_state.position[0] = x;
    BALL_state.position[1] = 0.0f;
    BALL_state.position[2] = z;
  }
  BallState saved_;
};

// The direction the view's angles look along.
void Forward(const CameraView& v, float out[3]) {
  out[0] = -std::sin(v.heading) * std::cos(v.pitch);
  out[1] = std::sin(v.pitch);
  out[2] = -std::cos(v.heading) * std::cos(v.pitch);
}

TEST_F(BroadcastCameraTest, ItStandsWestOfThePitchAndLooksAtItsAim) {
  const CameraView* v = CAMERA_getView();
  ASSERT_NE(v, nullptr);
  EXPECT_LT(v->eye[0], -1632.0f);
  EXPECT_EQ(v->eye[1], 1100.0f);
  EXPECT_FLOAT_EQ(v->fov, 0.45f);
  EXPECT_LT(v->pitch, 0.0f);  // looking down
  float forward[3];
  Forward(*v, forward);
  const float d[3] = {v->target[0] - v->eye[0], v->target[1] - v->eye[1], v->target[2] - v->eye[2]};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(forward[k], d[k] / length, 1e-5f) << k;
  CAMERA_destroySystem();
  EXPECT_EQ(CAMERA_getView(), nullptr);
}

TEST_F(BroadcastCameraTest, ItPansAfterTheBallOnlyWithTheTicks) {
  PutBall(400.0f, 2000.0f);
  const CameraView start = *CAMERA_getView();
  // Reading the view (a drawn frame) and a paused tick move nothing.
  for (int i = 0; i < 10; ++i) CAMERA_getView();
  CAMERA_update(0.0f);
  EXPECT_EQ(CAMERA_getView()->heading, start.heading);
  EXPECT_EQ(CAMERA_getView()->target[2], 0.0f);
  // A tick moves the aim part of the way; many ticks bring it to the ball.
  CAMERA_update(0.02f);
  const float first = CAMERA_getView()->target[2];
  EXPECT_GT(first, 0.0f);
  EXPECT_LT(first, 2000.0f);
  for (int i = 0; i < 600; ++i) CAMERA_update(0.02f);
  EXPECT_NEAR(CAMERA_getView()->target[2], 2000.0f, 1.0f);
  EXPECT_NEAR(CAMERA_getView()->target[0], 200.0f, 1.0f);  // half way across
  EXPECT_NE(CAMERA_getView()->heading, start.heading);
  // A ball past the goal line keeps the aim on the pitch.
  PutBall(0.0f, 9000.0f);
  for (int i = 0; i < 600; ++i) CAMERA_update(0.02f);
  EXPECT_LE(CAMERA_getView()->target[2], 2520.0f);
  // The match entry's reset aims at the centre spot again.
  CAMERA_resetFromOptions();
  EXPECT_EQ(CAMERA_getView()->heading, start.heading);
}

}  // namespace
