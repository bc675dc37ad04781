// The capability record: mode list, texture probe, card quirks, hardware
// processing decisions and which record GetDeviceCaps answers.
#include <gtest/gtest.h>

#include <cstring>

#include "os/gpu/recording.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/display.h"
#include "vorn/gfx/statecache.h"

namespace {

// A recording device (no window) on an adapter with the facts.
struct Rig {
  // The refused case is left to the caller: if CreateDevice fails, device stays null and the
  // destructor skips it.
  explicit Rig(const gpu::AdapterFacts& facts) {
    adapter = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, facts);
    gpu::PresentParameters pp{64, 48, gpu::FMT_X8R8G8B8, 1, 0, gpu::SWAPEFFECT_DISCARD, nullptr, 1, 0, 0, 0, 0, 0};
    adapter->CreateDevice(0, gpu::DEVTYPE_HAL, nullptr, gpu::CREATE_MIXED_VERTEXPROCESSING, &pp, &device);
  }
  ~Rig() {
    // The device goes before the adapter that created it.
    if (device) device->Release();
    adapter->Release();
  }
  gpu::Adapter* adapter = nullptr;
  gpu::Device* device = nullptr;
};

// The high half of cardId is the vendor and the low half the device: 0x10025157 gives vendor
// 0x1002 and device 0x5157.
gpu::AdapterFacts Card(uint32_t cardId) {
  gpu::AdapterFacts f = gpu::DefaultFacts();
  f.identifier.vendorId = cardId >> 16;
  f.identifier.deviceId = cardId & 0xFFFF;
  return f;
}

TEST(CapsRecordTest, ModesWidenTheirRefreshRangeAndStopAt256) {
  gpu::AdapterFacts f = gpu::DefaultFacts();
  // The modes at 75, 60 and 85 with equal size and format become one entry with the range 60 to
  // 85. The other size and the other format each get an entry, so five modes give three, in order
  // of first appearance.
  f.modes = {{640, 480, 75, 22}, {640, 480, 60, 22}, {800, 600, 60, 22}, {640, 480, 85, 22}, {640, 480, 70, 23}};
  {
    // The block releases the first device before a second one is made from the changed facts.
    Rig rig(f);
    VORN::CapabilityRecord* r = VORN::FillCapabilityRecord(rig.device, nullptr, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->modeCount, 3u);
    EXPECT_EQ(r->modes[0].valid, 1u);
    EXPECT_EQ(r->modes[0].width, 640u);
    EXPECT_EQ(r->modes[0].highestRefresh, 85u);
    EXPECT_EQ(r->modes[0].lowestRefresh, 60u);
    EXPECT_EQ(r->modes[2].format, 23u);
    EXPECT_EQ(r->currentMode.width, f.desktop.width);
  }
  f.modes.clear();
  // Every width is different, so nothing merges and only the limit can stop the list; the last
  // entry kept is the one with i = 255, width 895.
  for (uint32_t i = 0; i < 300; ++i) f.modes.push_back({640 + i, 480, 60, 22});
  Rig rig(f);
  VORN::CapabilityRecord* r = VORN::FillCapabilityRecord(rig.device, nullptr, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->modeCount, 256u);
  EXPECT_EQ(r->modes[255].width, 640u + 255u);
}

TEST(CapsRecordTest, IdentityTextureProbeAndFailureText) {
  Rig rig(Card(0x4B562005));
  VORN::CapabilityRecord* r = VORN::FillCapabilityRecord(rig.device, nullptr, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->valid, 1u);
  EXPECT_EQ(r->cardId, 0x4B562005u);
  EXPECT_STREQ(r->description, "null device");
  // A format keeps a fixed slot: one that is not taken leaves 0 there, and the others do not move
  // up.
  EXPECT_EQ(r->textureFormats[1], gpu::FMT_A8R8G8B8);
  EXPECT_EQ(r->textureFormats[24], gpu::FMT_DXT1);
  EXPECT_EQ(r->textureFormats[25], 0u);  // DXT2 is not taken
  EXPECT_EQ(r->textureFormats[12], gpu::FMT_P8);
  EXPECT_EQ(VORN::kTextureFormatOrder[22], 0x59565955u);  // "UYVY"

  // Filled beforehand, so the test sees the failure text replace it; the call further down shows
  // that a null text buffer is allowed.
  char text[64] = "x";
  EXPECT_EQ(VORN::FillCapabilityRecord(nullptr, text, sizeof text), nullptr);
  EXPECT_STREQ(text, "pDevice is NULL\n");
  EXPECT_EQ(VORN::FillCapabilityRecord(nullptr, nullptr, 0), nullptr);
}

