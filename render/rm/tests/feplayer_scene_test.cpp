// The front end's 3-D player with its own scene: read at init, asked for in
// a batch the updates serve, finished by the first update after its files
// arrived (only then loaded), drawn in the box, purged and given back at
// free; a missing scene never counts as loaded.
#include <gtest/gtest.h>

#include <string>

#include "platform/asynchloader.h"
#include "platform/ticks.h"
#include "render/feplayer/feplayer.h"
#include "render/rm/lightman.h"
#include "render/rm/varblock.h"
#include "render/small/cornerflags.h"
#include "render/rm/tests/manager_fixture.h"
#include "render/sgr/debug.h"
#include "render/sgr/scene.h"

namespace {

int LogLines(const char* text) {
  int n = 0;
  for (int i = 0; i < SGR_getLogLineCount(); ++i)
    if (std::string(SGR_getLogLine(i)).find(text) != std::string::npos) ++n;
  return n;
}

// Updates until the view is loaded (or a bound of frames is spent).
int UpdateUntilLoaded(int frames) {
  for (int f = 1; f <= frames; ++f) {
    RM_updateFEPlayer();
    if (RM_isFEPlayerLoaded()) return f;
  }
  return -1;
}

using FEPlayerSceneTest = RenderManagerTest;

TEST_F(FEPlayerSceneTest, TheViewLoadsItsSceneThroughTheUpdatesAndPurgesItAtFree) {
  WriteScene(GroupScene(), "data/FEscene.cs");
  RM_initFEPlayer();
  EXPECT_FALSE(RM_isFEPlayerLoaded());
  // Edits made before the scene is there wait for it.
  RM_setFEPlayerFace(&RM_vars.player[0], 0);
  EXPECT_EQ(RM_fePlayerState().facePending, 1);
  const int frames = UpdateUntilLoaded(50);
  ASSERT_GT(frames, 0);
  EXPECT_EQ(RM_fePlayerState().finished, 1);
  EXPECT_EQ(RM_fePlayerState().facePending, 0);  // applied by the loaded update
  EXPECT_EQ(LogLines("SGSM: purged scene"), 0);
  // A second init while finished changes nothing.
  RM_initFEPlayer();
  EXPECT_TRUE(RM_isFEPlayerLoaded());
  for (int f = 0; f < 3; ++f) RM_updateFEPlayer();
  RM_freeFEPlayer();
  EXPECT_FALSE(RM_isFEPlayerLoaded());
  EXPECT_EQ(LogLines("SGSM: purged scene"), 1);
  // And the view can be shown again.
  RM_initFEPlayer();
  EXPECT_GT(UpdateUntilLoaded(50), 0);
  RM_freeFEPlayer();
  EXPECT_EQ(LogLines("SGSM: purged scene"), 2);
}

// An edit's refresh reloads the scene in a flush of its own pool, which it
// gives back: the loader is idle again and the view stays loaded. While
// someone else holds the pool, the refresh leaves it alone.
TEST_F(FEPlayerSceneTest, ARefreshFlushesInItsOwnPoolAndGivesItBack) {
  WriteScene(GroupScene(), "data/FEscene.cs");
  RM_initFEPlayer();
  ASSERT_GT(UpdateUntilLoaded(50), 0);
  AsynchLoader* loader = AsynchLoader::Instance();
  ASSERT_EQ(loader->State(), 1);
  RM_requestFEPlayerRefresh();
  RM_updateFEPlayer();
  EXPECT_EQ(RM_fePlayerState().refreshPending, 0);
  EXPECT_EQ(loader->State(), 1);
  EXPECT_TRUE(RM_isFEPlayerLoaded());
  ASSERT_TRUE(loader->InitRequests(8));
  RM_refreshFEPlayer();
  EXPECT_EQ(loader->State(), 2);  // theirs, untouched
  loader->FreeRequests();
  RM_freeFEPlayer();
}

// A sync task standing in for the timer thread: each run one tick passes.
int TickOnce(int, int) {
  TICKS_advance();
  return 0;
}

// The view runs with the loader's mode word at 1 and gives the caller's back
// at free; it has no pitch, so a match's corner flag 0 no longer spans the
// cover map; and free lets 50 timer ticks pass before the body and scene go.
TEST_F(FEPlayerSceneTest, TheViewHoldsTheLoaderWordClearsFlagZeroAndWaitsAtFree) {
  WriteScene(GroupScene(), "data/FEscene.cs");
  RM_vars.cornerFlags[0].transform.m[3][0] = 2000.0f;
  RM_vars.cornerFlags[0].transform.m[3][2] = 3000.0f;
  RM_vars.cornerFlags[1].transform.m[3][0] = -2000.0f;
  AsynchLoader* loader = AsynchLoader::Instance();
  loader->SetMode(2);
  RM_initFEPlayer();
  EXPECT_EQ(loader->Mode(), 1);
  EXPECT_EQ(RM_vars.cornerFlags[0].transform.m[3][0], 0.0f);
  EXPECT_EQ(RM_vars.cornerFlags[0].transform.m[3][2], 0.0f);
  EXPECT_EQ(RM_vars.cornerFlags[1].transform.m[3][0], -2000.0f);
  EXPECT_EQ(RM::TheLightMan().CoverHalfX(), 300.0f);
  EXPECT_EQ(RM::TheLightMan().CoverHalfZ(), 0.0f);
  ASSERT_GT(UpdateUntilLoaded(50), 0);
  EXPECT_EQ(loader->Mode(), 1);

  TICKS_setfrequency(100);
  TICKS_setcounts(1000, 1000);
  SYNCTASK_add(TickOnce, -1, 0);
  RM_freeFEPlayer();
  SYNCTASK_remove(TickOnce);
  TICKS_setfrequency(0);
  EXPECT_GE(TIMER_getticks() - 1000, 50);
  EXPECT_LE(TIMER_getticks() - 1000, 51);
  EXPECT_EQ(loader->Mode(), 2);
  // A second view saves the word afresh.
  loader->SetMode(0);
  RM_initFEPlayer();
  RM_freeFEPlayer();
  EXPECT_EQ(loader->Mode(), 0);
}

TEST_F(FEPlayerSceneTest, WithoutItsSceneTheViewNeverCountsAsLoaded) {
  RM_initFEPlayer();
  EXPECT_EQ(UpdateUntilLoaded(10), -1);
  EXPECT_EQ(RM_fePlayerState().finished, 1);
  // The pose callback leaves the buffer as it was without a body.
  unsigned char pose[RM_FE_POSE_BYTES];
  for (auto& b : pose) b = 0xab;
  RM_poseFEPlayer(0, pose, 1);
  for (auto b : pose) ASSERT_EQ(b, 0xab);
  RM_freeFEPlayer();
  EXPECT_EQ(LogLines("SGSM: purged scene"), 0);
}

}  // namespace
