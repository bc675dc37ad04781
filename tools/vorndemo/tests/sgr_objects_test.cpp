// Scene objects drawn by the scene renderer with the render-method module's
// methods: the "sgr-objects" scene at 320x240 on a virtual X server against
// its expected picture (the two shadow quads darken the floor once where
// they overlap), its frames allocating nothing after the load (recording
// device), and on the GL device a face lit by light 0 alone, and a skinned
// box whose upper bone is moved, covering the corners that the processor's
// transform predicts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/gpu/readback.h"
#include "os/testing/gl_display.h"
#include "os/testing/runtool.h"
#include "os/testing/xvfb.h"
#include "platform/alloccount.h"
#include "platform/window.h"
#include "render/sgr/debug.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/lighting.h"
#include "render/sgr/memory.h"
#include "render/sgr/objects.h"
#include "render/sgr/quirks.h"
#include "render/rm/rmlight.h"
#include "tools/shapetool/png_io.h"
#include "tools/vorndemo/sgr_objects_scene.h"
#include "tools/vorndemo/tests/picture_probe.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/model.h"

namespace {

namespace so = vorndemo::sgrobjects;
using vorndemo::testing::Near;
using vorndemo::testing::ToPixel;

TEST(SgrObjectsScene, TheFrameMatchesItsPictureAndOverlappingShadowsDarkenOnce) {
  ostest::XvfbDisplay xvfb;
  std::string reason;
  if (!xvfb.Start(&reason)) GTEST_SKIP() << reason;
  const std::string png = ::testing::TempDir() + "vorndemo_sgr_objects.png";
  int rc = 0;
  const std::string out = ostest::RunProgram(
      "tools/vorndemo/vorndemo", "--scene sgr-objects --frames 2 --size 320x240 --png " + png, &rc);
  ASSERT_EQ(rc, 0) << out;
  shapetool::Image p;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &p, &error)) << error;
  std::remove(png.c_str());
  ASSERT_EQ(p.width, 320);
  ASSERT_EQ(p.height, 240);
  auto at = [&](float x, float y, float z) {
    const float q[3] = {x, y, z};
    int px, py;
    ToPixel(so::kFov, 320, 240, q, &px, &py);
    return p.pixels[static_cast<size_t>(py) * 320 + static_cast<size_t>(px)];
  };
  // The first object's place in the last frame (frame 1), as the scene
  // moves it; the first quad's centre and the second's.
  const float t = 1.0f / 60.0f, a = 0.2f * t - 0.35f;
  const float x0 = so::kRingRadius[0] * std::sin(a), z0 = -so::kRingRadius[0] * std::cos(a), y = so::kFloorY;
  const float c0[2] = {x0 + so::kShadowOffsets[0][0], z0 + so::kShadowOffsets[0][1]};
  const float c1[2] = {x0 + so::kShadowOffsets[1][0], z0 + so::kShadowOffsets[1][1]};
  const uint32_t single = at(c0[0] - 0.5f, y, c0[1] - 0.4f);
  const uint32_t overlap = at((c0[0] + c1[0]) / 2, y, (c0[1] + c1[1]) / 2);
  const uint32_t second = at(c1[0] + 0.5f, y, c1[1] + 0.4f);
  const uint32_t floor = at(x0 + 2.5f, y, z0 + 0.2f);
  EXPECT_TRUE(Near(overlap, single, 2)) << std::hex << overlap << " " << single;
  EXPECT_TRUE(Near(second, single, 2)) << std::hex << second << " " << single;
  EXPECT_LT((single >> 8) & 0xFF, ((floor >> 8) & 0xFF) - 20) << std::hex << single << " " << floor;

  // The frame as it was looked at (tools/vorndemo/tests/sgr_objects_expected.png).
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  shapetool::Image want;
  ASSERT_TRUE(
      shapetool::ReadPng(std::string(source) + "/tools/vorndemo/tests/sgr_objects_expected.png", &want, &error))
      << error;
  ASSERT_EQ(want.pixels.size(), p.pixels.size());
  size_t off = 0;
  for (size_t k = 0; k < p.pixels.size(); ++k) off += Near(p.pixels[k], want.pixels[k], 2) ? 0 : 1;
  EXPECT_EQ(off, 0u);
}

