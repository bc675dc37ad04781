// The match figure drawn skinned on the GL device under a virtual X server
// (Mesa's software rasteriser in CI), over the match skeleton's own rest
// pose and inverse binds: at rest it covers the pixels of its bind mesh; a
// bent knee carries the boot to where the bone's world placement puts it;
// the figures' init gives the high body the whole skeleton's palette; and a
// figure wears its kit record's page, its shirt in the kit's colour; its
// back shows its number and name by the placement flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <functional>
#include <vector>

#include "anim/vornanim/manager/pose_matrices.h"
#include "anim/vornanim/tests/anim_world.h"
#include "os/gpu/readback.h"
#include "os/testing/gl_display.h"
#include "platform/window.h"
#include "render/rm/jerseynumbers.h"
#include "render/rm/playerhair.h"
#include "render/rm/playerkit.h"
#include "render/rm/playernames.h"
#include "render/rm/rmplayer.h"
#include "render/sgr/debug.h"
#include "render/sgr/display.h"
#include "render/sgr/loader.h"
#include "render/sgr/frame.h"
#include "render/sgr/memory.h"
#include "render/sgr/objects.h"
#include "render/sgr/quirks.h"
#include "render/sgr/texpool.h"
#include "shell/feloop.h"
#include "tools/rmart/art.h"
#include "tools/rmart/rmart.h"
#include "tools/shapetool/shapetool.h"
#include "tools/vorndemo/sgr_objects_scene.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/model.h"

namespace {

namespace so = vorndemo::sgrobjects;

std::string SourceText(const std::string& path) {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  if (!dir) return "";
  std::ifstream in(std::string(dir) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A figure 300 units in front of the camera, standing 48 below its eye.
constexpr float kPlace[3] = {0.0f, -48.0f, -300.0f};

class FigureGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_.Start(); }
  static void TearDownTestSuite() { display_.Stop(); }
  void SetUp() override {
    if (!display_.reason().empty()) GTEST_SKIP() << display_.reason();
    const std::string skeleton = SourceText("tools/data_be/skeleton/skl.txt");
    const std::string figure = SourceText("tools/data_render/figure.txt");
    if (skeleton.empty() || figure.empty()) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
    skeleton_ = world_->Skeleton(skeleton);
    ASSERT_NE(skeleton_.rest, nullptr);
    rest_ = reinterpret_cast<const Animation::RestBone*>(skeleton_.rest);
    // The four bodies as the data step makes them, on the tests' white shape.
    const rmart::Command* c = rmart::FindCommand("figure");
    ASSERT_NE(c, nullptr);
    rmart::Outputs out;
    std::string error;
    ASSERT_TRUE(rmart::Run(*c, figure, "figure.txt", &out, &error)) << error;
    facts_ = gpu::DefaultFacts();
    VORN::UseRecordingAdapter(nullptr);
    SGR_state() = SGRState{};
    SGR_resetCardFlags();
    SGR_resetDebugState();
    SGR_applyCardQuirks();
    SGR_createPools();
    SGR_setWindowed(1);
    SGR_setVideoMode(320, 240, 32, 32, 24, 1);
    SGR_init();
    ASSERT_TRUE(SGR_isInitialized());
    SGR_setPerspective(so::kFov, 10.0f, 2000.0f);
    SGR_setClearColour(0, 0, 0);
    ASSERT_TRUE(so::LinkModule(&module_, &error)) << error;
    int n = 0;
    for (const auto& [name, text] : out.texts) {
      std::string t = text;
      for (size_t at; (at = t.find("figure.shp")) != std::string::npos;) t.replace(at, 10, "white.shp");
      for (size_t at; (at = t.find("decal.shp")) != std::string::npos;) t.replace(at, 9, "white.shp");
      ASSERT_LT(n, 6);
      ASSERT_TRUE(so::LinkModels(t.c_str(), out.tris, &models_[n++], &error)) << name << ": " << error;
    }
  }
  void TearDown() override {
    for (so::Linked& m : models_) m.Release();
    module_.Release();
    SGR_deleteObjects();
    if (SGR_isInitialized()) SGR_shutdown();
    SGR_destroyPools();
    os::FlushWindowMessages();
    WINDOW_resetstate();
  }

  // The pose's skinning palette (transposed, as the renderer takes it).
  void Palette(const Animation::PoseRecord& pose, float out[51][16]) const {
    Animation::ComputeBoneMatrices(skeleton_.skeleton, rest_, pose.bones, &out[0][0], 51, 51);
  }
  void AtRest(Animation::PoseRecord* r) const {
    for (int i = 0; i < Animation::kPoseBones; ++i) {
      Animation::BoneRecord& b = r->bones[i];
      for (int k = 0; k < 4; ++k) {
        b.scale[k] = 1;
        b.rotation[k] = rest_[i].rotation[k];
        b.translation[k] = rest_[i].translation[k];
      }
    }
  }
  // The model drawn alone with the palette at the place; what it lit. With
  // `dress`, called on the object before the draw.
  gpu::Picture Draw(const char* model, const float palette[51][16],
                    const std::function<void(SGRObject*)>& dress = {}, const VORN::Matrix44* place = nullptr) {
    VORN::Matrix44 m;
    m.MakeTranslation(kPlace[0], kPlace[1], kPlace[2]);
    if (place) m = *place;
    SGRObject* o = SGR_createObject("fig");
    SGRModel* instance = SGR_addLinkedModel(o, 0, 0, nullptr, Model(model), model, 0);
    EXPECT_NE(instance, nullptr);
    if (dress) dress(o);
    instance->skinned = 51;
    instance->boneCount = 51;
    SGR_setModelMatrixVariable(instance, &m.m[0][0]);
    SGR_setObjectMatrix(o, &m);
    SGR_setObjectBonePalette(o, palette);
    SGR_sortObjectModels(o);
    SGR_beginFrame(true);
    EXPECT_TRUE(SGR_updateObject(o));
    SGR_drawObjectGroup(o, 0);
    gpu::Picture p;
    EXPECT_EQ(gpu::ReadBackBuffer(SGR_state().target->GetGpuDevice(), &p), gpu::OK);
    SGR_endFrame();
    SGR_deleteObjects();
    return p;
  }
  static bool Lit(const gpu::Picture& p, int x, int y) {
    if (x < 0 || y < 0 || x >= static_cast<int>(p.width) || y >= static_cast<int>(p.height)) return false;
    return (p.Argb(x, y) & 0xFFFFFFu) != 0;
  }
  // Pixels lit in a with no lit pixel of b within one pixel.
  static int Unmatched(const gpu::Picture& a, const gpu::Picture& b) {
    int n = 0;
    for (int y = 0; y < static_cast<int>(a.height); ++y)
      for (int x = 0; x < static_cast<int>(a.width); ++x) {
        if (!Lit(a, x, y)) continue;
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx) near = Lit(b, x + dx, y + dy);
        n += near ? 0 : 1;
      }
    return n;
  }
  static int LitCount(const gpu::Picture& p) {
    int n = 0;
    for (int y = 0; y < static_cast<int>(p.height); ++y)
      for (int x = 0; x < static_cast<int>(p.width); ++x) n += Lit(p, x, y);
    return n;
  }
  // The pixel of a camera-space point.
  static void Pixel(const float q[3], int* x, int* y) {
    const float f = 120.0f / std::tan(so::kFov * 3.14159265f / 360.0f);
    *x = static_cast<int>(std::floor(160.0f + q[0] / -q[2] * f));
    *y = static_cast<int>(std::floor(120.0f - q[1] / -q[2] * f));
  }

