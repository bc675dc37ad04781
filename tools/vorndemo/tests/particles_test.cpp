// The "particles" scene: on the recording device, the chimneys' puffs live
// their three seconds and no longer, with the pool never short; on a
// virtual X server at 320x240, smoke shows over each chimney, thick low and
// thin high, and the sky between the columns stays clear.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "os/gpu/device.h"
#include "os/testing/runtool.h"
#include "os/testing/xvfb.h"
#include "os/window.h"
#include "tools/shapetool/png_io.h"
#include "tools/vorndemo/particles_scene.h"
#include "tools/vorndemo/tests/picture_probe.h"
#include "vorn/gfx/particles.h"

namespace {

TEST(ParticlesSceneTest, PuffsExpireOnTime) {
  ASSERT_TRUE(os::InitVideo("dummy"));
  gpu::Adapter* adapter = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, gpu::DefaultFacts());
  ASSERT_NE(adapter, nullptr);
  gpu::PresentParameters pp{320, 240, gpu::FMT_X8R8G8B8, 1, 0, gpu::SWAPEFFECT_DISCARD, nullptr, 1, 1,
                            gpu::FMT_D24S8, 0, 0, 0};
  gpu::Device* device = nullptr;
  ASSERT_EQ(adapter->CreateDevice(0, gpu::DEVTYPE_HAL, nullptr, gpu::CREATE_MIXED_VERTEXPROCESSING, &pp, &device),
            gpu::OK);
  {
    std::unique_ptr<vorndemo::Scene> scene(vorndemo::MakeParticlesScene());
    ASSERT_TRUE(scene->Create(device));
    VORN::ParticleSystem* system = vorndemo::ParticlesOf(scene.get());
    ASSERT_NE(system, nullptr);
    const VORN::ParticleSystemExtension* x = system->Extension();
    // Every kSmokeEvery frames each chimney puffs; a puff lives 3 s.
    constexpr uint32_t kPerLifetime = static_cast<uint32_t>(vorndemo::kSmokeLifetime * 60) / vorndemo::kSmokeEvery;
    uint32_t puffed = 0;
    for (uint32_t frame = 0; frame < 600; ++frame) {
      if (frame % vorndemo::kSmokeEvery == 0) puffed += vorndemo::kSmokeChimneys;
      ASSERT_TRUE(scene->Draw(device, frame));
      device->Present(nullptr, nullptr, nullptr, nullptr);
      // Everything puffed so far lives until its three seconds are up.
      const uint32_t expected = x->Clock() < vorndemo::kSmokeLifetime ? puffed : 0;
      if (expected) {
        ASSERT_EQ(x->LiveCount(), expected) << "frame " << frame;
      }
      for (uint32_t i = 0; i < x->LiveCount(); ++i) {
        const VORN::Particle& p = x->Particles()[i];
        ASSERT_GT(x->Timeouts()[p.node].expiry, x->Clock()) << "frame " << frame;
        ASSERT_LT(x->Clock() - p.birth, vorndemo::kSmokeLifetime + 1e-4f) << "frame " << frame;
        ASSERT_GT(p.position[1], 0.0f);  // rising from the chimney top
      }
      if (frame >= 200) {
        // Steady: the puffs of the last three seconds, 44 or 45 batches as
        // the frame falls between two batches.
        ASSERT_GE(x->LiveCount(), vorndemo::kSmokeChimneys * (kPerLifetime - 1)) << "frame " << frame;
        ASSERT_LE(x->LiveCount(), vorndemo::kSmokeChimneys * kPerLifetime) << "frame " << frame;
      }
    }
  }
  device->Release();
  adapter->Release();
  os::ShutdownVideo();
}

TEST(ParticlesSceneTest, SmokeRisesThickAndThinsOut) {
  ostest::XvfbDisplay xvfb;
  std::string reason;
  if (!xvfb.Start(&reason)) GTEST_SKIP() << reason;
  constexpr int kW = 320, kH = 240;
  int rc = 0;
  const std::string png = ::testing::TempDir() + "vorndemo_particles.png";
  const std::string out =
      ostest::RunProgram("tools/vorndemo/vorndemo", "--scene particles --size 320x240 --frames 240 --png " + png, &rc);
  ASSERT_EQ(rc, 0) << out;
  shapetool::Image got;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &got, &error)) << error;
  ASSERT_EQ(got.width, kW);
  ASSERT_EQ(got.height, kH);
  // Brightness (red + green + blue) at a world point.
  auto light = [&](float x, float y) {
    const float p[3] = {x - vorndemo::kSmokeEye[0], y - vorndemo::kSmokeEye[1], -vorndemo::kSmokeEye[2]};
    int px = 0, py = 0;
    vorndemo::testing::ToPixel(vorndemo::kSmokeFov, kW, kH, p, &px, &py);
    const uint32_t c = got.pixels[static_cast<size_t>(py) * kW + px];
    return static_cast<int>((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF));
  };
  const int sky = static_cast<int>((vorndemo::kSmokeClear >> 16 & 0xFF) + (vorndemo::kSmokeClear >> 8 & 0xFF) +
                                   (vorndemo::kSmokeClear & 0xFF));
  for (float cx : vorndemo::kSmokeChimneyX) {
    SCOPED_TRACE(cx);
    const int low = light(cx, 0.4f), high = light(cx + 0.3f, 2.6f);
    EXPECT_GT(low, sky + 60) << "thick smoke just over the chimney";
    EXPECT_GT(high, sky) << "thin smoke high up";
    EXPECT_LT(high, low) << "the smoke fades as it rises";
  }
  EXPECT_EQ(light(-3.5f, 3.5f), sky) << "clear sky beside the columns";
  std::remove(png.c_str());
}

}  // namespace
