// rmart cfg: a render configuration's settings file from its source, and the
// source faults it refuses.
#include <gtest/gtest.h>

#include <string>

#include "platform/settings.h"
#include "tools/rmart/rmart.h"

namespace {

// The common source naming every key: ints 1, floats 2.5.
std::string FullCommonSource() {
  // The key list is included as a macro table, so a key added there enters this source without an
  // edit here.
  std::string text = "# every key\n";
// The two spellings matter: cfg refuses "1.0" for an int and a number without decimals, such as
// "1800", for a float.
#define RMCFG_KEY(name, type) \
  text += std::string(#name) + (std::string(#type) == "float" ? " 2.5\n" : " 1\n");
// Expands to nothing because cfg refuses a source that sets one of the shell's keys.
#define RMCFG_SHELL(name)
#include "render/rm/configkeys.inc"
#undef RMCFG_KEY
#undef RMCFG_SHELL
  return text;
}

// The settings file cfg writes from a source.
bool Cfg(const std::string& source, const std::string& name, std::string* outName, std::string* outText,
         std::string* error) {
  rmart::Outputs out;
  if (!rmart::Run(*rmart::FindCommand("cfg"), source, name, &out, error)) return false;
  // An extra text, image or shape counts as a failure, so the reads of begin() below take the sole
  // entry.
  if (out.texts.size() != 1 || !out.images.empty() || !out.shapes.empty()) {
    *error = "not one settings file";
    return false;
  }
  *outName = out.texts.begin()->first;
  *outText = out.texts.begin()->second;
  return true;
}

// Checks the written text directly, then loads both files into the settings store to see that each
// key gets its listed type and that the second file overrides the first.
TEST(RmartCfg, WritesSettingsFilesTheStoreTypesAsListed) {
  std::string defName, defText, highName, highText, error;
  ASSERT_TRUE(Cfg(FullCommonSource(), "src/cfg_def.txt", &defName, &defText, &error)) << error;
  ASSERT_TRUE(Cfg("# high\n\nSKY_RENDER 0\n  PLAYER_LOD_HIGH_FAR -3.25 # nearer\nRMRAIN_NUM_DROPS -1\n",
                  "cfg_pc_h.txt", &highName, &highText, &error))
      << error;
  // The folder is dropped and the extension replaced: src/cfg_def.txt becomes cfg_def.ini.
  EXPECT_EQ(defName, "cfg_def.ini");
  EXPECT_EQ(highName, "cfg_pc_h.ini");
  // In the source's order.
  EXPECT_LT(highText.find("SKY_RENDER = 0\n"), highText.find("PLAYER_LOD_HIGH_FAR = -3.25\n"));
  EXPECT_LT(highText.find("PLAYER_LOD_HIGH_FAR"), highText.find("RMRAIN_NUM_DROPS = -1\n"));

  SettingsStore* s = SettingsStore::Instance();
  // The store is a shared instance, so it is shut down before Init to start this test without keys
  // left by earlier code.
  s->Shutdown();
  s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  // The order matters: the common file loads first, then the high one over it.
  for (const std::string* text : {&defText, &highText})
    s->LoadIniText(text->data(), static_cast<long>(text->size()), nullptr);
// The same key list now expands to one type check a key, which is why the earlier definitions had
// to be undefined.
#define RMCFG_KEY(name, type)                                              \
  EXPECT_EQ(s->GetType("RMCONFIG_DATA/" #name),                            \
            std::string(#type) == "float" ? SETTINGS_FLOAT : SETTINGS_INT) \
      << #name;
#define RMCFG_SHELL(name) EXPECT_FALSE(s->Exists("RMCONFIG_DATA/" #name));
#include "render/rm/configkeys.inc"
#undef RMCFG_KEY
#undef RMCFG_SHELL
  // The high file does not name TRACK_RENDER, so the common 1 remains, while SKY_RENDER goes from
  // 1 to 0.
  EXPECT_EQ(s->GetInt("RMCONFIG_DATA/TRACK_RENDER"), 1);
  EXPECT_EQ(s->GetInt("RMCONFIG_DATA/SKY_RENDER"), 0);
  // Exact comparison works because -3.25 has an exact binary form.
  EXPECT_EQ(s->GetFloat("RMCONFIG_DATA/PLAYER_LOD_HIGH_FAR"), -3.25f);
  EXPECT_EQ(s->GetInt("RMCONFIG_DATA/RMRAIN_NUM_DROPS"), -1);
  s->Shutdown();
}

TEST(RmartCfg, RefusesFaultySources) {
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"cfg_pc_m.txt", "SKY_RENDER 1\nSKY_RENDERING 1\n", "cfg_pc_m.txt:2: SKY_RENDERING is not a key"},
      {"cfg_pc_m.txt", "SKY_RENDER 1.0\n", "cfg_pc_m.txt:1: SKY_RENDER takes an int, not 1.0"},
      {"cfg_pc_m.txt", "PLAYER_LOD_HIGH_FAR 1800\n", "cfg_pc_m.txt:1: PLAYER_LOD_HIGH_FAR takes a float"},
      {"cfg_pc_m.txt", "PLAYER_LOD_HIGH_FAR 1.\n", "cfg_pc_m.txt:1: PLAYER_LOD_HIGH_FAR takes a float"},
      {"cfg_pc_l.txt", "SKY_RENDER -\n", "cfg_pc_l.txt:1: SKY_RENDER takes an int, not -"},
      {"cfg_pc_h.txt", "SKY_RENDER\n", "cfg_pc_h.txt:1: SKY_RENDER has no value"},
      {"cfg_pc_h.txt", "\nSKY_RENDER 1 2\n", "cfg_pc_h.txt:2: SKY_RENDER takes one value"},
      {"cfg_ngc.txt", "SKY_RENDER 1\n\nSKY_RENDER 0\n", "cfg_ngc.txt:3: SKY_RENDER given twice"},
      {"cfg_def.txt", FullCommonSource() + "PLAYERSHADOW_REPLACEHARDWITHSOFT 0\n",
       "PLAYERSHADOW_REPLACEHARDWITHSOFT is set by the shell"},
      {"cfg_def.txt", "SKY_RENDER 1\n", "cfg_def.txt:0: the common file does not name"},
      {"cfg_pc_x.txt", "", "cfg_pc_x.txt:0: not named for a render configuration"},
  };
  for (const auto& c : cases) {
    std::string name, text, error;
    EXPECT_FALSE(Cfg(c.text, c.name, &name, &text, &error)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