  static inline ostest::GlDisplaySuite display_;
  std::unique_ptr<animtest::AnimWorld> world_{new animtest::AnimWorld()};
  VornAnim::SkeletonRecords skeleton_;
  const Animation::RestBone* rest_ = nullptr;
  gpu::AdapterFacts facts_;
  so::Linked module_, models_[6];  // four bodies, two hard-shadow bodies
  VORN::Model* Model(const char* name) const {
    for (const so::Linked& m : models_)
      if (VORN::Model* found = m.Model(name)) return found;
    return nullptr;
  }
};

TEST_F(FigureGlTest, AtRestEachBodyCoversItsBindMesh) {
  static float rest[51][16], identity[51][16];
  Animation::PoseRecord pose;
  AtRest(&pose);
  Palette(pose, rest);
  for (auto& m : identity)
    for (int k = 0; k < 16; ++k) m[k] = k % 5 == 0 ? 1.0f : 0.0f;
  for (const char* model : {"figure_high", "figure_med", "figure_low", "figure_slow"}) {
    const gpu::Picture skinned = Draw(model, rest);
    const gpu::Picture bind = Draw(model, identity);
    EXPECT_GT(LitCount(bind), 500) << model;
    EXPECT_EQ(Unmatched(skinned, bind), 0) << model;
    EXPECT_EQ(Unmatched(bind, skinned), 0) << model;
  }
}