TEST(CapsRecordTest, CardQuirks) {
  const gpu::Caps plain = gpu::DefaultCaps();
  const uint32_t wfog = gpu::RASTERCAPS_WFOG, table = gpu::RASTERCAPS_FOGTABLE;
  // Neighbouring ids pin the edges of the ranges: 0x10025040 keeps its caps while 0x10025041 loses
  // the fog bit, and 0x10DE00FF has no quirk while 0x10DE0100 has one.
  const struct {
    uint32_t card;
    uint32_t textures;
    uint32_t rasterCleared;
    bool noGuardBand;
    uint32_t quirks;
  } cases[] = {
      {0x121A0001, 1, 0, false, 0},
      {0x80867800, 1, 0, false, 0},
      {0x1002474F, 1, wfog, false, 0},
      {0x10025041, plain.maxSimultaneousTextures, wfog, false, 0},
      {0x100253FE, plain.maxSimultaneousTextures, wfog, false, 0},
      {0x10025144, plain.maxSimultaneousTextures, wfog | table, false, 0},
      {0x10025157, plain.maxSimultaneousTextures, wfog | table, false, 0},
      {0x53339102, plain.maxSimultaneousTextures, 0, true, 0},
      {0x10DE0100, plain.maxSimultaneousTextures, 0, false, VORN::QUIRK_NEGATED_FOG_RANGE},
      {0x10DE00FF, plain.maxSimultaneousTextures, 0, false, 0},
      {0x10025040, plain.maxSimultaneousTextures, 0, false, 0},
  };
  for (const auto& c : cases) {
    Rig rig(Card(c.card));
    VORN::CapabilityRecord* r = VORN::FillCapabilityRecord(rig.device, nullptr, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->caps.maxSimultaneousTextures, c.textures) << std::hex << c.card;
    // Compared with the defaults less the named bits, so clearing any other raster bit fails as
    // well.
    EXPECT_EQ(r->caps.rasterCaps, plain.rasterCaps & ~c.rasterCleared) << std::hex << c.card;
    EXPECT_EQ(r->caps.guardBandRight, c.noGuardBand ? 0.0f : plain.guardBandRight) << std::hex << c.card;
    EXPECT_EQ(r->caps.guardBandLeft, c.noGuardBand ? 0.0f : plain.guardBandLeft) << std::hex << c.card;
    EXPECT_EQ(r->quirks, c.quirks) << std::hex << c.card;
  }
}

TEST(CapsRecordTest, HardwareVertexShadersAndTransform) {
  const uint32_t all = gpu::DEVCAPS_HWRASTERIZATION | gpu::DEVCAPS_HWTRANSFORMANDLIGHT | gpu::DEVCAPS_PUREDEVICE;
  // `before` is the decision already in force when the case runs. It matters because a device
  // without the pure-device bit leaves the shader decision as it was, while the transform decision
  // is still made from its caps.
  const struct {
    uint32_t card, devCaps, shaderVersion;
    bool before, shaders, tnl;
  } cases[] = {
      {0x4B562005, all, 0xFFFE0101, false, true, true},
      {0x10025157, all, 0xFFFE0101, true, false, true},
      {0x10DE0171, all, 0xFFFE0101, true, false, true},
      {0x4B562005, all, 0xFFFE0000, true, false, true},
      // Without a pure device the earlier decision stands.
      {0x4B562005, all & ~gpu::DEVCAPS_PUREDEVICE, 0xFFFE0101, true, true, true},
      {0x4B562005, gpu::DEVCAPS_HWRASTERIZATION, 0xFFFE0101, false, false, false},
  };
  for (const auto& c : cases) {
    // Settle the earlier decision first.
    gpu::AdapterFacts before = Card(0x4B562005);
    before.caps.devCaps = all;
    // The card and its caps allow hardware shaders, so the shader version alone settles the
    // earlier decision: 0xFFFE0101 makes it true and 0 makes it false.
    before.caps.vertexShaderVersion = c.before ? 0xFFFE0101 : 0;
    {
      Rig rig(before);
      VORN::DecideHardwareProcessing(VORN::FillCapabilityRecord(rig.device, nullptr, 0));
      // Without this check a case whose earlier decision never took hold could pass for the wrong
      // reason.
      ASSERT_EQ(VORN::UseHardwareVertexShaders(), c.before);
    }
    gpu::AdapterFacts f = Card(c.card);
    f.caps.devCaps = c.devCaps;
    f.caps.vertexShaderVersion = c.shaderVersion;
    Rig rig(f);
    VORN::DecideHardwareProcessing(VORN::FillCapabilityRecord(rig.device, nullptr, 0));
    EXPECT_EQ(VORN::UseHardwareVertexShaders(), c.shaders) << std::hex << c.card << " " << c.devCaps;
    EXPECT_EQ(VORN::HasHardwareTnL(), c.tnl) << std::hex << c.card << " " << c.devCaps;
  }
  // The decisions outlive the rigs, so they are dropped here rather than left to the next test.
  VORN::ForgetDeviceCaps(true);
}

