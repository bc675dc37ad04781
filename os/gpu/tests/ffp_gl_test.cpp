// The fixed-function pipeline on the GL device at 320x240 (Mesa's software
// rasteriser under a virtual X server): combiner operations, blending,
// alpha and stencil tests, colour mask, flat shading, lighting, fog,
// sampler states and texture coordinates, each read back from the frame
// within 2 steps a channel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>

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
// The flags name the fields in the order RhwSpecVertex stores them, because the draw call gets raw
// memory plus a stride; a field added to one must be added to the other.
constexpr uint32_t kRhwSpecFvf = gpu::FVF_XYZRHW | gpu::FVF_DIFFUSE | gpu::FVF_SPECULAR;

// Lit vertices: position, normal, diffuse, one set of two coordinates.
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kLitFvf = gpu::FVF_XYZ | gpu::FVF_NORMAL | gpu::FVF_DIFFUSE | 0x100;

// The result is signed so that callers can subtract two channels and take the absolute difference
// without unsigned wraparound.
int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// Red, green and blue of `got` within 2 of `want`'s.
::testing::AssertionResult NearRgb(uint32_t got, uint32_t want, int tolerance = 2) {
  // Shifts 16, 8 and 0 pick red, green and blue; alpha is left out of the comparison, so the
  // expected colours may carry any alpha.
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
  // Clamping comes before packing: 256 would otherwise spill a bit into the next channel, whereas
  // here it becomes 0xFF. Alpha is set to 0xFF whatever the input.
  uint32_t c = static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  return 0xFF000000u | c << 16 | c << 8 | c;
}

