// The player figures' sub-module: the pose throttle, the level override, the
// lighting cache, the hard-shadow matrices and the pose read from a body.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "anim/matchbody.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/manager/pose_matrices.h"
#include "match/core/matchstate.h"
#include "presentation/standin_presentation.h"
#include "presentation/standin_replaypose.h"
#include "render/rm/playerkit.h"
#include "render/rm/rmplayer.h"
#include "render/rm/softshadow.h"
#include "render/rm/worldview.h"
#include "render/sgr/objects.h"
#include "render/rm/rmlight.h"
#include "platform/settings.h"
#include "shell/feloop.h"

namespace {

float g_speed = 0.0f;
float TestSpeed(int) { return g_speed; }

class PlayerFigures : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsStore* settings = SettingsStore::Instance();
    settings->Shutdown();
    settings->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    FE_setRunning(false);
    RMPLAYER_reset();
    PRESENTATION_standinReset();
    RMPLAYER_figureSpeed = TestSpeed;
    g_speed = 0.0f;
    RMPlayerState& s = RMPLAYER_state();
    s.halfWidth = 320.0f;
    s.halfHeight = 240.0f;
    s.nearRadius = 250.0f;
    s.marginX = 64.0f;
    s.marginY = 48.0f;
    s.speedThreshold = 4.0f;
    for (auto& levels : s.bodyLevels)
      for (int k = 0; k < RMPLAYER_BODY_LEVELS; ++k) levels[k] = k;
    for (auto& levels : s.headLevels)
      for (int k = 0; k < RMPLAYER_HEAD_LEVELS; ++k) levels[k] = k;
  }
  void TearDown() override { RMPLAYER_reset(); }
};

TEST_F(PlayerFigures, TheThrottlePosesByTheCandidateRule) {
  RMPlayerState& s = RMPLAYER_state();
  s.ballScreen = MathVec4{320, 240, 0, 1};
  const MathVec4 nearBall{330, 250, 0, 1}, farAway{600, 20, 0, 1};
  struct Case {
    const char* name;
    int alwaysPose, bodyLevel;
    MathVec4 screen;
    float speed;
    int fullUpdate, candidatesLast, skipped;
    bool posed, candidate;
  } cases[] = {
      {"always-pose flag", 1, 3, farAway, 0, 1, 7, 0, true, false},
      {"above the super-low level", 0, 2, farAway, 0, 1, 7, 0, true, false},
      {"running near the ball", 0, 3, nearBall, 4.01f, 1, 7, 0, true, false},
      {"exactly 4.0 near the ball", 0, 3, nearBall, 4.0f, 1, 7, 0, false, true},
      {"running far from the ball", 0, 3, farAway, 8.0f, 1, 7, 0, false, true},
      {"skipped last frame", 0, 3, farAway, 0, 0, 7, 0, true, true},
      {"7 last frame, 3 skipped", 0, 3, farAway, 0, 1, 7, 3, false, true},
      {"7 last frame, 4 skipped (3.5 gives 4)", 0, 3, farAway, 0, 1, 7, 4, true, true},
      {"5 last frame, 1 skipped", 0, 3, farAway, 0, 1, 5, 1, false, true},
      {"5 last frame, 2 skipped (2.5 gives 2)", 0, 3, farAway, 0, 1, 5, 2, true, true},
  };
  for (const Case& c : cases) {
    s.alwaysPose = c.alwaysPose;
    s.screen[4] = c.screen;
    g_speed = c.speed;
    s.candidatesLast = c.candidatesLast;
    s.skipped = c.skipped;
    s.candidates = 0;
    RM_vars.player[4].fullUpdate = c.fullUpdate;
    EXPECT_EQ(RMPLAYER_shouldPose(&RM_vars.player[4], 4, c.bodyLevel), c.posed) << c.name;
    EXPECT_EQ(s.candidates, c.candidate ? 1 : 0) << c.name;
  }
}