// The renderer started as the scene starts it, on the recording device or
// the display.
void StartRenderer(float width, float height, bool recording, gpu::AdapterFacts* facts) {
  *facts = gpu::DefaultFacts();
  VORN::UseRecordingAdapter(recording ? facts : nullptr);
  SGR_state() = SGRState{};
  SGR_resetCardFlags();
  SGR_resetDebugState();
  // The shell's card check: stencil shadows wanted, point lights off (the
  // device has no shaders), so models light through light blocks.
  SGR_applyCardQuirks();
  SGR_createPools();
  SGR_setWindowed(1);
  SGR_setVideoMode(width, height, 32, 32, 24, 1);
  SGR_init();
}

void StopRenderer() {
  SGR_deleteObjects();
  if (SGR_isInitialized()) SGR_shutdown();
  SGR_destroyPools();
  VORN::UseRecordingAdapter(nullptr);
}

TEST(SgrObjectsScene, FramesAfterTheLoadAllocateNothing) {
  ASSERT_TRUE(os::InitVideo("dummy"));
  gpu::AdapterFacts facts;
  StartRenderer(640, 480, true, &facts);
  ASSERT_TRUE(SGR_isInitialized());
  SGR_setPerspective(so::kFov, so::kNear, so::kFar);
  {
    so::World world;
    std::string error;
    ASSERT_TRUE(world.Load(&error)) << error;
    auto frame = [&](uint32_t n) {
      world.Move(n);
      SGR_beginFrame(true);
      world.Draw();
      SGR_endFrame();
    };
    // The first frames fill the device's call log (kept once grown).
    uint32_t n = 0;
    for (; n < 120; ++n) frame(n);
    const AllocCounts before = ALLOC_counts();
    for (; n < 720; ++n) frame(n);
    EXPECT_EQ(ALLOC_counts(), before);
  }
  StopRenderer();
  os::ShutdownVideo();
}

class SgrObjectsGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_.Start(); }
  static void TearDownTestSuite() { display_.Stop(); }
  void SetUp() override {
    if (!display_.reason().empty()) GTEST_SKIP() << display_.reason();
    StartRenderer(320, 240, false, &facts_);
    ASSERT_TRUE(SGR_isInitialized());
    ASSERT_NE(SGR_state().target->GetGpuDevice(), nullptr);
    SGR_setPerspective(so::kFov, so::kNear, so::kFar);
    SGR_setClearColour(0, 0, 0);
    std::string error;
    ASSERT_TRUE(so::LinkModule(&module_, &error)) << error;
  }
  void TearDown() override {
    models_.Release();
    module_.Release();
    StopRenderer();
    SGR_setLightingDefaults();
    os::FlushWindowMessages();
    WINDOW_resetstate();
  }
  gpu::Picture Picture() {
    gpu::Picture p;
    EXPECT_EQ(gpu::ReadBackBuffer(SGR_state().target->GetGpuDevice(), &p), gpu::OK);
    return p;
  }
  // The pixel of a camera-space point.
  static void Pixel(const float q[3], int* x, int* y) { ToPixel(so::kFov, 320, 240, q, x, y); }

  static inline ostest::GlDisplaySuite display_;
  gpu::AdapterFacts facts_;
  so::Linked module_, models_;
};

