/*
 * Draws a grid of tiles, one small shape for each texel type plus the library's default shape, and
 * computes the colours those tiles should show. Create builds a shape and a TAR for each tile;
 * Draw places them with TexturesTile and, when the frame number changes, rewrites the P8 palette
 * and refreshes its TAR. StoredTexel fills the shapes, while TexturesExpected partly reuses it and
 * partly has its own colour tables, so a changed texel value may need a matching change there.
 */
#include "tools/vorndemo/textures_scene.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "os/gpu/recording.h"
#include "platform/memory.h"
#include "platform/shape.h"
#include "platform/shape_dxt.h"
#include "tools/vorndemo/library_scene.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"

namespace vorndemo {

namespace {

// The index is the tile number. The 0 entry stands for the library's default shape, for which
// MakeShape is not called.
constexpr int kTypes[kTextureTiles] = {SHAPE_DXT1, SHAPE_DXT3, SHAPE_DXT5, SHAPE_A8,   SHAPE_AL88, SHAPE_4444,
                                       SHAPE_565,  SHAPE_P8,   SHAPE_8888, SHAPE_1555, SHAPE_888,  0};
// At 8 texels a side each quadrant is 4x4, exactly one DXT block, so no block has to mix colours.
constexpr int kSide = 8;
constexpr int kPaletteEntries = 64;

// Quadrant of a texel: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
int Quadrant(int tx, int ty) { return (ty >= kSide / 2 ? 2 : 0) + (tx >= kSide / 2 ? 1 : 0); }

// Each type's stored value for the four quadrants.
uint32_t StoredTexel(int type, int tx, int ty) {
  const int q = Quadrant(tx, ty);
  switch (type) {
    case SHAPE_8888: {
      constexpr uint32_t v[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
      return v[q];
    }
    case SHAPE_888: {
      constexpr uint32_t v[4] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
      return v[q];
    }
    case SHAPE_565: {
      constexpr uint32_t v[4] = {0xF800u, 0x07E0u, 0x001Fu, 0xFFFFu};
      return v[q];
    }
    case SHAPE_1555: {
      constexpr uint32_t v[4] = {0xFC00u, 0x83E0u, 0x801Fu, 0xFFFFu};
      return v[q];
    }
    case SHAPE_4444: {
      constexpr uint32_t v[4] = {0xFF00u, 0xF0F0u, 0xF00Fu, 0xFFFFu};
      return v[q];
    }
    case SHAPE_A8: {
      constexpr uint32_t v[4] = {255, 170, 85, 0};
      return v[q];
    }
    case SHAPE_AL88: {  // V8U8: u in the low byte, v in the high byte, signed
      // 0x807F is u = 127 and v = -128; biased by 128 they become red 255 and green 0, the first
      // colour TexturesExpected lists for this type.
      constexpr uint32_t v[4] = {0x807Fu, 0x7F80u, 0x0000u, 0x7F7Fu};
      return v[q];
    }
    case SHAPE_P8:
      // Each texel has its own palette index: texel (5, 3) holds 3 * 8 + 5 = 29.
      return static_cast<uint32_t>(ty * kSide + tx);
    default:
      return 0;
  }
}

// The colour each quadrant should show: the drawn texel blended over the
// background by its alpha.
uint32_t Blend(uint32_t argb) {
  const uint32_t a = argb >> 24;
  uint32_t out = 0xFF000000u;
  for (int shift : {0, 8, 16}) {
    const uint32_t s = (argb >> shift) & 255, d = (kTexturesBackground >> shift) & 255;
    // Adding 127 rounds to the nearest value: black at alpha 170 over a background channel of 64
    // gives (64 * 85 + 127) / 255 = 21.
    out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Shapes on the game heap (TARs keep their records in 32-bit words).

// One shape: image block, a '*' palette for P8, and an info block with room
// for the TAR's record (as shapetool --tar-info writes).
NuvelShape::Shape* MakeShape(int type) {
  std::vector<uint8_t> levels;
  if (SHAPE_isblocktype(type)) {
    NuvelShape::Shape* source = SHAPE_create(kSide, kSide, 32, 0, 0, 0, 0, 0);
    if (!source) return nullptr;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) SHAPE_setpixel(source, x, y, 0, StoredTexel(SHAPE_8888, x, y));
    }
    // The block types are packed from the 8888 quadrants, which is why they share that type's
    // expected colours.
    NuvelShape::Shape* packed = SHAPE_dxtpack(source, SHAPE_blockmode(type), 100);
    SHAPE_free(source);
    if (!packed) return nullptr;
    const uint8_t* data = SHAPE_leveldata(packed);
    levels.assign(data, data + SHAPE_levelsize(type, kSide, kSide));
    SHAPE_free(packed);
  } else {
    levels.assign(SHAPE_levelsize(type, kSide, kSide), 0);
  }
  const size_t image = 16 + levels.size();
  const size_t palette = type == SHAPE_P8 ? 16 + 1024 : 0;
  // Blocks start on 16-byte boundaries. With 64 bytes of P8 texels the image ends at 80, the
  // palette takes 80 to 1120 (16 header bytes and 256 four-byte entries), and the info block
  // starts at 1120.
  const size_t paletteAt = (image + 15) & ~size_t{15};
  const size_t infoAt = palette ? paletteAt + palette : paletteAt;
  const size_t total = infoAt + 16 + VORN::kTarInfoRoom;
  auto* bytes = static_cast<uint8_t*>(MEM_allocaligned("textures scene shape", total, 16, 0, 0));
  if (!bytes) return nullptr;
  std::memset(bytes, 0, total);
  auto* shape = reinterpret_cast<NuvelShape::Shape*>(bytes);
  shape->SetType(type);
  shape->SetWidth(kSide);
  shape->SetHeight(kSide);
  std::memcpy(bytes + 16, levels.data(), levels.size());
  if (!SHAPE_isblocktype(type)) {
    // SHAPE_setpixel writes in the shape's own format, so the type and size must be set before
    // this loop. Block types were filled by the copy above.
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) SHAPE_setpixel(shape, x, y, 0, StoredTexel(type, x, y));
    }
  }
  NuvelShape::Shape* last = shape;
  if (palette) {
    auto* block = reinterpret_cast<NuvelShape::Shape*>(bytes + paletteAt);
    last->SetNext(static_cast<int32_t>(paletteAt));
    block->SetType(SHAPEPAL_8888);
    block->SetWidth(256);
    block->SetHeight(1);
    last = block;
  }
  auto* info = bytes + infoAt;
  // The offset counts from the block that holds it, not from the start of the allocation: from a
  // palette at 80 to an info block at 1120 it is 1040.
  last->SetNext(static_cast<int32_t>(info - reinterpret_cast<uint8_t*>(last)));
  info[0] = SHAPEBLOCK_INFO;
  info[4] = static_cast<uint8_t>(VORN::kTarInfoRoom);
  info[6] = 0x10;
  return shape;
}

void WritePalette(NuvelShape::Shape* shape, uint32_t frame) {
  uint8_t* words = const_cast<uint8_t*>(VORN::ShapePaletteWords(shape));
  if (!words) return;
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = TexturesPaletteColour(i, frame);
    // Low byte first, so an 0xAARRGGBB colour is stored as blue, green, red, alpha whatever the
    // host's byte order.
    for (int k = 0; k < 4; ++k) words[4 * i + k] = static_cast<uint8_t>(c >> (8 * k));
  }
}

