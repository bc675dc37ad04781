// Shader constants, the texture factor's packing and lighting switched off,
// on the recording device.
#include <cmath>
#include <cstring>
#include <limits>

#include "vorn/gfx/caps.h"
#include "vorn/gfx/tests/pcode_ops_fixture.h"

namespace {

using ShaderConstantsTest = PcodeOpsTest;
using TextureFactorTest = PcodeOpsTest;
using LightingTest = PcodeOpsTest;

float g_matrix[16];
float g_floats[12];

TEST_F(ShaderConstantsTest, RegistersFromTheVariablesDataMatricesTransposed) {
  for (int i = 0; i < 16; ++i) g_matrix[i] = static_cast<float>(i + 1);
  for (int i = 0; i < 12; ++i) g_floats[i] = 100.0f + static_cast<float>(i);
  // Known zeros first, so that a register an op should leave alone can be told from one it wrote.
  for (int r = 0; r < 24; ++r) {
    const float zero[4] = {};
    device_->SetVertexShaderConstant(r, zero, 1);
    device_->SetPixelShaderConstant(r % 8, zero, 1);
  }
  // The program names no variables: ops 2, 12, 70 and 72 take variables 1 to 4 in that order. A
  // changed order of ops needs a changed order here.
  prim_->vars[1] = {3, g_floats};
  prim_->vars[2] = {1, g_matrix};
  prim_->vars[3] = {1, g_matrix};
  prim_->vars[4] = {2, g_floats};
  // Op 2 with 6 floats: 6 / 4 = one register; op 12 and op 70 the
  // transpose; op 72 two registers.
  Run(Method({Op(69, 2), 1, Op(0, 1), Op(2, 3), 10, 6, Op(12, 2), 4, Op(70, 2), 0, Op(72, 3), 4, 8, Op(16, 1), 0,
              0}));

  float vs[24][4], ps[8][4];
  ASSERT_EQ(device_->GetVertexShaderConstant(0, vs, 24), gpu::OK);
  ASSERT_EQ(device_->GetPixelShaderConstant(0, ps, 8), gpu::OK);
  EXPECT_EQ(std::memcmp(vs[10], g_floats, 16), 0);
  EXPECT_EQ(vs[11][0], 0.0f) << "w2 6 uploads one register";
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Register 4 gets elements 0, 4, 8 and 12 of the matrix, the values 1, 5, 9 and 13.
      EXPECT_EQ(vs[4 + r][c], g_matrix[c * 4 + r]) << r << "," << c;
      EXPECT_EQ(ps[r][c], g_matrix[c * 4 + r]) << r << "," << c;
    }
  }
  // Two registers are 8 floats, or 32 bytes; the zero in register 6 shows that the upload ends
  // there.
  EXPECT_EQ(std::memcmp(ps[4], g_floats, 32), 0);
  EXPECT_EQ(ps[6][0], 0.0f);
}

// Scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F, 0.3 gives 76.5 and so 0x4C.
// Alpha goes into the top byte. In the last row 2 and 1e30 stop at 0xFF, -1 and NaN at 0.
TEST_F(TextureFactorTest, EachComponentTruncatedAndPackedARGB) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float rgba[4];
    uint32_t argb;
  };
  // Components outside 0..1 (and NaN) keep to their byte.
  const Case cases[] = {
      {{1.0f, 0.5f, 0.0f, 1.0f}, 0xFFFF7F00u},
      {{0.1f, 0.2f, 0.3f, 0.4f}, 0x6619334Cu},
      {{2.0f, -1.0f, nan, 1e30f}, 0xFFFF0000u},
  };
  // The variable holds this array's address, so one prepared method sees each new colour.
  static float colour[4];
  prim_->vars[1] = {1, colour};
  VORN::RenderMethod* m = Method({Op(69, 2), 1, Op(77, 2), 1, Op(16, 1), 0, 0});
  for (const Case& c : cases) {
    std::memcpy(colour, c.rgba, sizeof colour);
    Run(m);
    uint32_t factor = 0;
    device_->GetRenderState(gpu::RS_TEXTUREFACTOR, &factor);
    EXPECT_EQ(factor, c.argb) << c.rgba[0] << " " << c.rgba[1] << " " << c.rgba[2] << " " << c.rgba[3];
  }
}

uint32_t StateSets(const gpu::RecordingDevice* rec, uint32_t state) {
  uint32_t n = 0;
  // Counts the calls themselves, so setting a state to the value it already has counts too.
  for (const gpu::CallRecord& c : rec->Log()) n += c.kind == gpu::Call::kSetRenderState && c.args[0] == state;
  return n;
}

float g_lighting[28];

TEST_F(LightingTest, DisabledSetsLightingOffAndNothingElse) {
  for (float& f : g_lighting) f = 0.5f;
  prim_->vars[1] = {1, g_lighting};
  // With eight lights on offer, the missing light calls come from the op's 0 operand and not from
  // the device.
  VORN::GetDeviceCaps()->caps.maxActiveLights = 8;
  Run(Method({Op(69, 2), 1, Op(0, 1), Op(50, 3), 1, 0, Op(16, 1), 0, 0}));
  EXPECT_EQ(StateSets(rec_, gpu::RS_AMBIENT), 0u);
  EXPECT_EQ(rec_->Count(gpu::Call::kSetLight), 0u);
  uint32_t value = 1;
  device_->GetRenderState(gpu::RS_LIGHTING, &value);
  EXPECT_EQ(value, 0u);
}

TEST_F(LightingTest, ARestoredDeviceGetsLightingAndAmbientFromTheOpsAgain) {
  for (float& f : g_lighting) f = 0.5f;
  prim_->vars[1] = {1, g_lighting};
  VORN::RenderMethod* lit = Method({Op(69, 2), 1, Op(0, 1), Op(50, 3), 1, 1, Op(16, 1), 0, 0});
  // No op 50 at all: a section without it must itself switch lighting off.
  VORN::RenderMethod* unlit = Method({Op(69, 2), 1, Op(16, 1), 0, 0});
  Run(lit);
  Run(unlit);  // lighting off
  port_->End();
  // The restore's set-up switches lighting on and sets its own ambient colour.
  rec_->SimulateLoss(1);
  target_->GetDevice().WaitAndRestore();
  port_->Begin();
  uint32_t value = 0;
  device_->GetRenderState(gpu::RS_LIGHTING, &value);
  // The device is now lit although the last section run before the loss was unlit. Trusting the
  // state remembered from then would skip the switch below.
  ASSERT_EQ(value, 1u);
  Run(unlit);
  device_->GetRenderState(gpu::RS_LIGHTING, &value);
  EXPECT_EQ(value, 0u) << "an unlit section drew lit";
  Run(lit);
  device_->GetRenderState(gpu::RS_AMBIENT, &value);
  // Here 0.5 becomes 0x80, while the texture factor's op cuts it to 0x7F.
  EXPECT_EQ(value, 0x80808080u);
}

}  // namespace