// Two hard shadows of a body, the second moved 12 to the right, in one
// shadow colour over grey: where they overlap the pixel darkens once, as
// much as where one alone covers it, frame after frame; the grey beside
// them stays.
TEST_F(FigureGlTest, OverlappingHardShadowsDarkenAPixelOnce) {
  if (SGR_getShadowCapability() == 0) GTEST_SKIP() << "no stencil bits";
  static float rest[51][16];
  Animation::PoseRecord pose;
  AtRest(&pose);
  Palette(pose, rest);
  static const float kShadow[4] = {0.0f, 0.0f, 0.0f, 0.5f};
  VORN::Matrix44 at[2];
  for (int k = 0; k < 2; ++k) at[k].MakeTranslation(kPlace[0] + 12.0f * static_cast<float>(k), kPlace[1], kPlace[2]);
  SGRObject* o = SGR_createObject("shd");
  for (int k = 0; k < 2; ++k) {
    SGRModel* m = SGR_addLinkedModel(o, 2, 0, nullptr, Model("figshad_high"), "figshad_high", 0);
    ASSERT_NE(m, nullptr);
    m->skinned = 26;
    m->boneCount = 26;
    SGR_setModelMatrixVariable(m, &at[k].m[0][0]);
    SGR_setModelShadow(m, kShadow);
  }
  SGR_setObjectMatrix(o, &at[0]);
  SGR_setObjectBonePalette(o, rest);
  SGR_sortObjectModels(o);
  SGR_setClearColour(0.5f, 0.5f, 0.5f);
  // The second frame's: the stencil starts each frame afresh.
  gpu::Picture p;
  for (int frame = 0; frame < 2; ++frame) {
    SGR_beginFrame(true);
    ASSERT_TRUE(SGR_updateObject(o));
    SGR_drawObjectGroup(o, 0);
    ASSERT_EQ(gpu::ReadBackBuffer(SGR_state().target->GetGpuDevice(), &p), gpu::OK);
    SGR_endFrame();
  }
  SGR_deleteObjects();
  if (const char* dir = std::getenv("KIVO_TEST_PNG_DIR")) {
    std::string error;
    gpu::WritePng(std::string(dir) + "/hard_shadows.png", p, &error);
  }
  // The shorts (26 wide, 34 to 46 up): at x 6 both bodies cover, at -9
  // the first alone; 60 to the left neither.
  auto green = [&p](float x) {
    const float q[3] = {kPlace[0] + x, kPlace[1] + 40.0f, kPlace[2]};
    int px = 0, py = 0;
    Pixel(q, &px, &py);
    return static_cast<int>(p.Argb(static_cast<uint32_t>(px), static_cast<uint32_t>(py)) >> 8 & 0xFF);
  };
  const int both = green(6.0f), one = green(-9.0f), none = green(-60.0f);
  EXPECT_NEAR(none, 0x80, 2);
  EXPECT_NEAR(one, 0x40, 3);
  EXPECT_NEAR(both, one, 2);
}

// One shadow body serves every light: drawn for the first light by its own
// matrix and record, then again, 30 to the right, for a second light in
// that light's lighter colour. Both shadows show, each in its own colour,
// and the body keeps its own record for the next frame.
TEST_F(FigureGlTest, OneShadowBodyDrawsAShadowForEachLight) {
  if (SGR_getShadowCapability() == 0) GTEST_SKIP() << "no stencil bits";
  static float rest[51][16];
  Animation::PoseRecord pose;
  AtRest(&pose);
  Palette(pose, rest);
  static const float kFirst[4] = {0.0f, 0.0f, 0.0f, 0.5f}, kSecond[4] = {0.0f, 0.0f, 0.0f, 0.25f};
  VORN::Matrix44 at[2];
  for (int k = 0; k < 2; ++k) at[k].MakeTranslation(kPlace[0] + 30.0f * static_cast<float>(k), kPlace[1], kPlace[2]);
  SGRObject* o = SGR_createObject("shd");
  SGRModel* m = SGR_addLinkedModel(o, 2, 0, nullptr, Model("figshad_high"), "figshad_high", 0);
  ASSERT_NE(m, nullptr);
  m->skinned = 26;
  m->boneCount = 26;
  SGR_setModelMatrixVariable(m, &at[0].m[0][0]);
  SGR_setModelShadow(m, kFirst);
  SGR_setObjectMatrix(o, &at[0]);
  SGR_setObjectBonePalette(o, rest);
  SGR_sortObjectModels(o);
  SGR_setClearColour(0.5f, 0.5f, 0.5f);
  gpu::Picture p;
  SGR_beginFrame(true);
  ASSERT_TRUE(SGR_updateObject(o));
  SGR_drawLevelGroupWith(o, 2, &at[1].m[0][0], kSecond);
  SGR_drawObjectGroup(o, 0);
  ASSERT_EQ(gpu::ReadBackBuffer(SGR_state().target->GetGpuDevice(), &p), gpu::OK);
  SGR_endFrame();
  EXPECT_EQ(m->shadowRecord, kFirst);
  SGR_deleteObjects();
  if (const char* dir = std::getenv("KIVO_TEST_PNG_DIR")) {
    std::string error;
    gpu::WritePng(std::string(dir) + "/shared_shadow_body.png", p, &error);
  }
  auto green = [&p](float x) {
    const float q[3] = {kPlace[0] + x, kPlace[1] + 40.0f, kPlace[2]};
    int px = 0, py = 0;
    Pixel(q, &px, &py);
    return static_cast<int>(p.Argb(static_cast<uint32_t>(px), static_cast<uint32_t>(py)) >> 8 & 0xFF);
  };
  EXPECT_NEAR(green(0.0f), 0x40, 3);
  EXPECT_NEAR(green(30.0f), 0x60, 3);
  EXPECT_NEAR(green(-40.0f), 0x80, 2);
}

