// Formats: each texture format the shape upload uses, loaded into a level
// and expanded to the colour the drawing samples.
#include <gtest/gtest.h>

#include <vector>

#include "os/gpu/format.h"
#include "os/gpu/recording.h"

namespace {

// Raw pixel bytes are loaded into managed texture levels on a recording device, and the tests
// check the expanded colours, the loads that are refused, and the pitches and offsets that locks
// return. Each test makes a texture from the fixture's device, works on its levels and releases
// what it took before TearDown drops the device and then the adapter. Every successful lock has to
// be paired with an unlock, because a level that is still locked refuses another lock.
class GpuFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter_ = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, gpu::DefaultFacts());
    gpu::PresentParameters pp{64, 64, gpu::FMT_X8R8G8B8, 1, 0, gpu::SWAPEFFECT_DISCARD, nullptr, 1, 1, gpu::FMT_D24S8, 0, 0, 0};
    ASSERT_EQ(adapter_->CreateDevice(0, gpu::DEVTYPE_HAL, nullptr, gpu::CREATE_MIXED_VERTEXPROCESSING, &pp, &device_),
              gpu::OK);
  }
  void TearDown() override {
    if (device_) device_->Release();
    adapter_->Release();
  }
  gpu::Adapter* adapter_ = nullptr;
  gpu::Device* device_ = nullptr;
};

TEST_F(GpuFormatTest, EachShapeFormatLoadsAndExpands) {
  gpu::PaletteEntry palette[256] = {};
  // The entry's order is red, green, blue, alpha, so the P8 case expects 0x280A141E: alpha 40 is
  // 0x28, followed by 10, 20 and 30.
  palette[7] = {10, 20, 30, 40};
  struct Case {
    uint32_t format;
    std::vector<uint8_t> pixel;  // one pixel (a whole block for DXT), bytes as stored
    uint32_t argb;               // the first pixel expanded
  };
  // Multi-byte pixels are stored low byte first: {0x00, 0xF8} is 0xF800, full red in R5G6B5.
  // Formats without alpha expand to opaque, and a four-bit 8 becomes 0x88. V8U8 shifts signed
  // bytes by 128, so 0 becomes 0x80 and 0xFF, which is -1, becomes 0x7F.
  const Case cases[] = {
      {gpu::FMT_R5G6B5, {0x00, 0xF8}, 0xFFFF0000},
      {gpu::FMT_A1R5G5B5, {0x00, 0x7C}, 0x00FF0000},
      {gpu::FMT_A4R4G4B4, {0x00, 0x8F}, 0x88FF0000},
      {gpu::FMT_A8R8G8B8, {0x33, 0x22, 0x11, 0x80}, 0x80112233},
      {gpu::FMT_R8G8B8, {0x33, 0x22, 0x11}, 0xFF112233},
      {gpu::FMT_A8, {0x5A}, 0x5A000000},
      {gpu::FMT_P8, {7}, 0x280A141E},
      {gpu::FMT_V8U8, {0x00, 0xFF}, 0xFF807F00},
      // c0 red, c1 blue, every pixel index 2: 5/8 red + 3/8 blue.
      {gpu::FMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0xAA, 0xAA, 0xAA, 0xAA}, 0xFF9F005F},
      {gpu::FMT_DXT3, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0xFFFF0000},
      {gpu::FMT_DXT5, {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0, 0, 0, 0}, 0x800000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    gpu::Texture* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, c.format, gpu::POOL_MANAGED, &texture), gpu::OK);
    gpu::Surface* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), gpu::OK);
    // The pitch comes from a read-only lock, as the shape upload learns it.
    gpu::LockedRect locked;
    ASSERT_EQ(level->LockRect(&locked, nullptr, gpu::LOCK_READONLY | gpu::LOCK_NOSYSLOCK), gpu::OK);
    uint32_t pitch = static_cast<uint32_t>(locked.pitch);
    level->UnlockRect();
    // Four rows of pitch bytes cover a 4x4 level in each format. For the block formats this is
    // more than the single row of blocks needs.
    std::vector<uint8_t> src(pitch * 4);
    bool block = c.pixel.size() >= 8 && c.format > 0xFFFF;
    // The pattern runs on across row ends, so the pitch must be a whole number of pixels. A row of
    // R8G8B8 is 4 x 3 = 12 bytes; padding that broke the multiple would shift the colours of later
    // rows.
    for (size_t i = 0; i < src.size(); ++i) src[i] = c.pixel[block ? i % c.pixel.size() : i % c.pixel.size()];
    ASSERT_EQ(gpu::LoadSurfaceFromMemory(level, src.data(), src.size(), c.format, pitch, nullptr), gpu::OK);
    uint32_t out[16];
    ASSERT_TRUE(gpu::ExpandToArgb(c.format, level->Bits(), level->Bytes(), level->Pitch(), 4, 4, palette, out));
    EXPECT_EQ(out[0], c.argb) << std::hex << out[0];
    // The last pixel lies in the last row and column, so a wrong pitch or block index shows here
    // even when the first pixel is right.
    EXPECT_EQ(out[15], c.argb) << std::hex << out[15];
    level->Release();
    texture->Release();
  }
}