TEST_F(PlayerFigures, TheLevelOverrideSavesOnceAndSetsEveryModel) {
  static SGRObject objects[RMPLAYER_FIGURES];
  static float ranges[RMPLAYER_FIGURES][7][2];
  RMPlayerState& s = RMPLAYER_state();
  for (int i = 0; i < RMPLAYER_FIGURES; ++i) {
    objects[i] = SGRObject{};
    objects[i].levelGroups[0].count = 4;
    objects[i].levelGroups[1].count = 3;
    for (int k = 0; k < 4; ++k) objects[i].levelGroups[0].levels[k] = ranges[i][k];
    for (int k = 0; k < 3; ++k) objects[i].levelGroups[1].levels[k] = ranges[i][4 + k];
    for (int g = 0; g < 2; ++g) objects[i].levelGroups[g].selected = 1;
    s.models[i] = &objects[i];
  }
  RMAllPlayersVars& a = RM_vars.allplayers;
  a.high = {-1.0f, 0.01f};
  a.superLow = {0.001f, -1.0f};
  a.headLow = {0.002f, -1.0f};
  const RMAllPlayersVars before = a;

  // Off without having been on changes nothing.
  RMPLAYER_setLodOverride(0);
  EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
  EXPECT_EQ(objects[0].levelGroups[0].selected, 1);

  RMPLAYER_setLodOverride(1);
  EXPECT_EQ(a.high.fFar, 0.002f);
  EXPECT_EQ(a.superLow.fFar, 0.0f);
  EXPECT_EQ(a.shadowLow.fNear, 0.0025f);
  for (int i = 0; i < RMPLAYER_FIGURES; ++i) {
    EXPECT_EQ(objects[i].levelGroups[0].selected, -1) << i;
    EXPECT_EQ(ranges[i][0][1], 0.002f) << i;     // body high
    EXPECT_EQ(ranges[i][3][0], 0.0f) << i;       // body super low
    EXPECT_EQ(ranges[i][5][0], 0.0025f) << i;    // head medium
  }
  // On again saves nothing new: off restores the pairs from before.
  RMPLAYER_setLodOverride(1);
  RMPLAYER_setLodOverride(0);
  EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
  EXPECT_EQ(ranges[24][3][0], 0.001f);
  EXPECT_EQ(ranges[24][6][0], 0.002f);
  RM_vars.allplayers = RMAllPlayersVars{};
}

TEST_F(PlayerFigures, LightingIsComputedEverySecondFrameAndAfterAShotChange) {
  const MathVec3 at{0, 0, 0};
  auto frame = [&](int figures) {
    for (int i = 0; i < figures; ++i) RMPLAYER_applyCachedLighting(nullptr, &RM_vars.player[i], at, 1.0f);
  };
  int calls = RMLIGHT_lightingCalls();
  auto computed = [&] {
    const int now = RMLIGHT_lightingCalls(), n = now - calls;
    calls = now;
    return n;
  };
  frame(3);
  EXPECT_EQ(computed(), 3);
  frame(3);
  EXPECT_EQ(computed(), 0);
  frame(3);
  EXPECT_EQ(computed(), 3);
  // A camera shot change makes every entry stale.
  PRESENTATION_standin().cameraShot = 7;
  frame(3);
  EXPECT_EQ(computed(), 3);
  frame(3);
  EXPECT_EQ(computed(), 0);
  // More than 25 keys: the 26th is lit without the cache, every time.
  RMPlayerRecord extra[RMPLAYER_FIGURES + 1];
  for (auto& r : extra) RMPLAYER_applyCachedLighting(nullptr, &r, at, 1.0f);
  computed();
  RMPLAYER_applyCachedLighting(nullptr, &extra[RMPLAYER_FIGURES], at, 1.0f);
  EXPECT_EQ(computed(), 1);
  EXPECT_EQ(RMPLAYER_state().lightCount, RMPLAYER_FIGURES);
}

