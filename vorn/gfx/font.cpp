/*
 * Turns a font's page shape into a texture and draws text runs as batches of textured quads.
 * Register prepares the texture and stores it, with the reciprocal page size, in the font's own
 * host words. BeginDraw sets the device state and copies the font's drawing fields into the shared
 * record `g`, DrawGlyph appends quads from that copy, and EndDraw sends them off. The vertex and
 * index arrays are shared by the registered fonts, so runs cannot be nested, and the device state
 * must stay as BeginDraw left it until EndDraw.
 */
#include "vorn/gfx/font.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/ptr32.h"
#include "platform/shape_convert.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/rendermethod.h"
#include "vorn/gfx/stageblock.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"

using NuvelFont::Glyph;
using NuvelShape::Shape;

namespace VORN {
namespace {

// The font record's host words.
constexpr int kPageWord = 0, kTextureWord = 1, kConvertedWord = 2;
constexpr int kInverseHeightWord = 3, kInverseWidthWord = 4;

// The platform's shape flags: self-relative level data, bit 15 (both
// cleared in a converted block, whose pixels follow its header).
constexpr uint32_t kClearedShapeFlags = 0x1000u | 0x8000u;
constexpr uint32_t kDefaultGlyphCapacity = 1024;

// One instance serves all fonts. A BeginDraw before the previous run's EndDraw throws away the
// quads collected and not yet drawn.
struct Shared {
  int fonts = 0;
  FontVertex* vertices = nullptr;
  uint16_t* indices = nullptr;
  uint32_t capacity = 0;  // glyphs the arrays hold
  uint32_t vertexCount = 0, indexCount = 0;
  // Counted since BeginDraw and kept across a Flush in mid-run, unlike the vertex and index
  // counts.
  uint32_t runGlyphs = 0;
  GeoPrimState state;
  TextureStageBlock stages;
  // The run's copy of the font's drawing fields.
  uint32_t colour = 0;
  float z = 0, rhw = 1, sx = 1, sy = 1, ub = 0, vb = 0, invW = 0, invH = 0;
  int targetType = 0;  // set, or derived once from the back buffer
  bool targetTypeSet = false;
};
Shared g;

template <class T>
T* WordPointer(const NuvelFont::Font* font, int word) {
  return Ptr32<T>::FromWord(font->HostWord(word)).get();
}
// Overwrites the word without freeing what it pointed to; Register releases the old texture and
// block first.
template <class T>
void SetWordPointer(NuvelFont::Font* font, int word, T* p) {
  font->SetHostWord(word, Ptr32<T>(p).word());
}

bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Powers of two come back unchanged, 1 included; other values double up from 2, so 100 gives 128.
// Zero or less gives 2.
int RoundUpPowerOfTwo(int v) {
  if (PowerOfTwo(v)) return v;
  int r = 2;
  while (r < v) r <<= 1;
  return r;
}

void ReleaseTexture(NuvelFont::Font* font) {
  if (TAR* tar = WordPointer<TAR>(font, kTextureWord)) {
    tar->Release();
    // The memory goes back through Free, which gets only an address and a size, so the destructor
    // has to be called by hand before it.
    tar->~TAR();
    Free(tar, sizeof(TAR));
  }
  font->SetHostWord(kTextureWord, 0);
}

void FreeConverted(NuvelFont::Font* font) {
  FONT_freeconvertedshape(WordPointer<Shape>(font, kConvertedWord));
  font->SetHostWord(kConvertedWord, 0);
}

// Runs at each registration. The depth test set here is only a starting value: BeginDraw changes
// it, and the z write, to suit the font's blend mode.
void SetUpSharedState() {
  GeoPrimState& s = g.state;
  s.SetPrimitiveType(4);
  s.SetAlphaBlendMode(ABM_BLEND);
  s.SetAlphaTestMethod(gpu::CMP_GREATER);
  // With culling off, a quad whose winding is flipped by a negative scale is still drawn.
  s.SetCullEnable(false);
  s.SetDepthTestMethod(gpu::CMP_LESSEQUAL);
  s.SetShading(1);
  s.SetTextureEnable(true);
  s.SetTransparencyMethod(1);
  s.SetTextureCoordType(0);
}

void SetUpStages() {
  const CapabilityRecord* caps = GetDeviceCaps();
  // Without the modulate capability, or without a capability record, the stage passes the texture
  // through alone and the font's colour has no effect on the glyphs.
  const bool modulate = caps && (caps->caps.textureOpCaps & 0x8u) != 0;
  const uint32_t op = modulate ? gpu::TOP_MODULATE : gpu::TOP_SELECTARG1;
  TextureStageBlock& b = g.stages;
  b.SetDefaults();
  // Rows: 0 COLOROP, 2 COLORARG1, 3 COLORARG2, 4 ALPHAOP, 6 ALPHAARG1, 7 ALPHAARG2.
  b.rows[0][0] = op;
  b.rows[2][0] = gpu::TA_TEXTURE;
  b.rows[3][0] = 0;  // the diffuse colour
  b.rows[4][0] = op;
  b.rows[6][0] = gpu::TA_TEXTURE;
  b.rows[7][0] = 0;
}

bool AllocateArrays() {
  // The capacity is read only when the arrays are made. A changed context capacity takes effect
  // after the last font has gone and another is registered.
  if (g.vertices) return true;
  const Context* context = GetContext();
  uint32_t capacity = context ? context->GetFontGlyphCapacity() : kDefaultGlyphCapacity;
  if (capacity == 0) capacity = kDefaultGlyphCapacity;
  g.vertices = static_cast<FontVertex*>(Alloc(capacity * 4 * sizeof(FontVertex), nullptr));
  g.indices = static_cast<uint16_t*>(Alloc(capacity * 6 * sizeof(uint16_t), "Font indices"));
  if (!g.vertices || !g.indices) {
    // g.capacity is not set yet at this point, so the sizes come from the local value. Either both
    // arrays exist or neither does, which lets DrawGlyph test only the vertices.
    if (g.vertices) Free(g.vertices, capacity * 4 * sizeof(FontVertex));
    if (g.indices) Free(g.indices, capacity * 6 * sizeof(uint16_t));
    g.vertices = nullptr;
    g.indices = nullptr;
    return false;
  }
  g.capacity = capacity;
  return true;
}

// Free needs the sizes used at allocation, so the capacity is cleared only after both calls.
void FreeArrays() {
  if (g.vertices) Free(g.vertices, g.capacity * 4 * sizeof(FontVertex));
  if (g.indices) Free(g.indices, g.capacity * 6 * sizeof(uint16_t));
  g.vertices = nullptr;
  g.indices = nullptr;
  g.capacity = 0;
  g.vertexCount = g.indexCount = 0;
}

void Flush() {
  // The indices count from the start of the shared vertex array, so no base vertex may be added to
  // them.
  SetPendingBaseVertex(0);
  if (g.vertexCount != 0) {
    DrawIndexedUP(0, g.vertexCount, g.vertices, sizeof(FontVertex), g.indexCount, g.indices);
  }
  g.vertexCount = g.indexCount = 0;
}

int DerivedTargetType() {
  int type = 0;
  if (RenderTarget* target = GetCurrentRenderTarget()) {
    type = ShapeTypeOfFormat(target->GetDevice().GetBackBufferFormat());
  }
  // No target yet, or a back buffer without a shape type: the 32-bit type
  // every back buffer of this device is in the end.
  return type ? type : SHAPE_8888;
}

Shape* ConvertPage(const Shape* page) {
  if (!page) return nullptr;
  // Derived at the first conversion and then kept, even when the render target changes later,
  // until SetTargetShapeType is called.
  if (!g.targetTypeSet && g.targetType == 0) g.targetType = DerivedTargetType();
  const int type = g.targetType;
  Shape* converted = SHAPE_convert(page, type);
  if (!converted) return nullptr;
  const int width = converted->Width(), height = converted->Height();
  // Only the height is rounded; the width stays as the conversion gave it.
  const int rounded = RoundUpPowerOfTwo(height > 0 ? height : 1);
  // Rows of the target type's own pixel size: the converted rows.
  const size_t row = static_cast<size_t>(SHAPE_pitch(converted));
  const size_t pixels = static_cast<size_t>(rounded) * row;
  // Header 16 bytes, pixels, 4 bytes of end mark; the size word in front adds 4 more. A page 100
  // rows high with 256-byte rows becomes 128 rows: 32768 bytes of pixels and 32792 in total.
  const size_t block = 16 + pixels + 4;
  const size_t total = 4 + block;
  auto* bytes = static_cast<uint8_t*>(Alloc(static_cast<uint32_t>(total), "FONT_convertshapetype - Shape"));
  if (!bytes) {
    SHAPE_free(converted);
    return nullptr;
  }
  // The rows added below the page stay zero, as the copy further down fills only the original
  // height.
  std::memset(bytes, 0, total);
  const uint32_t size = static_cast<uint32_t>(total);
  std::memcpy(bytes, &size, 4);
  // Callers get the address after the size word; FONT_freeconvertedshape steps back 4 bytes to
  // find it.
  auto* shape = reinterpret_cast<Shape*>(bytes + 4);
  shape->SetType(type & 0xFF);
  shape->SetNext(0);
  shape->SetWidth(width);
  shape->SetHeight(rounded);
  shape->SetFlags(converted->Flags() & ~kClearedShapeFlags);
  const size_t have = SHAPE_levelsize(converted->Type(), width, height);
  // Bounded by the size of the source level, so the copy does not read past the converted shape's
  // pixels.
  const size_t copy = std::min(row * static_cast<size_t>(height), have);
  std::memcpy(bytes + 4 + 16, SHAPE_leveldata(converted), copy);
  std::memcpy(bytes + 4 + 16 + pixels, "CSHP", 4);
  SHAPE_free(converted);
  return shape;
}

// Host table entries.
void HostDrawGlyph(NuvelFont::Font* font, const Glyph* glyph, float x, float y) { Font::DrawGlyph(font, glyph, x, y); }
void HostBegin(NuvelFont::Font* font) { Font::BeginDraw(font); }
int HostEnd(NuvelFont::Font*) { return Font::EndDraw(); }
void HostRegister(NuvelFont::Font* font) { Font::Register(font); }
int HostUnregister(NuvelFont::Font* font) {
  Font::Unregister(font);
  return 1;
}

// The entries are matched by position, so their order must follow the fields of FontHostCallbacks.
const FontHostCallbacks kTable = {HostDrawGlyph, HostBegin, HostEnd, HostRegister, HostUnregister};

}  // namespace

namespace Font {

void Register(NuvelFont::Font* font) {
  if (!font) return;
  // Counts calls, not distinct fonts: registering the same font twice needs two Unregister calls
  // before the shared arrays are freed.
  ++g.fonts;
  const Shape* page = font->Image();
  // A font registered again with the same page keeps its texture; only the drawing defaults and
  // the shared state are set anew.
  if (WordPointer<const Shape>(font, kPageWord) != page) {
    ReleaseTexture(font);
    FreeConverted(font);
    const uint32_t format = TextureFormatOfShape(page) & 0x7FFFFFFFu;
    const Shape* source = page;
    if (!IsTextureFormatSupported(format) || !PowerOfTwo(page->Height())) {
      Shape* converted = FONT_convertshapetype(page);
      SetWordPointer(font, kConvertedWord, converted);
      // When the conversion fails, the texture is created from the page itself.
      if (converted) source = converted;
    }
    SetWordPointer(font, kTextureWord, TAR::CreateFromShape(source));
    SetWordPointer(font, kPageWord, page);
    // Taken from the shape the texture was made of, not from the page. Glyph positions are in page
    // pixels and the converted rows start at the top, so row 50 of a page 100 high, rounded to
    // 128, lies at v = 50 / 128.
    font->SetHostFloat(kInverseWidthWord, 1.0f / static_cast<float>(source->Width() > 0 ? source->Width() : 1));
    font->SetHostFloat(kInverseHeightWord, 1.0f / static_cast<float>(source->Height() > 0 ? source->Height() : 1));
  }
  font->SetColour(0);
  font->SetDepth(0.0f);
  font->SetRhw(1.0f);
  font->SetTexel(0.0f, 0.0f);
  font->SetScale(1.0f, 1.0f);
  SetUpSharedState();
  AllocateArrays();
  SetUpStages();
}

void Unregister(NuvelFont::Font* font) {
  if (!font) return;
  if (g.fonts > 0) --g.fonts;
  ReleaseTexture(font);
  if (g.fonts == 0) FreeArrays();
  FreeConverted(font);
  // Forgetting the page makes a later Register build the texture again, even for the same page.
  font->SetHostWord(kPageWord, 0);
}

void BeginDraw(NuvelFont::Font* font) {
  g.vertexCount = g.indexCount = 0;
  g.runGlyphs = 0;
  // A null font still empties the run, but the device state and the copied drawing fields stay
  // those of the run before.
  if (!font) return;
  SetVertexShader(kFontVertexFormat);
  TAR* tar = TextureOf(font);
  // Set before tar->Apply below, so that the texture is applied with this font's filter.
  if (tar) tar->filter = font->Filter() == 1 ? FM_BILINEAR : FM_POINT;
  // Mode 0 draws over everything and leaves the depth buffer alone; mode 1 tests and writes depth.
  // With another value the settings of the previous run or registration remain.
  if (font->Blend() == 0) {
    g.state.SetZWriteEnable(0);
    g.state.SetDepthTestMethod(gpu::CMP_ALWAYS);
  } else if (font->Blend() == 1) {
    g.state.SetZWriteEnable(1);
    g.state.SetDepthTestMethod(gpu::CMP_LESSEQUAL);
  }
  g.state.Apply();
  ClearPixelShader();
  TextureStageBlock::Apply(g.stages);
  if (tar) tar->Apply();
  SetLightingAndFogOff();
  // DrawGlyph reads these copies and ignores its font argument, so a colour or scale changed
  // during a run shows only from the next BeginDraw.
  g.colour = font->Colour();
  g.z = font->Depth();
  g.rhw = font->Rhw();
  g.sx = font->ScaleX();
  g.sy = font->ScaleY();
  g.ub = font->TexelX();
  g.vb = font->TexelY();
  g.invW = font->HostFloat(kInverseWidthWord);
  g.invH = font->HostFloat(kInverseHeightWord);
}

void DrawGlyph(NuvelFont::Font*, const Glyph* glyph, float x, float y) {
  if (!glyph || !g.vertices) return;
  // Full buffers: what they hold is drawn and the run goes on.
  if (g.vertexCount + 4 > g.capacity * 4) Flush();
  const uint32_t n = g.vertexCount;
  // Six indices go with four vertices per glyph, so the vertex check above covers both arrays. At
  // 1024 glyphs the highest index is 4095, well within 16 bits.
  uint16_t* i = g.indices + g.indexCount;
  // Two triangles over the corners top left, top right, bottom right, bottom left: (0, 1, 3) and
  // (3, 1, 2), which share the diagonal from 1 to 3.
  i[0] = static_cast<uint16_t>(n);
  i[1] = static_cast<uint16_t>(n + 1);
  i[2] = static_cast<uint16_t>(n + 3);
  i[3] = static_cast<uint16_t>(n + 3);
  i[4] = static_cast<uint16_t>(n + 1);
  i[5] = static_cast<uint16_t>(n + 2);
  const float w = static_cast<float>(glyph->Width()), h = static_cast<float>(glyph->Height());
  const float xo = static_cast<float>(glyph->XOffset()), yo = static_cast<float>(glyph->YOffset());
  const float tu = static_cast<float>(glyph->X()), tv = static_cast<float>(glyph->Y());
  // Offset and size are scaled, the pen position is not: x = 100, offset 2, width 16 and scale 2
  // give left 104 and right 136.
  const float left = x + xo * g.sx, right = x + (xo + w) * g.sx;
  const float top = y + yo * g.sy, bottom = y + (yo + h) * g.sy;
  // The bias is in texels and is added before the division: texel 32 with width 16 on a page 256
  // wide and bias 0 gives u from 0.125 to 0.1875.
  const float u0 = (tu + g.ub) * g.invW, u1 = (tu + w + g.ub) * g.invW;
  const float v0 = (tv + g.vb) * g.invH, v1 = (tv + h + g.vb) * g.invH;
  FontVertex* v = g.vertices + n;
  v[0] = {left, top, g.z, g.rhw, g.colour, u0, v0};
  v[1] = {right, top, g.z, g.rhw, g.colour, u1, v0};
  v[2] = {right, bottom, g.z, g.rhw, g.colour, u1, v1};
  v[3] = {left, bottom, g.z, g.rhw, g.colour, u0, v1};
  g.vertexCount += 4;
  g.indexCount += 6;
  ++g.runGlyphs;
}

int EndDraw() {
  Flush();
  // Includes the glyphs that a full buffer has already sent out in the middle of the run.
  return static_cast<int>(g.runGlyphs);
}

void SetTargetShapeType(int type) {
  // Type 0 clears the flag too, so the next ConvertPage derives the type again. Fonts already
  // converted keep their texture.
  g.targetType = type;
  g.targetTypeSet = type != 0;
}

const FontHostCallbacks* HostCallbacks() { return &kTable; }

int RegisteredFonts() { return g.fonts; }
uint32_t CollectedVertices() { return g.vertexCount; }
uint32_t CollectedIndices() { return g.indexCount; }
const FontVertex* VertexArray() { return g.vertices; }
const uint16_t* IndexArray() { return g.indices; }
TAR* TextureOf(const NuvelFont::Font* font) { return font ? WordPointer<TAR>(font, kTextureWord) : nullptr; }
const Shape* ConvertedShapeOf(const NuvelFont::Font* font) {
  return font ? WordPointer<const Shape>(font, kConvertedWord) : nullptr;
}

}  // namespace Font
}  // namespace VORN

Shape* FONT_convertshapetype(const Shape* page) { return VORN::ConvertPage(page); }

// Takes only blocks from FONT_convertshapetype, since it reads the allocation size from the 4
// bytes before the header. Null is ignored.
void FONT_freeconvertedshape(Shape* block) {
  if (!block) return;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(block) - 4;
  uint32_t size;
  std::memcpy(&size, bytes, 4);
  VORN::Free(bytes, size);
}