gpu::Matrix Identity() {
  gpu::Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// Shared helpers for the tests below. A test sets states, draws quads between Begin and End and
// samples the returned picture. The ASSERT_* checks inside the void helpers end only the helper,
// not the test that called it.
class FfpGlTest : public GpuGlTest {
 protected:
  // A texture of A8R8G8B8 levels given as rows of 0xAARRGGBB, top level first.
  gpu::Texture* Texels(uint32_t w, uint32_t h, const std::vector<std::vector<uint32_t>>& levels) {
    gpu::Texture* t = nullptr;
    // ASSERT_* needs a function returning void, so this helper, which returns the texture, can
    // only use EXPECT_*.
    EXPECT_EQ(device_->CreateTexture(w, h, static_cast<uint32_t>(levels.size()), 0, gpu::FMT_A8R8G8B8,
                                     gpu::POOL_MANAGED, &t),
              gpu::OK);
    for (uint32_t level = 0; level < levels.size(); ++level) {
      gpu::LockedRect locked;
      EXPECT_EQ(t->LockRect(level, &locked, nullptr, 0), gpu::OK);
      // Each level halves the size but never falls below 1, so a 4x4 texture has levels of 4, 2
      // and 1. The matching entry of `levels` must hold at least lw * lh texels, as the copy reads
      // that many.
      uint32_t lw = std::max(1u, w >> level), lh = std::max(1u, h >> level);
      for (uint32_t y = 0; y < lh; ++y) {
        // Rows are copied one at a time because the locked pitch is a byte distance that need not
        // equal lw * 4.
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, &levels[level][y * lw], lw * 4);
      }
      // The unlock is what reports the level as changed, so it has to follow the last row written.
      t->UnlockRect(level);
    }
    // The list keeps the reference the texture was created with; callers get a borrowed pointer
    // and must not release it.
    textures_.push_back(t);
    return t;
  }
  void TearDown() override {
    // The references go back before the base class does its own teardown.
    for (gpu::Texture* t : textures_) t->Release();
    GpuGlTest::TearDown();
  }
  void Stage(uint32_t stage, std::initializer_list<std::pair<uint32_t, uint32_t>> states) {
    for (const auto& s : states) ASSERT_EQ(device_->SetTextureStageState(stage, s.first, s.second), gpu::OK);
  }
  void DisableFrom(uint32_t stage) {
    // Both operations are switched off in every stage from the given one up, so settings left by
    // an earlier case cannot add to the result.
    for (uint32_t s = stage; s < gpu::STAGE_COUNT; ++s) {
      device_->SetTextureStageState(s, gpu::TSS_COLOROP, gpu::TOP_DISABLE);
      device_->SetTextureStageState(s, gpu::TSS_ALPHAOP, gpu::TOP_DISABLE);
    }
  }
  // A screen quad with texture coordinates (u0, v0) to (u1, v1).
  void TexQuad(float x0, float y0, float x1, float y1, uint32_t colour, float u0, float v0, float u1, float v1) {
    // Strip order is top left, top right, bottom left, bottom right. All corners share colour,
    // depth and rhw 1, so the colour is constant over the quad; equal coordinates at both ends
    // make every pixel sample one point.
    RhwVertex v[4] = {{x0, y0, 0.5f, 1, colour, u0, v0}, {x1, y0, 0.5f, 1, colour, u1, v0},
                      {x0, y1, 0.5f, 1, colour, u0, v1}, {x1, y1, 0.5f, 1, colour, u1, v1}};
    ASSERT_EQ(device_->SetVertexShader(kRhwFvf), gpu::OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof(RhwVertex)), gpu::OK);
  }
  // A lit quad at depth z facing the camera (normal -z), x and y in -h..h.
  void LitQuad(float h, float z, uint32_t colour) {
    // Here y points up, so the first two corners, at +h, are the top of the picture and carry v =
    // 0.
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
    // The vertical scale is 1 for a 90 degree view; x is scaled by 0.75 so that shapes keep their
    // proportions on the 320x240 target.
    p.m[0][0] = 0.75f;  // 240 / 320
    p.m[1][1] = 1.0f;
    // With row vectors, depth is (z * f - n * f) / ((f - n) * z): z = 1 gives 0 and z = 100 gives
    // 1.
    p.m[2][2] = f / (f - n);
    // This entry copies the view-space z into w, which makes the division perspective.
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
  // The expected greys follow from the operands. ADDSIGNED2X is (64 + 96 - 127.5) * 2 = 65 = 0x41.
  // ADDSMOOTH is a + b - a * b, 128 + 128 - 64 = 0xC0. BLENDTEXTUREALPHAPM is texture + diffuse *
  // (1 - alpha), 0x40 + 0x60. DOTPRODUCT3 is four times the sum of the products of (channel -
  // 0.5): only red, 0xC0, is far from the middle, so 4 * 0.253 * 0.253 = 0.256, again 0x41. The
  // cases with alpha in the name use an alpha unlike their colours, so that mixing up the two
  // shows.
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
    // A single texel makes the sample independent of filtering and of the coordinates.
    Texture* t = Texels(1, 1, {{c.texture}});
    Begin();
    device_->SetTexture(0, t);
    DisableFrom(1);
    device_->SetRenderState(RS_TEXTUREFACTOR, c.factor);
    // Alpha is taken from the diffuse colour in each case, so only the colour operation varies.
    Stage(0, {{TSS_COLOROP, c.op}, {TSS_COLORARG1, c.arg1}, {TSS_COLORARG2, c.arg2}, {TSS_COLORARG0, c.arg0},
              {TSS_ALPHAOP, TOP_SELECTARG1}, {TSS_ALPHAARG1, D}});
    TexQuad(0, 0, 16, 16, c.diffuse, 0.5f, 0.5f, 0.5f, 0.5f);
    Picture p = End();
    EXPECT_TRUE(NearRgb(p.Argb(8, 8), Grey(static_cast<int>(c.want)))) << c.name;
  }
  // The part below works on the factor, the diffuse colour and TEMP only, so the last case's
  // texture is unbound first.
  device_->SetTexture(0, none);
  Stage(0, {{TSS_COLORARG0, C}});

  // TEMP written by stage 0 and read by stage 2; a DISABLE stage ends the
  // chain before a stage that would saturate.
  Begin();
  device_->SetRenderState(RS_TEXTUREFACTOR, 0xFF606060);
  // The factor, 0x60, goes to TEMP instead of the current value. Stage 1 then sets the current
  // value to the diffuse 0x20, and stage 2 adds the two: 0x20 + 0x60 = 0x80. Had stage 0 written
  // the current value, stage 1 would have overwritten it.
  Stage(0, {{TSS_COLOROP, TOP_SELECTARG1}, {TSS_COLORARG1, F}, {TSS_RESULTARG, TMP}});
  Stage(1, {{TSS_COLOROP, TOP_SELECTARG1}, {TSS_COLORARG1, D}, {TSS_ALPHAOP, TOP_SELECTARG1}, {TSS_ALPHAARG1, D}});
  Stage(2, {{TSS_COLOROP, 7}, {TSS_COLORARG1, C}, {TSS_COLORARG2, TMP}, {TSS_ALPHAOP, TOP_SELECTARG1},
            {TSS_ALPHAARG1, C}});
  TexQuad(0, 0, 16, 16, 0xFF202020, 0, 0, 1, 1);
  // The result register is put back to the current value; otherwise this quad's diffuse colour
  // would land in TEMP too.
  Stage(0, {{TSS_RESULTARG, C}, {TSS_COLORARG1, D}});
  Stage(1, {{TSS_COLOROP, TOP_DISABLE}});
  // If the chain ran on past the disabled stage 1, this stage would output the factor's 0x60; the
  // 0x30 expected below is the diffuse colour from stage 0.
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
      // The target's alpha is 1, so its inverse is 0.
      case 8: return 0.0f;
      case 9: return d;
      case 10: return 1.0f - d;
      // The saturating factor is the smaller of source alpha and 1 - destination alpha; with a
      // destination alpha of 1 that is 0 in the colour channels.
      case 11: return std::min(as, 0.0f);
      case 12: return src ? as : 1.0f - as;
      case 13: return src ? 1.0f - as : as;
      default: return 1.0f;
    }
  };
  float fs = factor(srcFactor, true);
  // Source factors 12 and 13 fix both sides and the destination factor is ignored. For factor 12,
  // operation 1 and source alpha 0x90 (0.565), red 0xC0 over 0x40 gives 192 * 0.565 + 64 * 0.435 =
  // 136, for any destination factor.
  float fd = srcFactor >= 12 ? factor(srcFactor, false) : factor(destFactor, false);
  float r = 0.0f;
  switch (op) {
    case 1: r = s * fs + d * fd; break;
    case 2: r = s * fs - d * fd; break;
    case 3: r = d * fd - s * fs; break;
    // Minimum and maximum compare the plain colours; the factors take no part.
    case 4: r = std::min(s, d); break;
    default: r = std::max(s, d); break;
  }
  // The target holds 0 to 1, so results outside are clamped: red 0xC0 + 0x40 with both factors 1
  // is 256 / 255 and becomes 1, and a negative difference becomes 0.
  return std::clamp(r, 0.0f, 1.0f);
}

