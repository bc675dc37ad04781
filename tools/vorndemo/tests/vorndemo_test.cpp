// The demo as a user runs it: on the recording device, and on a virtual X
// server through GL, saving its last frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/testing/runtool.h"
#include "os/testing/xvfb.h"
#include "tools/shapetool/png_io.h"

namespace {

TEST(VorndemoTest, RecordingDeviceDrawsEveryFrame) {
  int rc = 0;
  std::string png = ::testing::TempDir() + "vorndemo_null.png";
  std::string out = ostest::RunProgram("tools/vorndemo/vorndemo", "--null --frames 3 --size 64x48 --png " + png, &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("6 draws recorded"), std::string::npos) << out;
  shapetool::Image image;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &image, &error)) << error;
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.pixels[0], 0xFF202830u);  // the clear colour
  std::remove(png.c_str());
  ostest::RunProgram("tools/vorndemo/vorndemo", "--scene nowhere --null", &rc);
  EXPECT_EQ(rc, 2);
}

TEST(VorndemoTest, DeviceSceneOnGlSavesThePicture) {
  ostest::XvfbDisplay xvfb;
  std::string reason;
  if (!xvfb.Start(&reason)) GTEST_SKIP() << reason;
  int rc = 0;
  std::string png = ::testing::TempDir() + "vorndemo_gl.png";
  std::string out = ostest::RunProgram("tools/vorndemo/vorndemo", "--scene device --frames 20 --png " + png, &rc);
  ASSERT_EQ(rc, 0) << out;
  shapetool::Image image;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &image, &error)) << error;
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  auto at = [&](int x, int y) { return image.pixels[static_cast<size_t>(y) * 640 + x]; };
  EXPECT_EQ(at(5, 5), 0xFF202830u);  // background
  EXPECT_NE(at(320, 200), 0xFF202830u);  // the cube
  EXPECT_NE(at(320, 400), 0xFF202830u);  // the textured quad
  std::remove(png.c_str());
}

// The "stages" grid at 320x240 against the picture a developer looked at:
// every channel of every pixel within 2.
TEST(VorndemoTest, StagesSceneMatchesItsExpectedPicture) {
  ostest::XvfbDisplay xvfb;
  std::string reason;
  if (!xvfb.Start(&reason)) GTEST_SKIP() << reason;
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  shapetool::Image want;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(std::string(source) + "/tools/vorndemo/tests/stages_expected.png", &want, &error))
      << error;
  int rc = 0;
  std::string png = ::testing::TempDir() + "vorndemo_stages.png";
  std::string out =
      ostest::RunProgram("tools/vorndemo/vorndemo", "--scene stages --size 320x240 --frames 2 --png " + png, &rc);
  ASSERT_EQ(rc, 0) << out;
  shapetool::Image got;
  ASSERT_TRUE(shapetool::ReadPng(png, &got, &error)) << error;
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  size_t off = 0, first = 0;
  for (size_t i = 0; i < got.pixels.size(); ++i) {
    for (int shift : {24, 16, 8, 0}) {
      int d = static_cast<int>((got.pixels[i] >> shift) & 0xFF) - static_cast<int>((want.pixels[i] >> shift) & 0xFF);
      if (d > 2 || d < -2) {
        if (off++ == 0) first = i;
        break;
      }
    }
  }
  EXPECT_EQ(off, 0u) << "first at (" << first % got.width << ", " << first / got.width << ")";
  std::remove(png.c_str());
}

// The library opens the display itself: windowed frames go on after a lost
// device is restored; full screen is a desktop-sized window (the virtual
// screen's 640x480) around a smaller back buffer.
TEST(VorndemoTest, DisplaySceneResumesAfterALoss) {
  ostest::XvfbDisplay xvfb;
  std::string reason;
  if (!xvfb.Start(&reason)) GTEST_SKIP() << reason;
  int rc = 0;
  std::string png = ::testing::TempDir() + "vorndemo_display.png";
  std::string out = ostest::RunProgram("tools/vorndemo/vorndemo",
                                       "--scene display --mode 1 --frames 6 --lose-at 2 --png " + png, &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("device lost at frame 2"), std::string::npos) << out;
  EXPECT_NE(out.find("restored 1 time(s)"), std::string::npos) << out;
  shapetool::Image image;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &image, &error)) << error;
  ASSERT_EQ(image.width, 640);
  auto at = [&](int x, int y) { return image.pixels[static_cast<size_t>(y) * 640 + x]; };
  EXPECT_EQ(at(5, 5), 0xFF202830u);      // background
  EXPECT_NE(at(320, 200), 0xFF202830u);  // the cube
  std::remove(png.c_str());

  out = ostest::RunProgram("tools/vorndemo/vorndemo", "--scene display --mode 0 --size 320x240 --frames 3", &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("mode 0, 320x240 back buffer in a 640x480 window"), std::string::npos) << out;
}

