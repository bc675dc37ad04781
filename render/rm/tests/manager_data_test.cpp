// The shipped match scene (data/BEscene.cs of the built data set) entered
// through the render manager: every name resolves, every object is made and
// frames walk its slots. Skips without a built data set (KIVO_BINARY_DIR).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "render/rm/appearance.h"
#include "render/rm/manager.h"
#include "render/rm/playerhair.h"
#include "render/rm/playerkit.h"
#include "render/rm/rmplayer.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/tests/manager_fixture.h"
#include "render/sgr/objects.h"
#include "render/sgr/scene.h"
#include "render/sgr/texpool.h"
#include "render/transition/tvtextures.h"
#include "shell/feloop.h"
#include "tools/rmart/art.h"

namespace {

TEST_F(RenderManagerTest, TheShippedMatchSceneLoadsWholeThroughTheSymbolTable) {
  const char* root = std::getenv("KIVO_BINARY_DIR");
  const std::filesystem::path shipped = std::filesystem::path(root ? root : "") / "data" / "BEscene.cs";
  if (!root || !std::filesystem::exists(shipped)) GTEST_SKIP() << "no built data set (KIVO_BINARY_DIR/data/BEscene.cs)";
  std::filesystem::copy_file(shipped, "data/BEscene.cs");
  // With the built art, so that models are linked as the game links them:
  // a missing file's placeholder is a copy of its own for every model.
  if (std::filesystem::exists(shipped.parent_path() / "cmn/be/ball.ord"))
    std::filesystem::create_directory_symlink(std::filesystem::absolute(shipped.parent_path() / "cmn"), "data/cmn");
  // The body bands as a render configuration gives them.
  const struct {
    const char* key;
    float value;
  } bands[] = {{"RMCONFIG_DATA/PLAYER_LOD_HIGH_NEAR", -1.0f}, {"RMCONFIG_DATA/PLAYER_LOD_HIGH_FAR", 1.2f},
               {"RMCONFIG_DATA/PLAYER_LOD_MED_NEAR", 1.2f},   {"RMCONFIG_DATA/PLAYER_LOD_MED_FAR", 0.5f},
               {"RMCONFIG_DATA/PLAYER_LOD_LOW_NEAR", 0.5f},   {"RMCONFIG_DATA/PLAYER_LOD_LOW_FAR", 0.25f},
               {"RMCONFIG_DATA/PLAYER_LOD_SLOW_NEAR", 0.25f}, {"RMCONFIG_DATA/PLAYER_LOD_SLOW_FAR", -1.0f}};
  for (const auto& b : bands) SettingsStore::Instance()->SetFloat(b.key, b.value);
  FE_setRunning(false);  // a match, not the front end's figure
  Enter(2000);
  ASSERT_NE(RM_state.scene, nullptr);
  // The sky, the screen effects' sky, the stands, the crowd, the camera's
  // two switches round the pitch, the on-field drawing, the pitch, the
  // soft shadows, the grass, 25 figures, the ball, the trophy, the nets,
  // the particle effects' pass, the rain, the screen effects' frame passes,
  // the head-up display and its markers on the pitch, the scene fonts' text
  // buffer, the clock's texts, the pitch lines' switch, the transitions'
  // three texture sets, the four corner flags, the crowd's 20 small flags
  // and the advertising boards.
  for (int i = 0; i < 74; ++i) EXPECT_NE(SGSM_getSceneObject(RM_state.scene, i), nullptr) << i;
  EXPECT_EQ(SGSM_getSceneObject(RM_state.scene, 74), nullptr);
  EXPECT_GT(SGSM_getRenderSlotCount(), 0);
  // Every model of every object is linked: the renderer links at most 256
  // objects (the render methods' module one of them), and a model past that
  // is refused and never drawn. Nine models a figure, the 20 crowd flags',
  // four corner flags', and the sky, stands, crowd, pitch, goals, the ball
  // and its shadow, the trophy, the two static nets and the boards.
  int instances = 0;
  for (int i = 0; i < 74; ++i)
    if (const SGRObject* o = SGSM_getSceneObject(RM_state.scene, i)) instances += o->modelCount;
  EXPECT_EQ(instances, 25 * 9 + 20 + 4 + 11);
  EXPECT_EQ(SGR_getModelInstanceCount(), instances);
  for (int i = 0; i < SGR_getLogLineCount(); ++i)
    EXPECT_EQ(std::string(SGR_getLogLine(i)).find("RM: no scene"), std::string::npos) << SGR_getLogLine(i);
  // Each figure object was handed to the player figures as the first pass
  // made it, and its init found its four bodies at the four levels the
  // render configuration's bands give (in the order their files arrived).
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
    EXPECT_NE(RMPLAYER_getModel(i), nullptr) << i;
    SGRObject* o = RMPLAYER_getModel(i);
    if (!o) continue;
    for (int k = 0; k < RMPLAYER_BODY_LEVELS; ++k) {
      const int level = RMPLAYER_state().bodyLevels[i][k];
      ASSERT_GE(level, 0) << i;
      ASSERT_LT(level, o->levelGroups[0].count) << i;
      EXPECT_EQ(o->levelGroups[0].levels[level][0], bands[2 * k].value) << i << " level " << k;
      EXPECT_EQ(o->levelGroups[0].levels[level][1], bands[2 * k + 1].value) << i << " level " << k;
    }
  }
  RM_renderBE(true);
  RM_renderBE(false);
  // The transitions' texture sets, handed over by the scene's objects: the
  // TV page a transition mesh names, the caption pages of either side.
  const SGRTextureRecord* tv = RMTV_findTexture("data\\cmn\\be\\tvbd.fsh");
  const SGRTextureRecord* first = RMTransitions_getCaptionTexture(1);
  const SGRTextureRecord* second = RMTransitions_getCaptionTexture(0);
  ASSERT_NE(tv, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(tv->code, static_cast<uint32_t>(RM_fourCC('t', 'v', 'b', 'd')));
  EXPECT_EQ(first->code, static_cast<uint32_t>(RM_fourCC('c', 'a', 'p', '1')));
  EXPECT_EQ(second->code, static_cast<uint32_t>(RM_fourCC('c', 'a', 'p', '2')));
  // The scene's pages go with it: nothing keeps them past the leave.
  Leave();
  EXPECT_EQ(RMTV_findTexture("tvbd.fsh"), nullptr);
  EXPECT_EQ(RMTransitions_getCaptionTexture(1), nullptr);
  EXPECT_EQ(RMTransitions_getCaptionTexture(0), nullptr);
}

// The page a figure's "tp01" shows: its override's page's member word
// (docs/formats/figure.md: (id x 128 + type) x 2 + wet + 1), 0 for none.
uint32_t KitWord(int figure) {
  const SGRObject* o = RMPLAYER_getModel(figure);
  for (int k = 0; o && k < o->overrideCount; ++k)
    if (o->overrides[k].code == RMPLAYER_KIT_TEXTURE && o->overrides[k].texture)
      return o->overrides[k].texture->members[0].word;
  return 0;
}

// The shipped scene dresses each figure in the page of its kit record from
// the built kit files, every figure's file in at the load's end (the load
// does not wait for textures before a figure's init), again after an
// appearance refresh, and wet after the half-time menu in rain.
TEST_F(RenderManagerTest, FiguresWearTheirKitRecordsPagesFromTheLoadsEnd) {
  const char* root = std::getenv("KIVO_BINARY_DIR");
  const std::filesystem::path data = std::filesystem::path(root ? root : "") / "data";
  if (!root || !std::filesystem::exists(data / "BEscene.cs") || !std::filesystem::exists(data / "cmn/be/kit0101_0.fsh"))
    GTEST_SKIP() << "no built data set with team 101's kits (KIVO_BINARY_DIR/data)";
  std::filesystem::copy_file(data / "BEscene.cs", "data/BEscene.cs");
  std::filesystem::create_directories("data/cmn/be");
  // Team 101 at home (its home and goalkeeper kits), team 102 away in its
  // away kit, the referee's 6078.
  const struct {
    int record, id, type;
  } kits[] = {{WV_KIT_HOME, 101, 0}, {WV_KIT_HOMEGOALIE, 101, 2}, {WV_KIT_AWAY, 102, 1},
              {WV_KIT_AWAYGOALIE, 102, 2}, {WV_KIT_REF, 6078, 5}};
  for (const auto& k : kits) {
    for (int wet = 0; wet < 2; ++wet) {
      char name[32];
      std::snprintf(name, sizeof name, "kit%04d_%d.fsh", k.id, wet);
      std::filesystem::copy_file(data / "cmn/be" / name, std::filesystem::path("data/cmn/be") / name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    RM_vars.kit[k.record].kitID = k.id;
    RM_vars.kit[k.record].kitType = k.type;
  }
  // Figure 0 the home goalkeeper, 5 a home player, 13 an away player, 22
  // the referee.
  const struct {
    int figure, kitIndex, id, type;
  } figures[] = {{0, WV_KIT_HOMEGOALIE, 101, 2}, {5, WV_KIT_HOME, 101, 0}, {13, WV_KIT_AWAY, 102, 1},
                 {22, WV_KIT_REF, 6078, 5}};
  for (const auto& f : figures) RM_vars.player[f.figure].kitIndex = f.kitIndex;
  FE_setRunning(false);
  // The back-end enter with room for every file of the scene in one batch
  // (the game's own loader has it).
  Enter(1000);
  ASSERT_NE(RM_state.scene, nullptr);
  const auto word = [](int id, int type, int wet = 0) { return static_cast<uint32_t>((id * 128 + type) * 2 + wet + 1); };
  for (const auto& f : figures) EXPECT_EQ(KitWord(f.figure), word(f.id, f.type)) << "figure " << f.figure;
  // A refreshed look that turns figure 5 into the home goalkeeper dresses
  // him in the goalkeeper's kit.
  RM_vars.player[5].kitIndex = WV_KIT_HOMEGOALIE;
  RM_requestAppearanceRefresh();
  RM_renderBE(false);
  EXPECT_EQ(KitWord(5), word(101, 2));
  // The half-time menu in rain: the kits wet, the looks refreshed; the
  // first frame after the menu (a scene refresh) asks for the files whose
  // names changed, and the figures follow their sets' rebuilt pages.
  for (KitRecord& k : RM_vars.kit) k.nDryWet = 1;
  RM_requestAppearanceRefresh();
  RM_renderBE(false);
  ASSERT_EQ(RM_state.appearanceRefresh, 0);
  AsynchLoader* loader = AsynchLoader::Instance();
  ASSERT_TRUE(loader->InitRequests(1000));
  RM_renderBE(true);
  loader->Flush(nullptr, true);
  loader->FreeRequests();
  RM_renderBE(false);
  EXPECT_EQ(KitWord(5), word(101, 2, 1));
  for (const auto& f : figures)
    if (f.figure != 5) EXPECT_EQ(KitWord(f.figure), word(f.id, f.type, 1)) << "figure " << f.figure;
}

}  // namespace

namespace {

// The built art's head files of one level, by size.
std::map<uintmax_t, int> HeadFileSizes(const std::filesystem::path& folder, const std::string& prefix) {
  std::map<uintmax_t, int> sizes;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() && (name[prefix.size()] == '-') &&
        e.path().extension() == ".ord")
      ++sizes[e.file_size()];
  }
  return sizes;
}

}  // namespace