// Draws one small tile for each combination into a single frame, then walks the same loops again
// to compare each tile with BlendChannel.
TEST_F(FfpGlTest, EveryBlendFactorWithEveryBlendOperation) {
  using namespace gpu;
  // The source is above the destination in red and below it in green and blue, so the two
  // subtractions, and minimum and maximum, cannot be swapped unnoticed.
  const uint32_t kDest = 0xFF4080C0, kSource = 0x90C04080;
  // 320 / 6 gives 53 tiles a row. The 5 * 13 * 11 = 715 tiles need 14 rows, 84 pixels, which fits
  // the height of 240.
  constexpr int kTile = 6, kPerRow = 320 / kTile;
  Begin(kDest);
  device_->SetRenderState(RS_ALPHABLENDENABLE, 1);
  // The stage passes the vertex colour and alpha through unchanged, so kSource itself reaches the
  // blender.
  Stage(0, {{TSS_COLOROP, TOP_SELECTARG1}, {TSS_COLORARG1, 0}, {TSS_ALPHAOP, TOP_SELECTARG1}, {TSS_ALPHAARG1, 0}});
  int n = 0;
  for (uint32_t op = 1; op <= 5; ++op) {
    for (uint32_t src = 1; src <= 13; ++src) {
      for (uint32_t dest = 1; dest <= 11; ++dest, ++n) {
        device_->SetRenderState(RS_BLENDOP, op);
        device_->SetRenderState(RS_SRCBLEND, src);
        device_->SetRenderState(RS_DESTBLEND, dest);
        // The tile number gives column and row: tile 60 is column 7 of row 1, at (42, 6).
        float x = static_cast<float>(n % kPerRow * kTile), y = static_cast<float>(n / kPerRow * kTile);
        TexQuad(x, y, x + kTile, y + kTile, kSource, 0, 0, 0, 0);
      }
    }
  }
  Picture p = End();
  // The loops must nest as they did when drawing, because the tile number is the only link between
  // a tile and its states.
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
        // Sampling 3 pixels into the 6-pixel tile keeps clear of its neighbours.
        uint32_t got = p.Argb(n % kPerRow * kTile + kTile / 2, n / kPerRow * kTile + kTile / 2);
        EXPECT_TRUE(NearRgb(got, want)) << "op " << op << " source " << src << " destination " << dest;
      }
    }
  }
}

