// The card check: the table of known cards and the device's capabilities.
#include <string>

#include "render/sgr/tests/recording_renderer.h"
#include "render/sgr/texpool.h"

namespace {

std::string ModesOff() {
  std::string off;
  for (int i = 0; i < SGR_DISPLAYMODES; ++i) off += SGR_displayModes()[i].switchedOff ? '1' : '0';
  return off;
}

TEST(CardTable, RowsMatchWhenEveryKeywordOccursInTheDescription) {
  struct Case {
    const char* description;
    int rows;
    uint8_t vsyncAllowed, lowEnd, shadowsAllowed, halfSize;
    const char* modesOff;
  };
  const Case cases[] = {
      {"ATI RAGE FURY PRO", 2, 0, 1, 0, 1, "0000000000"},
      {"NVIDIA Quadro2 MXR", 1, 0, 0, 0, 0, "0000111111"},
      {"Intel(R) 82865G Graphics", 1, 0, 0, 1, 0, "0000100111"},
      // A later match rewrites every mode's byte: the 865's modes are back.
      {"Intel 865 with a Matrox G450", 2, 0, 1, 1, 0, "0000000000"},
      {"SiS Xabre 400", 1, 0, 0, 0, 0, "0000100001"},
      {"Rage XPERT 128", 1, 0, 1, 0, 1, "0000000000"},
      {"Radeon 9800 with no VE", 0, 1, 0, 1, 0, "0000000000"},  // "radeon ve" needs the space
      {"llvmpipe (LLVM 15.0.6, 256 bits)", 0, 1, 0, 1, 0, "0000000000"},
  };
  for (const Case& c : cases) {
    SGR_resetCardFlags();
    EXPECT_EQ(SGR_applyCardRows(c.description), c.rows) << c.description;
    const SGRCardFlags& f = SGR_cardFlags();
    EXPECT_EQ(f.vsyncAllowed, c.vsyncAllowed) << c.description;
    EXPECT_EQ(f.lowEndCard, c.lowEnd) << c.description;
    EXPECT_EQ(f.playerShadowsAllowed, c.shadowsAllowed) << c.description;
    EXPECT_EQ(f.halfSizeTextures, c.halfSize) << c.description;
    EXPECT_EQ(ModesOff(), c.modesOff) << c.description;
  }
  SGR_resetCardFlags();
}

class CardCheckTest : public RecordingRendererTest {
 protected:
  // The check alone, on an adapter with `facts` (no renderer running).
  void Check(const gpu::AdapterFacts& facts) {
    Stop();
    facts_ = facts;
    VORN::UseRecordingAdapter(&facts_);
    VORN::ForgetDeviceCaps(false);
    SGR_resetCardFlags();
    SGR_applyCardQuirks();
    VORN::UseRecordingAdapter(nullptr);
  }
};

// Without shaders the device still lights by irradiance forms, so the
// figures keep their irradiance lighting.
TEST_F(CardCheckTest, OurDeviceIsHardwareWithoutShadersAndShowsItsModes) {
  Check(gpu::DefaultFacts());
  const SGRCardFlags& f = SGR_cardFlags();
  EXPECT_EQ(f.hardwareDevice, 1);
  EXPECT_EQ(f.shaderCapable, 0);
  EXPECT_TRUE(SGR_state().pointLightsAllowed);
  EXPECT_EQ(f.stencilShadows, 1);
  EXPECT_EQ(f.dxt1Textures, 1);
  EXPECT_EQ(f.argbTextures, 1);
  EXPECT_EQ(SGR_mustUnpackTextures(), 0);
  EXPECT_EQ(SGR_mustConvert32BitTextures(), 0);
  for (int i = 0; i < SGR_DISPLAYMODES; ++i) EXPECT_EQ(SGR_displayModes()[i].available, 1) << i;
  EXPECT_EQ(f.vsyncAllowed, 1);
}

TEST_F(CardCheckTest, ModesAndTextureFormatsComeFromTheDeviceAndTheCardRows) {
  gpu::AdapterFacts facts = gpu::DefaultFacts();
  facts.modes = {{1024, 768, 60, gpu::FMT_X8R8G8B8}, {1600, 1200, 60, gpu::FMT_X8R8G8B8},
                 {800, 600, 60, gpu::FMT_R5G6B5}};
  facts.textureFormats = {gpu::FMT_R5G6B5, gpu::FMT_A4R4G4B4};
  std::snprintf(facts.identifier.description, sizeof facts.identifier.description, "SiS Xabre 600");
  facts.caps.maxActiveLights = 0;
  Check(facts);
  const SGRDisplayMode* m = SGR_displayModes();
  EXPECT_EQ(m[7].available, 1);  // 1024 x 768 x 32
  EXPECT_EQ(m[2].available, 0);  // 1024 x 768 x 16: not listed in format 23
  EXPECT_EQ(m[1].available, 1);  // 800 x 600 x 16
  EXPECT_EQ(m[9].available, 0);  // listed, but the Xabre row switches it off
  EXPECT_EQ(m[9].switchedOff, 1);
  const SGRCardFlags& f = SGR_cardFlags();
  EXPECT_EQ(f.dxt1Textures, 0);
  EXPECT_EQ(f.argbTextures, 0);
  EXPECT_EQ(SGR_mustUnpackTextures(), 1);
  EXPECT_EQ(SGR_mustConvert32BitTextures(), 1);
  EXPECT_EQ(f.noHardwareLights, 1);
  EXPECT_EQ(f.vsyncAllowed, 0);
}

TEST_F(CardCheckTest, WithoutCapabilitiesOnlyTheHardwareFlagChanges) {
  gpu::AdapterFacts facts = gpu::DefaultFacts();
  facts.refusedProcessing = 0xE0;  // no device can be made: no capability record
  Check(facts);
  SGRCardFlags expected;
  expected.hardwareDevice = 0;
  const SGRCardFlags& f = SGR_cardFlags();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f), sizeof f),
            std::string(reinterpret_cast<const char*>(&expected), sizeof expected));
  EXPECT_EQ(SGR_displayModes()[0].available, 0);
}

}  // namespace
