// The scene loader on images made by the test writer: names resolved by
// kind, padding between names, objects left out by their enable value, the
// load order of the functions, the render slots and the pass switches, and
// refused images left untouched.
#include "render/sgr/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/asynchloader.h"
#include "platform/byteorder.h"
#include "platform/datapath.h"
#include "platform/ptr32.h"
#include "platform/tweaker.h"
#include "render/sgr/debug.h"
#include "render/sgr/objects.h"
#include "render/sgr/sceneimage.h"
#include "render/sgr/tests/scene_fixture.h"
#include "vorn/gfx/memory.h"

namespace {

namespace img = SGSMImage;
using scenefixture::Built;

// The block a scene is loaded into: static storage lies below 2 GiB.
alignas(16) uint8_t g_block[1 << 16];

int32_t g_enableA = 3;
int32_t g_enableB = 1;
int32_t g_visible = 1;
int32_t g_argument = 7;
int32_t g_skin = 2;
float g_matrix[16];
std::vector<std::string> g_calls;
std::vector<std::string> g_asked;

void Record(const char* what, void* userData) {
  g_calls.push_back(std::string(what) +
                    (userData ? ":" + std::string(static_cast<const char*>(userData)) : ""));
}
char g_userA[] = "A";
char g_userB[] = "B";
void PostLoad(SGRObject*, void* user) { Record("post", user); }
void Render(SGRObject*, void* user) { Record("render", user); }
void Purge(SGRObject*, void* user) { Record("purge", user); }
void Ready(SGRObject*, void*) { g_calls.push_back("ready"); }

void* Resolve(const char* name) {
  static const std::map<std::string, void*> table = {
      {"enableA", &g_enableA},
      {"enableB", &g_enableB},
      {"visible", &g_visible},
      {"argument", &g_argument},
      {"skin", &g_skin},
      {"matrix", g_matrix},
      {"userA", g_userA},
      {"userB", g_userB},
      {"PostLoad", reinterpret_cast<void*>(&PostLoad)},
      {"Render", reinterpret_cast<void*>(&Render)},
      {"Purge", reinterpret_cast<void*>(&Purge)},
      {"Ready", reinterpret_cast<void*>(&Ready)},
  };
  g_asked.push_back(name);
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VORN::UseGameHeap(16u << 20));
    SGR_freeSceneObjects();
    SGR_clearLog();
    g_calls.clear();
    g_asked.clear();
    g_enableA = 3;
    g_enableB = 1;
    g_visible = 1;
  }
  void TearDown() override {
    SGSM_purgeScene(scene_);
    SGR_freeSceneObjects();
  }

  SGSMScene* Load(const Built& b) {
    EXPECT_LE(b.bytes.size(), sizeof g_block);
    std::memset(g_block, 0, sizeof g_block);
    std::memcpy(g_block, b.bytes.data(), b.bytes.size());
    scene_ = loadScene(g_block, b.bytes.size(), Resolve);
    return scene_;
  }
  // A patched field as the address it holds.
  static const void* Field(uint32_t at) {
    return Ptr32<const uint8_t>::FromWord(BYTES_getle32(g_block + at)).get();
  }
  static std::vector<std::string> Log() {
    std::vector<std::string> lines;
    for (int i = SGR_getLogLineCount() - 1; i >= 0; --i) lines.push_back(SGR_getLogLine(i));
    return lines;
  }

  SGSMScene* scene_ = nullptr;
};

// One object whose fields cover the three kinds with "0", "-1", no name and
// a real name.
scenefixture::Scene KindsScene(int padding) {
  scenefixture::Scene s;
  s.namePadding = padding;
  scenefixture::Object o;
  o.enableVariable = "-1";     // plain
  o.visibilityVariable = "0";  // plain
  o.bonePalette = "";          // plain, no name
  o.matrix = "matrix";
  o.intVariable = "0";
  scenefixture::Model m = scenefixture::MakeModel(0, "m_%d.ord", {"-1"});
  m.nearVariable = "0";
  m.farVariable = "-1";
  m.floatVariable = "";
  m.morphWeights = "0";
  m.enableVariable = "argument";
  m.partSwitches = {{"boots", ""}, {"socks", "argument"}};
  o.models = {m};
  s.objects = {o};
  s.extraNames = {"0"};
  return s;
}