TEST_F(FfpGlTest, AlphaTestStencilColourMaskFlatShadingDepthBiasAndFill) {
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
  // With colour writes off the first quad leaves a mark in the stencil only; its area stays black,
  // and green can come from the second quad alone.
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
      // The flag adds 0 or 1. The total alone would also fit a hole of the right size in the wrong
      // place, so the inside is checked separately.
      changed += green;
      if (x >= 100 && x < 140 && y >= 50 && y < 80 && green) insideKept = false;
    }
  }
  // 76800 pixels less the 1200 of the 40x30 quad leaves 75600; an exact count also catches an edge
  // that is off by one pixel.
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
  // The point (22, 30) lies inside the triangle close to its blue corner at (20, 40), where smooth
  // shading would be mostly blue.
  EXPECT_EQ(p.Argb(22, 30) & 0xFFFFFF, 0xFF0000u);

  // Depth bias pulls a coplanar quad in front under LESS; wireframe fill
  // leaves a quad's inside undrawn.
  Begin(0xFF000000);
  // Under LESS an equal depth fails, so the green quad over the left half is rejected and stays
  // red; only the bias lets the right half through.
  device_->SetRenderState(RS_ZFUNC, CMP_LESS);
  TexQuad(0, 0, 20, 20, 0xFFFF0000, 0, 0, 0, 0);
  TexQuad(0, 0, 10, 20, 0xFF00FF00, 0, 0, 0, 0);
  device_->SetRenderState(RS_ZBIAS, 1);
  TexQuad(10, 0, 20, 20, 0xFF00FF00, 0, 0, 0, 0);
  device_->SetRenderState(RS_ZBIAS, 0);
  device_->SetRenderState(RS_FILLMODE, FILL_WIREFRAME);
  TexQuad(30, 0, 60, 30, 0xFFFFFFFF, 0, 0, 0, 0);
  device_->SetRenderState(RS_FILLMODE, FILL_SOLID);
  p = End();
  EXPECT_EQ(p.Argb(5, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(p.Argb(15, 10) & 0xFFFFFF, 0x00FF00u);
  // The inside sample must also miss the diagonal shared by the strip's two triangles, which runs
  // from (60, 0) to (30, 30) and passes (45, 15).
  EXPECT_EQ(p.Argb(45, 20) & 0xFFFFFF, 0u);
  EXPECT_EQ(p.Argb(30, 10) & 0xFFFFFF, 0xFFFFFFu);
}

// --- Lighting

TEST_F(FfpGlTest, LightingFollowsTheLightsMaterialAndNormals) {
  using namespace gpu;
  struct Case {
    const char* name;
    uint32_t type;
    Vector3 direction, position;
    float range, att0, att1;
    uint32_t ambient;       // render state
    float scale;            // of the world matrix
    bool normalize, specular;
    int want;
  };
  const float s60 = std::sqrt(3.0f) / 2.0f;
  // The quad's normal is (0, 0, -1) and its colour 0x80. At 60 degrees the cosine halves that to
  // 0x40. A world scaled by 3 shortens the normal to a third, 128 / 3 = 0x2B, unless it is
  // normalised. Specular adds 0.25 of white, 0x40, since the half vector lies along the normal.
  // The point light at z = -0.5 is 1 away from the quad at 0.5, so attenuation1 = 2 divides by 2,
  // and a range of 0.5 does not reach it.
  const Case kCases[] = {
      {"along the normal", LIGHT_DIRECTIONAL, {0, 0, 1}, {}, 0, 0, 0, 0, 1, false, false, 0x80},
      {"at 60 degrees", LIGHT_DIRECTIONAL, {s60, 0, 0.5f}, {}, 0, 0, 0, 0, 1, false, false, 0x40},
      {"ambient adds", LIGHT_DIRECTIONAL, {0, 0, 1}, {}, 0, 0, 0, 0x00202020, 1, false, false, 0xA0},
      {"scaled world, normalised", LIGHT_DIRECTIONAL, {0, 0, 1}, {}, 0, 0, 0, 0, 3, true, false, 0x80},
      {"scaled world, not normalised", LIGHT_DIRECTIONAL, {0, 0, 1}, {}, 0, 0, 0, 0, 3, false, false, 0x2B},
      {"specular on", LIGHT_DIRECTIONAL, {0, 0, 1}, {}, 0, 0, 0, 0, 1, false, true, 0xC0},
      {"point, distance 1, attenuation 1", LIGHT_POINT, {}, {0, 0, -0.5f}, 10, 0, 1, 0, 1, false, false, 0x80},
      {"point, distance 1, attenuation 2", LIGHT_POINT, {}, {0, 0, -0.5f}, 10, 0, 2, 0, 1, false, false, 0x40},
      {"point beyond its range", LIGHT_POINT, {}, {0, 0, -0.5f}, 0.5f, 1, 0, 0, 1, false, false, 0},
      {"spot drawn as a point", LIGHT_SPOT, {0, 0, 1}, {0, 0, -0.5f}, 10, 1, 0, 0, 1, false, false, 0x80},
  };
  device_->SetRenderState(RS_LIGHTING, 1);
  device_->SetRenderState(RS_LOCALVIEWER, 0);
  // Diffuse and emissive stay zero, so the 0x80 of the lit cases has to come from the vertex
  // colour.
  Material material{};
  material.ambient = {1, 1, 1, 1};
  material.specular = {0.25f, 0.25f, 0.25f, 1};
  material.power = 10;
  ASSERT_EQ(device_->SetMaterial(&material), OK);
  for (const Case& c : kCases) {
    Light light{};
    light.type = c.type;
    light.diffuse = light.specular = {1, 1, 1, 1};
    light.direction = c.direction;
    light.position = c.position;
    light.range = c.range;
    light.attenuation0 = c.att0;
    light.attenuation1 = c.att1;
    light.phi = 1.0f;
    light.theta = 0.5f;
    ASSERT_EQ(device_->SetLight(0, &light), OK);
    ASSERT_EQ(device_->LightEnable(0, true), OK);
    device_->SetRenderState(RS_AMBIENT, c.ambient);
    device_->SetRenderState(RS_NORMALIZENORMALS, c.normalize);
    device_->SetRenderState(RS_SPECULARENABLE, c.specular);
    Matrix world = Identity();
    // Only the three axes are scaled; the last diagonal entry stays 1 so that w is unchanged.
    for (int i = 0; i < 3; ++i) world.m[i][i] = c.scale;
    device_->SetTransform(TS_WORLD, &world);
    Begin();
    // A small quad, so that each vertex sees the light almost as the centre
    // does (lighting is per vertex).
    LitQuad(0.05f / c.scale, 0.5f / c.scale, 0xFF808080);
    Picture p = End();
    EXPECT_TRUE(NearRgb(p.Argb(160, 120), Grey(c.want))) << c.name;
  }
}

// An irradiance form lights by the world normal in red, green and blue and
// by the view normal in its fourth channel; the lights and the ambient
// colour take no part while it is set. The quad faces the camera through a
// world turned 90 degrees about y and a view turned back, so its world
// normal is (-1, 0, 0) while its view normal stays (0, 0, -1).
TEST_F(FfpGlTest, IrradianceFormLightsByWorldAndViewNormals) {
  using namespace gpu;
  struct Case {
    const char* name;
    std::initializer_list<std::pair<int, float>> values;  // float index, value
    int want;  // of a grey 0x80 quad
  };
  // The form is ten rows of four channels: index / 4 is the row and index % 4 the channel. Row 0
  // is constant, row 1 multiplies x squared, row 7 x and row 9 z. With the world normal (-1, 0,
  // 0), -1 at 28 to 30 gives 1 and so the full 0x80. In the squares case row 1 gives 0.75 and the
  // cross term in row 5 is 0, hence 0x60. In the last case red, green and blue are cut to 0 before
  // the fourth channel's 1 is added; summing first would give -1 and black.
  const Case kCases[] = {
      {"constant", {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}}, 0x40},
      {"x term reads the world normal", {{28, -1.0f}, {29, -1.0f}, {30, -1.0f}}, 0x80},
      {"z term does not", {{36, -1.0f}, {37, -1.0f}, {38, -1.0f}}, 0},
      {"fourth channel reads the view normal", {{15, 0.5f}}, 0x40},
      {"fourth channel x term sees no x", {{31, -1.0f}}, 0},
      {"squares and cross terms", {{4, 0.75f}, {5, 0.75f}, {6, 0.75f}, {20, 3.0f}, {21, 3.0f}, {22, 3.0f}}, 0x60},
      {"a negative light is none", {{0, -2.0f}, {1, -2.0f}, {2, -2.0f}, {3, 1.0f}}, 0x80},
  };
  device_->SetRenderState(RS_LIGHTING, 1);
  // The ambient colour and the light aimed at the quad are both non-zero, so any share they took
  // while a form is set would brighten the result.
  device_->SetRenderState(RS_AMBIENT, 0xFF404040);
  Light light{};
  light.type = LIGHT_DIRECTIONAL;
  light.diffuse = {1, 1, 1, 1};
  light.direction = {1, 0, 0};  // onto the quad's world normal
  ASSERT_EQ(device_->SetLight(0, &light), OK);
  ASSERT_EQ(device_->LightEnable(0, true), OK);
  Material material{};
  material.ambient = {1, 1, 1, 1};
  ASSERT_EQ(device_->SetMaterial(&material), OK);
  Matrix world{}, view{};
  // The two turns cancel: a point (x, y, z) becomes (z, y, -x) in the world and (x, y, z) again in
  // view space, so the quad stays in the middle of the picture.
  world.m[0][2] = -1, world.m[1][1] = 1, world.m[2][0] = 1, world.m[3][3] = 1;
  view.m[2][0] = -1, view.m[1][1] = 1, view.m[0][2] = 1, view.m[3][3] = 1;
  device_->SetTransform(TS_WORLD, &world);
  device_->SetTransform(TS_VIEW, &view);
  for (const Case& c : kCases) {
    float form[40] = {};
    for (const auto& [at, v] : c.values) form[at] = v;
    ASSERT_EQ(device_->SetIrradiance(form), OK) << c.name;
    Begin();
    LitQuad(0.05f, 0.5f, 0xFF808080);
    Picture p = End();
    EXPECT_TRUE(NearRgb(p.Argb(160, 120), Grey(c.want))) << c.name;
  }
  // A form that is not finite is refused and the one in place stays; null
  // hands the vertex back to the light and the ambient colour.
  float bad[40] = {};
  // One bad value among zeros is enough to have the whole form refused.
  bad[7] = std::nanf("");
  EXPECT_EQ(device_->SetIrradiance(bad), ERR_INVALIDCALL);
  float kept[40];
  ASSERT_TRUE(device_->GetIrradiance(kept));
  // The -2 is the first value of the table's last case, so this line depends on which case comes
  // last.
  EXPECT_EQ(kept[0], -2.0f);
  ASSERT_EQ(device_->SetIrradiance(nullptr), OK);
  EXPECT_FALSE(device_->GetIrradiance(kept));
  Begin();
  LitQuad(0.05f, 0.5f, 0xFF808080);
  // Without a form the light meets the world normal head on and gives the full 0x80, and the
  // ambient colour adds 0x40.
  EXPECT_TRUE(NearRgb(End().Argb(160, 120), Grey(0x80 + 0x40)));
}