TEST_F(FigureGlTest, ABentKneeCarriesTheBootWhereTheAnkleGoes) {
  static float palette[51][16];
  Animation::PoseRecord pose;
  AtRest(&pose);
  // The left knee (bone 19) turned a quarter about x: the shin and boot
  // swing back up behind the thigh.
  float* q = pose.bones[19].rotation;
  const float h = 0.25f * 3.14159265f;
  const float turn[4] = {std::sin(h), 0, 0, std::cos(h)};
  const float r[4] = {turn[3] * q[0] + q[3] * turn[0] + turn[1] * q[2] - turn[2] * q[1],
                      turn[3] * q[1] + q[3] * turn[1] + turn[2] * q[0] - turn[0] * q[2],
                      turn[3] * q[2] + q[3] * turn[2] + turn[0] * q[1] - turn[1] * q[0],
                      turn[3] * q[3] - turn[0] * q[0] - turn[1] * q[1] - turn[2] * q[2]};
  for (int k = 0; k < 4; ++k) q[k] = r[k];
  Palette(pose, palette);
  const gpu::Picture p = Draw("figure_high", palette);
  // The boot's centre in the ankle's frame at rest (the ankle at (-8, 5, 0),
  // the boot round (-8, 2.5, 4)), carried by the bent pose.
  const float bootInAnkle[3] = {0.0f, -2.5f, 4.0f};
  float point[3];
  Animation::BoneWorldTransform(pose.bones, 20, kPlace, bootInAnkle, point, nullptr);
  int x, y;
  Pixel(point, &x, &y);
  EXPECT_TRUE(Lit(p, x, y)) << x << "," << y;
  // Where the boot stood at rest is empty now.
  const float restBoot[3] = {kPlace[0] - 8.0f, kPlace[1] + 2.5f, kPlace[2] + 4.0f};
  Pixel(restBoot, &x, &y);
  EXPECT_FALSE(Lit(p, x, y)) << x << "," << y;
}

TEST_F(FigureGlTest, TheHighBodyTakesTheWholeSkeletonsPalette) {
  FE_setRunning(false);
  SGRObject* o = SGR_createObject("p00");
  const char* models[] = {"figure_high", "figure_med", "figure_low", "figure_slow"};
  for (const char* m : models) ASSERT_NE(SGR_addLinkedModel(o, 0, 0, nullptr, Model(m), m, 0), nullptr);
  RMPLAYER_init(o, &RM_vars.player[0]);
  const int want[4] = {51, 26, 26, 26};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(o->models[k]->boneCount, want[k]) << models[k];
    EXPECT_EQ(o->models[k]->skinned, want[k]) << models[k];
  }
}

}  // namespace

namespace {

// A page set of kit pages (code, shirt colour; the other cells grey) named
// as a figure's kit record's set.
struct KitFile {
  std::vector<uint8_t> bytes;
  SGRPageSet* Build(const char* name, const std::vector<std::pair<std::string, uint32_t>>& pages) {
    std::vector<shapetool::NamedShape> shapes;
    for (const auto& [code, shirt] : pages) {
      uint32_t cells[rmart::RMART_KIT_CELLS];
      for (uint32_t& c : cells) c = 0xFF808080;
      cells[rmart::RMART_KIT_SHIRT] = shirt;
      cells[rmart::RMART_KIT_BLANK] = 0xFFFFFFFF;
      shapetool::NamedShape shape{code, {}};
      std::string error;
      EXPECT_TRUE(rmart::KitPageShape(cells, code, rmart::KitPageWord(100, static_cast<int>(shapes.size()), 0),
                                      &shape.chain, &error))
          << error;
      shapes.push_back(std::move(shape));
    }
    bytes = shapetool::WriteShapeFile(shapes);
    const SGRPageFile file{bytes.data(), bytes.size()};
    return SGR_createPageSet(name, this, 1, &file);
  }
};

}  // namespace