TEST_F(SceneTest, NamesResolveByKind) {
  const Built b = scenefixture::Write(KindsScene(0));
  ASSERT_NE(Load(b), nullptr);
  const uint32_t o = b.objectAt[0], m = b.modelAt[0][0];
  // Plain fields: "-1", "0" and no name are null; a name is the resolver's.
  EXPECT_EQ(Field(o + img::Object::kEnableVariable), nullptr);
  EXPECT_EQ(Field(o + img::Object::kVisibilityVariable), nullptr);
  EXPECT_EQ(Field(o + img::Object::kBonePalette), nullptr);
  EXPECT_EQ(Field(m + img::Model::kMorphWeights), nullptr);
  EXPECT_EQ(Field(o + img::Object::kMatrix), g_matrix);
  EXPECT_EQ(Field(m + img::Model::kEnableVariable), &g_argument);
  // Float fields read 0.0 for "0", -1.0 for "-1" and for no name.
  EXPECT_EQ(*static_cast<const float*>(Field(m + img::Model::kNearVariable)), 0.0f);
  EXPECT_EQ(*static_cast<const float*>(Field(m + img::Model::kFarVariable)), -1.0f);
  EXPECT_EQ(*static_cast<const float*>(Field(m + img::Model::kFloatVariable)), -1.0f);
  // Int fields likewise, as ints.
  EXPECT_EQ(*static_cast<const int32_t*>(Field(o + img::Object::kIntVariable)), 0);
  EXPECT_EQ(*static_cast<const int32_t*>(Field(b.argumentAt[0] + img::Argument::kVariable)), -1);
  const uint32_t parts = b.Word(m + img::Model::kPartSwitches);  // still the offset in the copy
  EXPECT_EQ(*static_cast<const int32_t*>(Field(parts + img::PartSwitch::kVariable)), -1);
  EXPECT_EQ(Field(parts + img::PartSwitch::kSize + img::PartSwitch::kVariable), &g_argument);
  EXPECT_EQ(*static_cast<const int32_t*>(Field(b.extrasAt + img::Extra::kName)), 0);
  // Offsets became addresses in the block; strings are read through them.
  EXPECT_EQ(Field(o + img::Object::kModels), g_block + m);
  EXPECT_STREQ(static_cast<const char*>(Field(parts + img::PartSwitch::kPartName)), "boots");
  EXPECT_EQ(BYTES_getle32(g_block + img::Header::kLoaded), 1u);
  // The resolver is asked for real names only, once per field.
  EXPECT_EQ(g_asked, (std::vector<std::string>{"matrix", "argument", "argument"}));
}

TEST_F(SceneTest, ZeroRunsBetweenNamesResolveTheSame) {
  const Built plain = scenefixture::Write(KindsScene(0));
  ASSERT_NE(Load(plain), nullptr);
  const std::vector<uint8_t> first(g_block, g_block + plain.nameTableAt);
  SGSM_purgeScene(scene_);
  SGR_freeSceneObjects();
  const Built padded = scenefixture::Write(KindsScene(5));
  ASSERT_EQ(padded.nameTableAt, plain.nameTableAt);
  ASSERT_GT(padded.bytes.size(), plain.bytes.size());
  ASSERT_NE(Load(padded), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(g_block, g_block + padded.nameTableAt), first);
}

// Object 0 (enable "enableA" must hold 1), object 1 (enable "enableB" must
// hold 1); the load list finishes object 1 before object 0 and names a
// function between them.
scenefixture::Scene EnableScene() {
  scenefixture::Scene s;
  s.renderGroups = 2;
  for (const char* which : {"A", "B"}) {
    scenefixture::Object o;
    o.enableVariable = std::string("enable") + which;
    o.enableValue = 1;
    o.postLoadFunction = "PostLoad";
    o.renderFunction = "Render";
    o.renderGroup = 1;
    o.purgeFunction = "Purge";
    o.userData = std::string("user") + which;
    o.models = {scenefixture::MakeModel(0, "fixed.ord")};
    s.objects.push_back(o);
  }
  s.loadList = {{0, "1"}, {1, "Ready"}, {0, "0"}};
  return s;
}