// --- Fog

TEST_F(FfpGlTest, FogByModeDistanceAndSource) {
  using namespace gpu;
  // Render states are 32-bit integers; fog distances and density travel as the bit pattern of the
  // float, not as a converted number.
  auto bits = [](float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
  };
  struct Case {
    const char* name;
    uint32_t tableMode, vertexMode;
    float start, end, density, z;
    int want;  // of a black quad in white fog
  };
  // The quad is black and the fog white, so the grey is the fog's share. Linear fog at 15 keeps
  // (20 - 15) / (20 - 10) = 0.5, leaving 128. In the exponential cases density times distance is
  // 1, so e^-1 = 0.368 is kept and the fog adds 0.632 * 255 = 161. Where both modes are set, the
  // vertex mode's density of 5 would give full white.
  const Case kCases[] = {
      {"vertex linear 10-20 at 15", 0, 3, 10, 20, 0, 15, 128},
      {"table linear 10-20 at 15", 3, 0, 10, 20, 0, 15, 128},
      {"table wins over vertex", 3, 1, 10, 20, 5, 15, 128},
      {"vertex exp 0.1 at 10", 0, 1, 0, 0, 0.1f, 10, 161},
      {"table exp 0.1 at 10", 1, 0, 0, 0, 0.1f, 10, 161},
      {"vertex exp2 0.1 at 10", 0, 2, 0, 0, 0.1f, 10, 161},
      {"table exp2 0.05 at 20", 2, 0, 0, 0, 0.05f, 20, 161},
  };
  Perspective();
  device_->SetRenderState(RS_FOGENABLE, 1);
  device_->SetRenderState(RS_FOGCOLOR, 0xFFFFFFFF);
  for (const Case& c : kCases) {
    device_->SetRenderState(RS_FOGTABLEMODE, c.tableMode);
    device_->SetRenderState(RS_FOGVERTEXMODE, c.vertexMode);
    device_->SetRenderState(RS_FOGSTART, bits(c.start));
    device_->SetRenderState(RS_FOGEND, bits(c.end));
    device_->SetRenderState(RS_FOGDENSITY, bits(c.density));
    Begin();
    // Half size equal to depth fills the view's height at each distance, and the black vertex
    // colour keeps the lighting out of the result.
    LitQuad(c.z, c.z, 0xFF000000);
    Picture p = End();
    EXPECT_TRUE(NearRgb(p.Argb(160, 120), Grey(c.want))) << c.name;
  }
  // XYZRHW vertices fog by their specular alpha.
  device_->SetRenderState(RS_FOGTABLEMODE, 0);
  Begin();
  RhwSpecVertex v[4] = {{0, 0, 0.5f, 1, 0xFF000000, 0x40000000}, {20, 0, 0.5f, 1, 0xFF000000, 0x40000000},
                        {0, 20, 0.5f, 1, 0xFF000000, 0x40000000}, {20, 20, 0.5f, 1, 0xFF000000, 0x40000000}};
  ASSERT_EQ(device_->SetVertexShader(kRhwSpecFvf), OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(RhwSpecVertex)), OK);
  Picture p = End();
  EXPECT_TRUE(NearRgb(p.Argb(10, 10), Grey(255 - 0x40)));
}

