// The device's font host on the recording device: pages used directly or
// converted, the converted block's layout, the glyph quads, the runs' draws
// and states, and the shared buffers' life.
#include "vorn/gfx/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/alloccount.h"
#include "platform/font.h"
#include "platform/shape.h"
#include "platform/shape_convert.h"
#include "vorn/gfx/stageblock.h"
#include "vorn/gfx/tar.h"
#include "vorn/gfx/tests/recording_target.h"

namespace {

using NuvelFont::Font;

// One glyph record in source form. Offsets may be negative here; MakeFontImage narrows each field
// to the byte or 16-bit slot it has in the image.
struct GlyphSpec {
  int code, width, height, u, v, advance, xoff, yoff;
};

// A font image: header, 12-byte glyph records, then the page shape (type,
// width x height; 32-bit pages hold texel (x, y) = 0xFF000000 | y << 8 | x).
std::vector<uint8_t> MakeFontImage(int type, int width, int height, const std::vector<GlyphSpec>& glyphs) {
  // The shape header starts at the next multiple of 16 after the records. Two glyphs end at 128 +
  // 24 = 152, so the shape starts at 160.
  const size_t table = 128, image = (table + 12 * glyphs.size() + 15) & ~size_t{15};
  const size_t pixels = SHAPE_levelsize(type, width, height);
  // Everything not written below stays zero, including the texels of a page that is not 32-bit.
  std::vector<uint8_t> b(image + 16 + pixels, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(b.data(), "FntF", 4);
  put32(4, static_cast<uint32_t>(b.size()));
  put16(10, static_cast<uint32_t>(glyphs.size()));
  b[18] = 10;
  put32(20, static_cast<uint32_t>(table));
  put32(28, static_cast<uint32_t>(image));
  put32(32, 0xFFFFFFFFu);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const GlyphSpec& g = glyphs[i];
    const size_t at = table + 12 * i;
    put16(at, static_cast<uint32_t>(g.code));
    b[at + 2] = static_cast<uint8_t>(g.width);
    b[at + 3] = static_cast<uint8_t>(g.height);
    put16(at + 4, static_cast<uint32_t>(g.u));
    put16(at + 6, static_cast<uint32_t>(g.v));
    b[at + 8] = static_cast<uint8_t>(g.advance);
    // A negative offset is stored as its two's complement byte: -2 becomes 0xFE. The quad test,
    // which expects 98 for a glyph drawn at 100, depends on it being read back as signed.
    b[at + 9] = static_cast<uint8_t>(g.xoff);
    b[at + 10] = static_cast<uint8_t>(g.yoff);
  }
  b[image] = static_cast<uint8_t>(type);
  put16(image + 4, static_cast<uint32_t>(width));
  put16(image + 6, static_cast<uint32_t>(height));
  auto* shape = reinterpret_cast<NuvelShape::Shape*>(b.data() + image);
  if (type == SHAPE_8888) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) SHAPE_setpixel(shape, x, y, 0, 0xFF000000u | (y & 255) << 8 | (x & 255));
  }
  Font* font = reinterpret_cast<Font*>(b.data());
  // A zeroed record would have a scale of 0 and collapse each quad to a point, so the image leaves
  // here with scale 1 even before it is registered.
  font->SetScale(1.0f, 1.0f);
  return b;
}

// The font is a view into the vector's own bytes. The vector must outlive the registration and
// must not be resized while the pointer is in use.
Font* AsFont(std::vector<uint8_t>& image) { return reinterpret_cast<Font*>(image.data()); }

// 'A' has a page position and offsets that differ from zero, so a mixed-up field shows in the
// expected numbers: it covers u 16 to 26 and v 4 to 16. 'B' sits at the page's origin without
// offsets.
const std::vector<GlyphSpec> kGlyphs = {{'A', 10, 12, 16, 4, 11, -2, 1}, {'B', 6, 8, 0, 0, 7, 0, 0}};

class FontHostTest : public RecordingTargetTest {
 protected:
  void SetUp() override {
    RecordingTargetTest::SetUp();
    // The target type is shared by all tests in the process, and one of them sets it to a 16-bit
    // type. Zero puts back the choice by the back buffer's format.
    VORN::Font::SetTargetShapeType(0);
  }
  uint32_t Draws() const { return rec_->Count(gpu::Call::kDrawIndexedPrimitiveUP); }
  // The arguments of the last indexed draw from memory: type, min index,
  // vertices, primitives, stride.
  const gpu::CallRecord* LastDraw() const {
    for (auto it = rec_->Log().rbegin(); it != rec_->Log().rend(); ++it)
      if (it->kind == gpu::Call::kDrawIndexedPrimitiveUP) return &*it;
    return nullptr;
  }
};