TEST_F(SceneTest, AnObjectWhoseEnableDiffersIsNeverMade) {
  // Run-time fields of the file are not believed: object 0 claims to be
  // made, with a scene object and model data.
  Built b = scenefixture::Write(EnableScene());
  b.Put(b.objectAt[0] + img::Object::kActive, 1);
  b.Put(b.objectAt[0] + img::Object::kSceneObject, 0x1230);
  b.Put(b.modelAt[0][0] + img::Model::kModelData, 0x4560);
  ASSERT_NE(Load(b), nullptr);
  SGSM_requestScene(scene_);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ready"}));
  g_enableA = 1;  // too late: only the first request makes objects
  SGSM_finishScene(scene_);
  EXPECT_EQ(SGSM_getSceneObject(scene_, 0), nullptr);
  ASSERT_NE(SGSM_getSceneObject(scene_, 1), nullptr);
  EXPECT_EQ(SGR_getSceneObjectCount(), 1);
  // Groups 0 and 1, each with object 1's slots only.
  const std::vector<std::pair<int, int>> slots = {{0, 2}, {1, 0}, {1, 2}, {1, 1}};
  ASSERT_EQ(SGSM_getRenderSlotCount(), static_cast<int>(slots.size()));
  for (size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(SGSM_getRenderSlots()[i].value, slots[i].first) << i;
    EXPECT_EQ(SGSM_getRenderSlots()[i].kind, slots[i].second) << i;
  }
  SGSM_renderScene(scene_);
  EXPECT_EQ(SGSM_purgeScene(scene_), 1);
  scene_ = nullptr;
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ready", "post:B", "ready", "render:B", "purge:B"}));
  EXPECT_EQ(SGSM_getRenderSlotCount(), 0);
  EXPECT_EQ(SGSM_purgeScene(nullptr), 0);
}

TEST_F(SceneTest, RenderFunctionSlotComesBeforeTheModelsOfItsGroup) {
  scenefixture::Scene s;
  s.renderGroups = 3;
  scenefixture::Object o;
  o.renderFunction = "Render";
  o.renderGroup = 1;
  o.models = {scenefixture::MakeModel(1, "a.ord"), scenefixture::MakeModel(0, "b.ord"),
              scenefixture::MakeModel(1, "c.ord")};
  scenefixture::Object plain;  // models only, in group 1
  plain.models = {scenefixture::MakeModel(1, "d.ord")};
  s.objects = {o, plain};
  s.loadList = {{0, "0"}, {0, "1"}};
  const Built b = scenefixture::Write(s);
  std::memcpy(g_block, b.bytes.data(), b.bytes.size());
  scene_ = SGSM_asynchLoadScene(g_block, b.bytes.size(), Resolve);  // loads and requests
  ASSERT_NE(scene_, nullptr);
  SGSM_finishScene(scene_);
  const std::vector<std::pair<int, int>> slots = {{0, 2}, {0, 0}, {1, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 2}};
  ASSERT_EQ(SGSM_getRenderSlotCount(), static_cast<int>(slots.size()));
  for (size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(SGSM_getRenderSlots()[i].value, slots[i].first) << i;
    EXPECT_EQ(SGSM_getRenderSlots()[i].kind, slots[i].second) << i;
  }
  // G + N x (G + 2) = 3 + 2 x 5.
  const std::vector<std::string> log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "SGSM: allocated 7 render slots out of a potential 13"),
            log.end());
}