TEST_F(FigureGlTest, AFigureWearsItsKitRecordsPageAndItsShirtTakesTheKitsColour) {
  if (!SGR_getTexturePool()) ASSERT_TRUE(SGR_createTexturePool(0));
  static float rest[51][16];
  Animation::PoseRecord pose;
  AtRest(&pose);
  Palette(pose, rest);
  // The chest's front at rest, facing the camera.
  const float chest[3] = {kPlace[0], kPlace[1] + 68.0f, kPlace[2] + 7.5f};
  int x, y;
  Pixel(chest, &x, &y);
  // The figure's home set (kt0) holds the home and goalkeeper pages; the
  // away set (kt2) none. Which page a figure shows, by its kit record, in
  // turn (a figure keeps what it wears when there is no page to bind):
  struct Case {
    int kitIndex, kitType;
    uint32_t shirt;  // 0: the bodies' own page (white here)
    bool bound;
  } cases[] = {
      {0, 10, 0, false},           // a plain kit: no page, the bodies' own
      {2, 1, 0, false},            // an away record whose set has no page
      {0, 0, 0xFF2050C0, true},    // the home kit
      {0, 2, 0xFFC0A020, true},    // a goalkeeper's kit record in the same set
      {0, 0, 0xFF2050C0, true},    // and back
      {0, 4, 0xFFC0A020, true},    // a goalkeeper on the outfield fall-back: the goalkeeper's page
      {0, 11, 0xFFC0A020, false},  // a plain kit after it: the goalkeeper's stays
  };
  // The lit white shirt: what each kit colour is measured against.
  const gpu::Picture white = Draw("figure_high", rest);
  const uint32_t lit = white.Argb(x, y);
  ASSERT_NE(lit & 0xFFFFFFu, 0u) << x << "," << y;
  for (const Case& c : cases) {
    RMPlayerRecord record{};
    record.kitIndex = c.kitIndex;
    RM_vars.kit[c.kitIndex] = KitRecord{};
    RM_vars.kit[c.kitIndex].kitID = 100;
    RM_vars.kit[c.kitIndex].kitType = c.kitType;
    bool bound = false;
    // (The scene's pages go with its objects after each draw.)
    KitFile home, away;
    const gpu::Picture p = Draw("figure_high", rest, [&](SGRObject* o) {
      SGRPageSet* homeSet = home.Build("kt0", {{"kt00", 0xFF2050C0}, {"kt02", 0xFFC0A020}});
      ASSERT_NE(homeSet, nullptr);
      SGR_addPageSet(o, homeSet);
      if (SGRPageSet* awaySet = away.Build("kt2", {})) SGR_addPageSet(o, awaySet);
      bound = RMPLAYER_applyKit(o, record, 0);
    });
    EXPECT_EQ(bound, c.bound) << c.kitIndex << " type " << c.kitType;
    const uint32_t got = p.Argb(x, y);
    const uint32_t want = c.shirt ? c.shirt : 0xFFFFFFFF;
    // The lit colour is the page's times the light on the white shirt.
    for (int shift : {0, 8, 16}) {
      const int l = static_cast<int>((lit >> shift) & 0xFF), k = static_cast<int>((want >> shift) & 0xFF);
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), l * k / 255, 3)
          << "type " << c.kitType << " channel " << shift << std::hex << " got " << got << " lit " << lit;
    }
  }
  RM_vars = RMVariableBlock{};
}

// The foot points the soft shadows stand on are the feet's joints (bones 21
// and 25) where the pose puts them, from the skinning matrices the renderer
// draws by (the skeleton's inverse binds in them), at rest and with a knee
// bent. A matrix's column 3 alone is where the model's origin goes, not a
// foot.
TEST_F(FigureGlTest, FootPointsAreTheFeetsJointsWhereThePosePutsThem) {
  Animation::PoseRecord poses[2];
  AtRest(&poses[0]);
  AtRest(&poses[1]);
  float* q = poses[1].bones[19].rotation;  // the left knee, a quarter about x
  const float h = 0.25f * 3.14159265f;
  const float turn[4] = {std::sin(h), 0, 0, std::cos(h)};
  const float r[4] = {turn[3] * q[0] + q[3] * turn[0] + turn[1] * q[2] - turn[2] * q[1],
                      turn[3] * q[1] + q[3] * turn[1] + turn[2] * q[0] - turn[0] * q[2],
                      turn[3] * q[2] + q[3] * turn[2] + turn[0] * q[1] - turn[1] * q[0],
                      turn[3] * q[3] - turn[0] * q[0] - turn[1] * q[1] - turn[2] * q[2]};
  for (int k = 0; k < 4; ++k) q[k] = r[k];
  MathVec3 binds[2];
  RMPLAYER_footBindPlaces(rest_, binds);
  const MathVec3 origin{0, 0, 0};
  MathMat4 transform{};
  for (int k = 0; k < 4; ++k) transform.m[k][k] = 1.0f;
  for (int k = 0; k < 3; ++k) transform.m[3][k] = kPlace[k];
  static float skinning[51][16];
  for (const Animation::PoseRecord& pose : poses) {
    Palette(pose, skinning);
    const int bones[2] = {21, 25};
    for (int f = 0; f < 2; ++f) {
      float want[3];
      Animation::BoneWorldTransform(pose.bones, bones[f], kPlace, nullptr, want, nullptr);
      const auto& skin = *reinterpret_cast<const MathMat4*>(skinning[bones[f]]);
      const MathVec3 g = RMPLAYER_footPoint(skin, binds[f], transform);
      EXPECT_NEAR(g.x, want[0], 1e-3f) << "bone " << bones[f];
      EXPECT_NEAR(g.y, want[1], 1e-3f) << "bone " << bones[f];
      EXPECT_NEAR(g.z, want[2], 1e-3f) << "bone " << bones[f];
      const MathVec3 column3 = RMPLAYER_footPoint(skin, origin, transform);
      EXPECT_GT(std::fabs(column3.x - want[0]) + std::fabs(column3.y - want[1]) + std::fabs(column3.z - want[2]), 1.0f)
          << "bone " << bones[f];
    }
  }
}