// --- Samplers and texture coordinates

TEST_F(FfpGlTest, AddressModesAtOnePointTwoFive) {
  using namespace gpu;
  Texture* t = Texels(2, 2, {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}});
  device_->SetTexture(0, t);
  Stage(0, {{TSS_COLOROP, TOP_SELECTARG1}, {TSS_BORDERCOLOR, 0xFFFFFF00}});
  const struct {
    // At u = 1.25 wrapping gives 0.25, the red texel, and mirroring gives 0.75, the green one.
    // Clamping and mirroring once both stop at the right edge, green as well, and the border mode
    // returns the border colour.
    uint32_t mode, want;
  } kCases[] = {{TADDRESS_WRAP, 0xFF0000}, {TADDRESS_MIRROR, 0x00FF00}, {TADDRESS_CLAMP, 0x00FF00},
                {TADDRESS_BORDER, 0xFFFF00}, {TADDRESS_MIRRORONCE, 0x00FF00}};
  Begin();
  float x = 0;
  for (const auto& c : kCases) {
    Stage(0, {{TSS_ADDRESSU, c.mode}});
    // The coordinates are the same at all corners and, after wrapping or mirroring, fall on a
    // texel centre, so neighbouring texels do not mix in.
    TexQuad(x, 0, x + 10, 10, 0xFFFFFFFF, 1.25f, 0.25f, 1.25f, 0.25f);
    x += 10;
  }
  Picture p = End();
  for (size_t i = 0; i < std::size(kCases); ++i) {
    EXPECT_TRUE(NearRgb(p.Argb(static_cast<uint32_t>(i * 10 + 5), 5), kCases[i].want)) << "mode " << kCases[i].mode;
  }
}

