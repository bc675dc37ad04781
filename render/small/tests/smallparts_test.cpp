// The ball shadow, camera operator, shot values, pitch lines and trophy.
#include <gtest/gtest.h>

#include <cstring>

#include "match/core/hashstate.h"
#include "platform/ticks.h"
#include "render/rm/manager.h"
#include "render/rm/rmplayer.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/sgr/frame.h"
#include "render/sgr/state.h"
#include "render/small/adboards.h"
#include "render/small/ballshadow.h"
#include "render/small/clock.h"
#include "render/small/cornerflags.h"
#include "render/small/cameraop.h"
#include "render/small/pitchlines.h"
#include "render/small/shotvalues.h"
#include "render/small/trophy.h"

namespace {

// The start values can be checked only while no earlier code in the same process has set them,
// which is why the test puts them back at its end.
TEST(ShotValues, StartValuesUntilSetThenTheLastSetValues) {
  using Get = float (*)();
  using Set = void (*)(float);
  const struct {
    Get get;
    Set set;
    float start;
  } values[] = {{RM_getCameraShotParam0, RM_setCameraShotParam0, -15000.0f},
                {RM_getCameraShotParam1, RM_setCameraShotParam1, 5000.0f},
                {RM_getCameraShotParam2, RM_setCameraShotParam2, 100.0f},
                {RM_getCameraShotParam3, RM_setCameraShotParam3, 0.6f}};
  for (const auto& v : values) EXPECT_EQ(v.get(), v.start);
  // Four different values, 0.25 to 3.25, are all set before any is read, so a setter that wrote
  // another one's slot would show.
  for (int i = 0; i < 4; ++i) values[i].set(static_cast<float>(i) + 0.25f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(values[i].get(), static_cast<float>(i) + 0.25f);
  // Nothing puts them back: the start values again for the tests after.
  for (const auto& v : values) v.set(v.start);
}

// The two entries run in the order of the render slots: the first changes only the near plane to
// 20, the second must bring back the block's 75.
TEST(CameraOperator, PitchNearPlaneThenTheCameraBlocksOwn) {
  const RMCameraBlock saved = RM_cameraBlock;
  RM_cameraBlock.fov = 0.5f;
  RM_cameraBlock.nearZ = 75.0f;
  RM_cameraBlock.farZ = 9000.0f;
  RMCAMERAOP_setForPitch(nullptr, nullptr);
  // The block's 0.5 radians must arrive as about 28.65 degrees.
  EXPECT_FLOAT_EQ(SGR_state().fov, 0.5f * 57.2958f);
  EXPECT_EQ(SGR_state().nearZ, 20.0f);
  EXPECT_EQ(SGR_state().farZ, 9000.0f);
  RMCAMERAOP_resetToDefault(nullptr, nullptr);
  EXPECT_EQ(SGR_state().nearZ, 75.0f);
  EXPECT_EQ(SGR_state().farZ, 9000.0f);
  RM_cameraBlock = saved;
  // Restoring the block does not undo what the two calls wrote into the renderer's state, so the
  // projection is reset as well.
  SGR_resetProjection();
}

// The flag is cleared before each call, so each has to set it by itself.
TEST(PitchLines, ForcedOnAtInitAndEveryFrame) {
  RM_vars.stadium.bPitchLineEnable = 0;
  RMLINE_init(nullptr, nullptr);
  EXPECT_EQ(RM_vars.stadium.bPitchLineEnable, 1);
  RM_vars.stadium.bPitchLineEnable = 0;
  RMLINE_render(nullptr, nullptr);
  EXPECT_EQ(RM_vars.stadium.bPitchLineEnable, 1);
}

TEST(Trophy, FollowsTheBallOnlyWhileShown) {
  const float ball[3] = {120.0f, 11.0f, -340.0f};
  std::memcpy(RM_scene.ballPosition, ball, sizeof ball);
  // A value the identity does not have, so the check after the init proves that the matrix was
  // written.
  RM_vars.trophy.transform.m[0][0] = 7.0f;
  RMTROPHY_init(nullptr, nullptr);
  EXPECT_EQ(RM_vars.trophy.transform.m[0][0], 1.0f);
  EXPECT_EQ(RM_vars.trophy.transform.m[3][0], 0.0f);

  RM_vars.trophy.bRender = 0;
  // An entry off the identity makes any rewrite by the hidden render visible in the byte
  // comparison below.
  RM_vars.trophy.transform.m[2][1] = 3.0f;
  const MathMat4 before = RM_vars.trophy.transform;
  RMTROPHY_render(nullptr, nullptr);
  EXPECT_EQ(std::memcmp(&before, &RM_vars.trophy.transform, sizeof before), 0);

  RM_vars.trophy.bRender = 1;
  RMTROPHY_render(nullptr, nullptr);
  const MathMat4& t = RM_vars.trophy.transform;
  // The stray 3 in row 2 must be gone too: a shown trophy gets a whole new matrix, with no turn
  // and the ball's position in row 3.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[r][c], r == c ? 1.0f : 0.0f) << r << c;
  EXPECT_EQ(t.m[3][0], ball[0]);
  EXPECT_EQ(t.m[3][1], ball[1]);
  EXPECT_EQ(t.m[3][2], ball[2]);
  EXPECT_EQ(t.m[3][3], 1.0f);
  RM_vars.trophy.bRender = 0;
}

// Only the lights whose shadow the ball casts get a matrix, each the one
// the figures' shadows use at the ball's place.
TEST(BallShadow, MatricesForTheLightsThatCastOne) {
  const float ball[3] = {300.0f, 11.0f, 500.0f};
  std::memcpy(RM_scene.ballPosition, ball, sizeof ball);
  // Casting and non-casting lights alternate, so a matrix written to the wrong index is caught.
  const int draw[RM_SHADOWS] = {1, 0, 1, 0};
  MathMat4 marker = {};
  marker.m[0][0] = 42.0f;
  for (int k = 0; k < RM_SHADOWS; ++k) {
    RM_vars.ball.bDrawShadow[k] = draw[k];
    RM_vars.ball.shadowTransform[k] = marker;
  }
  // With a null object the lighting is skipped and the shadow matrices are still computed.
  RMBALLSHADOW_render(nullptr, nullptr);
  for (int k = 0; k < RM_SHADOWS; ++k) {
    // The expected matrix starts from the same marker, so entries that RM_computeShadowMatrix
    // might leave alone compare equal as well.
    MathMat4 want = marker;
    if (draw[k]) RM_computeShadowMatrix(k, MathVec3{ball[0], ball[1], ball[2]}, &want);
    EXPECT_EQ(std::memcmp(&want, &RM_vars.ball.shadowTransform[k], sizeof want), 0) << k;
  }
  // Without this check the loop would also pass if neither call had written anything.
  EXPECT_NE(RM_vars.ball.shadowTransform[0].m[0][0], 42.0f);
  // The switches are shared state; left on, they would make later ball renders compute matrices.
  for (int& d : RM_vars.ball.bDrawShadow) d = 0;
}

// The sub-modules read the match and write only the render manager's own
// records: a frame of each leaves the match hash as it was.
TEST(SmallSubModules, LeaveTheMatchHashAlone) {
  // Taken before the inits, so the comparison at the end covers the starts, the frames and the
  // purge.
  const uint64_t before = AI_hashState();
  // Empty slots give the boards null offsets, so the advance skips each board and needs no scene
  // image.
  RM_rmad = RMAdSlots{};
  RM_startAdBoards();
  RMCLOCK_init(nullptr, nullptr);
  RMCORNER_init(nullptr, nullptr);
  RMTROPHY_init(nullptr, nullptr);
  RMLINE_init(nullptr, nullptr);
  // Shown, so that the trophy's render does its writing instead of leaving the matrix alone.
  RM_vars.trophy.bRender = 1;
  for (int frame = 0; frame < 30; ++frame) {
    // Two ticks a frame take the timer from 0 to 58, well past the 10 ticks of one flag page, so
    // the flags' page change is exercised too.
    TICKS_setcounts(frame * 2, frame * 2);
    RM_advanceAdBoards();
    RMCLOCK_render(nullptr, nullptr);
    RMCORNER_render(nullptr, nullptr);
    RMTROPHY_render(nullptr, nullptr);
    RMLINE_render(nullptr, nullptr);
    RMBALLSHADOW_render(nullptr, nullptr);
  }
  RM_vars.trophy.bRender = 0;
  RM_purgeAdBoards();
  EXPECT_EQ(AI_hashState(), before);
}

}  // namespace
