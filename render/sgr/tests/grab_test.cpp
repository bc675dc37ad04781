// Screen grabs and screenshots on the recording device: when a request is
// performed, the sizes that are refused before the back buffer is read, the
// copy and its opaque alpha by back-buffer format, the release, and
// screenshots saved by call and by the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/settings.h"
#include "platform/shape.h"
#include "render/sgr/grab.h"
#include "render/sgr/memory.h"
#include "render/sgr/tests/recording_renderer.h"
#include "render/sgr/texpool.h"
#include "tools/shapetool/png_io.h"
#include "vorn/gfx/tar.h"

namespace {

namespace fs = std::filesystem;

class ScreenGrabTest : public RecordingRendererTest {
 protected:
  void TearDown() override {
    SGR_releaseScreenGrab();
    RecordingRendererTest::TearDown();
  }
  // Starts on a windowed desktop of `format` (the back buffer takes it).
  void StartOn(uint32_t format) {
    gpu::AdapterFacts facts = gpu::DefaultFacts();
    facts.desktop.format = format;
    facts.renderTargetFormats.push_back(format);
    Start(facts);
  }
  // A frame cleared to `argb` whose end performs the pending grab.
  void ClearedFrame(uint32_t argb) {
    SGR_setClearColour(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f);
    SGR_beginFrame(true);
    SGR_requestScreenGrabSized(64, 32, 16);
    SGR_endFrame();
  }
};

TEST_F(ScreenGrabTest, ARequestIsPerformedOnceAtTheNextFrameBoundary) {
  SGR_requestScreenGrab();
  EXPECT_TRUE(SGR_isScreenGrabPending());
  EXPECT_EQ(SGR_getGrabTexture(), nullptr);
  const uint32_t textures = Count(gpu::Call::kCreateTexture);
  SGR_beginFrame(true);
  EXPECT_FALSE(SGR_isScreenGrabPending());
  VORN::TAR* grab = SGR_getGrabTexture();
  ASSERT_NE(grab, nullptr);
  SGR_endFrame();
  EXPECT_EQ(SGR_getGrabTexture(), grab);
  EXPECT_EQ(Count(gpu::Call::kCreateTexture), textures + 1);
  // The default size, in the back buffer's format.
  ASSERT_NE(SGR_getGrabShape(), nullptr);
  EXPECT_EQ(SGR_getGrabShape()->Width(), 256);
  EXPECT_EQ(SGR_getGrabShape()->Height(), 256);
  EXPECT_EQ(grab->GetShape(), SGR_getGrabShape());
  EXPECT_TRUE(SGR_isScreenGrabMade());

  // The next grab replaces it; the release leaves none.
  SGR_requestScreenGrabSized(128, 64, 32);
  SGR_beginFrame(true);
  SGR_endFrame();
  EXPECT_EQ(Count(gpu::Call::kCreateTexture), textures + 2);
  EXPECT_EQ(SGR_getGrabShape()->Width(), 128);
  EXPECT_EQ(SGR_getGrabShape()->Height(), 64);
  SGR_releaseScreenGrab();
  EXPECT_EQ(SGR_getGrabTexture(), nullptr);
  EXPECT_EQ(SGR_getGrabShape(), nullptr);
  EXPECT_FALSE(SGR_isScreenGrabMade());
}

TEST_F(ScreenGrabTest, SidesThatAreNotPowersOfTwoGiveNothingWithoutReadingTheBackBuffer) {
  SGR_beginFrame(true);
  SGR_endFrame();
  const struct {
    int width, height;
  } cases[] = {{300, 256}, {256, 300}, {0, 256}, {256, -64}, {3, 3}};
  for (const auto& c : cases) {
    // The back buffer's copy would be the one large allocation.
    const int32_t large = SGR_largeAllocationCount();
    SGR_requestScreenGrabSized(c.width, c.height, 16);
    SGR_beginFrame(true);
    SGR_endFrame();
    EXPECT_EQ(SGR_getGrabTexture(), nullptr) << c.width << "x" << c.height;
    EXPECT_FALSE(SGR_isScreenGrabMade()) << c.width << "x" << c.height;
    EXPECT_FALSE(SGR_isScreenGrabPending());
    EXPECT_EQ(SGR_largeAllocationCount(), large) << c.width << "x" << c.height;
  }
  // A good grab after a refused one is made as usual.
  SGR_requestScreenGrabSized(32, 32, 16);
  SGR_beginFrame(true);
  EXPECT_NE(SGR_getGrabTexture(), nullptr);
  EXPECT_GT(SGR_largeAllocationCount(), 0);
  SGR_endFrame();
}

// The grab holds the cleared back buffer scaled, with the alpha the format
// table makes opaque.
TEST_F(ScreenGrabTest, TheGrabCopiesTheBackBufferAndMakesItsAlphaOpaque) {
  // X1R5G5B5: the device cannot clear it, so every bit but the top one is
  // whatever was there: the top bit of every pixel is set.
  StartOn(gpu::FMT_X1R5G5B5);
  ASSERT_EQ(SGR_state().target->GetDevice().GetBackBufferFormat(), gpu::FMT_X1R5G5B5);
  ClearedFrame(0xFF000000u);
  const NuvelShape::Shape* grab = SGR_getGrabShape();
  ASSERT_NE(grab, nullptr);
  EXPECT_EQ(grab->Type(), SHAPE_1555);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(SHAPE_getpixel(grab, x, y, 0) & 0x8000u, 0x8000u) << x << "," << y;

  // R5G6B5: the cleared colour, nothing ORed in.
  StartOn(gpu::FMT_R5G6B5);
  ClearedFrame(0xFF3366CCu);
  grab = SGR_getGrabShape();
  ASSERT_NE(grab, nullptr);
  EXPECT_EQ(grab->Type(), SHAPE_565);
  const uint32_t packed = (0x33u >> 3) << 11 | (0x66u >> 2) << 5 | (0xCCu >> 3);
  for (int y = 0; y < 32; y += 7)
    for (int x = 0; x < 64; x += 9) ASSERT_EQ(SHAPE_getpixel(grab, x, y, 0), packed) << x << "," << y;

  // X8R8G8B8: the cleared colour with alpha 255.
  StartOn(gpu::FMT_X8R8G8B8);
  ClearedFrame(0xFF3366CCu);
  grab = SGR_getGrabShape();
  ASSERT_NE(grab, nullptr);
  EXPECT_EQ(grab->Type(), SHAPE_8888);
  for (int y = 0; y < 32; y += 7)
    for (int x = 0; x < 64; x += 9) ASSERT_EQ(SHAPE_getpixel(grab, x, y, 0), 0xFF3366CCu) << x << "," << y;
}

TEST_F(ScreenGrabTest, FreeingAllPagesReleasesTheGrab) {
  ASSERT_TRUE(SGR_createTexturePool(0));
  ClearedFrame(0xFF102030u);
  ASSERT_NE(SGR_getGrabTexture(), nullptr);
  SGR_freeAllPages();
  EXPECT_EQ(SGR_getGrabTexture(), nullptr);
  EXPECT_EQ(SGR_getGrabShape(), nullptr);
  EXPECT_FALSE(SGR_isScreenGrabMade());
  SGR_freeTexturePool();
}

class ScreenshotTest : public ScreenGrabTest {
 protected:
  void SetUp() override {
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    folder_ = fs::temp_directory_path() / ("sgr_screenshot_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    ScreenGrabTest::SetUp();
  }
  void TearDown() override {
    ScreenGrabTest::TearDown();
    SettingsStore::Instance()->Shutdown();
    fs::remove_all(folder_);
  }
  static uint32_t Pixel(const fs::path& png, int x, int y) {
    shapetool::Image image;
    std::string error;
    EXPECT_TRUE(shapetool::ReadPng(png.string(), &image, &error)) << error;
    if (image.pixels.empty()) return 0;
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    return image.pixels[static_cast<size_t>(y) * image.width + x];
  }
  fs::path folder_;
};

TEST_F(ScreenshotTest, ASavedScreenshotIsTheWholeBackBuffer) {
  StartOn(gpu::FMT_X8R8G8B8);
  ClearedFrame(0xFF3366CCu);
  const fs::path png = folder_ / "shot.png";
  ASSERT_TRUE(SGR_saveScreenshot(png.string().c_str()));
  EXPECT_EQ(Pixel(png, 0, 0) & 0xFFFFFF, 0x3366CCu);
  EXPECT_EQ(Pixel(png, 639, 479) & 0xFFFFFF, 0x3366CCu);
  // A path that cannot be written fails.
  EXPECT_FALSE(SGR_saveScreenshot((folder_ / "no" / "such" / "x.png").string().c_str()));
  EXPECT_FALSE(SGR_saveScreenshot(""));
}

// "SCREENSHOT_FRAME" 3 saves the third frame before its present (the
// fourth frame's clear colour never reaches the file).
TEST_F(ScreenshotTest, TheSettingsSaveTheAskedFrameBeforeItsPresent) {
  const fs::path png = folder_ / "third.png";
  Settings_SetInt("SCREENSHOT_FRAME", 3);
  SettingsStore::Instance()->SetString("SCREENSHOT_FILE", png.string().c_str());
  StartOn(gpu::FMT_X8R8G8B8);
  const uint32_t colours[4] = {0xFF100000u, 0xFF002000u, 0xFF000030u, 0xFF404040u};
  for (int frame = 0; frame < 4; ++frame) {
    ClearedFrame(colours[frame]);
    EXPECT_EQ(fs::exists(png), frame >= 2) << frame;
  }
  EXPECT_EQ(SGR_getGrabFrameCount(), 4);
  EXPECT_EQ(Pixel(png, 320, 240) & 0xFFFFFF, 0x000030u);
}

// Requests that cannot be kept say why on the standard output, and a long
// path (up to the 4095 bytes Linux allows) is kept whole.
TEST_F(ScreenshotTest, RequestsThatCannotBeKeptSayWhyAndLongPathsAreKept) {
  const std::string longPath = "/tmp/" + std::string(4090, 'p');  // 4095 bytes
  const std::string tooLong = longPath + "x";                      // 4096 bytes
  std::string ask;
  for (int frame = 1; frame <= 7; ++frame) ask += std::to_string(frame) + ":/tmp/shot" + std::to_string(frame) + ";";
  ask += "8:" + longPath + ";";       // the eighth, kept whole
  ask += "9:/tmp/ninth.png;";         // one too many
  ask += "-4:/tmp/negative.png;";     // no such frame
  ask += "10:" + tooLong + ";";       // past what a path can be
  ask += "11:;";                      // no path
  ask += "twelve";                    // not FRAME:PATH
  setenv("KIVO_FRAME_PNG", ask.c_str(), 1);
  testing::internal::CaptureStdout();
  SGR_initGrab();
  const std::string said = testing::internal::GetCapturedStdout();
  unsetenv("KIVO_FRAME_PNG");

  EXPECT_STREQ(SGR_framePngPath(7), "/tmp/shot7");
  EXPECT_EQ(std::string(SGR_framePngPath(8)), longPath);
  for (int dropped : {9, -4, 10, 11}) EXPECT_STREQ(SGR_framePngPath(dropped), "") << dropped;
  const char* reasons[] = {
      "'/tmp/ninth.png' of frame 9 dropped: 8 screenshots are asked for already",
      "'/tmp/negative.png' dropped: frame -4 is negative",
      "of frame 10 dropped: its path is 4096 bytes, more than 4095",
      "of frame 11 dropped: no path",
      "item 'twelve' dropped: not FRAME:PATH",
  };
  for (const char* reason : reasons) EXPECT_NE(said.find(reason), std::string::npos) << reason << "\n" << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 5) << said;
}

}  // namespace