// Runs the library's own retrieval against a recording adapter. The records, the adapter choice,
// the settings and the window state all belong to the process, so both ends of a test reset what
// it relies on.
class GetDeviceCapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(os::InitVideo("dummy"));  // the retrieval's hidden window
    VORN::ForgetDeviceCaps(true);
    facts_ = gpu::DefaultFacts();
    // The adapter is given the address of a member, which stays valid until TearDown passes null.
    VORN::UseRecordingAdapter(&facts_);
    context_ = new VORN::Context;
  }
  void TearDown() override {
    context_->UnregisterSymbols();
    // The context goes while the recording adapter is still selected; only then is the choice
    // undone and the records forgotten.
    delete context_;
    VORN::UseRecordingAdapter(nullptr);
    VORN::ForgetDeviceCaps(true);
    Settings_SetInt("VIDEO_MEMORY_MB", 0);
    WINDOW_resetstate();
  }
  gpu::AdapterFacts facts_;
  VORN::Context* context_ = nullptr;
};

TEST_F(GetDeviceCapsTest, TheVideoMemoryIsAskedOnceAndIsAtLeast16MB) {
  // Before any retrieval the answer is -1, which cannot be mistaken for a size.
  EXPECT_EQ(VORN::GetVideoMemory(), -1);
  SettingsStore* settings = SettingsStore::Instance();
  // The store is shared by the process and may have been started by an earlier test, so it is
  // started only when needed.
  if (!settings->IsInitialised()) settings->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  // Below the minimum on purpose: 8 is raised to 16, and the answer is in bytes, 16 << 20.
  Settings_SetInt("VIDEO_MEMORY_MB", 8);
  ASSERT_TRUE(context_->Init());
  EXPECT_EQ(VORN::GetVideoMemory(), int64_t{16} << 20);
  // A later change of the setting has no effect, since the first answer is kept.
  Settings_SetInt("VIDEO_MEMORY_MB", 128);
  ASSERT_NE(VORN::GetDeviceCaps(), nullptr);
  EXPECT_EQ(VORN::GetVideoMemory(), int64_t{16} << 20);
}

TEST_F(GetDeviceCapsTest, WhichRecordAnswers) {
  // Full-screen retrieval by default.
  ASSERT_TRUE(context_->Init());
  EXPECT_NE(VORN::gFullScreenCaps, nullptr);
  EXPECT_EQ(VORN::gWindowedCaps, nullptr);
  // No target exists yet, so the record of the default retrieval answers.
  EXPECT_EQ(VORN::GetDeviceCaps(), VORN::gFullScreenCaps);
  EXPECT_EQ(VORN::gCurrentCaps, VORN::gFullScreenCaps);
  EXPECT_EQ(VORN::GetDevice(), nullptr);  // the throw-away device is gone
  EXPECT_EQ(VORN::GetMainWindow(), nullptr);

  // A windowed target's device: the windowed record.
  VORN::RenderTarget* target = context_->CreateRenderTarget();
  target->SetSize(320, 240);
  target->GetDevice().SetDisplayMode(1);
  ASSERT_EQ(target->Open(), 1);
  EXPECT_NE(VORN::gWindowedCaps, nullptr);
  EXPECT_EQ(VORN::GetDeviceCaps(), VORN::gWindowedCaps);
  // The display mode picks the record, and mode 7 has none, so the answer is null even though both
  // records exist. Mode 1 is put back for the steps below.
  target->GetDevice().SetDisplayMode(7);
  EXPECT_EQ(VORN::GetDeviceCaps(), nullptr);
  target->GetDevice().SetDisplayMode(1);

  // With the windowed flag a missing windowed record is retrieved windowed.
  VORN::gWindowedCaps = nullptr;
  context_->SetWindowedCaps();
  EXPECT_EQ(VORN::GetDeviceCaps(), VORN::gWindowedCaps);
  // Needed beside the equality above, which would also hold if both sides were null.
  EXPECT_NE(VORN::gWindowedCaps, nullptr);
  // The display is left as it was: the target's device, window and target.
  EXPECT_EQ(VORN::GetDevice(), target->GetGpuDevice());
  EXPECT_EQ(VORN::GetCurrentRenderTarget(), target);
  EXPECT_TRUE(os::IsAppWindow(VORN::GetMainWindow()));
  EXPECT_TRUE(VORN::LibraryOwnsWindow());
}

}  // namespace
