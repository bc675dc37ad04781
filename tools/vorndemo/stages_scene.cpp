// "stages": one tile per texture-stage operation (and the TEMP register, a
// DISABLE stage ending the chain, all eight stages in use), a tile per
// blend setting over a checker, a tile per fog mode (vertex and table),
// the four address modes, and three lit spheres (Gouraud with specular and
// a point light, flat, and reflection-mapped).
#include <cmath>
#include <cstring>
#include <vector>

#include "tools/vorndemo/scene.h"

namespace vorndemo {

namespace {

// Handed to the device as raw bytes by Quad and Tile, so the order and size of the fields must
// agree with kScreenFvf. Positions are already in pixels: no transform, lighting or projection is
// applied to them.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
// The same contract with kLitFvf: position, normal, colour, then one texture coordinate pair.
// These vertices do go through the world, view and projection transforms.
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};
constexpr uint32_t kScreenFvf = gpu::FVF_XYZRHW | gpu::FVF_DIFFUSE | 0x100;
constexpr uint32_t kLitFvf = gpu::FVF_XYZ | gpu::FVF_NORMAL | gpu::FVF_DIFFUSE | 0x100;

// Texture-stage arguments and the operations drawn, one tile each.
enum : uint32_t { A_DIFFUSE = 0, A_CURRENT = 1, A_TEXTURE = 2, A_TFACTOR = 3, A_TEMP = 5, A_COMPLEMENT = 0x10 };
// The 22 entries fill tiles 0 to 21, and the three special chains in Draw take 22 to 24. Rows 0 to
// 2 hold 30 tiles, so more than five further entries would run into the blend row.
const uint32_t kOps[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 24, 25, 26};

// Render states take 32-bit integers, so a float setting such as the fog start has to travel as
// its bit pattern; a plain cast would turn 0.14 into 0.
uint32_t FloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

gpu::Matrix Identity() {
  gpu::Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// Create must succeed before Draw, which only reads the textures and the sphere. Draw sets tile_
// first, since the tile helpers take their place and size from it. Device state carries over from
// one draw to the next, so each part either puts back what it changed or relies on a later
// Defaults call.
class StagesScene : public Scene {
 public:
  // Also cleans up after a Create that failed halfway: textures that were not made are still null
  // and are skipped.
  ~StagesScene() override {
    for (gpu::Texture* t : {pattern_, checker_, corners_, environment_}) {
      if (t) t->Release();
    }
  }

  bool Create(gpu::Device* device) override {
    // A colour ramp whose alpha rises along the diagonal.
    pattern_ = Make(device, 16, 16, [](int x, int y) {
      // The sum x + y reaches 30, so alpha runs from 0 to 240, and red and green from 8 to 248. No
      // channel spills into its neighbour.
      return static_cast<uint32_t>((x + y) * 8) << 24 | static_cast<uint32_t>(x * 16 + 8) << 16 |
             static_cast<uint32_t>(y * 16 + 8) << 8 | 0x80u;
    });
    // Halving the coordinates makes each square 2 by 2 texels, which gives four squares along a
    // side.
    checker_ = Make(device, 8, 8, [](int x, int y) { return ((x / 2 + y / 2) & 1) ? 0xFFF0F0F0u : 0xFF303030u; });
    corners_ = Make(device, 2, 2, [](int x, int y) {
      static const uint32_t kTexels[4] = {0xFFE03030, 0xFF30C030, 0xFF3050E0, 0xFFF0F0F0};
      return kTexels[y * 2 + x];
    });
    // A sky-and-ground environment for the reflection-mapped sphere.
    environment_ = Make(device, 32, 32, [](int x, int y) {
      // The distance from the centre is at most about 1.37, in the corners. Red in the sky then
      // peaks near 217 and green in the ground falls to about 89, so both stay within their byte.
      float dx = (x - 15.5f) / 16.0f, dy = (y - 15.5f) / 16.0f;
      float r = std::sqrt(dx * dx + dy * dy);
      uint32_t band = ((x / 4) & 1) ? 0x20 : 0;
      if (y < 16) return 0xFF000000u | static_cast<uint32_t>(80 + 100 * r) << 16 | 0x80u << 8 | (0xE0u - band);
      return 0xFF000000u | (0x50u + band) << 16 | static_cast<uint32_t>(0x90 - 40 * r) << 8 | 0x30u;
    });
    if (!pattern_ || !checker_ || !corners_ || !environment_) return false;

    // A sphere of 16 slices and 12 stacks, white to blue from top to bottom.
    const int slices = 16, stacks = 12;
    // Both loops include their end value, giving 13 rows of 17 vertices, 221 in all. The last
    // column lies where the first does but has u = 1 instead of 0, so the texture does not run
    // backwards across the seam.
    for (int i = 0; i <= stacks; ++i) {
      float phi = 3.14159265f * static_cast<float>(i) / stacks;
      for (int j = 0; j <= slices; ++j) {
        float theta = 2.0f * 3.14159265f * static_cast<float>(j) / slices;
        float x = std::sin(phi) * std::cos(theta), y = std::cos(phi), z = std::sin(phi) * std::sin(theta);
        // The multiplication comes before the integer division, which keeps the ramp smooth: red
        // and green fall from 255 at i = 0 through 191 at i = 6 to 127 at i = 12.
        uint32_t blue = 0xFF, red = static_cast<uint32_t>(0xFF - 0x80 * i / stacks);
        // On a unit sphere around the origin the position is also the normal, hence x, y, z twice.
        sphere_.push_back(LitVertex{x, y, z, x, y, z, 0xFF000000u | red << 16 | red << 8 | blue,
                                    static_cast<float>(j) / slices, static_cast<float>(i) / stacks});
      }
    }
    for (int i = 0; i < stacks; ++i) {
      for (int j = 0; j < slices; ++j) {
        // a is a vertex and b the one below it, a row of 17 further on. For i = 1, j = 2 they are
        // 19 and 36, and the two triangles are 19, 36, 20 and 20, 36, 37. At the poles one
        // triangle of each pair collapses to nothing.
        uint16_t a = static_cast<uint16_t>(i * (slices + 1) + j), b = static_cast<uint16_t>(a + slices + 1);
        for (uint16_t k : {a, b, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 1), b,
                           static_cast<uint16_t>(b + 1)}) {
          sphereIndices_.push_back(k);
        }
      }
    }
    return true;
  }

  bool Draw(gpu::Device* device, uint32_t) override {
    gpu::Viewport full;
    device->GetViewport(&full);
    const float w = static_cast<float>(full.width), h = static_cast<float>(full.height);
    // Ten columns and seven rows have to fit, and rounding down keeps tile edges on whole pixels.
    // A 640 by 480 target gives min(64, 68.6), so 64.
    tile_ = std::floor(std::fmin(w / 10.0f, h / 7.0f));
    bool ok = device->Clear(0, nullptr, gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, 0xFF181C24, 1.0f, 0) == gpu::OK;
    // A failed Clear skips BeginScene. Further down the call stands left of the && instead, so
    // every tile is still drawn after a failure and EndScene is still reached, while ok remembers
    // the failure.
    ok = ok && device->BeginScene() == gpu::OK;
    Defaults(device);

    // Rows 0-2: the operations, then TEMP, a DISABLE stage and eight stages.
    device->SetTexture(0, pattern_);
    device->SetRenderState(gpu::RS_TEXTUREFACTOR, 0x80FFC040);
    int n = 0;
    for (uint32_t op : kOps) {
      // The last three arguments are arg1, arg2 and arg0, in that order; arg0 is the extra input
      // of the operations that take three.
      Stage(device, 0, op, A_TEXTURE, A_DIFFUSE, A_TFACTOR);
      ok = Tile(device, n++) && ok;
    }
    // TEMP: the texture kept aside, the diffuse colour, then their product.
    Stage(device, 0, 2, A_TEXTURE, A_CURRENT, A_CURRENT);
    // Stage leaves the result register alone, so it is set separately here and put back after the
    // tile. Otherwise stage 0 of the following tiles would keep writing to TEMP.
    device->SetTextureStageState(0, gpu::TSS_RESULTARG, A_TEMP);
    Stage(device, 1, 2, A_DIFFUSE, A_CURRENT, A_CURRENT);
    Stage(device, 2, 4, A_CURRENT, A_TEMP, A_CURRENT);
    ok = Tile(device, n++) && ok;
    device->SetTextureStageState(0, gpu::TSS_RESULTARG, A_CURRENT);
    // A DISABLE stage ends the chain: the factor of stage 2 never shows.
    Stage(device, 0, 4, A_TEXTURE, A_DIFFUSE, A_CURRENT);
    // Stage 2 is set up all the same, so if the chain did not stop here the tile would show the
    // plain factor colour.
    Stage(device, 1, 1, A_CURRENT, A_CURRENT, A_CURRENT);
    Stage(device, 2, 2, A_TFACTOR, A_CURRENT, A_CURRENT);
    ok = Tile(device, n++) && ok;
    // All eight stages.
    const uint32_t chain[8][3] = {{2, A_TEXTURE, A_CURRENT},          {4, A_CURRENT, A_DIFFUSE},
                                  {5, A_CURRENT, A_CURRENT},          {11, A_CURRENT, A_TFACTOR},
                                  {10, A_CURRENT, A_DIFFUSE},         {16, A_CURRENT, A_TEXTURE},
                                  {8, A_CURRENT, A_TFACTOR | A_COMPLEMENT}, {4, A_CURRENT, A_DIFFUSE | 0x20}};
    // Each row of the table is the operation, arg1 and arg2. Tile switches stages 1 to 7 off again
    // after drawing.
    for (uint32_t s = 0; s < 8; ++s) Stage(device, s, chain[s][0], chain[s][1], chain[s][2], A_CURRENT);
    ok = Tile(device, n++) && ok;
    Defaults(device);

    // Row 3: blending over a checker.
    struct Blend {
      uint32_t op, src, dest;
    };
    // A dest of 0 is a marker, not a blend factor: it leaves the destination blend of the entry
    // before in place. The eighth and ninth entries therefore run with the 1 set by the seventh.
    const Blend kBlends[] = {{1, 5, 6}, {2, 2, 2}, {3, 2, 2}, {4, 2, 2}, {5, 2, 2},
                             {1, 2, 2}, {1, 9, 1}, {1, 12, 0}, {1, 13, 0}, {1, 10, 3}};
    for (int i = 0; i < 10; ++i) {
      float x = i * tile_, y = 3 * tile_;
      device->SetTexture(0, checker_);
      Stage(device, 0, 2, A_TEXTURE, A_CURRENT, A_CURRENT);
      // Texture coordinates up to 2 repeat the checker twice each way, which needs the wrap
      // addressing from Defaults. Blending is still off, so this is an opaque background.
      ok = Quad(device, x + 2, y + 2, x + tile_ - 2, y + tile_ - 2, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 2, 2) && ok;
      device->SetTexture(0, nullptr);
      Stage(device, 0, 2, A_DIFFUSE, A_CURRENT, A_CURRENT);
      device->SetRenderState(gpu::RS_ALPHABLENDENABLE, 1);
      device->SetRenderState(gpu::RS_BLENDOP, kBlends[i].op);
      device->SetRenderState(gpu::RS_SRCBLEND, kBlends[i].src);
      if (kBlends[i].dest) device->SetRenderState(gpu::RS_DESTBLEND, kBlends[i].dest);
      // A margin of a fifth leaves the bare checker visible around the blended quad for
      // comparison.
      float m = tile_ / 5;
      ok = Quad(device, x + m, y + m, x + tile_ - m, y + tile_ - m, 0xA0E06020, 0x402080E0, 0, 0, 1, 1) && ok;
      // Without this the checker of the next tile would itself be blended.
      device->SetRenderState(gpu::RS_ALPHABLENDENABLE, 0);
    }
    Defaults(device);

    // Row 4: fog modes (vertex exp, exp2, linear; table exp, exp2, linear)
    // on a wall going away, then the address modes.
    for (int i = 0; i < 6; ++i) ok = FogTile(device, i, full) && ok;
    // FogTile narrows the viewport to its own tile, and the quads that follow would be clipped to
    // the last one.
    device->SetViewport(&full);
    device->SetTexture(0, corners_);
    Stage(device, 0, 2, A_TEXTURE, A_CURRENT, A_CURRENT);
    device->SetTextureStageState(0, gpu::TSS_BORDERCOLOR, 0xFFF0D020);
    const uint32_t kAddress[4] = {gpu::TADDRESS_WRAP, gpu::TADDRESS_MIRROR, gpu::TADDRESS_CLAMP, gpu::TADDRESS_BORDER};
    for (int i = 0; i < 4; ++i) {
      device->SetTextureStageState(0, gpu::TSS_ADDRESSU, kAddress[i]);
      device->SetTextureStageState(0, gpu::TSS_ADDRESSV, kAddress[i]);
      float x = (6 + i) * tile_, y = 4 * tile_;
      // Coordinates from -0.5 to 1.5 put the 2 by 2 texture in the middle half of the tile, with
      // the addressing mode filling a border on all four sides.
      ok = Quad(device, x + 2, y + 2, x + tile_ - 2, y + tile_ - 2, 0xFFFFFFFF, 0xFFFFFFFF, -0.5f, -0.5f, 1.5f,
                1.5f) && ok;
    }
    Defaults(device);

    // Rows 5-6: lit spheres.
    for (int i = 0; i < 3; ++i) ok = SphereTile(device, i, full) && ok;
    device->SetViewport(&full);
    Defaults(device);
    ok = device->EndScene() == gpu::OK && ok;
    return ok;
  }

 private:
  // Fills a one-level texture by calling texel(x, y) for each texel, which returns it as
  // 0xAARRGGBB. The caller owns the result; null means that creating or locking failed, and then
  // nothing is left behind.
  template <typename F>
  static gpu::Texture* Make(gpu::Device* device, int w, int h, F texel) {
    gpu::Texture* t = nullptr;
    if (device->CreateTexture(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, 0, gpu::FMT_A8R8G8B8,
                              gpu::POOL_MANAGED, &t) != gpu::OK) {
      return nullptr;
    }
    gpu::LockedRect locked;
    if (t->LockRect(0, &locked, nullptr, 0) != gpu::OK) {
      t->Release();
      return nullptr;
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint32_t c = texel(x, y);
        // Rows are pitch bytes apart, which may be more than w * 4.
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &c, 4);
      }
    }
    t->UnlockRect(0);
    return t;
  }

  // Only the colour operation varies. Alpha is passed through: stage 0 takes it from the texture
  // and later stages hand on the current value. The result register, texture and coordinate source
  // are not touched.
  static void Stage(gpu::Device* device, uint32_t s, uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t arg0) {
    device->SetTextureStageState(s, gpu::TSS_COLOROP, op);
    device->SetTextureStageState(s, gpu::TSS_COLORARG1, arg1);
    device->SetTextureStageState(s, gpu::TSS_COLORARG2, arg2);
    device->SetTextureStageState(s, gpu::TSS_COLORARG0, arg0);
    device->SetTextureStageState(s, gpu::TSS_ALPHAOP, 2);
    device->SetTextureStageState(s, gpu::TSS_ALPHAARG1, s == 0 ? A_TEXTURE : A_CURRENT);
  }

  // The states every part starts from.
  void Defaults(gpu::Device* device) {
    for (uint32_t s = 0; s < gpu::STAGE_COUNT; ++s) {
      // Stage 0 multiplies texture and current colour, and the other stages are disabled.
      device->SetTextureStageState(s, gpu::TSS_COLOROP, s == 0 ? 4 : 1);
      device->SetTextureStageState(s, gpu::TSS_ALPHAOP, s == 0 ? 2 : 1);
      device->SetTextureStageState(s, gpu::TSS_COLORARG1, A_TEXTURE);
      device->SetTextureStageState(s, gpu::TSS_COLORARG2, A_CURRENT);
      device->SetTextureStageState(s, gpu::TSS_ALPHAARG1, A_TEXTURE);
      device->SetTextureStageState(s, gpu::TSS_RESULTARG, A_CURRENT);
      // This, the transform flags and the identity texture matrix below undo the reflection
      // mapping of the third sphere.
      device->SetTextureStageState(s, gpu::TSS_TEXCOORDINDEX, s);
      device->SetTextureStageState(s, gpu::TSS_TEXTURETRANSFORMFLAGS, 0);
      device->SetTextureStageState(s, gpu::TSS_ADDRESSU, gpu::TADDRESS_WRAP);
      device->SetTextureStageState(s, gpu::TSS_ADDRESSV, gpu::TADDRESS_WRAP);
      device->SetTextureStageState(s, gpu::TSS_MINFILTER, gpu::TEXF_LINEAR);
      device->SetTextureStageState(s, gpu::TSS_MAGFILTER, s == 0 ? gpu::TEXF_LINEAR : gpu::TEXF_POINT);
      device->SetTexture(s, nullptr);
    }
    // Has to follow the loop, which gives stage 0 linear magnification. Point sampling shows the
    // texels of the tiny textures as hard-edged squares.
    device->SetTextureStageState(0, gpu::TSS_MAGFILTER, gpu::TEXF_POINT);
    device->SetRenderState(gpu::RS_LIGHTING, 0);
    device->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
    device->SetRenderState(gpu::RS_ZENABLE, 0);
    device->SetRenderState(gpu::RS_FOGENABLE, 0);
    device->SetRenderState(gpu::RS_ALPHABLENDENABLE, 0);
    device->SetRenderState(gpu::RS_BLENDOP, 1);
    device->SetRenderState(gpu::RS_SRCBLEND, gpu::BLEND_ONE);
    device->SetRenderState(gpu::RS_DESTBLEND, gpu::BLEND_ZERO);
    device->SetRenderState(gpu::RS_SPECULARENABLE, 0);
    device->SetRenderState(gpu::RS_SHADEMODE, gpu::SHADE_GOURAUD);
    gpu::Matrix id = Identity();
    // The projection is not reset, nor is the viewport: TileView sets both before anything that
    // needs a projection is drawn.
    device->SetTransform(gpu::TS_WORLD, &id);
    device->SetTransform(gpu::TS_VIEW, &id);
    device->SetTransform(gpu::TS_TEXTURE0, &id);
  }

  // Draws a rectangle in pixels, x1 and y1 exclusive. Pixel centres lie on whole coordinates,
  // hence the shift by half a pixel: 2 to 62 becomes 1.5 to 61.5 and covers pixels 2 to 61, with
  // texels lined up on them.
  bool Quad(gpu::Device* device, float x0, float y0, float x1, float y1, uint32_t top, uint32_t bottom, float u0,
            float v0, float u1, float v1) {
    const ScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1, top, u0, v0},
                               {x1 - 0.5f, y0 - 0.5f, 0.5f, 1, top, u1, v0},
                               {x0 - 0.5f, y1 - 0.5f, 0.5f, 1, bottom, u0, v1},
                               {x1 - 0.5f, y1 - 0.5f, 0.5f, 1, bottom, u1, v1}};
    device->SetVertexShader(kScreenFvf);
    return device->DrawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)) == gpu::OK;
  }

  // Operation tile n of rows 0-2: the pattern under corner colours.
  bool Tile(gpu::Device* device, int n) {
    // With tiles of 64 pixels, n = 23 is column 3 of row 2: x = 194, y = 130 and a side of 60,
    // which leaves a gap of two pixels all round.
    float x = static_cast<float>(n % 10) * tile_ + 2, y = static_cast<float>(n / 10) * tile_ + 2, s = tile_ - 4;
    const ScreenVertex v[4] = {{x - 0.5f, y - 0.5f, 0.5f, 1, 0xFF2040FF, 0, 0},
                               {x + s - 0.5f, y - 0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                               {x - 0.5f, y + s - 0.5f, 0.5f, 1, 0x80808080, 0, 1},
                               {x + s - 0.5f, y + s - 0.5f, 0.5f, 1, 0xFF40FF40, 1, 1}};
    device->SetVertexShader(kScreenFvf);
    bool ok = device->DrawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)) == gpu::OK;
    // Multi-stage tiles would otherwise leak their later stages into the next tile, which may set
    // up only stage 0.
    for (uint32_t s2 = 1; s2 < gpu::STAGE_COUNT; ++s2) {
      device->SetTextureStageState(s2, gpu::TSS_COLOROP, 1);
      device->SetTextureStageState(s2, gpu::TSS_ALPHAOP, 1);
    }
    return ok;
  }

  void TileView(gpu::Device* device, float x, float y, float size, const gpu::Viewport& full) {
    gpu::Viewport vp{static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(size),
                     static_cast<uint32_t>(size), 0.0f, 1.0f};
    // Cuts the tile off at the edge of the target. x and y must themselves lie inside it, because
    // the subtraction is unsigned.
    if (vp.x + vp.width > full.width) vp.width = full.width - vp.x;
    if (vp.y + vp.height > full.height) vp.height = full.height - vp.y;
    device->SetViewport(&vp);
    // 60 degrees, square, z from 1 to 50.
    const float zn = 1.0f, zf = 50.0f, ys = 1.0f / std::tan(0.5236f), q = zf / (zf - zn);
    gpu::Matrix proj{};
    proj.m[0][0] = proj.m[1][1] = ys;
    proj.m[2][2] = q;
    proj.m[2][3] = 1.0f;
    proj.m[3][2] = -q * zn;
    device->SetTransform(gpu::TS_PROJECTION, &proj);
  }

  bool FogTile(gpu::Device* device, int i, const gpu::Viewport& full) {
    TileView(device, i * tile_ + 2, 4 * tile_ + 2, tile_ - 4, full);
    device->SetRenderState(gpu::RS_FOGENABLE, 1);
    device->SetRenderState(gpu::RS_FOGCOLOR, 0xFFB8C8D8);
    device->SetRenderState(gpu::RS_FOGSTART, FloatBits(1.5f));
    device->SetRenderState(gpu::RS_FOGEND, FloatBits(16.0f));
    device->SetRenderState(gpu::RS_FOGDENSITY, FloatBits(0.14f));
    // Tiles 0 to 2 get vertex modes 1 to 3 and tiles 3 to 5 the same modes as table fog. The other
    // kind is set to 0 each time, so a tile shows one kind alone.
    uint32_t mode = static_cast<uint32_t>(i % 3) + 1;
    device->SetRenderState(gpu::RS_FOGVERTEXMODE, i < 3 ? mode : 0);
    device->SetRenderState(gpu::RS_FOGTABLEMODE, i < 3 ? 0 : mode);
    device->SetTexture(0, checker_);
    Stage(device, 0, 4, A_TEXTURE, A_DIFFUSE, A_CURRENT);
    // A floor from z 1.5 to 30, finely cut so that vertex fog follows depth.
    bool ok = true;
    const int strips = 12;
    for (int k = 0; k < strips; ++k) {
      // Each strip is 2.375 deep, the first from 1.5 to 3.875. Using z as v and 0 to 8 across the
      // width of 8 repeats the checker once per unit both ways. Linear fog ends at 16, so the
      // strips beyond are pure fog colour.
      float z0 = 1.5f + 28.5f * k / strips, z1 = 1.5f + 28.5f * (k + 1) / strips;
      const LitVertex v[4] = {{-4, -1, z0, 0, 1, 0, 0xFF40A040, 0, z0}, {4, -1, z0, 0, 1, 0, 0xFF40A040, 8, z0},
                              {-4, -1, z1, 0, 1, 0, 0xFF40A040, 0, z1}, {4, -1, z1, 0, 1, 0, 0xFF40A040, 8, z1}};
      device->SetVertexShader(kLitFvf);
      ok = device->DrawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)) == gpu::OK && ok;
    }
    device->SetRenderState(gpu::RS_FOGENABLE, 0);
    return ok;
  }

  // The spheres start at columns 1, 4 and 7 and are two tiles wide and high. The viewport is left
  // on the tile, and Draw restores it after the last one.
  bool SphereTile(gpu::Device* device, int i, const gpu::Viewport& full) {
    TileView(device, (1 + 3 * i) * tile_, 5 * tile_, 2 * tile_, full);
    gpu::Matrix world = Identity();
    // The unit sphere then spans z 1.6 to 3.6, clear of the near plane at 1, and at about 22.6
    // degrees from the axis its outline fits the half angle of 30.
    world.m[3][2] = 2.6f;
    device->SetTransform(gpu::TS_WORLD, &world);
    // Nothing is culled, so the depth test is what keeps the far half of the sphere from covering
    // the near one.
    device->SetRenderState(gpu::RS_ZENABLE, 1);
    device->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
    device->SetRenderState(gpu::RS_LIGHTING, 1);
    device->SetRenderState(gpu::RS_AMBIENT, 0xFF202020);
    device->SetRenderState(gpu::RS_SPECULARENABLE, i == 0);
    device->SetRenderState(gpu::RS_SHADEMODE, i == 1 ? gpu::SHADE_FLAT : gpu::SHADE_GOURAUD);
    gpu::Material material{};
    material.ambient = {0.4f, 0.4f, 0.4f, 1};
    material.specular = {0.8f, 0.8f, 0.8f, 1};
    material.power = 24;
    device->SetMaterial(&material);
    gpu::Light sun{};
    sun.type = gpu::LIGHT_DIRECTIONAL;
    sun.diffuse = {0.9f, 0.9f, 0.85f, 1};
    sun.specular = {1, 1, 1, 1};
    sun.direction = {0.6f, -0.6f, 0.55f};
    gpu::Light lamp{};
    lamp.type = gpu::LIGHT_POINT;
    lamp.diffuse = {0.9f, 0.35f, 0.1f, 1};
    lamp.position = {1.8f, -1.2f, 1.4f};
    lamp.range = 10;
    // The constant and quadratic terms stay zero, so brightness goes with 1 / (0.5 d): full at
    // distance 2, half at 4.
    lamp.attenuation1 = 0.5f;
    device->SetLight(0, &sun);
    device->SetLight(1, &lamp);
    device->LightEnable(0, true);
    device->LightEnable(1, i != 2);
    if (i == 2) {
      // Reflection mapping: the camera-space reflection vector's x and y to
      // 0..1.
      gpu::Matrix t{};
      // Maps -1..1 to 0..1 and flips y, since v runs downwards: a reflection pointing straight up
      // (y = 1) gives v = 0, the sky edge of the environment.
      t.m[0][0] = 0.5f, t.m[1][1] = -0.5f, t.m[3][0] = 0.5f, t.m[3][1] = 0.5f;
      device->SetTransform(gpu::TS_TEXTURE0, &t);
      device->SetTexture(0, environment_);
      device->SetTextureStageState(0, gpu::TSS_TEXCOORDINDEX, gpu::TCI_CAMERASPACEREFLECTIONVECTOR);
      device->SetTextureStageState(0, gpu::TSS_TEXTURETRANSFORMFLAGS, 2);
      Stage(device, 0, 4, A_TEXTURE, A_DIFFUSE, A_CURRENT);
    } else {
      device->SetTexture(0, nullptr);
      Stage(device, 0, 2, A_DIFFUSE, A_CURRENT, A_CURRENT);
    }
    device->SetVertexShader(kLitFvf);
    bool ok = device->DrawIndexedPrimitiveUP(gpu::PT_TRIANGLELIST, 0, static_cast<uint32_t>(sphere_.size()),
                                             static_cast<uint32_t>(sphereIndices_.size() / 3), sphereIndices_.data(),
                                             gpu::FMT_INDEX16, sphere_.data(), sizeof(LitVertex)) == gpu::OK;
    // Defaults switches lighting off but leaves the lights themselves enabled, so they are turned
    // off here.
    device->LightEnable(0, false);
    device->LightEnable(1, false);
    Defaults(device);
    return ok;
  }

  gpu::Texture* pattern_ = nullptr;
  gpu::Texture* checker_ = nullptr;
  gpu::Texture* corners_ = nullptr;
  gpu::Texture* environment_ = nullptr;
  // Built once by Create and passed straight from memory at each draw, so no device buffers are
  // involved. 16-bit indices are ample for 221 vertices.
  std::vector<LitVertex> sphere_;
  std::vector<uint16_t> sphereIndices_;
  // Side of a tile in pixels, worked out again by each Draw from the viewport of the moment.
  float tile_ = 32;
};

}  // namespace

// The caller owns the scene. Its textures are released by the destructor, so the device has to
// outlive it.
Scene* MakeStagesScene() { return new StagesScene; }

}  // namespace vorndemo
