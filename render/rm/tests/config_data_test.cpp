// The shipped render configurations (data/cmn/cfg_*.ini of the build's data
// set) as the game loads them: the common file ships every key the renderer
// reads with its type, and no key the shell sets; each PC file turns on the
// player shadows, the sky, the crowd and the pitch detail. Skips without a
// built data set (KIVO_BINARY_DIR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/print.h"
#include "platform/settings.h"
#include "render/rm/config.h"
#include "render/rm/tests/config_fixture.h"

namespace {

namespace fs = std::filesystem;

struct ListedKey {
  const char* name;
  int type;  // 0: set by the shell, never shipped
};
const ListedKey kKeys[] = {
#define RMCFG_KEY(name, type) {#name, std::string(#type) == "float" ? SETTINGS_FLOAT : SETTINGS_INT},
#define RMCFG_SHELL(name) {#name, 0},
#include "render/rm/configkeys.inc"
#undef RMCFG_KEY
#undef RMCFG_SHELL
};

std::string Key(const char* name) { return std::string("RMCONFIG_DATA/") + name; }

class ShippedRenderConfig : public ConfigStoreTest {
 protected:
  void SetUp() override {
    const char* root = std::getenv("KIVO_BINARY_DIR");
    if (!root || !fs::exists(fs::path(root) / "data/cmn/cfg_def.ini"))
      GTEST_SKIP() << "no built data set (KIVO_BINARY_DIR/data/cmn/cfg_def.ini)";
    old_ = fs::current_path();
    fs::current_path(root);
    StartStore();
  }
  void TearDown() override {
    if (old_.empty()) return;
    fs::current_path(old_);
    StopStore();
  }
  fs::path old_;
};

TEST_F(ShippedRenderConfig, CommonFileShipsEveryKeyWithItsType) {
  RM_loadRenderConfig(RM_CONFIG_COMMON);
  for (const ListedKey& k : kKeys) {
    const std::string key = Key(k.name);
    if (k.type == 0) {
      EXPECT_FALSE(S()->Exists(key.c_str())) << key << " is the shell's and must not be shipped";
      continue;
    }
    ASSERT_TRUE(S()->Exists(key.c_str())) << key << " is not shipped";
    EXPECT_EQ(S()->GetType(key.c_str()), k.type) << key;
  }
}

TEST_F(ShippedRenderConfig, EveryFileLoadsAndThePcFilesTurnTheDetailOn) {
  for (int index = 0; index < RM_CONFIG_COUNT; ++index) {
    RM_loadRenderConfig(index);
    EXPECT_EQ(RM_getRenderConfigIndex(), index);
    for (const ListedKey& k : kKeys) {
      if (k.type) {
        EXPECT_EQ(S()->GetType(Key(k.name).c_str()), k.type) << RM_renderConfigs[index].file << " " << k.name;
      }
    }
    if (index < RM_CONFIG_PC_L) continue;
    for (const char* on : {"PLAYERSHADOW_ENABLED", "SKY_RENDER", "CROWD_RENDER", "PITCH_DETAIL_RENDER"})
      EXPECT_EQ(S()->GetInt(Key(on).c_str()), 1) << RM_renderConfigs[index].name << " " << on;
  }
  for (const std::string& a : AlertLines())
    EXPECT_NE(a.find("over the common file)\n"), std::string::npos) << "not a clean load: " << a;
}

}  // namespace
