// The sketch pad drawn on the GL device under a virtual X server (Mesa's
// software rasteriser in CI) at 640x480: a dashed line's stretches and
// gaps, the shadow under a mark, and a picture of the three replay marks
// against one a person has looked at. With KIVO_TEST_PNG_DIR set, the
// pictures are kept there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "os/gpu/readback.h"
#include "presentation/standin_presentation.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/state.h"
#include "render/sgr/tests/gl_fixture.h"
#include "render/sketch/sketchpad.h"
#include "tools/shapetool/png_io.h"
#include "tools/shapetool/shapetool.h"
#include "vorn/gfx/matrix.h"

// SDL's X11 video keeps a D-Bus connection that only SDL_Quit gives back.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr uint32_t kBackground = 0xFF1A661Au;  // the clear colour below
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kWhiteShadow = 0xFF3F553Fu;

int Channel(uint32_t argb, int shift) { return static_cast<int>(argb >> shift & 0xFF); }
bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
  for (int shift : {16, 8, 0})
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  return true;
}

class SketchGlTest : public sgrtest::SgrGlTest {
 protected:
  SketchGlTest() : SgrGlTest(kWidth, kHeight) {}
  void SetUp() override {
    SgrGlTest::SetUp();
    if (SetUpStopped()) return;
    PRESENTATION_standinReset();
    PRESENTATION_standin().replayPlaying = true;
    SketchPad::Create();
  }
  void TearDown() override {
    SketchPad::Destroy();
    PRESENTATION_standinReset();
    SgrGlTest::TearDown();
  }
  // Inside a frame: a 60-degree camera `height` above the marks' plane
  // (50), looking down -z.
  static void Camera(float height) {
    SGR_setPerspective(60.0f, 20.0f, 17500.0f);
    VORN::Matrix44 view;
    view.MakeTranslation(0.0f, -50.0f - height, 0.0f);
    SGR_setViewMatrix(view);
  }
  // The pitch x at depth d that lands on screen x (normalised).
  static float PitchX(float screenX, float depth) { return screenX * depth / SGR_state().projection.m[0][0]; }
  // A frame: the marks added and advanced by `add`, then the pad drawn.
  template <typename Add>
  gpu::Picture Frame(Add add, const char* name) {
    SGR_setClearColour(0x1A / 255.0f, 0x66 / 255.0f, 0x1A / 255.0f);
    SGR_beginFrame(true);
    add(SketchPad::Instance());
    SketchPad::Render();
    const gpu::Picture p = Picture();
    SGR_endFrame();
    Keep(p, std::string(name) + ".png");
    return p;
  }
};

