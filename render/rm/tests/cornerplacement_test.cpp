#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/shape.h"
#include "render/rm/lightman.h"
#include "render/rm/standin_submodules.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"

namespace {

// The corner flags stand at the pitch's corners, flag 0 at (+x, +z), and
// the light manager's cover map spans the pitch by flag 0.
TEST(CornerPlacement, FlagsAtThePitchCornersAndTheCoverMapSpansThem) {
  WV_state.pitchDims[0] = 4000;
  WV_state.pitchDims[1] = 6000;
  RMCORNER_init(nullptr, nullptr);
  const float want[4][2] = {{2000, 3000}, {-2000, 3000}, {-2000, -3000}, {2000, -3000}};
  for (int i = 0; i < 4; ++i) {
    const MathMat4& t = RM_vars.cornerFlags[i].transform;
    EXPECT_FLOAT_EQ(t.m[3][0], want[i][0]) << i;
    EXPECT_FLOAT_EQ(t.m[3][1], 0.0f) << i;
    EXPECT_FLOAT_EQ(t.m[3][2], want[i][1]) << i;
    EXPECT_EQ(RM_vars.cornerFlags[i].nAnimationFrame, 0x666c6761) << i;  // "flga"
  }
  // A 2 x 1 map: rows run along x; the row boundary lies at
  // -2300 + 0.5 / 0.99 x 4600 (x + 300 spans the half width).
  std::vector<uint8_t> f(32 + 16 + 2, 0);
  std::memcpy(f.data(), "SHPI", 4);
  f[4] = static_cast<uint8_t>(f.size());
  f[8] = 1;
  f[20] = 32;
  auto* s = reinterpret_cast<NuvelShape::Shape*>(f.data() + 32);
  s->SetType(SHAPE_A8);
  s->SetWidth(1);
  s->SetHeight(2);
  f[48] = 0;
  f[49] = 255;
  RM::LightMan& lm = RM::TheLightMan();
  ASSERT_TRUE(lm.SetCoverMap(f.data(), f.size()));
  const float boundary = -2300.0f + 0.5f / 0.99f * 4600.0f;
  const float before[3] = {boundary - 5, 0, 0}, after[3] = {boundary + 5, 0, 0};
  EXPECT_EQ(lm.CoverShadeAt(before), 1.0f);
  EXPECT_EQ(lm.CoverShadeAt(after), 0.0f);
  lm.ClearCoverMap();
}

}  // namespace