struct TexVertex {
  float x, y, z, rhw;
  float u, v;
};
// Must describe TexVertex field by field: a position already in pixels with its rhw, then one
// texture coordinate pair.
constexpr uint32_t kTexFvf = gpu::FVF_XYZRHW | (1u << gpu::FVF_TEXCOUNT_SHIFT);

class TexturesScene : public LibraryScene {
 public:
  ~TexturesScene() override {
    // The TARs go before the shapes they were built from. They were constructed in MEM_alloc
    // blocks, so they are given back with MEM_free, not delete. Null entries are tiles that Create
    // never reached.
    for (VORN::TAR* tar : tars_) {
      if (!tar) continue;
      tar->Release();
      MEM_free(tar);
    }
    for (NuvelShape::Shape* s : shapes_) MEM_free(s);
  }

  bool Create(gpu::Device* device) override {
    float w, h;
    if (!StartLibrary(device, &w, &h)) return false;
    width_ = static_cast<uint32_t>(w);
    height_ = static_cast<uint32_t>(h);
    port_->SetOrthographic(0, 1);
    port_->SetClearColour(kTexturesBackground);

    for (int i = 0; i < kTextureTiles; ++i) {
      // The default shape belongs to the library, so it is not put in shapes_, whose entries the
      // destructor frees.
      const NuvelShape::Shape* shape = VORN::DefaultShape();
      if (kTypes[i]) {
        shapes_[i] = MakeShape(kTypes[i]);
        if (!shapes_[i]) return false;
        if (kTypes[i] == SHAPE_P8) WritePalette(shapes_[i], 0);
        shape = shapes_[i];
      }
      void* block = MEM_alloc("textures scene TAR", sizeof(VORN::TAR), 0);
      if (!block) return false;
      tars_[i] = new (block) VORN::TAR(shape);
      // Point filtering without mipmaps keeps neighbouring texels from blending, so a pixel can be
      // compared with a single texel; clamping stops the tile's edges from wrapping round.
      tars_[i]->filter = VORN::FM_POINT;
      tars_[i]->mipMode = VORN::MMM_OFF;
      tars_[i]->clamp = tars_[i]->addressU = tars_[i]->addressV = tars_[i]->addressW = VORN::CM_CLAMP;
    }
    state_.SetCullEnable(false);
    state_.SetDepthTestMethod(8);
    state_.SetZWriteEnable(0);
    state_.SetAlphaBlendMode(VORN::ABM_BLEND);
    state_.SetTransparencyMethod(1);
    return true;
  }