TEST_F(PlayerFigures, AShadowMatrixFlattensAlongTheLight) {
  const MathVec3 p{300.0f, 4.0f, -150.0f};
  const MathVec3 local{12.0f, 60.0f, -7.0f};
  RMSOFTSHADOW_settings().hardPosition[2][0] = 800.0f;
  RMSOFTSHADOW_settings().hardPosition[2][1] = 2400.0f;
  RMSOFTSHADOW_settings().hardPosition[2][2] = -500.0f;
  for (int night : {0, 1}) {
    WV_state.night = night;
    MathMat4 m;
    RM_computeShadowMatrix(2, p, &m);
    MathVec3 out;
    MATH_vec3transform(&local, &m, &out);
    EXPECT_EQ(out.y, 0.0f) << night;
    // The point and its shadow lie on a line along the light: the light's
    // direction by day, from the figure's place to the lamp at night.
    const MathVec3 world{local.x + p.x, local.y + p.y, local.z + p.z};
    const float* l = RMSOFTSHADOW_settings().hardPosition[2];
    const MathVec3 dir = night ? MathVec3{l[0] - p.x, l[1] - p.y, l[2] - p.z} : MathVec3{l[0], l[1], l[2]};
    const float t = world.y / dir.y;
    EXPECT_NEAR(out.x, world.x - t * dir.x, 1e-3f) << night;
    EXPECT_NEAR(out.z, world.z - t * dir.z, 1e-3f) << night;
  }
  WV_state.night = 0;
  RMSOFTSHADOW_reset();
}

