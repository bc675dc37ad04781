// Render configurations: which files a load merges and in what order, the
// reload list, refused files, and the render switches' bindings.
#include "render/rm/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/print.h"
#include "platform/settings.h"
#include "render/rm/tests/config_fixture.h"
#include "render/rm/varblock.h"

namespace {

namespace fs = std::filesystem;

// A fresh store and an install folder of its own (the working folder) with
// data/cmn/ ready for configuration files; alerts are captured.
class RenderConfig : public ConfigStoreTest {
 protected:
  void SetUp() override {
    StartStore();
    char pattern[] = "/tmp/kivo-rmconfig-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    fs::create_directories(folder_ / "data/cmn");
    old_ = fs::current_path();
    fs::current_path(folder_);
    RM_clearConfigReloadCallbacks();
  }
  void TearDown() override {
    RM_clearConfigReloadCallbacks();
    fs::current_path(old_);
    fs::remove_all(folder_);
    StopStore();
  }
  void Write(const char* name, const std::string& text) {
    std::ofstream(folder_ / "data/cmn" / name, std::ios::binary) << text;
  }
  static int Int(const char* key) { return S()->GetInt((std::string("RMCONFIG_DATA/") + key).c_str()); }

  fs::path folder_, old_;
};

int g_order[8];
int g_calls;
template <int N>
void Note() {
  g_order[g_calls++ % 8] = N;
}
void RegistersAnother() {
  Note<1>();
  RM_addConfigReloadCallback(Note<2>);
}

TEST_F(RenderConfig, ReloadListKeepsEachCallbackOnceAndAtMost32) {
  Write("cfg_def.ini", "");
  Write("cfg_pc_m.ini", "");
  // Thirty-two distinct functions: one template instance each.
  static int counts[33];
  std::fill(std::begin(counts), std::end(counts), 0);
  RMConfigReloadFn fns[33];
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((fns[I] = [] { ++counts[I]; }), ...);
  }
  (std::make_index_sequence<33>{});

  RM_addConfigReloadCallback(fns[0]);
  RM_addConfigReloadCallback(fns[0]);
  RM_addConfigReloadCallback(nullptr);
  EXPECT_EQ(RM_configReloadCallbackCount(), 1);
  for (RMConfigReloadFn f : fns) RM_addConfigReloadCallback(f);
  EXPECT_EQ(RM_configReloadCallbackCount(), RM_MAXRELOADCALLBACKS);
  RM_loadRenderConfig(RM_CONFIG_PC_M);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(counts[i], 1) << "callback " << i;
  EXPECT_EQ(counts[32], 0) << "the 33rd is not kept";

  RM_clearConfigReloadCallbacks();
  EXPECT_EQ(RM_configReloadCallbackCount(), 0);
  RM_loadRenderConfig(RM_CONFIG_PC_M);
  EXPECT_EQ(counts[0], 1);
  // With room again, a callback can be registered anew.
  RM_addConfigReloadCallback(fns[32]);
  RM_loadRenderConfig(RM_CONFIG_PC_M);
  EXPECT_EQ(counts[32], 1);
}

TEST_F(RenderConfig, CallbackRegisteredDuringALoadRunsInThatLoad) {
  Write("cfg_def.ini", "");
  Write("cfg_pc_l.ini", "");
  g_calls = 0;
  RM_addConfigReloadCallback(RegistersAnother);
  RM_addConfigReloadCallback(Note<3>);
  RM_loadRenderConfig(RM_CONFIG_PC_L);
  ASSERT_EQ(g_calls, 3);
  EXPECT_EQ(g_order[0], 1);
  EXPECT_EQ(g_order[1], 3);
  EXPECT_EQ(g_order[2], 2);  // appended behind the others, run in slot order
  // The next load runs each once more (the second registration was a repeat).
  RM_loadRenderConfig(RM_CONFIG_PC_L);
  EXPECT_EQ(g_calls, 6);
}