// The data set's clip with its sound captured: after 61 frames of a
// sixtieth of a second the clip has shown about 30 frames, and the capture
// holds the clicks of key frames 0, 15 and 30 within a frame of 0, 500 and
// 1000 ms (the file arrives on the device thread, so the sound may start a
// little late).
TEST(VorndemoTest, VideoScenePlaysTheDataSetsClipWithItsSound) {
  ostest::XvfbDisplay xvfb;
  std::string reason;
  if (!xvfb.Start(&reason)) GTEST_SKIP() << reason;
  const char* binary = std::getenv("KIVO_BINARY_DIR");
  ASSERT_NE(binary, nullptr);
  int rc = 0;
  const std::string png = ::testing::TempDir() + "vorndemo_video.png";
  const std::string wav = ::testing::TempDir() + "vorndemo_video.wav";
  std::string out = ostest::RunProgram(
      "tools/vorndemo/vorndemo", "--scene video --clip " + std::string(binary) +
                                     "/data/movies/synth320.mad --frames 61 --png " + png + " --wav " + wav,
      &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("with its sound"), std::string::npos) << out;
  const size_t count = out.find(" frames of the clip shown");
  ASSERT_NE(count, std::string::npos) << out;
  const int shown = std::atoi(out.c_str() + out.rfind(' ', count - 1) + 1);
  EXPECT_GE(shown, 29) << out;
  EXPECT_LE(shown, 31) << out;
  shapetool::Image image;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &image, &error)) << error;
  ASSERT_EQ(image.width, 640);
  auto at = [&](int x, int y) { return image.pixels[static_cast<size_t>(y) * 640 + x]; };
  EXPECT_EQ(at(5, 5), 0xFF000000u);     // outside the 320 x 240 picture
  EXPECT_EQ(at(100, 300), 0xFF000000u);
  const uint32_t blue = at(160 + 297, 120 + 80);  // the last bar, 0 0 191
  EXPECT_LE(blue & 0xFFFF00u, 0x030300u) << std::hex << blue;
  EXPECT_NEAR(static_cast<int>(blue & 0xFF), 191, 3);
  std::FILE* f = std::fopen(wav.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes(1 << 16);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  ASSERT_GT(bytes.size(), 44u);
  std::vector<int> clicks;
  int quiet = 1000;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    const int v = static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8);
    if (std::abs(v) > 20000 && quiet >= 100) clicks.push_back(static_cast<int>(((i - 44) / 2 * 1000 + 11025) / 22050));
    quiet = std::abs(v) > 20000 ? 0 : quiet + 1;
  }
  ASSERT_EQ(clicks.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(clicks[k], 500 * k, 33) << k;
  std::remove(png.c_str());
  std::remove(wav.c_str());
}

// The game's own playback calls under widescreen, fit type 0: the clip
// between side bars 80 pixels wide, its last bar inside them.
TEST(VorndemoTest, SgsmVideoSceneLetterboxesTheClip) {
  ostest::XvfbDisplay xvfb;
  std::string reason;
  if (!xvfb.Start(&reason)) GTEST_SKIP() << reason;
  const char* binary = std::getenv("KIVO_BINARY_DIR");
  ASSERT_NE(binary, nullptr);
  int rc = 0;
  const std::string png = ::testing::TempDir() + "vorndemo_sgsmvideo.png";
  std::string out = ostest::RunProgram(
      "tools/vorndemo/vorndemo", "--scene sgsmvideo --clip " + std::string(binary) +
                                     "/data/movies/synth640.mad --frames 40 --fit 0 --widescreen --png " + png,
      &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("40 frames shown"), std::string::npos) << out;
  shapetool::Image image;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &image, &error)) << error;
  ASSERT_EQ(image.width, 640);
  auto at = [&](int x, int y) { return image.pixels[static_cast<size_t>(y) * 640 + x]; };
  for (int y : {5, 240, 475}) {
    EXPECT_EQ(at(40, y), 0xFF203890u) << y;
    EXPECT_EQ(at(600, y), 0xFF203890u) << y;
  }
  const uint32_t blue = at(80 + 597 * 3 / 4, 160);  // the last bar, 0 0 191
  EXPECT_LE(blue & 0xFFFF00u, 0x060600u) << std::hex << blue;
  EXPECT_NEAR(static_cast<int>(blue & 0xFF), 191, 6);
  std::remove(png.c_str());
}

}  // namespace