  bool Draw(gpu::Device* device, uint32_t frame) override {
    target_->BeginFrame();
    // The palette turns: the shape's words rewritten and the TAR refreshed.
    if (frame != lastFrame_) {
      for (int i = 0; i < kTextureTiles; ++i) {
        if (kTypes[i] != SHAPE_P8) continue;
        WritePalette(shapes_[i], frame);
        tars_[i]->Refresh();
      }
      lastFrame_ = frame;
    }
    port_->Begin();
    port_->Clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER);
    device->SetRenderState(gpu::RS_LIGHTING, 0);
    // Stage 0 passes the texture's colour and alpha through unchanged and stage 1 is off, so only
    // alpha blending stands between a texel and the pixel.
    device->SetTextureStageState(0, gpu::TSS_COLOROP, gpu::TOP_SELECTARG1);
    device->SetTextureStageState(0, gpu::TSS_COLORARG1, gpu::TA_TEXTURE);
    device->SetTextureStageState(0, gpu::TSS_ALPHAOP, gpu::TOP_SELECTARG1);
    device->SetTextureStageState(0, gpu::TSS_ALPHAARG1, gpu::TA_TEXTURE);
    device->SetTextureStageState(1, gpu::TSS_COLOROP, gpu::TOP_DISABLE);
    VORN::SetVertexShader(kTexFvf);
    bool ok = true;
    for (int i = 0; i < kTextureTiles; ++i) {
      const TextureTile t = TexturesTile(width_, height_, i);
      const TexVertex quad[4] = {{t.x, t.y, 0.5f, 1, 0, 0},
                                 {t.x + t.size, t.y, 0.5f, 1, 1, 0},
                                 {t.x, t.y + t.size, 0.5f, 1, 0, 1},
                                 {t.x + t.size, t.y + t.size, 0.5f, 1, 1, 1}};
      state_.SetPrimitiveType(gpu::PT_TRIANGLESTRIP);
      state_.Apply();
      tars_[i]->Apply();
      // The draw stands left of the && so that a failure on one tile does not skip the tiles after
      // it.
      ok = VORN::DrawPrimitiveUP(4, quad, sizeof(TexVertex)) == gpu::OK && ok;
    }
    port_->End();
    return ok;
  }

 private:
  uint32_t width_ = 0, height_ = 0;
  NuvelShape::Shape* shapes_[kTextureTiles] = {};
  VORN::TAR* tars_[kTextureTiles] = {};
  VORN::GeoPrimState state_;
  // Starts at 0 because Create has already written the palette for frame 0; the first refresh
  // comes with a different frame number.
  uint32_t lastFrame_ = 0;
};

}  // namespace