// A shadow body turns with its figure: a figure turned a quarter about the
// vertical casts the shadow of its own +x side onto the world's -z side of
// its place (and the flattening still lays it on the ground).
TEST_F(PlayerFigures, AShadowBodyTurnsWithItsFigure) {
  RMSOFTSHADOW_settings().hardPosition[0][1] = 1000.0f;  // straight up: no slant
  const MathVec3 p{300.0f, 0.0f, -150.0f};
  MathMat4 shadow;
  RM_computeShadowMatrix(0, p, &shadow);
  // Rows as row vectors: local x to world -z, local z to world +x.
  const MathMat4 turned{{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {p.x, p.y, p.z, 1}}};
  RMPLAYER_orientShadow(turned, &shadow);
  const MathVec3 local{10.0f, 50.0f, 0.0f};
  MathVec3 out;
  MATH_vec3transform(&local, &shadow, &out);
  EXPECT_NEAR(out.x, p.x, 1e-4f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_NEAR(out.z, p.z - 10.0f, 1e-4f);
  RMSOFTSHADOW_reset();
}

// The bones a posed frame computes: the whole skeleton while the high body
// or the high head is shown (the face and fingers are close enough to see)
// or in the front end, else the body's 26; and the whole skeleton only out
// of play or under a presentation script, the two when faces are looked at.
TEST_F(PlayerFigures, TheFrameComputesTheWholeSkeletonOnlyForTheHighBodyOrHead) {
  Animation::InitPoseBuffers();
  ASSERT_NE(Animation::GetPoseBuffer(), nullptr);
  static int seenFull;
  RM_setPoseCallback([](int, void* buffer, int full) {
    seenFull = full;
    // The rest pose: every bone's matrix is the identity.
    auto* pose = static_cast<Animation::PoseRecord*>(buffer);
    for (Animation::BoneRecord& b : pose->bones) b = Animation::BoneRecord{{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  });
  SGRObject object{};
  object.sphereMode = 2;  // always visible
  object.levelGroups[0].count = RMPLAYER_BODY_LEVELS;
  object.levelGroups[1].count = RMPLAYER_HEAD_LEVELS;
  RMPlayerRecord& record = RM_vars.player[3];
  struct Case {
    const char* name;
    int body, head;
    bool frontEnd, inPlay, script;
    int bones;  // computed this frame
  } cases[] = {
      {"high body, low head, out of play", 0, 2, false, false, false, 51},
      {"medium body, high head, out of play", 1, 0, false, false, false, 51},
      {"medium body and head", 1, 1, false, false, false, 26},
      {"low body, low head", 2, 2, false, false, false, 26},
      {"front end at the super-low body", 3, 2, true, false, false, 51},
      {"high body in play", 0, 0, false, true, false, 26},
      {"high body in play under a script", 0, 0, false, true, true, 51},
  };
  for (const Case& c : cases) {
    FE_setRunning(c.frontEnd);
    AI_state.gameState = c.inPlay ? GAMESTATE_INPLAY : 0;
    PRESENTATION_standin().presRunning = c.script;
    object.levelGroups[0].selected = c.body;
    object.levelGroups[1].selected = c.head;
    record.fullUpdate = 0;  // a candidate skipped last frame is posed
    for (MathMat4& m : record.pose) m.m[0][0] = 7.0f;
    seenFull = -1;
    RMPLAYER_render(&object, &record);
    EXPECT_EQ(seenFull, c.bones == 51 ? 1 : 0) << c.name;
    EXPECT_EQ(record.pose[25].m[0][0], 1.0f) << c.name;
    EXPECT_EQ(record.pose[26].m[0][0], c.bones == 51 ? 1.0f : 7.0f) << c.name;
    EXPECT_EQ(record.pose[50].m[0][0], c.bones == 51 ? 1.0f : 7.0f) << c.name;
  }
  FE_setRunning(false);
  AI_state.gameState = 0;
  record = RMPlayerRecord{};
  Animation::FreePoseBuffers();
}

// A body's pose read into the pose buffer gives back its matrices: each
// bone's world placement from the records equals the body's own.
TEST(ReplayPose, TheBufferHoldsTheBodysPose) {
  Animation::MatchBody held;
  PlayerBody& body = *held;
  const float at[3] = {120.0f, 0.0f, -340.0f};
  body.SetPosition(at);
  body.SetHeading(0.3f);
  BodyMatrix seen[BODY_BONES];
  body.ViewPoseMatrices(seen);
  static Animation::PoseRecord buffer[2];
  REPLAY_poseEntity(3, buffer, &body, 1);
  for (int bone = 0; bone < BODY_BONES; ++bone) {
    float point[3], matrix[16];
    Animation::BoneWorldTransform(buffer[0].bones, bone, body.GetPosition(), nullptr, point, matrix);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(matrix[k], seen[bone].m[k], 1e-3f) << bone << " " << k;
  }
  // The face and hands stand at rest; scale 1 everywhere.
  EXPECT_EQ(buffer[0].bones[30].rotation[3], 1.0f);
  EXPECT_EQ(buffer[0].bones[7].scale[0], 1.0f);
}

}  // namespace

// A missing kit page is told once however many figures bind it, again after
// a new scene's reset; a full table still tells.
TEST(PlayerKitPages, AMissingPageIsToldOnceAScene) {
  RMPLAYER_resetKits();
  const struct {
    int32_t kitID;
    int type;
    bool told;
  } calls[] = {{102, 0, true}, {102, 0, false}, {102, 2, true}, {101, 0, true}, {102, 2, false}, {102, 0, false}};
  for (const auto& c : calls)
    EXPECT_EQ(RMPLAYER_noteMissingKitPage(c.kitID, c.type), c.told) << c.kitID << "/" << c.type;
  RMPLAYER_resetKits();
  EXPECT_TRUE(RMPLAYER_noteMissingKitPage(102, 0));
  for (int32_t id = 200; id < 220; ++id) RMPLAYER_noteMissingKitPage(id, 0);
  EXPECT_TRUE(RMPLAYER_noteMissingKitPage(999, 0));
  EXPECT_TRUE(RMPLAYER_noteMissingKitPage(999, 0));  // no room to remember it: told each time
  RMPLAYER_resetKits();
}