TEST_F(FontHostTest, PagesAreUsedDirectlyOrConvertedToAPowerOfTwoHeight) {
  struct Case {
    int type, width, height;
    bool converted;
    int textureHeight;
  } cases[] = {
      {SHAPE_8888, 64, 64, false, 64},  // a device format, height a power of two
      {SHAPE_8888, 64, 48, true, 64},   // height rounded up
      {SHAPE_P4, 32, 16, true, 16},     // not a device format
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    std::vector<uint8_t> image = MakeFontImage(c.type, c.width, c.height, kGlyphs);
    Font* font = AsFont(image);
    VORN::Font::Register(font);
    VORN::TAR* tar = VORN::Font::TextureOf(font);
    ASSERT_NE(tar, nullptr);
    const NuvelShape::Shape* converted = VORN::Font::ConvertedShapeOf(font);
    EXPECT_EQ(converted != nullptr, c.converted);
    // The texture must be built on the shape that is really in use: the converted block if there
    // is one, otherwise the page inside the font image.
    EXPECT_EQ(tar->GetShape(), c.converted ? converted : font->Image());
    EXPECT_NE(tar->Private()->texture, nullptr);
    EXPECT_EQ(tar->Private()->height, static_cast<uint32_t>(c.textureHeight));
    // Host floats 3 and 4 hold the reciprocals of the texture's height and width. The 64 x 48 page
    // must give 1/64 here, not 1/48, because its texture was padded to 64 rows.
    EXPECT_FLOAT_EQ(font->HostFloat(3), 1.0f / static_cast<float>(c.textureHeight));
    EXPECT_FLOAT_EQ(font->HostFloat(4), 1.0f / static_cast<float>(c.width));
    // The v coordinates divide by the texture's height.
    VORN::Font::BeginDraw(font);
    VORN::Font::DrawGlyph(font, FONT_findglyph(font, 'A'), 0, 0);
    // Vertex 2 is the bottom right corner, so v is 4 + 12 = 16 texels. That gives 0.25 on a
    // texture 64 high and 1.0 on one 16 high; dividing by the page's own 48 would give 0.333.
    EXPECT_FLOAT_EQ(VORN::Font::VertexArray()[2].v, 16.0f / static_cast<float>(c.textureHeight));
    VORN::Font::EndDraw();

    // The same page again keeps its texture; the defaults are set again.
    font->SetScale(3.0f, 3.0f);
    VORN::Font::Register(font);
    EXPECT_EQ(VORN::Font::TextureOf(font), tar);
    EXPECT_EQ(font->ScaleX(), 1.0f);
    // Registrations are counted, not distinct fonts. The same font registered twice counts as 2
    // and needs two calls of Unregister before its texture and converted block go.
    EXPECT_EQ(VORN::Font::RegisteredFonts(), 2);
    VORN::Font::Unregister(font);
    VORN::Font::Unregister(font);
    EXPECT_EQ(VORN::Font::RegisteredFonts(), 0);
    EXPECT_EQ(VORN::Font::TextureOf(font), nullptr);
    EXPECT_EQ(VORN::Font::ConvertedShapeOf(font), nullptr);
    // This holds if no other font is registered at this point, so each test has to unregister what
    // it registered.
    EXPECT_EQ(VORN::Font::VertexArray(), nullptr);  // freed with the last font
  }
}