namespace {

// A generic head as the data step makes it (rmart heads), linked with the
// tests' white shape and its cap's triangles written beside it.
struct HeadArt {
  rmart::Outputs out;
  std::string folder;
  HeadArt() {
    const std::string source =
        "skins 0xFFF0C8A0 0xFFDDAA86 0xFFBE8A62 0xFF8F5E3C 0xFF5A3A26\n"
        "referee-skin 0xFFD8A882\ngame-face-skin 0xFFD2A07C\neyes 0xFF20201C\nlips 0xFF98524A\n"
        "hair-colours 0xFF141210 0xFF2E1C12 0xFF4E3220 0xFF7A5634 0xFFA88452 0xFFD8BC7C 0xFFECE0B8 0xFF8C2C14 "
        "0xFF6A2A1A 0xFFB85C24 0xFF8A8A86 0xFFDCDCD8 0xFF2A4C8C\n";
    std::string error;
    EXPECT_TRUE(rmart::Run(*rmart::FindCommand("heads"), source, "heads.txt", &out, &error)) << error;
    char dir[] = "/tmp/kivo_heads_XXXXXX";
    if (mkdtemp(dir)) folder = dir;
    for (const auto& [name, text] : out.tris) std::ofstream(folder + "/" + name) << text;
  }
  ~HeadArt() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  // The description of a head file, ready to link.
  std::string Description(const std::string& file) const {
    const auto it = out.texts.find(file + ".txt");
    if (it == out.texts.end()) return "";
    std::string t = it->second;
    for (size_t at; (at = t.find("head.shp")) != std::string::npos;) t.replace(at, 8, "white.shp");
    for (size_t at = 0; (at = t.find("triangles ", at)) != std::string::npos;) t.insert(at += 10, folder + "/");
    return t;
  }
};

}  // namespace

// A generic head drawn skinned over the body at rest sits where its bind
// mesh does, on the body's neck; its hair takes the colour of the hair page
// of the record's colour put over the head's "hr01", its cheek its face's
// skin.
TEST_F(FigureGlTest, AGenericHeadSitsOnTheBodyAndWearsItsHairColoursPage) {
  if (!SGR_getTexturePool()) ASSERT_TRUE(SGR_createTexturePool(0));
  HeadArt art;
  ASSERT_FALSE(art.folder.empty());
  // Face 3 (the third skin tone) with long hair.
  so::Linked head;
  std::string error;
  const std::string text = art.Description(rmart::HeadFileName(0, -3, 5));
  ASSERT_FALSE(text.empty());
  ASSERT_TRUE(so::LinkModels(text.c_str(), &head, &error)) << error;
  static float rest[51][16], identity[51][16];
  Animation::PoseRecord pose;
  AtRest(&pose);
  Palette(pose, rest);
  for (auto& m : identity)
    for (int k = 0; k < 16; ++k) m[k] = k % 5 == 0 ? 1.0f : 0.0f;
  // Close up: the head's middle 60 units in front of the camera.
  const float place[3] = {0.0f, -89.0f, -60.0f};
  std::vector<uint8_t> hairFile;
  auto draw = [&](const float palette[51][16], bool withBody, bool hairPage) {
    VORN::Matrix44 m;
    m.MakeTranslation(place[0], place[1], place[2]);
    SGRObject* o = SGR_createObject("fig");
    SGRModel* h = SGR_addLinkedModel(o, 1, 0, nullptr, head.Model("headhi"), "headhi", 0);
    EXPECT_NE(h, nullptr);
    std::vector<SGRModel*> instances{h};
    if (withBody) instances.push_back(SGR_addLinkedModel(o, 0, 0, nullptr, Model("figure_high"), "figure_high", 0));
    for (SGRModel* i : instances) {
      i->skinned = i->boneCount = 51;
      SGR_setModelMatrixVariable(i, &m.m[0][0]);
    }
    if (hairPage) {
      // The hair colours' pages as the data step writes them; hair colour
      // 7 (red) over the head's "hr01".
      const auto& pages = art.out.shapes.at("hair.fsh");
      const SGRPageFile file{pages.data(), pages.size()};
      SGRPageSet* set = SGR_createPageSet("hc", nullptr, 1, &file);
      EXPECT_NE(set, nullptr);
      if (set) SGR_addPageSet(o, set);
      RMPlayerRecord record{};
      record.nHairColourID = 7;
      EXPECT_TRUE(RMPLAYER_applyHair(o, record, 0, o));
    }
    SGR_setObjectMatrix(o, &m);
    SGR_setObjectBonePalette(o, palette);
    SGR_sortObjectModels(o);
    SGR_beginFrame(true);
    EXPECT_TRUE(SGR_updateObject(o));
    SGR_drawObjectGroup(o, 0);
    gpu::Picture p;
    EXPECT_EQ(gpu::ReadBackBuffer(SGR_state().target->GetGpuDevice(), &p), gpu::OK);
    SGR_endFrame();
    SGR_deleteObjects();
    return p;
  };
  const gpu::Picture skinned = draw(rest, false, false), bind = draw(identity, false, false);
  EXPECT_GT(LitCount(bind), 1000);
  EXPECT_EQ(Unmatched(skinned, bind), 0);
  EXPECT_EQ(Unmatched(bind, skinned), 0);

  const gpu::Picture white = draw(rest, true, false), red = draw(rest, true, true);
  if (const char* dir = std::getenv("KIVO_TEST_PNG_DIR")) gpu::WritePng(std::string(dir) + "/head_close.png", red, &error);
  // The crown (hair) and the left cheek (skin), facing the camera.
  int cx, cy, kx, ky;
  const float crown[3] = {place[0], place[1] + 96.5f, place[2] + 1.0f};
  const float cheek[3] = {place[0] + 3.8f, place[1] + 87.0f, place[2] + 5.5f};
  Pixel(crown, &cx, &cy);
  Pixel(cheek, &kx, &ky);
  const uint32_t litHair = white.Argb(cx, cy), hair = red.Argb(cx, cy), skin = red.Argb(kx, ky);
  ASSERT_NE(litHair & 0xFFFFFFu, 0u);
  // The hair: the page's red (0x8C2C14) times the light on the white page.
  const uint32_t want = 0xFF8C2C14;
  for (int shift : {0, 8, 16}) {
    const int l = static_cast<int>((litHair >> shift) & 0xFF), k = static_cast<int>((want >> shift) & 0xFF);
    EXPECT_NEAR(static_cast<int>((hair >> shift) & 0xFF), l * k / 255, 3) << "channel " << shift << std::hex << hair;
  }
  // The cheek: brown skin, red above green above blue, and no hair page in it.
  EXPECT_GT((skin >> 16) & 0xFF, (skin >> 8) & 0xFF) << std::hex << skin;
  EXPECT_GT((skin >> 8) & 0xFF, skin & 0xFF) << std::hex << skin;
  EXPECT_EQ(skin, white.Argb(kx, ky));
}

