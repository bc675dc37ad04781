// 3-D grass on the recording device: the enable rule and the resources, the
// shells' heights and colours, the fades, the clip rule and the view's
// planes (the picture's own edges at every aspect), the texture's draws,
// the frame's one draw, and a failed allocation turning the grass off.
#include "render/atmos/grass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/alloccount.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "render/atmos/tests/look_along.h"
#include "render/rm/worldview.h"
#include "render/rmrand.h"
#include "render/sgr/debug.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/tests/recording_renderer.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/tar.h"

namespace {

class GrassTest : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    WV_state.pitchDims[0] = 6800.0f;
    WV_state.pitchDims[1] = 10500.0f;
    RMGRASS_state().enabled = 1;
    SGR_clearLog();
  }
  void TearDown() override {
    RMGRASS_purge(nullptr, nullptr);
    RMGRASS_state().enabled = 1;
    SettingsStore::Instance()->Shutdown();
    RecordingRendererTest::TearDown();
  }
  // Inside a frame: the view from `eye` along `forward`, 60 degrees across.
  static void View(const float eye[3], const float forward[3], float fov = 60.0f) {
    SGR_setPerspective(fov, 20.0f, 17500.0f);
    SGR_setViewMatrix(LookAlong(eye, forward));
  }
  // Draws of the frame: (primitive type, primitive count).
  std::vector<std::pair<uint64_t, uint64_t>> Draws(size_t from) const {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    const auto& log = rec_->Log();
    for (size_t i = from; i < log.size(); ++i)
      if (log[i].kind == gpu::Call::kDrawPrimitiveUP) out.push_back({log[i].args[0], log[i].args[1]});
    return out;
  }
};

TEST_F(GrassTest, TheEnableSettingDecidesAtEachInitAndAbsentKeepsTheFlag) {
  const struct {
    bool present;
    int value;
    int32_t before, want;
  } cases[] = {{false, 0, 1, 1}, {true, 1, 0, 1}, {true, 0, 1, 0}, {true, 2, 1, 0}, {false, 0, 0, 0}};
  for (const auto& c : cases) {
    RMGRASS_purge(nullptr, nullptr);
    SettingsStore::Instance()->Shutdown();
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    if (c.present) Settings_SetInt("RMGRASS_ENABLED", c.value);
    RMGRASS_state().enabled = c.before;
    RMGRASS_init(nullptr, nullptr);
    const RMGrass& g = RMGRASS_state();
    EXPECT_EQ(g.enabled, c.want) << c.present << " " << c.value;
    // Off: no texture, no resource, no batch.
    EXPECT_EQ(g.ready, c.want);
    EXPECT_EQ(g.texture != nullptr, c.want == 1);
    EXPECT_EQ(g.tar != nullptr, c.want == 1);
    EXPECT_EQ(g.batch != nullptr, c.want == 1);
  }
  // A second set-up gives the first one's resources back first.
  RMGRASS_purge(nullptr, nullptr);
  RMGRASS_state().enabled = 1;
  RMGRASS_init(nullptr, nullptr);
  const uint64_t free = MEM_totalfree(0);
  RMGRASS_init(nullptr, nullptr);
  EXPECT_EQ(MEM_totalfree(0), free);
  RMGRASS_purge(nullptr, nullptr);
  EXPECT_EQ(RMGRASS_state().texture, nullptr);
  EXPECT_EQ(RMGRASS_state().ready, 0);
}