TEST_F(FontHostTest, AConvertedBlockHoldsTheRowsItsFlagsAndItsTail) {
  // A 32-bit page of 5 x 3 texels converted to the 16-bit A4R4G4B4 type:
  // rows of 10 bytes (the target type's size), padded to 4 rows.
  std::vector<uint8_t> bytes(16 + 5 * 3 * 4, 0);
  auto* page = reinterpret_cast<NuvelShape::Shape*>(bytes.data());
  page->SetType(SHAPE_8888);
  page->SetWidth(5);
  page->SetHeight(3);
  // Bit 15 is set on purpose so that the conversion has something to clear, while bit 14 and the
  // position bits have to come through unchanged.
  page->SetFlags(0x0030C007u);  // position bits, bits 14 and 15
  // The step of 16 per column survives the cut to four bits a channel, while the row's step of 1
  // may be lost. Texel (4, 2) ends in 0x72 and texel (0, 0) in 0x30, so they still differ after
  // conversion.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) SHAPE_setpixel(page, x, y, 0, 0xFF102030u + static_cast<uint32_t>(16 * x + y));
  VORN::Font::SetTargetShapeType(SHAPE_4444);
  NuvelShape::Shape* block = FONT_convertshapetype(page);
  ASSERT_NE(block, nullptr);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(block);
  uint32_t size;
  // The block's size is stored in the four bytes before the pointer that the conversion returns.
  std::memcpy(&size, b - 4, 4);
  // The size counts its own word, the 16-byte header, four rows of 10 bytes and the 4-byte tail:
  // 64 in all.
  EXPECT_EQ(size, 4u + 16 + 4 * 10 + 4);
  EXPECT_EQ(block->Type(), SHAPE_4444);
  EXPECT_EQ(block->Next(), 0);
  EXPECT_EQ(block->Width(), 5);
  // The height is rounded up from 3 to 4, the next power of two, but the width of 5 is kept.
  EXPECT_EQ(block->Height(), 4);
  EXPECT_EQ(block->HotX(), 0);
  EXPECT_EQ(block->HotY(), 0);
  EXPECT_EQ(block->Flags(), 0x00304007u);  // bits 12 and 15 clear
  // The rows are the platform's conversion of the page's.
  NuvelShape::Shape* converted = SHAPE_convert(page, SHAPE_4444);
  ASSERT_NE(converted, nullptr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(SHAPE_getpixel(block, x, y, 0), SHAPE_getpixel(converted, x, y, 0)) << x << "," << y;
  // Guards the comparison above: two blocks of one constant colour would also have matched each
  // other.
  EXPECT_NE(SHAPE_getpixel(block, 4, 2, 0), SHAPE_getpixel(block, 0, 0, 0));
  // Each result goes back through its own function: SHAPE_free for the platform's shape,
  // FONT_freeconvertedshape for the font host's block with its leading size word.
  SHAPE_free(converted);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b[16 + 3 * 10 + i], 0) << i;  // the added row
  EXPECT_EQ(std::memcmp(b + 16 + 4 * 10, "CSHP", 4), 0);
  FONT_freeconvertedshape(block);

  // Without a set type the back buffer's decides (32 bits here).
  VORN::Font::SetTargetShapeType(0);
  // The page already has the type chosen here, and the call still returns a block to be freed. No
  // channel loses bits, so the texels match the page exactly.
  block = FONT_convertshapetype(page);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->Type(), SHAPE_8888);
  EXPECT_EQ(SHAPE_getpixel(block, 4, 2, 0), SHAPE_getpixel(page, 4, 2, 0));
  FONT_freeconvertedshape(block);
}