TEST_F(RenderConfig, CommonFileFirstThenTheTargetsFileOnTop) {
  Write("cfg_def.ini",
        "// common\n[RMCONFIG_DATA]\nTRACK_RENDER = 1\nSKY_RENDER = 0\nCROWD_RENDER = 0\n"
        "PLAYER_LOD_HIGH_FAR = 1200.0\n");
  Write("cfg_pc_m.ini", "[RMCONFIG_DATA]\nSKY_RENDER = 1\nPLAYER_LOD_HIGH_FAR = 1800.0\n");
  Write("cfg_pc_l.ini", "\xEF\xBB\xBF[RMCONFIG_DATA]\r\nCROWD_RENDER = 1 // with a comment\r\n");

  RM_loadRenderConfig(RM_CONFIG_PC_M);
  EXPECT_EQ(RM_getRenderConfigIndex(), RM_CONFIG_PC_M);
  EXPECT_EQ(Int("TRACK_RENDER"), 1);  // only in the common file: kept
  EXPECT_EQ(Int("SKY_RENDER"), 1);
  EXPECT_EQ(S()->GetType("RMCONFIG_DATA/PLAYER_LOD_HIGH_FAR"), SETTINGS_FLOAT);
  EXPECT_EQ(S()->GetFloat("RMCONFIG_DATA/PLAYER_LOD_HIGH_FAR"), 1800.0f);

  // The next configuration starts again from the common values.
  RM_loadRenderConfig(RM_CONFIG_PC_L);
  EXPECT_EQ(RM_getRenderConfigIndex(), RM_CONFIG_PC_L);
  EXPECT_EQ(Int("SKY_RENDER"), 0);
  EXPECT_EQ(Int("CROWD_RENDER"), 1);
  EXPECT_EQ(S()->GetFloat("RMCONFIG_DATA/PLAYER_LOD_HIGH_FAR"), 1200.0f);

  // The common configuration alone.
  RM_loadRenderConfig(RM_CONFIG_COMMON);
  EXPECT_EQ(RM_getRenderConfigIndex(), RM_CONFIG_COMMON);
  EXPECT_EQ(Int("CROWD_RENDER"), 0);
  EXPECT_TRUE(OnlyLoads()) << Alerts();
}

TEST_F(RenderConfig, StartUpLoadsTheHighPcFileAndForgetsCallbacks) {
  Write("cfg_def.ini", "[RMCONFIG_DATA]\nSKY_RENDER = 0\nTRACK_RENDER = 1\n");
  Write("cfg_pc_h.ini", "[RMCONFIG_DATA]\nSKY_RENDER = 1\n");
  g_calls = 0;
  RM_addConfigReloadCallback(Note<1>);
  RM_selectActiveConfig();
  EXPECT_EQ(RM_getRenderConfigIndex(), RM_CONFIG_PC_H);
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(RM_configReloadCallbackCount(), 0);
  EXPECT_EQ(Int("SKY_RENDER"), 1);
  EXPECT_EQ(Int("TRACK_RENDER"), 1);
}

