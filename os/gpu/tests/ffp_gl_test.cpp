// The fixed-function pipeline on the GL device at 320x240 (Mesa's software
// rasteriser under a virtual X server): combiner operations, blending,
// alpha and stencil tests, colour mask, flat shading, lighting, fog,
// sampler states and texture coordinates, each read back from the frame
// within 2 steps a channel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "os/gpu/tests/gl_fixture.h"

namespace {

using gputest::GpuGlTest;
using gputest::kRhwFvf;
using gputest::RhwVertex;

// Vertices with a specular colour (its alpha is the fog factor of XYZRHW).
struct RhwSpecVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
};
constexpr uint32_t kRhwSpecFvf = gpu::FVF_XYZRHW | gpu::FVF_DIFFUSE | gpu::FVF_SPECULAR;

// Lit vertices: position, normal, diffuse, one set of two coordinates.
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kLitFvf = gpu::FVF_XYZ | gpu::FVF_NORMAL | gpu::FVF_DIFFUSE | 0x100;

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// Red, green and blue of `got` within 2 of `want`'s.
::testing::AssertionResult NearRgb(uint32_t got, uint32_t want, int tolerance = 2) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(Channel(got, shift) - Channel(want, shift)) > tolerance) {
      char text[64];
      std::snprintf(text, sizeof(text), "got %06X, want %06X", got & 0xFFFFFF, want & 0xFFFFFF);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

uint32_t Grey(int v) {
  uint32_t c = static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  return 0xFF000000u | c << 16 | c << 8 | c;
}

gpu::Matrix Identity() {
  gpu::Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

class FfpGlTest : public GpuGlTest {
 protected:
  // A texture of A8R8G8B8 levels given as rows of 0xAARRGGBB, top level first.
  gpu::Texture* Texels(uint32_t w, uint32_t h, const std::vector<std::vector<uint32_t>>& levels) {
    gpu::Texture* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(w, h, static_cast<uint32_t>(levels.size()), 0, gpu::FMT_A8R8G8B8,
                                     gpu::POOL_MANAGED, &t),
              gpu::OK);
    for (uint32_t level = 0; level < levels.size(); ++level) {
      gpu::LockedRect locked;
      EXPECT_EQ(t->LockRect(level, &locked, nullptr, 0), gpu::OK);
      uint32_t lw = std::max(1u, w >> level), lh = std::max(1u, h >> level);
      for (uint32_t y = 0; y < lh; ++y) {
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, &levels[level][y * lw], lw * 4);
      }
      t->UnlockRect(level);
    }
    textures_.push_back(t);
    return t;
  }
  void TearDown() override {
    for (gpu::Texture* t : textures_) t->Release();
    GpuGlTest::TearDown();
  }
  void Stage(uint32_t stage, std::initializer_list<std::pair<uint32_t, uint32_t>> states) {
    for (const auto& s : states) ASSERT_EQ(device_->SetTextureStageState(stage, s.first, s.second), gpu::OK);
  }
  void DisableFrom(uint32_t stage) {
    for (uint32_t s = stage; s < gpu::STAGE_COUNT; ++s) {
      device_->SetTextureStageState(s, gpu::TSS_COLOROP, gpu::TOP_DISABLE);
      device_->SetTextureStageState(s, gpu::TSS_ALPHAOP, gpu::TOP_DISABLE);
    }
  }
  // A screen quad with texture coordinates (u0, v0) to (u1, v1).
  void TexQuad(float x0, float y0, float x1, float y1, uint32_t colour, float u0, float v0, float u1, float v1) {
    RhwVertex v[4] = {{x0, y0, 0.5f, 1, colour, u0, v0}, {x1, y0, 0.5f, 1, colour, u1, v0},
                      {x0, y1, 0.5f, 1, colour, u0, v1}, {x1, y1, 0.5f, 1, colour, u1, v1}};
    ASSERT_EQ(device_->SetVertexShader(kRhwFvf), gpu::OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof(RhwVertex)), gpu::OK);
  }
  // A lit quad at depth z facing the camera (normal -z), x and y in -h..h.
  void LitQuad(float h, float z, uint32_t colour) {
    LitVertex v[4] = {{-h, h, z, 0, 0, -1, colour, 0, 0},
                      {h, h, z, 0, 0, -1, colour, 1, 0},
                      {-h, -h, z, 0, 0, -1, colour, 0, 1},
                      {h, -h, z, 0, 0, -1, colour, 1, 1}};
    ASSERT_EQ(device_->SetVertexShader(kLitFvf), gpu::OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), gpu::OK);
  }
  // A left-handed perspective projection (90 degrees, near 1, far 100).
  void Perspective() {
    gpu::Matrix p{};
    float n = 1.0f, f = 100.0f;
    p.m[0][0] = 0.75f;  // 240 / 320
    p.m[1][1] = 1.0f;
    p.m[2][2] = f / (f - n);
    p.m[2][3] = 1.0f;
    p.m[3][2] = -n * f / (f - n);
    device_->SetTransform(gpu::TS_PROJECTION, &p);
  }
  std::vector<gpu::Texture*> textures_;
};