TEST_F(FontHostTest, GlyphQuadsFollowTheOffsetsScalesAndBiases) {
  std::vector<uint8_t> image = MakeFontImage(SHAPE_8888, 64, 32, kGlyphs);
  Font* font = AsFont(image);
  VORN::Font::Register(font);
  EXPECT_EQ(font->Colour(), 0u);  // registration's default
  const NuvelFont::Glyph* a = FONT_findglyph(font, 'A');
  font->SetColour(0x80FF2010u);
  font->SetDepth(0.25f);
  font->SetRhw(0.5f);

  // Scale 1: x offset -2 and width 10 at x 100 span 98 to 108.
  VORN::Font::BeginDraw(font);
  VORN::Font::DrawGlyph(font, a, 100, 50);
  // This pointer is read again after the next BeginDraw, so the test relies on the vertex array
  // staying in place from run to run while the font is registered.
  const VORN::FontVertex* v = VORN::Font::VertexArray();
  EXPECT_FLOAT_EQ(v[0].x, 98);
  EXPECT_FLOAT_EQ(v[1].x, 108);
  EXPECT_FLOAT_EQ(v[2].x, 108);
  EXPECT_FLOAT_EQ(v[3].x, 98);
  // The y offset of 1 puts the top at 51, and the 12 rows end at 63. The corners run top left, top
  // right, bottom right, bottom left.
  EXPECT_FLOAT_EQ(v[0].y, 51);
  EXPECT_FLOAT_EQ(v[2].y, 63);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].colour, 0x80FF2010u);
    EXPECT_FLOAT_EQ(v[i].z, 0.25f);
    EXPECT_FLOAT_EQ(v[i].rhw, 0.5f);
  }
  // Scale 2 and biases of half a texel, the second glyph of the run.
  font->SetScale(2.0f, 2.0f);
  font->SetTexel(0.5f, 0.5f);
  // Beginning again without EndDraw discards the quad collected before. The count below is
  // therefore 8 vertices for two glyphs, not 12 for three.
  VORN::Font::BeginDraw(font);
  VORN::Font::DrawGlyph(font, FONT_findglyph(font, 'B'), 0, 0);
  VORN::Font::DrawGlyph(font, a, 100, 50);
  ASSERT_EQ(VORN::Font::CollectedVertices(), 8u);
  // Each quad is two triangles, 0 1 3 and 3 1 2, that share the edge between corners 1 and 3. The
  // second glyph uses the same pattern with 4 added.
  const uint16_t wantIndices[12] = {0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(VORN::Font::IndexArray()[i], wantIndices[i]) << i;
  // Scale 2 applies to offsets and sizes but not to the pen position: x runs from 100 - 4 = 96 to
  // 96 + 20 = 116, y from 50 + 2 = 52 to 52 + 24 = 76. The texture coordinates ignore the scale
  // and add the bias before dividing, so u starts at (16 + 0.5) / 64.
  struct Corner {
    float x, y, u, v;
  } want[4] = {
      {96, 52, 16.5f / 64, 4.5f / 32},
      {116, 52, 26.5f / 64, 4.5f / 32},
      {116, 76, 26.5f / 64, 16.5f / 32},
      {96, 76, 16.5f / 64, 16.5f / 32},
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[4 + i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(v[4 + i].y, want[i].y) << i;
    EXPECT_FLOAT_EQ(v[4 + i].u, want[i].u) << i;
    EXPECT_FLOAT_EQ(v[4 + i].v, want[i].v) << i;
  }
  EXPECT_EQ(VORN::Font::EndDraw(), 2);
  VORN::Font::Unregister(font);
}

TEST_F(FontHostTest, ARunIsOneDrawAndALongRunDrawsWhatItHolds) {
  std::vector<uint8_t> image = MakeFontImage(SHAPE_8888, 64, 32, kGlyphs);
  Font* font = AsFont(image);
  VORN::Font::Register(font);
  const NuvelFont::Glyph* a = FONT_findglyph(font, 'A');
  VORN::ViewPort* port = target_->CreateViewPort();
  port->SetRectangle(0, 0, 640, 480, 0, 1);
  target_->BeginFrame();
  port->Begin();
  // An empty run draws nothing.
  rec_->ClearLog();
  VORN::Font::BeginDraw(font);
  EXPECT_EQ(VORN::Font::EndDraw(), 0);
  EXPECT_EQ(Draws(), 0u);

  struct Case {
    int glyphs;
    // The shared arrays hold 1024 glyphs, or 4096 vertices. Exactly 1024 glyphs must give one draw
    // with no empty one after it, and the 1025th starts a second draw. 2100 glyphs split into 1024
    // + 1024 + 52, and 52 x 4 = 208.
    std::vector<uint32_t> vertices;  // of each draw
  } cases[] = {{1, {4}}, {1024, {4096}}, {1025, {4096, 4}}, {2100, {4096, 4096, 208}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glyphs);
    rec_->ClearLog();
    // Counted from before BeginDraw until after EndDraw, so the draws forced in the middle of a
    // long run are covered too.
    const AllocCounts before = ALLOC_counts();
    VORN::Font::BeginDraw(font);
    // The x positions repeat from 0 to 590, which keeps a long run within the 640-wide view port.
    for (int i = 0; i < c.glyphs; ++i) VORN::Font::DrawGlyph(font, a, static_cast<float>(i % 60) * 10, 20);
    // The result counts the glyphs of the whole run, including those already drawn when the arrays
    // filled up.
    EXPECT_EQ(VORN::Font::EndDraw(), c.glyphs);
    EXPECT_EQ(ALLOC_counts(), before);  // a run allocates nothing
    std::vector<uint32_t> got;
    for (const gpu::CallRecord& r : rec_->Log()) {
      if (r.kind != gpu::Call::kDrawIndexedPrimitiveUP) continue;
      EXPECT_EQ(r.result, gpu::OK);
      EXPECT_EQ(r.args[0], uint64_t{gpu::PT_TRIANGLELIST});
      EXPECT_EQ(r.args[1], 0u);
      // Four vertices make two triangles, so a full draw of 4096 vertices has 2048 primitives.
      EXPECT_EQ(r.args[3], r.args[2] / 2);  // two triangles a glyph
      EXPECT_EQ(r.args[4], sizeof(VORN::FontVertex));
      got.push_back(static_cast<uint32_t>(r.args[2]));
    }
    EXPECT_EQ(got, c.vertices);
  }
  port->End();
  VORN::Font::Unregister(font);
}

TEST_F(FontHostTest, ARunSetsItsStatesAndTexture) {
  std::vector<uint8_t> image = MakeFontImage(SHAPE_8888, 64, 32, kGlyphs);
  Font* font = AsFont(image);
  VORN::Font::Register(font);
  font->SetColour(0xFFFFFFFFu);
  // The two cases differ in every expected value, so the second cannot pass on states left over
  // from the first.
  struct Case {
    uint32_t filter, depth;
    int32_t tarFilter;
    uint32_t zWrite, zFunc;
  } cases[] = {{1, 0, VORN::FM_BILINEAR, 0, gpu::CMP_ALWAYS}, {0, 1, VORN::FM_POINT, 1, gpu::CMP_LESSEQUAL}};
  for (const Case& c : cases) {
    // The filter and depth words are written straight into the font record, without registering
    // again. BeginDraw or the draw itself has to pick them up for each run.
    font->Set32(72, c.filter);
    font->Set32(76, c.depth);
    rec_->ClearLog();
    VORN::Font::BeginDraw(font);
    VORN::Font::DrawGlyph(font, FONT_findglyph(font, 'B'), 0, 0);
    VORN::Font::EndDraw();
    EXPECT_EQ(VORN::Font::TextureOf(font)->filter, c.tarFilter);
    // 99 is a marker for a state that was not set. The depth states must appear in the log,
    // whereas lighting and fog may be missing from it and are checked only when they were sent.
    uint32_t zWrite = 99, zFunc = 99, lighting = 99, fog = 99;
    for (const gpu::CallRecord& r : rec_->Log()) {
      if (r.kind != gpu::Call::kSetRenderState) continue;
      if (r.args[0] == gpu::RS_ZWRITEENABLE) zWrite = static_cast<uint32_t>(r.args[1]);
      if (r.args[0] == gpu::RS_ZFUNC) zFunc = static_cast<uint32_t>(r.args[1]);
      if (r.args[0] == gpu::RS_LIGHTING) lighting = static_cast<uint32_t>(r.args[1]);
      if (r.args[0] == gpu::RS_FOGENABLE) fog = static_cast<uint32_t>(r.args[1]);
    }
    EXPECT_EQ(zWrite, c.zWrite);
    EXPECT_EQ(zFunc, c.zFunc);
    if (lighting != 99) EXPECT_EQ(lighting, 0u);
    if (fog != 99) EXPECT_EQ(fog, 0u);
    EXPECT_EQ(VORN::CachedStageTexture(0), VORN::Font::TextureOf(font)->Private()->texture);
  }
  // Stage 0 modulates texture and diffuse colour on this device.
  const VORN::TextureStageBlock& stages = VORN::TextureStageBlock::Cache();
  // The first index selects the state and the second the stage. Rows 0 and 4 hold operations, rows
  // 2 and 3 the arguments of the first one.
  EXPECT_EQ(stages.rows[0][0], uint32_t{gpu::TOP_MODULATE});
  EXPECT_EQ(stages.rows[2][0], uint32_t{gpu::TA_TEXTURE});
  EXPECT_EQ(stages.rows[3][0], 0u);
  EXPECT_EQ(stages.rows[4][0], uint32_t{gpu::TOP_MODULATE});
  VORN::Font::Unregister(font);
}

// A device without the modulate operation selects the texture alone.
class FontHostWithoutModulateTest : public FontHostTest {
 protected:
  // Clears the modulate bit and leaves the device's other texture operations as they were.
  void AdjustFacts(gpu::AdapterFacts* facts) override { facts->caps.textureOpCaps &= ~0x8u; }
};

TEST_F(FontHostWithoutModulateTest, StageZeroSelectsTheTexture) {
  std::vector<uint8_t> image = MakeFontImage(SHAPE_8888, 64, 32, kGlyphs);
  Font* font = AsFont(image);
  VORN::Font::Register(font);
  // An empty run is enough here: the stage states are in place without any glyph being drawn.
  VORN::Font::BeginDraw(font);
  VORN::Font::EndDraw();
  EXPECT_EQ(VORN::TextureStageBlock::Cache().rows[0][0], uint32_t{gpu::TOP_SELECTARG1});
  EXPECT_EQ(VORN::TextureStageBlock::Cache().rows[4][0], uint32_t{gpu::TOP_SELECTARG1});
  VORN::Font::Unregister(font);
}

}  // namespace