TEST_F(SceneTest, PassSwitchesLeaveOutGroupsBelowTwenty) {
  scenefixture::Scene s;
  s.renderGroups = 26;
  for (int group : {5, 25}) {
    scenefixture::Object o;
    o.renderFunction = "Render";
    o.renderGroup = group;
    o.userData = group == 5 ? "userA" : "userB";
    o.visibilityVariable = group == 5 ? "visible" : "";
    s.objects.push_back(o);
    s.loadList.push_back({0, std::to_string(s.objects.size() - 1)});
  }
  ASSERT_NE(Load(scenefixture::Write(s)), nullptr);
  SGSM_requestScene(scene_);
  SGR_setPassEnabled(7, 0);
  SGSM_finishScene(scene_);  // every switch on
  EXPECT_EQ(SGR_getPassEnabled(7), 1);
  EXPECT_EQ(SGR_getPassCount(), 20);
  // The switches are tweaker items of "rendering/passes/group 0" (a folder
  // holds 16 items: passes 16 to 19 have none).
  for (const char* name : {"pass 0", "pass 15"})
    EXPECT_NE(Tweaker::Instance()->Find("rendering/passes/group 0", name), nullptr) << name;
  auto frame = [this] {
    g_calls.clear();
    SGSM_renderScene(scene_);
    return g_calls;
  };
  const std::vector<std::string> both = {"render:A", "render:B"}, onlyB = {"render:B"};
  EXPECT_EQ(frame(), both);
  SGR_setPassEnabled(5, 0);
  EXPECT_EQ(frame(), onlyB);
  // Groups outside the switches change nothing.
  for (int group : {20, 25, -1}) SGR_setPassEnabled(group, 0);
  for (int group = 0; group < 20; ++group) EXPECT_EQ(SGR_getPassEnabled(group), group == 5 ? 0 : 1) << group;
  EXPECT_EQ(frame(), onlyB);
  SGR_setPassEnabled(5, 1);
  EXPECT_EQ(frame(), both);
  // A visibility variable at 0 hides its object's slots.
  g_visible = 0;
  EXPECT_EQ(frame(), onlyB);
}

TEST_F(SceneTest, ARefusedImageIsLeftUntouched) {
  Built b = scenefixture::Write(scenefixture::FullScene());
  b.Put(b.fileAt[1] + img::FileEntry::kArgumentCount, 9);
  std::memcpy(g_block, b.bytes.data(), b.bytes.size());
  SGR_clearLog();
  EXPECT_EQ(loadScene(g_block, b.bytes.size(), Resolve), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(g_block, g_block + b.bytes.size()), b.bytes);
  EXPECT_TRUE(g_asked.empty());
  ASSERT_EQ(SGR_getLogLineCount(), 1);
  EXPECT_STREQ(SGR_getLogLine(0),
               "SGSM: scene image: object 1 texture set 0 file 1: argument count 9 outside 0..5");
}

// The loader's file query answers from these hooks: "face_7_2.tar" is the
// one file there.
std::vector<std::string> g_existsAsked;
bool FakeExists(const char* name) {
  g_existsAsked.push_back(name);
  return std::strcmp(name, "face_7_2.tar") == 0;
}
uint32_t FakeSize(const char*) { return 0; }
uint32_t FakeLoad(const char*, void*, uint32_t) { return 0; }
bool FakeResolve(char*, int) { return true; }

TEST_F(SceneTest, FileQueryTakesTheEntryOfExactlyTheseArguments) {
  scenefixture::Scene s;
  scenefixture::Object a, b;
  a.models = {scenefixture::MakeModel(0, "body_%d.ord", {"argument"})};
  scenefixture::TextureSet set;
  set.files = {{"kit.tar", {}}, {"face_%d_%d.tar", {"argument", "skin"}}};
  a.textureSets = {set};
  b.models = {scenefixture::MakeModel(0, "head_%d_%d.ord", {"skin", "argument"})};
  s.objects = {a, b};
  s.loadList = {{0, "1"}, {0, "0"}};
  ASSERT_NE(Load(scenefixture::Write(s)), nullptr);
  const DataPathHooks hooks = {FakeExists, FakeSize, FakeLoad, FakeResolve};
  DATAPATH_sethooks(&hooks);
  ASSERT_NE(AsynchLoader::CreateInstance(nullptr, 8), nullptr);
  const struct {
    std::vector<int32_t*> variables;
    const char* asked;  // null: no entry matches
    bool exists;
  } cases[] = {
      {{&g_argument}, "body_7.ord", false},
      {{&g_argument, &g_skin}, "face_7_2.tar", true},
      {{&g_skin, &g_argument}, "head_2_7.ord", false},
      {{&g_skin}, nullptr, false},
      {{&g_argument, &g_skin, &g_skin}, nullptr, false},
  };
  for (const auto& c : cases) {
    SGSMArgumentList list{};
    for (int32_t* v : c.variables) list.variables[list.count++] = v;
    g_existsAsked.clear();
    EXPECT_EQ(SGSM_fileExistsForArguments(scene_, &list), c.exists) << list.count;
    EXPECT_EQ(g_existsAsked, c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
  }
  AsynchLoader::DestroyInstance();
  DATAPATH_sethooks(nullptr);
}

}  // namespace