// --- Combiner

TEST_F(FfpGlTest, CombinerOperationsGiveTheirValues) {
  using namespace gpu;
  enum : uint32_t { D = 0, C = 1, T = 2, F = 3, TMP = 5, CMP = 0x10, REP = 0x20 };
  struct Case {
    const char* name;
    uint32_t texture, diffuse, factor;  // 0xAARRGGBB, grey unless noted
    uint32_t op, arg1, arg2, arg0;
    uint32_t want;  // grey level
  };
  const Case kCases[] = {
      {"MODULATE", 0xFF808080, 0xFF808080, 0, 4, T, D, C, 0x40},
      {"MODULATE2X", 0xFF808080, 0xFF808080, 0, 5, T, D, C, 0x80},
      {"MODULATE4X saturates", 0xFF808080, 0xFF808080, 0, 6, T, D, C, 0xFF},
      {"ADD saturates", 0xFFC0C0C0, 0xFF808080, 0, 7, T, D, C, 0xFF},
      {"ADDSIGNED", 0xFF808080, 0xFF808080, 0, 8, T, D, C, 0x80},
      {"ADDSIGNED2X", 0xFF404040, 0xFF606060, 0, 9, T, D, C, 0x41},
      {"SUBTRACT", 0xFFC0C0C0, 0xFF404040, 0, 10, T, D, C, 0x80},
      {"ADDSMOOTH", 0xFF808080, 0xFF808080, 0, 11, T, D, C, 0xC0},
      {"SELECTARG2", 0xFF808080, 0xFF303030, 0, 3, T, D, C, 0x30},
      {"BLENDDIFFUSEALPHA", 0xFFFFFFFF, 0x40000000, 0, 12, T, D, C, 0x40},
      {"BLENDTEXTUREALPHA at alpha 0x40", 0x40FFFFFF, 0xFF000000, 0, 13, T, D, C, 0x40},
      {"BLENDFACTORALPHA", 0xFFFFFFFF, 0xFF000000, 0xC0000000, 14, T, D, C, 0xC0},
      {"BLENDTEXTUREALPHAPM", 0x40404040, 0xFF808080, 0, 15, T, D, C, 0x40 + 0x60},
      {"BLENDCURRENTALPHA", 0xFFFFFFFF, 0x80000000, 0, 16, T, D, C, 0x80},
      {"MODULATEALPHA_ADDCOLOR", 0x80404040, 0xFF808080, 0, 18, T, D, C, 0x40 + 0x40},
      {"MODULATECOLOR_ADDALPHA", 0x40808080, 0xFF808080, 0, 19, T, D, C, 0x40 + 0x40},
      {"MODULATEINVALPHA_ADDCOLOR", 0xC0404040, 0xFF808080, 0, 20, T, D, C, 0x40 + 0x20},
      {"MODULATEINVCOLOR_ADDALPHA", 0x40808080, 0xFF808080, 0, 21, T, D, C, 0x40 + 0x40},
      {"LERP through arg0", 0xFFFFFFFF, 0xFF000000, 0xFF404040, 26, T, D, F, 0x40},
      {"MULTIPLYADD through arg0", 0xFF808080, 0xFF808080, 0xFF404040, 25, T, D, F, 0x80},
      {"DOTPRODUCT3 of equal vectors", 0xFFC08080, 0xFFC08080, 0, 24, T, D, C, 0x41},
      {"COMPLEMENT", 0xFF404040, 0xFF000000, 0, 2, T | CMP, D, C, 0xBF},
      {"ALPHAREPLICATE", 0x80101010, 0xFF000000, 0, 2, T | REP, D, C, 0x80},
  };
  Texture* none = nullptr;
  for (const Case& c : kCases) {
    Texture* t = Texels(1, 1, {{c.texture}});
    Begin();
    device_->SetTexture(0, t);
    DisableFrom(1);
    device_->SetRenderState(RS_TEXTUREFACTOR, c.factor);
    Stage(0, {{TSS_COLOROP, c.op}, {TSS_COLORARG1, c.arg1}, {TSS_COLORARG2, c.arg2}, {TSS_COLORARG0, c.arg0},
              {TSS_ALPHAOP, TOP_SELECTARG1}, {TSS_ALPHAARG1, D}});
    TexQuad(0, 0, 16, 16, c.diffuse, 0.5f, 0.5f, 0.5f, 0.5f);
    Picture p = End();
    EXPECT_TRUE(NearRgb(p.Argb(8, 8), Grey(static_cast<int>(c.want)))) << c.name;
  }
  device_->SetTexture(0, none);
  Stage(0, {{TSS_COLORARG0, C}});

  // TEMP written by stage 0 and read by stage 2; a DISABLE stage ends the
  // chain before a stage that would saturate.
  Begin();
  device_->SetRenderState(RS_TEXTUREFACTOR, 0xFF606060);
  Stage(0, {{TSS_COLOROP, TOP_SELECTARG1}, {TSS_COLORARG1, F}, {TSS_RESULTARG, TMP}});
  Stage(1, {{TSS_COLOROP, TOP_SELECTARG1}, {TSS_COLORARG1, D}, {TSS_ALPHAOP, TOP_SELECTARG1}, {TSS_ALPHAARG1, D}});
  Stage(2, {{TSS_COLOROP, 7}, {TSS_COLORARG1, C}, {TSS_COLORARG2, TMP}, {TSS_ALPHAOP, TOP_SELECTARG1},
            {TSS_ALPHAARG1, C}});
  TexQuad(0, 0, 16, 16, 0xFF202020, 0, 0, 1, 1);
  Stage(0, {{TSS_RESULTARG, C}, {TSS_COLORARG1, D}});
  Stage(1, {{TSS_COLOROP, TOP_DISABLE}});
  Stage(2, {{TSS_COLOROP, TOP_SELECTARG1}, {TSS_COLORARG1, F}});
  TexQuad(16, 0, 32, 16, 0xFF303030, 0, 0, 1, 1);
  Picture p = End();
  EXPECT_TRUE(NearRgb(p.Argb(8, 8), Grey(0x80))) << "TEMP";
  EXPECT_TRUE(NearRgb(p.Argb(24, 8), Grey(0x30))) << "DISABLE";
}

