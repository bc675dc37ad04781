// The render manager's enter, frame and leave on the recording device, with
// scene images written by the test: the symbol table's life, the camera's
// clip distances and view, the director's black frame, the menu, the blue
// screen, the user scene's pause, the appearance refresh, a scene that does
// not load, and the heap over many matches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "os/gpu/readback.h"
#include "platform/alloccount.h"
#include "platform/memory.h"
#include "render/rm/manager.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/worldview.h"
#include "anim/body.h"
#include "anim/matchbody.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "render/rm/symboltable.h"
#include "render/rm/tests/manager_fixture.h"
#include "render/rm/varblock.h"
#include "render/sgr/immediate.h"
#include "render/sgr/scene.h"
#include "shell/matchstep.h"

namespace {

uint32_t BackBufferPixel(int x, int y) {
  gpu::Picture picture;
  if (gpu::ReadBackBuffer(SGR_state().target->GetGpuDevice(), &picture) != gpu::OK) return 0;
  return picture.Argb(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

// Free bytes over every heap.
uint64_t FreeBytes() {
  uint64_t total = 0;
  for (int heap = 0; heap < 64; ++heap) total += MEM_totalfree(heap);
  return total;
}

std::string GameText() { return "Game: " + std::to_string(RM_gamesEntered()); }

bool QueuedText(const char* text) {
  for (int i = 0; i < SGR_getDebugTextCount(); ++i)
    if (std::strcmp(SGR_getDebugText(i)->text, text) == 0) return true;
  return false;
}

TEST_F(RenderManagerTest, TheSceneLivesFromEnterToLeaveAndTheTableOnlyWhileItLoads) {
  WriteScene(GroupScene());
  AsynchLoader* loader = AsynchLoader::Instance();
  ASSERT_TRUE(loader->InitRequests(64));
  const int games = RM_gamesEntered();
  RM_enterBE();
  entered_ = true;
  EXPECT_EQ(RM_gamesEntered(), games + 1);
  // The table answers the scene's names until the load completes.
  EXPECT_EQ(RM::SceneLoadHelper::NameToPointerResolver("player[3].transform"), &RM_vars.player[3].transform);
  EXPECT_EQ(RM_state.scene, nullptr);
  loader->Flush(nullptr, true);
  loader->FreeRequests();
  ASSERT_NE(RM_state.scene, nullptr);
  RM_completeSceneLoad();
  EXPECT_EQ(RM::SceneLoadHelper::NameToPointerResolver("player[3].transform"), nullptr);

  for (int frame = 1; frame <= 3; ++frame) {
    ArmSceneProbe();
    RM_renderBE(false);
    // The frame stays open; the previous one was presented by this call.
    EXPECT_TRUE(SGR_isInFrame());
    EXPECT_TRUE(SceneProbeRan()) << frame;
    EXPECT_EQ(Calls("GUI_Render"), frame);
  }
  EXPECT_TRUE(QueuedText(GameText().c_str()));
  const uint32_t presents = Count(gpu::Call::kPresent);
  Leave();
  EXPECT_FALSE(SGR_isInFrame());
  EXPECT_EQ(Count(gpu::Call::kPresent), presents + 1);
  EXPECT_EQ(RM_state.scene, nullptr);
  EXPECT_EQ(loader->References("data/BEscene.cs"), 0);
  // The menu events left with the match's handlers: the bus is the shell's.
}

TEST_F(RenderManagerTest, TheCameraClipDistancesAreKeptWithinTheirLimits) {
  WriteScene(GroupScene());
  Enter();
  const struct {
    float nearZ, farZ;
    int depthBits;
    float wantNear, wantFar;
  } cases[] = {
      {2.0f, 90000.0f, 24, 5.0f, 25000.0f},
      {2.0f, 9000.0f, 16, 40.0f, 9000.0f},
      {60.0f, 1000.0f, 16, 60.0f, 1000.0f},
      {20.0f, 20000.0f, 32, 20.0f, 20000.0f},
  };
  for (const auto& c : cases) {
    RM_cameraBlock.nearZ = c.nearZ;
    RM_cameraBlock.farZ = c.farZ;
    SGR_state().depthBits = c.depthBits;
    RM_renderBE(false);
    EXPECT_EQ(SGR_state().nearZ, c.wantNear) << c.nearZ << " " << c.depthBits;
    EXPECT_EQ(SGR_state().farZ, c.wantFar) << c.farZ;
  }
}

TEST_F(RenderManagerTest, TheViewLooksFromTheCameraBlockAlongItsAngles) {
  WriteScene(GroupScene());
  Enter();
  // A camera west of the pitch, above it, aimed at a point on the grass.
  const float eye[3] = {-3200.0f, 1100.0f, 400.0f}, target[3] = {300.0f, 0.0f, 1500.0f};
  const float dx = target[0] - eye[0], dy = target[1] - eye[1], dz = target[2] - eye[2];
  RM_cameraBlock = RMCameraBlock{{eye[0], eye[1], eye[2]},
                                 std::atan2(-dx, -dz),
                                 std::atan2(dy, std::sqrt(dx * dx + dz * dz)),
                                 0.0f,
                                 0.45f,
                                 50.0f,
                                 20000.0f};
  // The second call ends the first frame, whose safe-frame outline leaves
  // the 2-D view mode: the scene is drawn in 3-D all the same.
  Settings_SetInt("DRAW_SAFE_FRAME", 1);
  RM_renderBE(false);
  RM_renderBE(false);
  EXPECT_EQ(SGR_state().viewMode, 2);
  float screen[4];
  SGR_projectToScreen(target, screen, 1);
  EXPECT_NEAR(screen[0], SGR_getScreenWidth() / 2, 0.5f);
  EXPECT_NEAR(screen[1], SGR_getScreenHeight() / 2, 0.5f);
  // Up is up: a point above the target lies higher on the screen, and the
  // field of view reaches the renderer in degrees.
  const float above[3] = {target[0], target[1] + 200.0f, target[2]};
  SGR_projectToScreen(above, screen, 1);
  EXPECT_LT(screen[1], SGR_getScreenHeight() / 2 - 1.0f);
  EXPECT_NEAR(SGR_state().fov, 0.45f * 180.0f / 3.14159265f, 1e-3f);
}

TEST_F(RenderManagerTest, WhileTheDirectorHoldsTheScreenBlackEachFrameIsOneBlackFrame) {
  WriteScene(GroupScene());
  Enter();
  DIRECTOR_init();  // black until the director's first update
  ArmSceneProbe();
  const uint32_t presents = Count(gpu::Call::kPresent);
  for (int frame = 1; frame <= 2; ++frame) {
    const uint32_t draws = Count(gpu::Call::kDrawPrimitiveUP) + Count(gpu::Call::kDrawPrimitive);
    RM_renderBE(false);
    EXPECT_FALSE(SGR_isInFrame());
    EXPECT_EQ(Count(gpu::Call::kPresent), presents + frame);
    // The black rectangle over the screen is the frame's one drawing.
    EXPECT_EQ(Count(gpu::Call::kDrawPrimitiveUP) + Count(gpu::Call::kDrawPrimitive), draws + 1);
  }
  EXPECT_FALSE(SceneProbeRan());
  EXPECT_EQ(Calls("GUI_Render"), 0);
  // The black-screen switch holds it after the first update too.
  DIRECTOR_update();
  PRESENTATION_standin().directorBlackSwitch = true;
  RM_renderBE(false);
  EXPECT_FALSE(SceneProbeRan());
  PRESENTATION_standin().directorBlackSwitch = false;
  RM_renderBE(false);
  EXPECT_TRUE(SceneProbeRan());
}

TEST_F(RenderManagerTest, UnderAMenuTheFrameDrawsTransitionsUiAndTextsButNoScene) {
  WriteScene(GroupScene());
  Enter();
  RM_renderBE(false);
  SGR_endFrame();
  // The menu events: 175 hides the scene on a slow machine only, 176 shows
  // it again.
  const struct {
    int event;
    bool slow;
    int32_t menuActive;
  } events[] = {{175, false, 0}, {175, true, 1}, {176, true, 0}, {175, true, 1}};
  for (const auto& e : events) {
    FRONTEND_standin().slowMachine = e.slow;
    EVENT_post(e.event);
    EXPECT_EQ(RM_state.menuActive, e.menuActive) << e.event << " " << e.slow;
  }
  const int ui = Calls("GUI_Render");
  ArmSceneProbe();
  RM_renderBE(false);
  EXPECT_FALSE(SceneProbeRan());
  EXPECT_EQ(Calls("GUI_Render"), ui + 1);
  EXPECT_TRUE(QueuedText(GameText().c_str()));
  RM_clearMenuActive();
  RM_renderBE(false);
  EXPECT_TRUE(SceneProbeRan());
}

TEST_F(RenderManagerTest, TheBlueScreenDrawsOnlyGroupsZeroAndNineOnPureBlue) {
  WriteScene(GroupScene());
  Settings_SetInt("BLUESCREEN_MODE", 1);
  Enter();
  for (int g = 0; g < SGR_PASSCOUNT; ++g) EXPECT_EQ(SGR_getPassEnabled(g), g == 0 || g == 9) << g;
  EXPECT_EQ(RM_vars.stadium.nSkyEnable, 0);
  EXPECT_EQ(RM_vars.net[WV_TEAM_HOME].nLightType, -1);
  EXPECT_EQ(RM_vars.net[WV_TEAM_AWAY].nLightType, -1);
  RM_vars.stadium.bPitchLineEnable = 0;  // the pitch lines' render forces it on
  ArmSceneProbe();
  RM_renderBE(false);
  EXPECT_TRUE(SceneProbeRan());
  EXPECT_EQ(RM_vars.stadium.bPitchLineEnable, 0);
  EXPECT_EQ(BackBufferPixel(320, 240), 0xFF0000FFu);
}

TEST_F(RenderManagerTest, TheUserSceneSettingNamesTheFileAndItsPause) {
  WriteScene(GroupScene(), "data/mine.cs");
  const struct {
    const char* scene;  // null: no setting
    bool pause;
    const char* wantFile;
    bool wantPaused;
  } cases[] = {
      {nullptr, true, "data/BEscene.cs", false},
      {"data/mine.cs", false, "data/mine.cs", false},
      {"data/mine.cs", true, "data/mine.cs", true},
      // A path from the settings stays inside the game's folder.
      {"../mine.cs", false, "data/BEscene.cs", false},
      {"/etc/passwd", false, "data/BEscene.cs", false},
  };
  for (const auto& c : cases) {
    SettingsStore::Instance()->Shutdown();
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    BE_resumeMatch();
    if (c.scene) SettingsStore::Instance()->SetString("USER_DEFINED_SCENE", c.scene);
    if (c.pause) Settings_SetInt("USER_DEFINED_SCENE_PAUSE", 1);
    Enter();
    EXPECT_STREQ(RM_state.sceneFileName, c.wantFile) << (c.scene ? c.scene : "none");
    EXPECT_EQ(BE_isMatchPaused(), c.wantPaused) << (c.scene ? c.scene : "none");
    EXPECT_EQ(RM_state.scene != nullptr, std::strcmp(c.wantFile, "data/mine.cs") == 0);
    Leave();
  }
  BE_resumeMatch();
}

// An appearance refresh asks for the figures' heads again: figure 0, which
// asks for the generic head, takes it, so a cleared head id shows whether
// one ran since.
void ArmRefreshProbe() {
  RMPlayerRecord& r = RM_vars.player[0];
  r.gameFace = 0;
  r.forceGeneric = 1;
  r.genericHead[0] = 77;
  r.nHeadTypeID = 0;
}
bool RefreshRan() { return RM_vars.player[0].nHeadTypeID == 77; }

TEST_F(RenderManagerTest, AnAppearanceRefreshRunsOnceInTheNextFrame) {
  WriteScene(GroupScene());
  Enter();
  // The completion asks for one.
  ArmRefreshProbe();
  RM_renderBE(false);
  EXPECT_TRUE(RefreshRan());
  ArmRefreshProbe();
  RM_renderBE(false);
  EXPECT_FALSE(RefreshRan());
  RM_requestAppearanceRefresh();
  RM_requestAppearanceRefresh();
  RM_renderBE(false);
  EXPECT_TRUE(RefreshRan());
  ArmRefreshProbe();
  RM_renderBE(false);
  EXPECT_FALSE(RefreshRan());
  EXPECT_EQ(RM_state.appearanceRefresh, 0);
}

// A figure that comes onto the field during a pass (its player's body
// appears in the playback state) is drawn in the frame whose update saw it,
// after one appearance refresh that loads what its look names.
TEST_F(RenderManagerTest, AFigureThatFirstAppearsMidPassShowsInThatFrame) {
  scenefixture::Scene scene;
  scenefixture::Object figure;
  figure.visibilityVariable = "player[4].bOnField";
  figure.renderFunction = "RMBALLSHADOW_render";
  figure.userData = "player[4]";
  scene.objects.push_back(figure);
  scene.loadList = {{0, "0"}};
  WriteScene(scene);
  const MatchTeam savedHome = AI_teams[0];
  const float savedLength = FIELD_pitch.length;
  FIELD_pitch.length = 5040.0f;
  AI_teams[0] = MatchTeam{};
  WV_state = WVState{};
  WV_state.ready = WV_state.figuresSetUp = 1;
  Enter();
  RM_updateBEScene();
  ArmSceneProbe();
  RM_renderBE(false);
  RM_updateBEScene();
  ArmSceneProbe();
  RM_renderBE(false);
  EXPECT_EQ(RM_vars.player[4].bOnField, 0);
  EXPECT_FALSE(SceneProbeRan());
  ArmRefreshProbe();

  Animation::MatchBody held;
  PlayerBody& body = *held;
  const float at[3] = {120.0f, 0.0f, 0.0f};
  body.SetPosition(at);
  MatchPlayer player{};
  player.playerId = 77;
  player.positionIndex = 4;
  player.body = &body;
  AI_teams[0].players[4] = &player;
  AI_teams[0].playerCount = 5;
  RM_updateBEScene();
  ArmSceneProbe();
  RM_renderBE(false);
  EXPECT_EQ(RM_vars.player[4].bOnField, 1);
  EXPECT_TRUE(SceneProbeRan());
  EXPECT_TRUE(RefreshRan());
  ArmRefreshProbe();
  RM_updateBEScene();
  ArmSceneProbe();
  RM_renderBE(false);
  EXPECT_TRUE(SceneProbeRan());
  EXPECT_FALSE(RefreshRan());
  AI_teams[0] = savedHome;
  FIELD_pitch.length = savedLength;
}

TEST_F(RenderManagerTest, AMissingOrBadSceneIsToldOnceAndTheFrameStillDrawsTheUi) {
  std::vector<uint8_t> image = scenefixture::Write(GroupScene()).bytes;
  image.resize(40);
  const struct {
    const char* name;
    bool write;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"missing", false, {}},
      {"not an image", true, std::vector<uint8_t>(64, 0xAB)},
      {"cut short", true, image},
  };
  for (const auto& c : cases) {
    std::filesystem::remove("data/BEscene.cs");
    if (c.write) WriteFile("data/BEscene.cs", c.bytes);
    SGR_clearLog();
    STANDIN_reset();
    Enter();
    EXPECT_EQ(RM_state.scene, nullptr) << c.name;
    int told = 0;
    for (int i = 0; i < SGR_getLogLineCount(); ++i)
      if (std::strstr(SGR_getLogLine(i), "RM: no scene from data/BEscene.cs")) ++told;
    EXPECT_EQ(told, 1) << c.name;
    const uint32_t clears = Count(gpu::Call::kClear);
    RM_renderBE(false);
    RM_renderBE(true);
    EXPECT_EQ(Count(gpu::Call::kClear), clears + 2) << c.name;
    EXPECT_EQ(Calls("GUI_Render"), 2) << c.name;
    Leave();
    EXPECT_EQ(AsynchLoader::Instance()->References("data/BEscene.cs"), 0) << c.name;
  }
}

TEST_F(RenderManagerTest, MatchesEnteredAndLeftGiveTheHeapBackAndFramesAllocateNothing) {
  WriteScene(GroupScene());
  // The first match makes what lives for the program (tweaker items,
  // settings, the log's names).
  Enter();
  RM_renderBE(false);
  RM_renderBE(false);
  Leave();
  const uint64_t free = FreeBytes();
  for (int match = 0; match < 50; ++match) {
    Enter();
    RM_renderBE(true);
    RM_renderBE(false);
    Leave();
  }
  EXPECT_EQ(FreeBytes(), free);

  Enter();
  RM_renderBE(true);  // the completion's appearance refresh
  RM_renderBE(false);
  // No body stands behind the figures here: the first update takes them off
  // the field, and that refresh comes before the frames measured.
  RM_updateBEScene();
  RM_renderBE(false);
  const AllocCounts frames = ALLOC_counts();
  for (int frame = 0; frame < 20; ++frame) {
    RM_updateBEScene();
    RM_renderBE(frame % 2 == 0);
  }
  EXPECT_EQ(ALLOC_counts(), frames);
}

}  // namespace