TEST_F(SketchGlTest, ADashedLineShowsThreeStretchesInFourAndItsShadowBelow) {
  constexpr float kDepth = 1000.0f;
  const gpu::Picture p = Frame(
      [](SketchPad* pad) {
        Camera(0.0f);  // the marks' plane on the screen's middle line
        pad->AddShape({3, 60, 0, PitchX(-0.8f, kDepth), -kDepth, PitchX(0.8f, kDepth), -kDepth});
        pad->Update(60);
        ASSERT_EQ(pad->Pen(0).segments, 40);
      },
      "sketch_dashes");
  // The line runs from x -0.767 (0.033 past its start) to 0.8 at y 0: row
  // 240. Segment k lies between points k and k + 1; the stretch after each
  // side swap (k = 3, 7, 11 ...) faces away and is not drawn.
  const float start = -0.8f + 0.033f, length = 1.6f - 0.033f;
  int drawn = 0, gaps = 0;
  for (int k = 2; k < 36; ++k) {
    const float x = start + (static_cast<float>(k) + 0.5f) / 40.0f * length;
    const uint32_t px = static_cast<uint32_t>((x + 1.0f) * kWidth / 2.0f);
    const uint32_t at = p.Argb(px, 240);
    if (k % 4 == 3) {
      EXPECT_TRUE(Near(at, kBackground)) << "gap " << k << " " << std::hex << at;
      EXPECT_TRUE(Near(p.Argb(px, 242), kBackground)) << "no shadow in gap " << k;
      ++gaps;
    } else {
      EXPECT_TRUE(Near(at, kWhite)) << "stretch " << k << " " << std::hex << at;
      ++drawn;
    }
  }
  EXPECT_EQ(drawn, 25);
  EXPECT_EQ(gaps, 9);

  // In a column of a stretch: the mark (white) and, 1.6 pixels lower, its
  // shadow in the darkened colour; nothing above the mark.
  const uint32_t column = static_cast<uint32_t>((start + 5.5f / 40.0f * length + 1.0f) * kWidth / 2.0f);
  float markRows = 0, markSum = 0, shadowRows = 0, shadowSum = 0;
  for (uint32_t y = 230; y < 250; ++y) {
    const uint32_t c = p.Argb(column, y);
    if (Near(c, kWhite)) {
      markRows += 1;
      markSum += static_cast<float>(y);
    } else if (Near(c, kWhiteShadow)) {
      shadowRows += 1;
      shadowSum += static_cast<float>(y);
    } else {
      EXPECT_TRUE(Near(c, kBackground)) << y << " " << std::hex << c;
    }
  }
  ASSERT_GT(markRows, 0);
  ASSERT_GT(shadowRows, 0);
  const float offset = shadowSum / shadowRows - markSum / markRows;
  EXPECT_GE(offset, 1.0f);
  EXPECT_LE(offset, 2.0f);
}

TEST_F(SketchGlTest, ArrowCircleAndDashedLineMatchTheLookedAtPicture) {
  const gpu::Picture p = Frame(
      [](SketchPad* pad) {
        Camera(300.0f);
        pad->AddShape({1, 60, 0, -500.0f, -1300.0f, 0.0f, 0.0f});          // circle round a player
        pad->AddShape({0, 60, 0, -500.0f, -1300.0f, 100.0f, -2400.0f});    // his run
        pad->AddShape({3, 60, 0, -1000.0f, -3000.0f, 1200.0f, -3000.0f});  // dashed pass line
        pad->AddShape({2, 60, 0, 250.0f, -1200.0f, 800.0f, -1600.0f});     // lofted arc
        ASSERT_EQ(pad->PensInUse(), 4);
        pad->Update(60);
        ASSERT_EQ(pad->PensInUse(), 5);  // the line's head
      },
      "sketch_marks");

  const char* source = std::getenv("KIVO_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  const std::string expected = std::string(source) + "/render/sketch/tests/data/sketch_marks.png";
  shapetool::Image want;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(expected, &want, &error)) << error;
  ASSERT_EQ(want.width, kWidth);
  ASSERT_EQ(want.height, kHeight);
  // Within 2/255 a channel; at most 0.1% of the pixels (edge rounding of
  // the software rasteriser) off by more.
  int off = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (!Near(p.Argb(static_cast<uint32_t>(x), static_cast<uint32_t>(y)),
                want.pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]))
        ++off;
  EXPECT_LE(off, kWidth * kHeight / 1000);
}

TEST_F(SketchGlTest, NothingIsDrawnOutsideAReplay) {
  PRESENTATION_standin().replayPlaying = false;
  const gpu::Picture p = Frame(
      [](SketchPad* pad) {
        Camera(300.0f);
        pad->AddShape({1, 60, 0, 0.0f, -700.0f, 0.0f, 0.0f});
        pad->Update(60);
      },
      "sketch_no_replay");
  for (uint32_t y = 0; y < kHeight; y += 7)
    for (uint32_t x = 0; x < kWidth; x += 7) ASSERT_TRUE(Near(p.Argb(x, y), kBackground)) << x << "," << y;
  EXPECT_EQ(SketchPad::Instance()->PensInUse(), 0);
}

}  // namespace