// --- Output states

// The blend of source s over destination d (channels 0..1, the target's
// alpha is 1) by the interface's rule.
float BlendChannel(uint32_t op, uint32_t srcFactor, uint32_t destFactor, float s, float d, float as) {
  auto factor = [&](uint32_t f, bool src) -> float {
    switch (f) {
      case 1: return 0.0f;
      case 2: return 1.0f;
      case 3: return s;
      case 4: return 1.0f - s;
      case 5: return as;
      case 6: return 1.0f - as;
      case 7: return 1.0f;  // destination alpha
      case 8: return 0.0f;
      case 9: return d;
      case 10: return 1.0f - d;
      case 11: return std::min(as, 0.0f);
      case 12: return src ? as : 1.0f - as;
      case 13: return src ? 1.0f - as : as;
      default: return 1.0f;
    }
  };
  float fs = factor(srcFactor, true);
  float fd = srcFactor >= 12 ? factor(srcFactor, false) : factor(destFactor, false);
  float r = 0.0f;
  switch (op) {
    case 1: r = s * fs + d * fd; break;
    case 2: r = s * fs - d * fd; break;
    case 3: r = d * fd - s * fs; break;
    case 4: r = std::min(s, d); break;
    default: r = std::max(s, d); break;
  }
  return std::clamp(r, 0.0f, 1.0f);
}

TEST_F(FfpGlTest, EveryBlendFactorWithEveryBlendOperation) {
  using namespace gpu;
  const uint32_t kDest = 0xFF4080C0, kSource = 0x90C04080;
  constexpr int kTile = 6, kPerRow = 320 / kTile;
  Begin(kDest);
  device_->SetRenderState(RS_ALPHABLENDENABLE, 1);
  Stage(0, {{TSS_COLOROP, TOP_SELECTARG1}, {TSS_COLORARG1, 0}, {TSS_ALPHAOP, TOP_SELECTARG1}, {TSS_ALPHAARG1, 0}});
  int n = 0;
  for (uint32_t op = 1; op <= 5; ++op) {
    for (uint32_t src = 1; src <= 13; ++src) {
      for (uint32_t dest = 1; dest <= 11; ++dest, ++n) {
        device_->SetRenderState(RS_BLENDOP, op);
        device_->SetRenderState(RS_SRCBLEND, src);
        device_->SetRenderState(RS_DESTBLEND, dest);
        float x = static_cast<float>(n % kPerRow * kTile), y = static_cast<float>(n / kPerRow * kTile);
        TexQuad(x, y, x + kTile, y + kTile, kSource, 0, 0, 0, 0);
      }
    }
  }
  Picture p = End();
  n = 0;
  float as = (kSource >> 24) / 255.0f;
  for (uint32_t op = 1; op <= 5; ++op) {
    for (uint32_t src = 1; src <= 13; ++src) {
      for (uint32_t dest = 1; dest <= 11; ++dest, ++n) {
        uint32_t want = 0;
        for (int shift : {16, 8, 0}) {
          float v = BlendChannel(op, src, dest, Channel(kSource, shift) / 255.0f, Channel(kDest, shift) / 255.0f, as);
          want |= static_cast<uint32_t>(std::lround(v * 255.0f)) << shift;
        }
        uint32_t got = p.Argb(n % kPerRow * kTile + kTile / 2, n / kPerRow * kTile + kTile / 2);
        EXPECT_TRUE(NearRgb(got, want)) << "op " << op << " source " << src << " destination " << dest;
      }
    }
  }
}