TEST_F(FfpGlTest, MipLevelsByBiasAndLargestLevel) {
  using namespace gpu;
  auto fill = [](uint32_t n, uint32_t c) { return std::vector<uint32_t>(n, c); };
  // Each level has a colour of its own, so the pixel read back tells which level was sampled.
  Texture* t = Texels(4, 4, {fill(16, 0xFFFF0000), fill(4, 0xFF00FF00), fill(1, 0xFF0000FF)});
  device_->SetTexture(0, t);
  Stage(0, {{TSS_COLOROP, TOP_SELECTARG1}, {TSS_MIPFILTER, TEXF_POINT}});
  const struct {
    float bias;
    uint32_t maxLevel, want;
  } kCases[] = {{0, 0, 0xFF0000}, {1, 0, 0x00FF00}, {2, 0, 0x0000FF}, {0, 1, 0x00FF00}, {0, 2, 0x0000FF}};
  // In each case either the bias or the largest level allowed is set and the other stays 0, so
  // each is seen to select levels by itself.
  Begin();
  float x = 0;
  for (const auto& c : kCases) {
    uint32_t bias;
    std::memcpy(&bias, &c.bias, 4);
    Stage(0, {{TSS_MIPMAPLODBIAS, bias}, {TSS_MAXMIPLEVEL, c.maxLevel}});
    // Four pixels cover four texels, so the level computed from the scale is 0 and only the two
    // states can move it.
    TexQuad(x, 0, x + 4, 4, 0xFFFFFFFF, 0, 0, 1, 1);
    x += 8;
  }
  Picture p = End();
  for (size_t i = 0; i < std::size(kCases); ++i) {
    EXPECT_TRUE(NearRgb(p.Argb(static_cast<uint32_t>(i * 8 + 1), 1), kCases[i].want)) << i;
  }
}