TextureTile TexturesTile(uint32_t width, uint32_t height, int i) {
  // At 320x240 a cell is 80 pixels and a tile 64, with an 8-pixel margin, so tile 5 starts at (88,
  // 88). Rounding the size down to a multiple of 8 gives every texel a whole number of pixels. The
  // minimum cell of 24 leaves 8-pixel tiles, and on targets under 96x72 the grid runs past the
  // edge.
  const uint32_t cell = std::max<uint32_t>(std::min(width / 4, height / 3), 24);
  const uint32_t size = (cell - 16) / 8 * 8;
  return TextureTile{static_cast<float>((i % 4) * cell + 8), static_cast<float>((i / 4) * cell + 8),
                     static_cast<float>(size)};
}

// An index out of range gives 0, the same answer as the default shape's tile.
int TexturesTileType(int i) { return i >= 0 && i < kTextureTiles ? kTypes[i] : 0; }

uint32_t TexturesPaletteColour(int entry, uint32_t frame) {
  if (entry < 0 || entry >= kPaletteEntries) return 0xFF000000u;
  // Entry 0 in frame 1 takes k = 1, which is red 4, green 251, blue 16. Red differs between any
  // two values of k, so a turn by one entry changes every texel of the P8 tile. Entries from 64 up
  // stay opaque black.
  const uint32_t k = (static_cast<uint32_t>(entry) + frame) % kPaletteEntries;
  return 0xFF000000u | (k * 4) << 16 | (255 - k * 4) << 8 | ((k * 16) & 255);
}

uint32_t TexturesExpected(int i, int tx, int ty, uint32_t frame) {
  const int type = TexturesTileType(i);
  const int q = Quadrant(tx, ty);
  constexpr uint32_t kColours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  switch (type) {
    case 0:  // the default shape's checker of 8-texel squares
      // Here tx and ty count eighths of the tile, one checker square each, not single texels.
      return (tx + ty) % 2 ? 0xFF000000u : 0xFFFF00FFu;
    case SHAPE_A8:  // (0, 0, 0, a); alpha 0 fails the alpha test
      return Blend(StoredTexel(type, tx, ty) << 24);
    case SHAPE_AL88: {  // biased u and v in red and green
      constexpr uint32_t v[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF808000u, 0xFFFFFF00u};
      return v[q];
    }
    case SHAPE_P8:
      return TexturesPaletteColour(static_cast<int>(StoredTexel(type, tx, ty)), frame);
    default:
      return kColours[q];
  }
}

int TexturesTolerance(int i) {
  const int type = TexturesTileType(i);
  // Block types get room for compression and decoding differences, A8 for rounding in the blend;
  // the other types must match exactly.
  if (SHAPE_isblocktype(type)) return 2;
  return type == SHAPE_A8 ? 1 : 0;
}

Scene* MakeTexturesScene() { return new TexturesScene; }

}  // namespace vorndemo