TEST_F(GpuFormatTest, LoadsThatDoNotFitAreRefused) {
  gpu::Texture* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, gpu::FMT_R5G6B5, gpu::POOL_MANAGED, &texture), gpu::OK);
  gpu::Surface* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), gpu::OK);
  // A row is 8 pixels of 2 bytes, so pitch 16 over 8 rows needs exactly these 128 bytes. That
  // makes 127 bytes and pitch 15 the nearest values that must fail.
  std::vector<uint8_t> src(16 * 8);
  EXPECT_EQ(gpu::LoadSurfaceFromMemory(level, src.data(), src.size(), gpu::FMT_R5G6B5, 16, nullptr), gpu::OK);
  // Source one byte short, pitch below a row, another format.
  EXPECT_EQ(gpu::LoadSurfaceFromMemory(level, src.data(), src.size() - 1, gpu::FMT_R5G6B5, 16, nullptr),
            gpu::ERR_INVALIDCALL);
  EXPECT_EQ(gpu::LoadSurfaceFromMemory(level, src.data(), src.size(), gpu::FMT_R5G6B5, 15, nullptr),
            gpu::ERR_INVALIDCALL);
  // A4R4G4B4 also has 16 bits per pixel, so the sizes fit and only the differing format can cause
  // the refusal.
  EXPECT_EQ(gpu::LoadSurfaceFromMemory(level, src.data(), src.size(), gpu::FMT_A4R4G4B4, 16, nullptr),
            gpu::ERR_INVALIDCALL);
  level->Release();
  texture->Release();
}

TEST_F(GpuFormatTest, LockRangesAndMipLevels) {
  gpu::Texture* texture = nullptr;
  // A level count of 0 asks for the whole chain down to 1x1; a side that has reached 1 stays there
  // while the other goes on halving.
  ASSERT_EQ(device_->CreateTexture(16, 8, 0, 0, gpu::FMT_DXT1, gpu::POOL_MANAGED, &texture), gpu::OK);
  ASSERT_EQ(texture->GetLevelCount(), 5u);  // 16x8, 8x4, 4x2, 2x1, 1x1
  gpu::SurfaceDesc desc;
  ASSERT_EQ(texture->GetLevelDesc(2, &desc), gpu::OK);
  EXPECT_EQ(desc.width, 4u);
  EXPECT_EQ(desc.height, 2u);
  EXPECT_EQ(desc.size, 8u);  // one block
  EXPECT_EQ(texture->GetLevelDesc(5, &desc), gpu::ERR_INVALIDCALL);
  gpu::LockedRect locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), gpu::OK);
  EXPECT_EQ(locked.pitch, 32);  // a row of four blocks
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), gpu::ERR_INVALIDCALL);  // locked twice
  ASSERT_EQ(texture->UnlockRect(0), gpu::OK);
  // In turn: a right edge past the width of 16, a negative left edge, a left edge off the
  // four-pixel block grid, and an empty rectangle whose left equals its right.
  const gpu::Rect bad[] = {{0, 0, 17, 8}, {-1, 0, 4, 4}, {2, 0, 6, 4}, {4, 4, 4, 8}};
  // A refused lock must leave the level unlocked, or the valid rectangle after this loop would be
  // refused too.
  for (const gpu::Rect& r : bad) EXPECT_EQ(texture->LockRect(0, &locked, &r, 0), gpu::ERR_INVALIDCALL);
  gpu::Rect ok{4, 4, 8, 8};
  ASSERT_EQ(texture->LockRect(0, &locked, &ok, 0), gpu::OK);
  // Pixel (4, 4) is in the second block of the second block row: one row of 32 bytes plus one
  // block of 8.
  EXPECT_EQ(static_cast<uint8_t*>(locked.bits) - texture->LevelSurface(0)->Bits(), 32 + 8);
  texture->UnlockRect(0);
  texture->Release();
}

}  // namespace