namespace {

// A 180-degree turn about y: the figure's back to the camera.
void BackToCamera(VORN::Matrix44* m) {
  m->m[0][0] = -1.0f;
  m->m[2][2] = -1.0f;
}

}  // namespace

// The figure's name and numbers as the match shows them: its home set holds
// the kit page and the digits of the kit's number colour, its "plr" set the
// blank and dirt pages and receives the name and number pages; the decals
// show them over the kit where the placement flags say, clear elsewhere.
// Seen from behind, the back number's digits (in the number colour) lie in
// the number's plate and the name's dark letters above it; with every flag
// off, or for a referee, neither shows. KIVO_TEST_PICTURES=DIR saves the
// pictures as PNG files to look at.
TEST_F(FigureGlTest, TheBackShowsTheNumberInItsColourAndTheNameAboveItByTheFlags) {
  if (!SGR_getTexturePool()) ASSERT_TRUE(SGR_createTexturePool(0));
  static float rest[51][16];
  Animation::PoseRecord pose;
  AtRest(&pose);
  Palette(pose, rest);
  constexpr uint32_t kNumberColour = 0xFFE02020;
  std::vector<uint8_t> kitFile, jnum, snum, dirt;
  std::string error;
  {
    uint32_t cells[rmart::RMART_KIT_CELLS];
    for (uint32_t& c : cells) c = 0xFFFFFFFF;
    std::vector<uint8_t> page;
    ASSERT_TRUE(rmart::KitPageShape(cells, "kt00", rmart::KitPageWord(100, 0, 0), &page, &error)) << error;
    kitFile = shapetool::WriteShapeFile({{"kt00", std::move(page)}});
  }
  ASSERT_TRUE(rmart::NumberPageShapes(7, kNumberColour, &jnum, &snum, &error)) << error;
  ASSERT_TRUE(rmart::DirtPageFile(&dirt, &error)) << error;

  struct Case {
    const char* what;
    int team;
    int32_t flags;  // every placement flag
    bool numberShown, nameShown;
  } cases[] = {
      {"a player with every flag", 0, 1, true, true},
      {"a player with none", 0, 0, false, false},
      {"the referee with every flag", 2, 1, false, false},
  };
  // The back number's plate (y 58..70 on the chest's back) and the name's
  // (y 71..75), both across the back's middle.
  // Nearer than the other tests' place, the back filling the picture.
  constexpr float kNear[3] = {0.0f, -66.0f, -120.0f};
  auto box = [&](float y0, float y1, float halfWidth, int* x0, int* py0, int* x1, int* py1) {
    const float a[3] = {kNear[0] - halfWidth, kNear[1] + y1, kNear[2] + 7.9f};
    const float b[3] = {kNear[0] + halfWidth, kNear[1] + y0, kNear[2] + 7.9f};
    Pixel(a, x0, py0);
    Pixel(b, x1, py1);
  };
  auto count = [](const gpu::Picture& p, int x0, int y0, int x1, int y1, bool (*test)(uint32_t)) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (x >= 0 && y >= 0 && x < static_cast<int>(p.width) && y < static_cast<int>(p.height)) n += test(p.Argb(x, y));
    return n;
  };
  // The number colour lit: red well above green and blue; the name's dark
  // letters on the white shirt.
  auto red = [](uint32_t c) {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 60 && r > 2 * g && r > 2 * b;
  };
  auto dark = [](uint32_t c) {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r + g + b < 60;
  };
  int nx0, ny0, nx1, ny1, mx0, my0, mx1, my1;
  box(58, 70, 6, &nx0, &ny0, &nx1, &ny1);
  box(71, 75, 8, &mx0, &my0, &mx1, &my1);
  for (const Case& c : cases) {
    RM_vars = RMVariableBlock{};
    KitRecord& kit = RM_vars.kit[0];
    kit.kitID = 100;
    kit.kitType = 0;
    kit.jerseyNumberColorID = 7;
    RMPlayerRecord& record = RM_vars.player[0];
    record.team = c.team;
    record.kitIndex = 0;
    record.nJerseyNumber = 10;
    std::snprintf(record.shirtName, sizeof record.shirtName, "%s", "Kowalski");
    for (int32_t& f : record.fontPlacement) f = c.flags;
    RMPLAYER_forgetNameTextures();
    RM::PlayerJerseyNumberCreator::Create();
    RM::PlayerJerseyNumberCreator::Inst()->CreateNumbers(0);
    VORN::Matrix44 m;
    m.MakeTranslation(kNear[0], kNear[1], kNear[2]);
    BackToCamera(&m);
    const gpu::Picture p = Draw(
        "figure_high", rest,
        [&](SGRObject* o) {
          const SGRPageFile kt0[2] = {{kitFile.data(), kitFile.size()}, {jnum.data(), jnum.size()}};
          const SGRPageFile plr{dirt.data(), dirt.size()};
          SGRPageSet* home = SGR_createPageSet("kt0", kitFile.data(), 2, kt0);
          SGRPageSet* own = SGR_createPageSet("plr", dirt.data(), 1, &plr);
          ASSERT_NE(home, nullptr);
          ASSERT_NE(own, nullptr);
          SGR_addPageSet(o, home);
          SGR_addPageSet(o, own);
          RMPLAYER_applyKit(o, record, 0);
          RMPLAYER_createNameTextures(o, &record);
          RMPLAYER_drawNameAndNumber(o, &record, 0, -1);
          RMPLAYER_allowDecalsClear(o);
          const char* dir = std::getenv("KIVO_TEST_PICTURES");
          const RMPlayerNamePages& pages = RMPLAYER_namePages(0);
          const SGRTextureRecord* shown[2] = {pages.name, pages.backNumber};
          for (int k = 0; dir && k < 2; ++k) {
            shapetool::Image im;
            if (shown[k] && shapetool::ShapeToImage(shown[k]->image, 0, &im, &error))
              shapetool::WritePng(std::string(dir) + "/page_" + std::to_string(&c - cases) + "_" + std::to_string(k) + ".png", im, &error);
          }
        },
        &m);
    RM::PlayerJerseyNumberCreator::Destroy();
    RMPLAYER_forgetNameTextures();
    if (const char* dir = std::getenv("KIVO_TEST_PICTURES")) {
      shapetool::Image im;
      im.width = static_cast<int>(p.width);
      im.height = static_cast<int>(p.height);
      for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) im.pixels.push_back(p.Argb(x, y) | 0xFF000000u);
      std::string name = std::string(dir) + "/figure_back_" + std::to_string(&c - cases) + ".png";
      EXPECT_TRUE(shapetool::WritePng(name, im, &error)) << error;
    }
    // The plates as projected from the bind places, with room for the
    // rest pose's small differences from them.
    constexpr int kSlack = 6;
    const int digits = count(p, nx0 - kSlack, ny0 - kSlack, nx1 + kSlack, ny1 + kSlack, red);
    const int letters = count(p, mx0 - kSlack, my0 - kSlack, mx1 + kSlack, my1 + kSlack, dark);
    EXPECT_EQ(digits > 40, c.numberShown) << c.what << ": " << digits << " number pixels";
    EXPECT_EQ(letters > 8, c.nameShown) << c.what << ": " << letters << " name pixels";
    // Nothing of the number colour outside its plate.
    EXPECT_EQ(count(p, 0, 0, static_cast<int>(p.width) - 1, static_cast<int>(p.height) - 1, red), digits) << c.what;
  }
  RM_vars = RMVariableBlock{};
}