// The shipped scene over the built art: every figure's bodies, heads, kit
// and hair pages load from their files (no dummy geometry, no set turned
// away for want of room), the players' heads by their
// database looks folded onto the shipped ones (no star head files exist), the
// officials' their own; each figure finds its three head levels. The heads
// of a level share one size, so a substitute's head fits where the head
// before it was loaded.
TEST_F(RenderManagerTest, EveryFigureLoadsItsBodiesAndHeadFromTheBuiltArt) {
  const char* root = std::getenv("KIVO_BINARY_DIR");
  const std::filesystem::path data = std::filesystem::path(root ? root : "") / "data";
  if (!root || !std::filesystem::exists(data / "BEscene.cs") || !std::filesystem::exists(data / "cmn/be/head-1_0_0.ord"))
    GTEST_SKIP() << "no built data set with the heads (KIVO_BINARY_DIR/data)";
  for (const char* prefix : {"head", "headm", "headl"}) {
    const auto sizes = HeadFileSizes(data / "cmn/be", prefix);
    EXPECT_EQ(sizes.size(), 1u) << prefix;
  }
  std::filesystem::copy_file(data / "BEscene.cs", "data/BEscene.cs");
  std::filesystem::create_directory_symlink(std::filesystem::absolute(data / "cmn"), "data/cmn");
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
    RMPlayerRecord& r = RM_vars.player[i];
    int32_t generic[6];
    if (i < 22) {
      // Looks across the database's ranges; a star head no file has.
      const int face = RM_genericFace(i * 2), hair = RM_genericHairStyle(i * 3);
      const int32_t look[6] = {-face, hair, -hair, -hair, RM_genericHairColour(i), i % 10};
      std::memcpy(generic, look, sizeof generic);
      r.nHeadTypeID = r.nHairTypeID = r.nHairTextureID = 7000 + i;
      r.nHairTypeHiDetID = r.nHairColourID = r.nFacialHairStyleID = 0;
    } else {
      const int32_t own[6] = {i == 22 ? RM_HEAD_REFEREE : RM_HEAD_LINESMAN, i == 22 ? 0 : 1, 1, -1, i == 22 ? 0 : 1, 0};
      std::memcpy(generic, own, sizeof generic);
      std::memcpy(&r.nHeadTypeID, own, sizeof(int32_t));
      r.nHairTypeHiDetID = own[1];
      r.nHairTypeID = own[2];
      r.nHairTextureID = own[3];
      r.nHairColourID = own[4];
      r.nFacialHairStyleID = own[5];
    }
    std::memcpy(r.genericHead, generic, sizeof generic);
    r.bOnField = 1;
  }
  // Team 101 at home, 102 away, the referee's kit 6078: every figure's kit
  // record has its page.
  const struct {
    int record, id, type;
  } kits[] = {{WV_KIT_HOME, 101, 0}, {WV_KIT_HOMEGOALIE, 101, 2}, {WV_KIT_AWAY, 102, 1},
              {WV_KIT_AWAYGOALIE, 102, 2}, {WV_KIT_REF, 6078, 5}};
  for (const auto& k : kits) {
    RM_vars.kit[k.record].kitID = k.id;
    RM_vars.kit[k.record].kitType = k.type;
  }
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i)
    RM_vars.player[i].kitIndex = i >= 22 ? WV_KIT_REF : (i < 11 ? WV_KIT_HOME : WV_KIT_AWAY) + (i % 11 == 0);
  FE_setRunning(false);
  // The game's loader keeps the state of as many files as the scene asks
  // for at once.
  AsynchLoader::DestroyInstance();
  ASSERT_NE(AsynchLoader::CreateInstance(nullptr, 500), nullptr);
  AsynchLoader::Instance()->InitFat(nullptr, 500);
  Enter(2000);
  ASSERT_NE(RM_state.scene, nullptr);
  for (int i = 0; i < SGR_getLogLineCount(); ++i)
    EXPECT_EQ(std::string(SGR_getLogLine(i)).find("dummy"), std::string::npos) << SGR_getLogLine(i);
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
    const RMPlayerRecord& r = RM_vars.player[i];
    EXPECT_EQ(r.nHeadTypeID, r.genericHead[0]) << i;
    EXPECT_EQ(r.nHairTypeHiDetID, r.genericHead[1]) << i;
    const SGRObject* o = RMPLAYER_getModel(i);
    ASSERT_NE(o, nullptr) << i;
    EXPECT_EQ(o->modelCount, 9) << i;  // two hard-shadow bodies, four bodies, three heads
    EXPECT_EQ(o->levelGroups[1].count, RMPLAYER_HEAD_LEVELS) << i;
    for (int k = 0; k < RMPLAYER_HEAD_LEVELS; ++k) EXPECT_GE(RMPLAYER_state().headLevels[i][k], 0) << i;
    // The hair in the page of the record's hair colour, from the first
    // figure's set.
    const SGRTextureRecord* page = nullptr;
    for (int k = 0; k < o->overrideCount; ++k)
      if (o->overrides[k].code == RMPLAYER_HAIR_TEXTURE) page = o->overrides[k].texture;
    ASSERT_NE(page, nullptr) << i;
    EXPECT_EQ(page->members[0].word, rmart::HairPageWord(r.nHairColourID)) << i;
    EXPECT_NE(KitWord(i), 0u) << i;
  }
  RM_renderBE(false);
}

