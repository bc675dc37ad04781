// The stand-in scene update: the camera block from the view, the figures
// from the playback state's entities (the referee and the linesmen in the
// records' order), the ball's transform from its orientation and position.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/rules/officials.h"
#include "presentation/standin_cameraview.h"
#include "render/rm/manager.h"
#include "render/rm/standin_sceneupdate.h"
#include "render/rm/varblock.h"

namespace {

class SceneUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTeams_[0] = AI_teams[0];
    savedTeams_[1] = AI_teams[1];
    savedLinesman_ = LINESMAN_records[1].body;
    savedBall_ = BALL_state;
    CAMERA_viewStandinReset();
  }
  void TearDown() override {
    AI_teams[0] = savedTeams_[0];
    AI_teams[1] = savedTeams_[1];
    LINESMAN_records[1].body = savedLinesman_;
    BALL_state = savedBall_;
    CAMERA_viewStandinReset();
  }
  MatchTeam savedTeams_[2];
  PlayerBody* savedLinesman_ = nullptr;
  BallState savedBall_;
};

TEST_F(SceneUpdateTest, FiguresBallAndCameraFollowThePlaybackState) {
  PlayerBody away2, linesman1;
  away2.position[0] = 100.0f;
  away2.position[2] = -700.0f;
  linesman1.position[0] = 1680.0f;
  linesman1.position[2] = -900.0f;
  MatchPlayer player{};
  player.body = &away2;
  AI_teams[0].playerCount = 0;
  AI_teams[1].playerCount = 3;
  AI_teams[1].players[0] = AI_teams[1].players[1] = nullptr;
  AI_teams[1].players[2] = &player;
  LINESMAN_records[1].body = &linesman1;
  const float half = std::sqrt(0.5f);
  BALL_state.position[0] = 10.0f;
  BALL_state.position[1] = 0.0f;
  BALL_state.position[2] = 20.0f;
  const float quarterTurnAboutY[4] = {0.0f, half, 0.0f, half};
  for (int k = 0; k < 4; ++k) BALL_state.orientation[k] = quarterTurnAboutY[k];
  CAMERA_viewStandin().present = true;
  CAMERA_viewStandin().view.eye[1] = 1100.0f;
  CAMERA_viewStandin().view.heading = -1.5f;
  CAMERA_viewStandin().view.farZ = 9000.0f;

  RM_updateBEScene();
  const RMPlayerRecord& figure = RM_vars.player[11 + 2];
  EXPECT_EQ(figure.bOnField, 1);
  EXPECT_EQ(figure.transform.m[3][0], 100.0f);
  EXPECT_EQ(figure.transform.m[3][2], -700.0f);
  EXPECT_EQ(figure.position.z, -700.0f);
  EXPECT_EQ(figure.transform.m[0][0], 1.0f);
  // Record 24 is the second linesman; record 22 the referee, who has no body
  // here; away figure 0 has no player.
  EXPECT_EQ(RM_vars.player[24].bOnField, 1);
  EXPECT_EQ(RM_vars.player[24].transform.m[3][0], 1680.0f);
  EXPECT_EQ(RM_vars.player[22].bOnField, REFEREE_getBody() ? 1 : 0);
  EXPECT_EQ(RM_vars.player[11].bOnField, 0);

  // The ball stands on its radius and turns +x toward -z.
  const MathMat4& ball = RM_vars.ball.transform;
  EXPECT_EQ(ball.m[3][0], 10.0f);
  EXPECT_EQ(ball.m[3][1], 6.75f);
  EXPECT_EQ(ball.m[3][2], 20.0f);
  EXPECT_NEAR(ball.m[0][0], 0.0f, 1e-6f);
  EXPECT_NEAR(ball.m[0][2], -1.0f, 1e-6f);
  EXPECT_NEAR(ball.m[2][0], 1.0f, 1e-6f);

  EXPECT_EQ(RM_cameraBlock.position[1], 1100.0f);
  EXPECT_EQ(RM_cameraBlock.heading, -1.5f);
  EXPECT_EQ(RM_cameraBlock.farZ, 9000.0f);
}

}  // namespace