TEST_F(SgrObjectsGlTest, AFaceTowardsLightZeroTakesAmbientPlusLightZeroTimesTheTexel) {
  std::string error;
  ASSERT_TRUE(so::LinkModels("tar white whte 0 0\nshape whte white.shp\nmodel cube\n"
                             "  mesh cube lit_textured.img box 1 1 1 colour 0xFFFFFFFF texture white\nend\n",
                             &models_, &error))
      << error;
  // The cover shade is 0: the second colour set lights. Lights 1 and 2 dark.
  const float light0[4] = {0.5f, 0.3f, 0.2f, 1.0f}, dark[4] = {0, 0, 0, 1};
  SGR_setLightColour(1, 0, 0, light0);
  SGR_setLightColour(1, 1, 0, dark);
  SGR_setLightColour(1, 2, 0, dark);
  // The cube turned about z so that its +x face looks along light 0, left of
  // the camera so that the face is seen.
  const float* block = SGR_getDefaultLightBlock();
  const float d[3] = {block[0], block[4], block[8]};
  VORN::Matrix44 m;
  m.MakeTranslation(-2.5f, 0.0f, -6.0f);
  m.m[0][0] = d[0], m.m[0][1] = d[1];
  m.m[1][0] = -d[1], m.m[1][1] = d[0];
  SGRObject* o = SGR_createObject("cub");
  SGRModel* cube = SGR_addLinkedModel(o, 0, 0, nullptr, models_.Model("cube"), "cube", 0);
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(cube->lightingMode, 1);
  SGR_setModelMatrixVariable(cube, &m.m[0][0]);
  SGR_setObjectMatrix(o, &m);
  SGR_sortObjectModels(o);
  SGR_beginFrame(true);
  ASSERT_TRUE(SGR_updateObject(o));
  SGR_drawObjectGroup(o, 0);
  const gpu::Picture p = Picture();
  SGR_endFrame();
  const float face[3] = {-2.5f + 0.5f * d[0], 0.5f * d[1], -6.0f};
  int x, y;
  Pixel(face, &x, &y);
  const float ambient = 0.2f;
  const uint32_t want = 0xFF000000u | static_cast<uint32_t>(std::lround((ambient + light0[0]) * 255)) << 16 |
                        static_cast<uint32_t>(std::lround((ambient + light0[1]) * 255)) << 8 |
                        static_cast<uint32_t>(std::lround((ambient + light0[2]) * 255));
  EXPECT_TRUE(Near(p.Argb(x, y), want, 2)) << std::hex << p.Argb(x, y) << " for " << want;
}

TEST_F(SgrObjectsGlTest, ASkinnedBoxCoversTheCornersItsBonesPredict) {
  std::string error;
  ASSERT_TRUE(so::LinkModels("tar white whte 0 0\nshape whte white.shp\nmodel box\n"
                             "  mesh box skinned_lit_textured.img box 0.6 2 0.6 colour 0xFFFFFFFF texture white "
                             "skin 2\nend\n",
                             &models_, &error))
      << error;
  // Bone 0 stays; bone 1 (the upper half) moves 0.8 right and 0.3 up, in
  // the renderer's transposed form.
  float palette[2][16] = {};
  for (auto& bone : palette) bone[0] = bone[5] = bone[10] = bone[15] = 1.0f;
  palette[1][3] = 0.8f;
  palette[1][7] = 0.3f;
  VORN::Matrix44 m;
  m.MakeTranslation(0.0f, 0.0f, -6.0f);
  SGRObject* o = SGR_createObject("box");
  SGRModel* box = SGR_addLinkedModel(o, 0, 0, nullptr, models_.Model("box"), "box", 0);
  ASSERT_NE(box, nullptr);
  box->skinned = 2;
  box->boneCount = 2;
  SGR_setModelMatrixVariable(box, &m.m[0][0]);
  SGR_setObjectMatrix(o, &m);
  SGR_setObjectBonePalette(o, palette);
  SGR_sortObjectModels(o);
  SGR_beginFrame(true);
  ASSERT_TRUE(SGR_updateObject(o));
  SGR_drawObjectGroup(o, 0);
  const gpu::Picture p = Picture();
  SGR_endFrame();
  auto lit = [&](int x, int y) { return (p.Argb(x, y) & 0xFFFFFFu) != 0; };
  // The front face's corners (z = -5.7): the top ones moved by bone 1.
  struct Corner {
    float x, y;
    int inX, inY;  // towards the inside, in pixels
  };
  const Corner corners[] = {
      {-0.3f + 0.8f, 1.0f + 0.3f, 1, 1}, {0.3f + 0.8f, 1.0f + 0.3f, -1, 1},
      {-0.3f, -1.0f, 1, -1},             {0.3f, -1.0f, -1, -1},
  };
  for (const Corner& c : corners) {
    const float q[3] = {c.x, c.y, -5.7f};
    int x, y;
    Pixel(q, &x, &y);
    EXPECT_TRUE(lit(x + 2 * c.inX, y + 2 * c.inY)) << c.x << "," << c.y << " at " << x << "," << y;
    EXPECT_FALSE(lit(x - 2 * c.inX, y - 2 * c.inY)) << c.x << "," << c.y << " at " << x << "," << y;
  }
}

}  // namespace