// A figure shown or hidden between ordinary frames (a substitute comes on,
// a player sent off leaves) asks for an appearance refresh; the frame that
// runs it draws the figure's new state: the one who came on is in the
// frame's visibility and draws, the one who left is out of it.
TEST_F(RenderManagerTest, AFigureShownOrHiddenBetweenOrdinaryFramesFollowsInTheRefreshedFrame) {
  const char* root = std::getenv("KIVO_BINARY_DIR");
  const std::filesystem::path shipped = std::filesystem::path(root ? root : "") / "data" / "BEscene.cs";
  if (!root || !std::filesystem::exists(shipped)) GTEST_SKIP() << "no built data set (KIVO_BINARY_DIR/data/BEscene.cs)";
  std::filesystem::copy_file(shipped, "data/BEscene.cs");
  FE_setRunning(false);
  constexpr int kLeaves = 4, kComesOn = 15;
  RM_vars.player[kLeaves].bOnField = 1;
  RM_vars.player[kComesOn].bOnField = 0;
  Enter();
  ASSERT_NE(RM_state.scene, nullptr);
  RM_renderBE(true);
  RM_renderBE(false);
  const auto shown = [](int i) {
    const SGRObject* o = RMPLAYER_getModel(i);
    return o && o->visible && o->visibleThisFrame;
  };
  ASSERT_TRUE(shown(kLeaves));
  ASSERT_FALSE(shown(kComesOn));
  // Both ways, and back, each time over ordinary frames only.
  for (int round = 0; round < 2; ++round) {
    const int on = round == 0 ? kComesOn : kLeaves, off = round == 0 ? kLeaves : kComesOn;
    RM_vars.player[on].bOnField = 1;
    RM_vars.player[off].bOnField = 0;
    RM_requestAppearanceRefresh();
    RM_renderBE(false);
    EXPECT_TRUE(shown(on)) << "round " << round;
    EXPECT_FALSE(shown(off)) << "round " << round;
    RM_renderBE(false);
    EXPECT_TRUE(shown(on)) << "round " << round;
    EXPECT_FALSE(shown(off)) << "round " << round;
  }
}