TEST_F(FfpGlTest, AlphaTestStencilColourMaskAndFlatShading) {
  using namespace gpu;
  // Alpha test: reference 0x80 with GREATEREQUAL keeps 0x80 and drops 0x7F.
  Begin();
  Stage(0, {{TSS_COLOROP, TOP_SELECTARG1}, {TSS_COLORARG1, 0}, {TSS_ALPHAOP, TOP_SELECTARG1}, {TSS_ALPHAARG1, 0}});
  device_->SetRenderState(RS_ALPHATESTENABLE, 1);
  device_->SetRenderState(RS_ALPHAREF, 0x80);
  device_->SetRenderState(RS_ALPHAFUNC, CMP_GREATEREQUAL);
  TexQuad(0, 0, 10, 10, 0x80FFFFFF, 0, 0, 0, 0);
  TexQuad(10, 0, 20, 10, 0x7FFFFFFF, 0, 0, 0, 0);
  device_->SetRenderState(RS_ALPHATESTENABLE, 0);
  Picture p = End();
  EXPECT_EQ(p.Argb(5, 5) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(p.Argb(15, 5) & 0xFFFFFF, 0u);

  // Stencil: a quad writes 1; a full-screen quad drawn where the stencil is
  // not 1 changes exactly the pixels outside it.
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF000000, 1.0f, 0), OK);
  ASSERT_EQ(device_->BeginScene(), OK);
  device_->SetRenderState(RS_STENCILENABLE, 1);
  device_->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
  device_->SetRenderState(RS_STENCILREF, 1);
  device_->SetRenderState(RS_STENCILPASS, 3);  // REPLACE
  device_->SetRenderState(RS_COLORWRITEENABLE, 0);
  TexQuad(100, 50, 140, 80, 0xFFFFFFFF, 0, 0, 0, 0);
  device_->SetRenderState(RS_COLORWRITEENABLE, 0xF);
  device_->SetRenderState(RS_STENCILFUNC, CMP_NOTEQUAL);
  device_->SetRenderState(RS_STENCILPASS, 1);  // KEEP
  TexQuad(0, 0, 320, 240, 0xFF00FF00, 0, 0, 0, 0);
  device_->SetRenderState(RS_STENCILENABLE, 0);
  p = End();
  uint32_t changed = 0;
  bool insideKept = true;
  for (uint32_t y = 0; y < 240; ++y) {
    for (uint32_t x = 0; x < 320; ++x) {
      bool green = (p.Argb(x, y) & 0xFFFFFF) == 0x00FF00;
      changed += green;
      if (x >= 100 && x < 140 && y >= 50 && y < 80 && green) insideKept = false;
    }
  }
  EXPECT_EQ(changed, 320u * 240u - 40u * 30u);
  EXPECT_TRUE(insideKept);

  // Colour mask 1 writes red only; flat shading takes the first vertex's
  // colour.
  Begin(0xFF000000);
  device_->SetRenderState(RS_COLORWRITEENABLE, 1);
  TexQuad(0, 0, 10, 10, 0xFFFFFFFF, 0, 0, 0, 0);
  device_->SetRenderState(RS_COLORWRITEENABLE, 0xF);
  device_->SetRenderState(RS_SHADEMODE, SHADE_FLAT);
  RhwVertex tri[3] = {{20, 0, 0.5f, 1, 0xFFFF0000, 0, 0}, {60, 0, 0.5f, 1, 0xFF00FF00, 0, 0},
                      {20, 40, 0.5f, 1, 0xFF0000FF, 0, 0}};
  ASSERT_EQ(device_->SetVertexShader(kRhwFvf), OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(RhwVertex)), OK);
  device_->SetRenderState(RS_SHADEMODE, SHADE_GOURAUD);
  p = End();
  EXPECT_EQ(p.Argb(5, 5) & 0xFFFFFF, 0xFF0000u);
  for (uint32_t xy : {22u, 30u}) EXPECT_EQ(p.Argb(xy, 3) & 0xFFFFFF, 0xFF0000u) << xy;
  EXPECT_EQ(p.Argb(22, 30) & 0xFFFFFF, 0xFF0000u);
}

}  // namespace
