// The render manager on the recording device: a fresh settings store, the
// asynchronous loader over a folder of loose files (the scene image the test
// writes as data/BEscene.cs), the match event bus emptied, and the back end
// entered and left as the shell's sequence does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/standin_fe.h"
#include "match/core/eventbus.h"
#include "platform/asynchloader.h"
#include "platform/settings.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_presentation.h"
#include "render/rm/manager.h"
#include "render/rm/varblock.h"
#include "render/sgr/debug.h"
#include "render/sgr/objects.h"
#include "render/sgr/tests/recording_renderer.h"
#include "render/sgr/tests/scene_fixture.h"
#include "match/core/servicelog.h"
#include "shell/standin_log.h"

class RenderManagerTest : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    char tmpl[] = "/tmp/kivo_rm_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(getcwd(oldcwd_, sizeof oldcwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::filesystem::create_directory("data");
    AsynchLoader* loader = AsynchLoader::CreateInstance(nullptr, 64);
    ASSERT_NE(loader, nullptr);
    loader->InitFat(nullptr, 64);  // no index: every file is a loose file
    EVENT_clearAll();
    RM_resetState();
    PRESENTATION_standinReset();
    FRONTEND_standinReset();
    CAMERA_viewStandinReset();
    STANDIN_reset();
    STANDINCALLS_reset();
    SGR_clearLog();
  }
  void TearDown() override {
    if (entered_) Leave();
    AsynchLoader::DestroyInstance();
    EVENT_clearAll();
    EXPECT_EQ(chdir(oldcwd_), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    SettingsStore::Instance()->Shutdown();
    RecordingRendererTest::TearDown();
  }

  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Three objects whose render functions stand in render groups 0, 3 and 9:
  // the ball shadow's in 0 and 9 (the scene probe below), the pitch lines'
  // in 3 (it sets the lines' switch).
  static scenefixture::Scene GroupScene() {
    scenefixture::Scene s;
    s.renderGroups = 10;
    const struct {
      const char* render;
      int group;
    } objects[] = {{"RMBALLSHADOW_render", 0}, {"RMLINE_render", 3}, {"RMBALLSHADOW_render", 9}};
    for (const auto& o : objects) {
      scenefixture::Object object;
      object.renderFunction = o.render;
      object.renderGroup = o.group;
      s.objects.push_back(object);
    }
    s.loadList = {{0, "0"}, {0, "1"}, {0, "2"}};
    return s;
  }
  static void WriteScene(const scenefixture::Scene& scene, const std::string& path = "data/BEscene.cs") {
    WriteFile(path, scenefixture::Write(scene).bytes);
  }

  // The shell's back-end enter: the manager's enter, the loader's flush
  // (the scene arrives), the completion; requests is the loader's room
  // for the files asked for before the flush.
  void Enter(int requests = 64) {
    AsynchLoader* loader = AsynchLoader::Instance();
    ASSERT_TRUE(loader->InitRequests(requests));
    RM_enterBE();
    RM_clearMenuActive();
    loader->Flush(nullptr, true);
    loader->FreeRequests();
    RM_completeSceneLoad();
    entered_ = true;
  }
  void Leave() {
    RM_clearMenuActive();
    RM_leaveBE();
    entered_ = false;
  }
  // The scene probe: the ball shadow's render function writes the first
  // shadow's matrix while that shadow is drawn, so a mark left in the
  // matrix tells whether a frame walked the scene since it was armed.
  static constexpr float kProbeMark = -12345.0f;
  static void ArmSceneProbe() {
    RM_vars.ball.bDrawShadow[0] = 1;
    RM_vars.ball.shadowTransform[0].m[0][0] = kProbeMark;
  }
  static bool SceneProbeRan() { return RM_vars.ball.shadowTransform[0].m[0][0] != kProbeMark; }
  // Calls of a stand-in, in either stand-in log.
  static int Calls(const char* name) { return STANDIN_log().Count(name) + STANDINCALLS_count(name); }

  std::string dir_;
  char oldcwd_[4096] = {};
  bool entered_ = false;
};