// A file that is missing or not a settings file is refused whole, with its
// name and line; what the store held stays, and the index still moves (so
// the shell does not reload it every frame).
TEST_F(RenderConfig, RefusedFilesLeaveTheSettingsAsTheyWere) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    bool present;
    std::string text;
    const char* alert;
  } cases[] = {
      {"missing", false, "", "data\\cmn\\cfg_pc_m.ini is missing"},
      {"a line without =", true, "[RMCONFIG_DATA]\nSKY_RENDER = 7\nCROWD_RENDER 7\n", "cfg_pc_m.ini line 3 "},
      {"an unclosed section", true, "[RMCONFIG_DATA\nSKY_RENDER = 7\n", "cfg_pc_m.ini line 1 "},
      {"an empty key", true, "SKY_RENDER = 7\n = 7\n", "cfg_pc_m.ini line 2 "},
      {"text after a section", true, "[RMCONFIG_DATA] SKY_RENDER = 7\n", "cfg_pc_m.ini line 1 "},
      {"a slash ending the file", true, "SKY_RENDER = 7\n/", "cfg_pc_m.ini line 2 "},
      {"a zero byte", true, "[RMCONFIG_DATA]\nSKY_RENDER = 7\0\n"s, "cfg_pc_m.ini line 2 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("cfg_def.ini", "[RMCONFIG_DATA]\nSKY_RENDER = 2\nCROWD_RENDER = 2\n");
    Write("cfg_pc_l.ini", "");
    fs::remove(folder_ / "data/cmn/cfg_pc_m.ini");
    if (c.present) Write("cfg_pc_m.ini", c.text);
    AlertLines().clear();
    RM_loadRenderConfig(RM_CONFIG_PC_L);
    RM_loadRenderConfig(RM_CONFIG_PC_M);
    EXPECT_EQ(RM_getRenderConfigIndex(), RM_CONFIG_PC_M);
    EXPECT_EQ(Int("SKY_RENDER"), 2);
    EXPECT_EQ(Int("CROWD_RENDER"), 2);
    EXPECT_NE(Alerts().find(c.alert), std::string::npos) << Alerts();
  }
  // No index outside the table is loaded.
  AlertLines().clear();
  for (int index : {-1, RM_CONFIG_NONE}) RM_loadRenderConfig(index);
  EXPECT_EQ(RM_getRenderConfigIndex(), RM_CONFIG_PC_M);
  EXPECT_NE(Alerts().find("no configuration 7"), std::string::npos) << Alerts();
}

TEST_F(RenderConfig, RenderSwitchesFollowTheirKeys) {
  const struct {
    const char* key;
    int32_t* variable;
  } switches[] = {
      {"RMCONFIG_DATA/PITCH_DETAIL_RENDER", &RM_vars.stadium.nPitchDetailEnable},
      {"RMCONFIG_DATA/SKY_RENDER", &RM_vars.stadium.nSkyEnable},
      {"RMCONFIG_DATA/PITCH_SHADOW_RENDER", &RM_vars.stadium.nPitchShadowEnable},
      {"RMCONFIG_DATA/TRACK_RENDER", &RM_vars.stadium.nTrackEnable},
      {"RMCONFIG_DATA/CROWD_NETS_RENDER", &RM_vars.stadium.nCrowdNetsEnable},
      {"RMCONFIG_DATA/CROWD_ANIMATION", &RM_crowdAnimationEnable},
      {"RMCONFIG_DATA/SIDELINE_ELEMENT_RENDER", &RM_vars.stadium.nSLEEnable},
      {"RMCONFIG_DATA/CROWD_RENDER", &RM_vars.stadium.nCrowdEnable},
      {"RMPARTICLES_DISABLED", &RMPARTICLEFX_disabled},
  };
  for (const auto& s : switches) *s.variable = 99;
  S()->SetInt("RMCONFIG_DATA/SKY_RENDER", 1);  // present before the binding
  RM_bindRenderSwitches();
  for (const auto& s : switches) {
    const bool preset = std::string(s.key) == "RMCONFIG_DATA/SKY_RENDER";
    EXPECT_TRUE(S()->Exists(s.key)) << s.key << " is created";
    EXPECT_EQ(*s.variable, preset ? 1 : 0) << s.key;
  }
  // A configuration loaded later reaches the variables.
  Write("cfg_def.ini", "[RMCONFIG_DATA]\nCROWD_RENDER = 1\nTRACK_RENDER = 1\n");
  Write("cfg_pc_h.ini", "[RMCONFIG_DATA]\nTRACK_RENDER = 0\n");
  RM_loadRenderConfig(RM_CONFIG_PC_H);
  EXPECT_EQ(RM_vars.stadium.nCrowdEnable, 1);
  EXPECT_EQ(RM_vars.stadium.nTrackEnable, 0);
  S()->SetInt("RMPARTICLES_DISABLED", 1);
  EXPECT_EQ(RMPARTICLEFX_disabled, 1);
  // Binding again (the next match) keeps the values.
  RM_bindRenderSwitches();
  EXPECT_EQ(RM_vars.stadium.nCrowdEnable, 1);
  EXPECT_EQ(RMPARTICLEFX_disabled, 1);
}

}  // namespace
