// The video frame drawer on the GL device under a virtual X server: frames
// of the synthetic clip drawn at 640 x 480 through the textured batch, the
// colour bars checked against the colours the clip was made from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "os/gpu/readback.h"
#include "tools/madenc/synth.h"
#include "vorn/av/framedrawer.h"
#include "vorn/av/streamplayer.h"
#include "vorn/av/tests/clip_fixture.h"
#include "vorn/av/yuvconvert.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/tar.h"
#include "vorn/testing/gl_context_test.h"

// SDL's X11 video keeps a D-Bus connection that only SDL_Quit gives back.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr uint32_t kClear = 0xFF102030u;

class FrameDrawerGlTest : public VORN::testing::GlContextTest<FrameDrawerGlTest> {
 protected:
  void SetUp() override {
    // The library's TARs and the frame's texture shape live below 2 GiB.
    ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
    GlContextTest::SetUp();
    if (IsSkipped()) return;
    target_ = OpenTarget(640, 480, &port_);
    ASSERT_NE(target_, nullptr);
    port_->SetOrthographic(0, 1);
    port_->SetClearColour(kClear);
    void* b = VORN::Alloc(sizeof(VORN::ImmediateBatch), "test textured batch");
    batch_ = new (b) VORN::ImmediateBatch;
    ASSERT_TRUE(batch_->InitTextured());
    VORN::GeoPrimState s;
    s.SetCullEnable(false);
    s.SetTextureEnable(true);
    batch_->SetGeoPrimState(s);
  }
  void TearDown() override {
    delete player_;
    if (batch_) {
      batch_->Release();
      VORN::Free(batch_, sizeof(VORN::ImmediateBatch));
    }
    GlContextTest::TearDown();
  }

  // The first frame of a clip of `width` x `height`, and a drawer for it.
  AV::VideoFrameDrawer* Start(int width, int height, int kind) {
    avtest::ClipOptions o;
    o.width = width;
    o.height = height;
    o.frames = 2;
    o.audio = false;
    clip_ = avtest::MakeClip(o);
    block_ = AV::MemoryBlock{clip_.data(), static_cast<uint32_t>(clip_.size())};
    player_ = new AV::StreamPlayer(reinterpret_cast<const char*>(&block_), 0, 4u << 20, nullptr, 0, 0,
                                   AV::SOURCE_MEMORY, true);
    MAD_FRAME* first = player_->Update(1, 33);
    if (!first) return nullptr;
    target_->BeginFrame();
    port_->Begin();
    port_->Clear(1 | 2);
    return AV::VideoFrameDrawer::Create(player_->Decoder(), first, context_, target_, batch_, kind);
  }

  gpu::Picture Finish() {
    port_->End();
    gpu::Picture p;
    EXPECT_EQ(gpu::ReadBackBuffer(target_->GetGpuDevice(), &p), gpu::OK);
    target_->Present();
    // KIVO_AV_PNG=folder keeps the pictures for a person to look at.
    if (const char* folder = std::getenv("KIVO_AV_PNG")) {
      std::string error;
      gpu::WritePng(std::string(folder) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                        ".png",
                    p, &error);
    }
    return p;
  }

  VORN::RenderTarget* target_ = nullptr;
  VORN::ViewPort* port_ = nullptr;
  VORN::ImmediateBatch* batch_ = nullptr;
  AV::StreamPlayer* player_ = nullptr;
  std::vector<uint8_t> clip_;
  AV::MemoryBlock block_;
};

// The seven bars' centres at a third of the height (clear of the frame
// number above and the ball below), against the clip's own pixels.
void ExpectBars(const gpu::Picture& p, int x0, int y0, int width, int height, int tolerance) {
  const std::vector<uint32_t> source = madenc::SynthFrame(width, height, 0, 2);
  for (int bar = 0; bar < 7; ++bar) {
    const int x = (2 * bar + 1) * width / 14, y = height / 3;
    const uint32_t want = source[static_cast<size_t>(y) * width + x];
    const uint32_t got = p.Argb(static_cast<uint32_t>(x0 + x), static_cast<uint32_t>(y0 + y));
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      worst = std::max(worst,
                       std::abs(static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF)));
    }
    EXPECT_LE(worst, tolerance) << "bar " << bar << std::hex << " want 0x" << want << " got 0x" << got;
  }
}

TEST_F(FrameDrawerGlTest, AFullFrameShowsTheColourBarsWithinThreeLevels) {
  AV::VideoFrameDrawer* d = Start(640, 480, AV::OUTPUT_ARGB);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Renderer().shape->Width(), 1024);
  EXPECT_EQ(d->Renderer().shape->Height(), 512);
  EXPECT_EQ(VORN::TextureFormatOfShape(d->Renderer().shape), gpu::FMT_A8R8G8B8);
  const gpu::Picture p = Finish();
  ASSERT_EQ(p.width, 640u);
  ExpectBars(p, 0, 0, 640, 480, 3);
  delete d;
}

TEST_F(FrameDrawerGlTest, AQuarterFrameSitsCentredAndShowsOnlyItsPartOfThePowerOfTwoTexture) {
  AV::VideoFrameDrawer* d = Start(320, 240, AV::OUTPUT_ARGB);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(AV::TextureSide(320), 512);
  EXPECT_EQ(AV::TextureSide(240), 256);
  EXPECT_EQ(AV::TextureSide(256), 256);
  EXPECT_EQ(d->Renderer().shape->Width(), 512);
  EXPECT_EQ(d->Renderer().shape->Height(), 256);
  EXPECT_FLOAT_EQ(d->Renderer().x, 160.0f);
  EXPECT_FLOAT_EQ(d->Renderer().y, 120.0f);
  const gpu::Picture p = Finish();
  ExpectBars(p, 160, 120, 320, 240, 3);
  // The texture's unused part (coordinates past 0.625 and 0.9375) does not
  // show: the picture ends at the frame's edges.
  struct Probe {
    uint32_t x, y;
    bool inside;
  } probes[] = {{158, 200, false}, {162, 200, true},  {477, 200, true},  {482, 200, false},
                {300, 118, false}, {300, 122, true}, {300, 357, true}, {300, 362, false}};
  for (const Probe& q : probes) {
    EXPECT_EQ(p.Argb(q.x, q.y) != kClear, q.inside) << q.x << "," << q.y;
  }
  delete d;
}

TEST_F(FrameDrawerGlTest, PositionScaleAndTheSixteenBitKindsDrawThePicture) {
  for (int kind : {AV::OUTPUT_1555, AV::OUTPUT_565}) {
    SCOPED_TRACE(kind);
    AV::VideoFrameDrawer* d = Start(320, 240, kind);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(VORN::TextureFormatOfShape(d->Renderer().shape), 0u);
    // Redrawn doubled at the origin over the first drawing.
    port_->Clear(1 | 2);
    d->SetPosition(0, 0, 0);
    d->SetScale(2, 2);
    d->Redraw();
    const gpu::Picture p = Finish();
    // Five bits a channel and the dither: within 8 levels.
    ExpectBars(p, 0, 0, 640, 480, 8);
    delete d;
    delete player_;
    player_ = nullptr;
  }
}

}  // namespace