TEST_F(FfpGlTest, TextureTransformsMoveAndProjectCoordinates) {
  using namespace gpu;
  Texture* t = Texels(2, 1, {{0xFFFF0000, 0xFF00FF00}});
  device_->SetTexture(0, t);
  Stage(0, {{TSS_COLOROP, TOP_SELECTARG1}});
  struct Case {
    const char* name;
    uint32_t flags;
    int row, column;  // the matrix entry set
    float value;
    float u;
    uint32_t want;
  };
  // Two coordinates enter the matrix as (u, v, 1, 0): the third row translates them, 0.25 + 0.5 =
  // 0.75, the green texel, while the fourth is multiplied by 0. In the projected case the third
  // coordinate becomes 0.5 and 0.375 / 0.5 = 0.75; without the division 0.375 would still be red.
  const Case kCases[] = {
      {"no transform", 0, 2, 0, 0.5f, 0.25f, 0xFF0000},
      {"0.5 translation under COUNT2", 2, 2, 0, 0.5f, 0.25f, 0x00FF00},
      {"the fourth row does not move two coordinates", 2, 3, 0, 0.5f, 0.25f, 0xFF0000},
      {"COUNT3 projected by the third", 3 | TTFF_PROJECTED, 2, 2, 0.5f, 0.375f, 0x00FF00},
  };
  Begin();
  float x = 0;
  for (const Case& c : kCases) {
    Matrix m = Identity();
    m.m[c.row][c.column] = c.value;
    device_->SetTransform(TS_TEXTURE0, &m);
    Stage(0, {{TSS_TEXTURETRANSFORMFLAGS, c.flags}});
    TexQuad(x, 0, x + 10, 10, 0xFFFFFFFF, c.u, 0.5f, c.u, 0.5f);
    x += 10;
  }
  Picture p = End();
  for (size_t i = 0; i < std::size(kCases); ++i) {
    EXPECT_TRUE(NearRgb(p.Argb(static_cast<uint32_t>(i * 10 + 5), 5), kCases[i].want)) << kCases[i].name;
  }
}

TEST_F(FfpGlTest, GeneratedCoordinatesMatchAReference) {
  using namespace gpu;
  // Texel i of a 256-wide ramp is grey i; u = 0.5 + 0.5 x of the generated
  // vector (or its z for positions).
  std::vector<uint32_t> ramp(256);
  for (uint32_t i = 0; i < 256; ++i) ramp[i] = Grey(static_cast<int>(i));
  Texture* t = Texels(256, 1, {ramp});
  device_->SetTexture(0, t);
  Stage(0, {{TSS_COLOROP, TOP_SELECTARG1}, {TSS_TEXTURETRANSFORMFLAGS, 2}});
  // A world turned 30 degrees about y: the quad's normal (0, 0, -1) goes to
  // (-sin, 0, -cos).
  const float s = 0.5f, c = std::sqrt(3.0f) / 2.0f;
  Matrix world = Identity();
  world.m[0][0] = c, world.m[0][2] = -s, world.m[2][0] = s, world.m[2][2] = c;
  const float n[3] = {-s, 0, -c};
  const float e[3] = {0, 0, -1};  // towards the eye, non-local viewer
  // With the eye vector along -z this is cos 30 = 0.866. The reflection 2(E.N)N - E then has x =
  // -0.866, so u = 0.5 - 0.433 = 0.067, texel 17 of the ramp.
  float en = e[0] * n[0] + e[1] * n[1] + e[2] * n[2];
  float reflection = 2 * en * n[0] - e[0];
  struct Case {
    const char* name;
    uint32_t index;
    bool turned;
    int row;  // the generated component that feeds u
    float scale, offset, expected;  // u = offset + scale * component
  };
  const Case kCases[] = {
      {"camera-space normal", TCI_CAMERASPACENORMAL, true, 0, 0.5f, 0.5f, 0.5f + 0.5f * n[0]},
      {"camera-space position", TCI_CAMERASPACEPOSITION, false, 2, 1.0f, 0.0f, 0.6f},
      {"camera-space reflection", TCI_CAMERASPACEREFLECTIONVECTOR, true, 0, 0.5f, 0.5f, 0.5f + 0.5f * reflection},
  };
  device_->SetRenderState(RS_LOCALVIEWER, 0);
  for (const Case& k : kCases) {
    // Only the first column is filled, so v comes out as 0, which the one-row ramp ignores. The
    // generated vector has a fourth component of 1, so here the fourth row does act as the offset.
    Matrix m{};
    m.m[k.row][0] = k.scale;
    m.m[3][0] = k.offset;
    device_->SetTransform(TS_TEXTURE0, &m);
    // The position case keeps an unturned world, so the view-space z is the 0.6 the quad is drawn
    // at.
    Matrix w = k.turned ? world : Identity();
    device_->SetTransform(TS_WORLD, &w);
    Stage(0, {{TSS_TEXCOORDINDEX, k.index}});
    Begin();
    LitQuad(0.6f, 0.6f, 0xFFFFFFFF);
    Picture p = End();
    // Rounding down gives the index of the texel that contains u, which is also its grey: u = 0.6
    // is 153.6, texel 153.
    int want = static_cast<int>(std::floor(k.expected * 256.0f));
    EXPECT_TRUE(NearRgb(p.Argb(160, 120), Grey(want))) << k.name << " u " << k.expected;
  }
}

}  // namespace