TEST_F(GrassTest, TheSetUpSpansThePitchAndItsOuterBand) {
  RMGRASS_init(nullptr, nullptr);
  const RMGrass& g = RMGRASS_state();
  EXPECT_FLOAT_EQ(g.halfX, 3400.0f);
  EXPECT_FLOAT_EQ(g.halfZ, 5250.0f);
  EXPECT_FLOAT_EQ(g.outerX, 3740.0f);
  EXPECT_FLOAT_EQ(g.outerZ, 5880.0f);
  ASSERT_EQ(g.pitch.count, 4);
  const float want[4][4] = {{-3740, -5880, 0, 0}, {3740, -5880, 240, 0}, {3740, 5880, 240, 137.142853f},
                            {-3740, 5880, 0, 137.142853f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(g.pitch.v[i].x, want[i][0]) << i;
    EXPECT_FLOAT_EQ(g.pitch.v[i].z, want[i][1]) << i;
    EXPECT_FLOAT_EQ(g.pitch.v[i].u, want[i][2]) << i;
    EXPECT_FLOAT_EQ(g.pitch.v[i].v, want[i][3]) << i;
  }
  // The texture repeats: its resource wraps.
  EXPECT_EQ(g.tar->addressU, VORN::CM_WRAP);
  EXPECT_EQ(g.tar->addressV, VORN::CM_WRAP);
}

TEST_F(GrassTest, ShellsRiseAndFadeAndTheCoverShadeGreysThem) {
  const float heights[6] = {0.6f, 0.8f, 1.0f, 1.2f, 1.4f, 1.6f};
  const float alphas[6] = {0.891667f, 0.783333f, 0.675f, 0.566667f, 0.458333f, 0.35f};
  for (int s = 1; s <= 6; ++s) {
    const float t = static_cast<float>(s) / 6.0f;
    EXPECT_NEAR(RMGRASS_shellHeight(t), heights[s - 1], 1e-5f) << s;
    EXPECT_EQ(RMGRASS_shellColour(t, 1.0f, 0.0f) >> 24, static_cast<uint32_t>(alphas[s - 1] * 255.0f)) << s;
  }
  const struct {
    float t, fade, shade;
    uint32_t colour;
  } cases[] = {
      {0.0f, 1.0f, 0.0f, 0xFFFFFFFFu},  // full alpha, open sky: white
      {0.0f, 1.0f, 1.0f, 0xFF7F7F7Fu},  // in the stands' shade: grey 127
      {1.0f, 0.5f, 0.0f, 0x2CFFFFFFu},  // 0.35 x 0.5
      {0.5f, 1.0f - std::sqrt(2.0f), 0.0f, 0x00FFFFFFu},  // the outer corner: clamped to 0
      {0.0f, 2.0f, 0.5f, 0xFFBFBFBFu},  // above 1: clamped to 1
  };
  for (const auto& c : cases)
    EXPECT_EQ(RMGRASS_shellColour(c.t, c.fade, c.shade), c.colour) << c.t << " " << c.fade << " " << c.shade;
}

TEST_F(GrassTest, FadeFollowsDepthAndDiesTowardsTheOuterEdge) {
  RMGRASS_init(nullptr, nullptr);
  const struct {
    float x, z, depth, fade;
  } cases[] = {
      {0, 0, -5, 1.0f},     {0, 0, 0, 1.0f},        {0, 0, 326, 0.5f},
      {0, 0, 619.4f, 0.05f}, {0, 0, 652, 0.0f},     {0, 0, 900, 0.0f},
      {3400, 5250, 0, 1.0f},  // on the corner flag: not beyond the lines
      {3570, 0, 0, 0.5f},     // half way across the band beyond the touch line
      {0, -5565, 326, 0.25f},  // half way beyond the goal line, half faded by depth
      {-3740, 5880, 0, 1.0f - std::sqrt(2.0f)},
  };
  for (const auto& c : cases) EXPECT_NEAR(RMGRASS_fade(c.x, c.z, c.depth), c.fade, 1e-5f) << c.x << "," << c.z << " " << c.depth;
}

// A square from (x0, z0) to (x1, z1) with u = x and v = z.
RMGrassPolygon Square(float x0, float z0, float x1, float z1) {
  RMGrassPolygon p;
  const float corners[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
  for (int i = 0; i < 4; ++i) p.v[i] = {corners[i][0], corners[i][1], corners[i][0], corners[i][1], 0.0f};
  p.count = 4;
  return p;
}

TEST_F(GrassTest, ClippingKeepsTheInsideAndCutsAtTheCrossing) {
  const RMGrassPlane keepBelowZero = {{1, 0, 0}, 0};  // inside: x < 0.01
  const RMGrassPlane diagonal = {{0.70710677f, 0, 0.70710677f}, 0.5f};
  const struct {
    const char* what;
    RMGrassPolygon in;
    RMGrassPlane plane;
    std::vector<std::pair<float, float>> want;  // (x, z) in order
  } cases[] = {
      {"inside", Square(-2, -1, -1, 1), keepBelowZero, {{-1, 1}, {-2, -1}, {-1, -1}, {-2, 1}}},
      {"outside", Square(1, -1, 2, 1), keepBelowZero, {}},
      {"across", Square(-1, -1, 1, 1), keepBelowZero, {{-1, 1}, {-1, -1}, {0, -1}, {0, 1}}},
      // A corner cut off: five corners.
      {"corner", Square(-1, -1, 1, 1), diagonal,
       {{-1, 1}, {-1, -1}, {1, -1}, {1, -0.29289323f}, {-0.29289323f, 1}}},
      // Within the margin outside still counts as inside.
      {"margin", Square(-1, -1, 0.005f, 1), keepBelowZero, {{-1, 1}, {-1, -1}, {0.005f, -1}, {0.005f, 1}}},
  };
  for (const auto& c : cases) {
    RMGrassPolygon out;
    RMGRASS_clip(c.in, c.plane, &out);
    ASSERT_EQ(out.count, static_cast<int>(c.want.size())) << c.what;
    // The result's corners as a set in cyclic order: find the first.
    for (int i = 0; i < out.count; ++i) {
      bool found = false;
      for (const auto& w : c.want) found = found || (std::fabs(out.v[i].x - w.first) < 1e-4f && std::fabs(out.v[i].z - w.second) < 1e-4f);
      EXPECT_TRUE(found) << c.what << " corner " << i << " (" << out.v[i].x << ", " << out.v[i].z << ")";
      // The texture coordinate follows the position.
      EXPECT_NEAR(out.v[i].u, out.v[i].x, 1e-4f) << c.what;
      EXPECT_NEAR(out.v[i].v, out.v[i].z, 1e-4f) << c.what;
    }
  }
}

// The clipped pitch, drawn from a low camera at several aspects and fields
// of view, lies inside the picture, and its corners that the view's sides
// made lie on the picture's edges.
TEST_F(GrassTest, TheSidePlanesAreThePicturesEdgesAtEveryAspect) {
  RMGRASS_init(nullptr, nullptr);
  const struct {
    bool widescreen;
    float fov;
  } cases[] = {{false, 60.0f}, {true, 60.0f}, {false, 25.0f}, {true, 90.0f}};
  for (const auto& c : cases) {
    SGR_setWidescreen(c.widescreen);
    SGR_beginFrame(true);
    const float eye[3] = {-200.0f, 40.0f, -1500.0f}, forward[3] = {0.3f, -0.12f, 1.0f};
    View(eye, forward, c.fov);
    RMGRASS_render(nullptr, nullptr);
    const RMGrassPolygon& p = RMGRASS_state().drawn;
    ASSERT_GE(p.count, 3) << c.fov;
    const float w = SGR_getScreenWidth(), h = SGR_getScreenHeight();
    int onEdge = 0;
    for (int i = 0; i < p.count; ++i) {
      // On the ground or at the top shell's height, the corner lies in the
      // picture; the corners the sides made lie on its edge at one of them.
      bool inside = false, edge = false;
      for (float y : {0.0f, RMGRASS_shellHeight(1.0f)}) {
        const float at[3] = {p.v[i].x, y, p.v[i].z};
        float screen[4];
        SGR_projectToScreen(at, screen, 1);
        const float sx = screen[0] / screen[3], sy = screen[1] / screen[3];
        inside = inside || (sx > -1.5f && sx < w + 1.5f && sy > -1.5f && sy < h + 1.5f);
        edge = edge || std::fabs(sx) < 1.5f || std::fabs(sx - w) < 1.5f || std::fabs(sy - h) < 1.5f;
      }
      EXPECT_TRUE(inside) << c.widescreen << " " << c.fov << " vertex " << i;
      onEdge += edge;
    }
    // The near corners where the ground meets the picture's bottom and sides.
    EXPECT_GE(onEdge, 2) << c.widescreen << " " << c.fov;
    SGR_endFrame();
  }
  SGR_setWidescreen(false);
}

TEST_F(GrassTest, AFrameIsOneDrawOfSixShellsAndNoneWhereNothingIsNearOrSeen) {
  RMGRASS_init(nullptr, nullptr);
  const struct {
    const char* what;
    float eye[3], forward[3];
    bool drawn;
  } cases[] = {
      {"low over the pitch", {0, 30, 0}, {0, -0.2f, 1}, true},
      {"at the sky", {0, 30, 0}, {0, 1, 0.2f}, false},
      {"from far above", {0, 700, 0}, {0, -1, 0.01f}, false},  // every point beyond 619.4
      {"away from the pitch", {0, 30, -7000}, {0, -0.05f, -1}, false},
  };
  for (const auto& c : cases) {
    SGR_beginFrame(true);
    View(c.eye, c.forward);
    const size_t from = rec_->Log().size();
    const AllocCounts before = ALLOC_counts();
    RMGRASS_render(nullptr, nullptr);
    EXPECT_EQ(ALLOC_counts(), before) << c.what;
    const auto draws = Draws(from);
    const int n = RMGRASS_state().drawn.count;
    if (c.drawn) {
      ASSERT_EQ(draws.size(), 1u) << c.what;
      EXPECT_EQ(draws[0].first, 4u) << c.what;  // triangle list
      EXPECT_EQ(draws[0].second, static_cast<uint64_t>(6 * (n - 2))) << c.what;
      int visible = 0;
      for (int i = 0; i < n; ++i) visible += RMGRASS_state().drawn.v[i].fade > 0.05f;
      EXPECT_GT(visible, 0);
    } else {
      EXPECT_TRUE(draws.empty()) << c.what;
    }
    SGR_endFrame();
  }
}

TEST_F(GrassTest, TheTextureIsTheRenderGeneratorsDrawsInGrassColours) {
  const int side = RMGRASS_constants.textureSize;
  auto make = [side](uint32_t seed) {
    NuvelShape::Shape* shape = SHAPE_create(side, side, 8888, 0, 0, 0, 0, 0);
    RMRAND_seed(seed);
    RMGRASS_buildTexture(shape);
    std::vector<uint32_t> texels;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) texels.push_back(SHAPE_getpixel(shape, x, y, 0));
    SHAPE_free(shape);
    return texels;
  };
  RMRAND_seed(5);
  const std::vector<uint32_t> a = make(77), b = make(77), c = make(78);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // 5898 draws over 16384 texels: later draws replace earlier ones.
  int painted = 0;
  for (uint32_t t : a) {
    if (t == 0) continue;
    ++painted;
    const int alpha = t >> 24, red = t >> 16 & 0xFF, green = t >> 8 & 0xFF, blue = t & 0xFF;
    // base +- half the spread: alpha 0.5 +- 0.15, red 0.13 +- 0.075,
    // green 0.369 +- 0.1, blue 0.11 +- 0.05 (a byte either side for rounding).
    ASSERT_GE(alpha, 89);
    ASSERT_LE(alpha, 167);
    ASSERT_GE(red, 13);
    ASSERT_LE(red, 53);
    ASSERT_GE(green, 68);
    ASSERT_LE(green, 121);
    ASSERT_GE(blue, 14);
    ASSERT_LE(blue, 42);
  }
  EXPECT_GT(painted, 4000);
  EXPECT_LE(painted, 5898);
}

// The batch's or the texture resource's memory refused: no grass for the
// scene, one line in the log, nothing left held, and the next scene tries
// again.
void* RefuseTagged(uint32_t size, const char* tag);
const char* g_refused = nullptr;
void* RefuseTagged(uint32_t size, const char* tag) {
  if (tag && g_refused && std::strcmp(tag, g_refused) == 0) return nullptr;
  return MEM_alloc(tag ? tag : "VORN", size, 0);
}

TEST_F(GrassTest, AFailedAllocationLeavesTheSceneWithoutGrassAndSaysSoOnce) {
  // The device makes its first texture's lasting records once: a whole set-up
  // and purge first, so what follows measures the grass alone.
  RMGRASS_init(nullptr, nullptr);
  for (const char* tag : {"VORN::ImmediateBatch vertices", "VORN::TAR new"}) {
    RMGRASS_purge(nullptr, nullptr);
    SGR_clearLog();
    const uint64_t free = MEM_totalfree(0);
    g_refused = tag;
    VORN::SetAllocFunction(RefuseTagged);
    RMGRASS_init(nullptr, nullptr);
    ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
    g_refused = nullptr;
    const RMGrass& g = RMGRASS_state();
    EXPECT_EQ(g.ready, 0) << tag;
    EXPECT_EQ(g.enabled, 1) << tag;
    EXPECT_EQ(g.texture, nullptr) << tag;
    EXPECT_EQ(MEM_totalfree(0), free) << tag;
    int lines = 0;
    for (int i = 0; i < SGR_getLogLineCount(); ++i)
      lines += std::string(SGR_getLogLine(i)).find("RMGrass: no grass") != std::string::npos;
    EXPECT_EQ(lines, 1) << tag;
    SGR_beginFrame(true);
    const size_t from = rec_->Log().size();
    RMGRASS_render(nullptr, nullptr);
    EXPECT_TRUE(Draws(from).empty()) << tag;
    SGR_endFrame();
    RMGRASS_init(nullptr, nullptr);
    EXPECT_EQ(RMGRASS_state().ready, 1) << tag;
  }
}

}  // namespace
