// Render states and 2-D drawing on the recording device: the wrappers'
// code tables, the shape-texture cache, which batch a primitive goes to,
// the projection to the virtual screen, fog and screen-effect levels, and
// text into a shape through a glyph-run fake.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "frontend/standin_glyphrun.h"
#include "platform/shape.h"
#include "render/sgr/grab.h"
#include "render/sgr/immediate.h"
#include "render/sgr/tests/recording_renderer.h"
#include "render/sgr/texpool.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/tar.h"

namespace sgr_immediate_test {

using NuvelShape::Shape;

class Immediate : public RecordingRendererTest {
 protected:
  void TearDown() override {
    SGR_flushShapeTextures();
    for (Shape* s : shapes_) SHAPE_free(s);
    RecordingRendererTest::TearDown();
  }
  Shape* NewShape(int width = 4, int height = 4, int format = 8888) {
    Shape* s = SHAPE_create(width, height, format, format == 8 || format == 4 ? 32 : 0, 0, 1024, 0, 0);
    EXPECT_NE(s, nullptr);
    shapes_.push_back(s);
    return s;
  }
  static const VORN::GeoPrimState& State() { return *SGR_getImmediateState(); }

  std::vector<Shape*> shapes_;
};

TEST_F(Immediate, StartValuesAndTheWrappersCodeTables) {
  EXPECT_EQ(State().shading, 1);
  EXPECT_EQ(State().alphaBlendMode, VORN::ABM_BLEND);
  EXPECT_EQ(State().depthTest, 4);
  EXPECT_EQ(State().textureEnable, 0);
  EXPECT_EQ(State().transparency, 1);
  EXPECT_EQ(SGR_getTextureClampCode(), VORN::CM_CLAMP);
  EXPECT_EQ(SGR_getTextureFilterCode(), VORN::FM_BILINEAR);
  EXPECT_EQ(SGR_getScreenFxLevel(0), 0.0f);
  EXPECT_EQ(SGR_isFogActive(), 1);

  // Blend: 2 and other unknown codes leave the mode as it was.
  struct Step {
    int code;
    int32_t mode;
  };
  for (const Step& s : {Step{1, VORN::ABM_ADD}, Step{2, VORN::ABM_ADD}, Step{3, VORN::ABM_OFF},
                        Step{-1, VORN::ABM_OFF}, Step{4, VORN::ABM_OFF}, Step{0, VORN::ABM_BLEND},
                        Step{2, VORN::ABM_BLEND}}) {
    SGR_setBlendMode(s.code);
    EXPECT_EQ(State().alphaBlendMode, s.mode) << "code " << s.code;
  }
  // Alpha-test methods: codes 0..7 to the device's comparisons; any other
  // code is "never".
  const int32_t methods[8] = {1, 8, 2, 4, 3, 7, 5, 6};
  for (int code = 0; code < 8; ++code) {
    SGR_setAlphaTestMethod(code);
    EXPECT_EQ(State().alphaTestMethod, methods[code]) << code;
  }
  for (int code : {8, -1, 100}) {
    SGR_setAlphaTestMethod(5);
    SGR_setAlphaTestMethod(code);
    EXPECT_EQ(State().alphaTestMethod, 1) << code;
  }
  // Clamp and filter codes; unknown ones keep the last.
  const int32_t clamps[3] = {VORN::CM_CLAMP, VORN::CM_WRAP, VORN::CM_MIRROR};
  const int32_t filters[3] = {VORN::FM_POINT, VORN::FM_BILINEAR, VORN::FM_ANISOTROPIC};
  for (int code = 0; code < 3; ++code) {
    SGR_setTextureClamp(code);
    SGR_setTextureClamp(3);
    SGR_setTextureFilter(code);
    SGR_setTextureFilter(-1);
    EXPECT_EQ(SGR_getTextureClampCode(), clamps[code]);
    EXPECT_EQ(SGR_getTextureFilterCode(), filters[code]);
  }
  SGR_setDepthTest(0);
  EXPECT_EQ(State().depthTest, 8);
  SGR_setDepthTest(5);
  EXPECT_EQ(State().depthTest, 4);
  SGR_setCullEnable(7);
  SGR_setCullDirection(1);
  EXPECT_EQ(State().cullEnable, 1);
  EXPECT_EQ(State().cullDirection, 1);
  SGR_setCullDirection(0);
  EXPECT_EQ(State().cullDirection, 0);
  SGR_setAlphaTest(0);
  SGR_setAlphaCompareValue(8);
  EXPECT_EQ(State().alphaTestEnable, 0);
  EXPECT_EQ(State().alphaCompareValue, 8);
}

TEST_F(Immediate, TheFiftyFirstShapeEvictsIndex49AndAHitStaysWhereItIs) {
  Shape* made[51];
  for (int i = 0; i < 50; ++i) {
    made[i] = NewShape();
    SGR_setShapeTexture(made[i]);
  }
  ASSERT_EQ(SGR_getShapeTextureCount(), 50);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(SGR_getShapeTextureEntry(i)->shape, made[i]);
  const VORN::TAR* at30 = SGR_getShapeTextureEntry(30)->tar;
  SGR_setShapeTexture(made[30]);  // a hit: nothing moves, nothing is made
  EXPECT_EQ(SGR_getShapeTextureEntry(30)->shape, made[30]);
  EXPECT_EQ(SGR_getShapeTextureEntry(30)->tar, at30);
  EXPECT_EQ(SGR_getCurrentShapeTexture(), at30);

  made[50] = NewShape();
  SGR_setShapeTexture(made[50]);
  EXPECT_EQ(SGR_getShapeTextureCount(), 50);
  EXPECT_EQ(SGR_getShapeTextureEntry(0)->shape, made[50]);
  EXPECT_EQ(SGR_getCurrentShapeTexture(), SGR_getShapeTextureEntry(0)->tar);
  for (int i = 1; i < 50; ++i) EXPECT_EQ(SGR_getShapeTextureEntry(i)->shape, made[i - 1]) << i;
  // The evicted shape (index 49 before) comes back as a new entry at 0.
  SGR_setShapeTexture(made[49]);
  EXPECT_EQ(SGR_getShapeTextureEntry(0)->shape, made[49]);
  EXPECT_EQ(SGR_getShapeTextureEntry(1)->shape, made[50]);
  // Every eviction moved the others down one; their textures stay.
  EXPECT_EQ(SGR_getShapeTextureEntry(32)->shape, made[30]);
  EXPECT_EQ(SGR_getShapeTextureEntry(32)->tar, at30);
  EXPECT_EQ(SGR_getShapeTextureEntry(49)->shape, made[47]);

  SGR_flushShapeTextures();
  EXPECT_EQ(SGR_getShapeTextureCount(), 0);
  // The current texture went with the cache: drawing goes on untextured.
  EXPECT_EQ(SGR_getCurrentShapeTexture(), nullptr);
  EXPECT_EQ(State().textureEnable, 0);
}

TEST_F(Immediate, ShapeTextureReferencesAndTheGrabTexture) {
  Shape* a = NewShape();
  Shape* none = nullptr;
  SGR_setShapeTextureRef(&a);
  EXPECT_EQ(State().textureEnable, 1);
  EXPECT_EQ(SGR_getShapeTextureEntry(0)->shape, a);
  SGR_setShapeTextureRef(&none);
  EXPECT_EQ(State().textureEnable, 0);
  EXPECT_EQ(SGR_getCurrentShapeTexture(), nullptr);
  SGR_setShapeTextureRef(&a);
  SGR_setShapeTextureRef(nullptr);
  EXPECT_EQ(SGR_getCurrentShapeTexture(), nullptr);
  EXPECT_EQ(SGR_getShapeTextureCount(), 1);
  // Unbinding every texture points the cache's at the default shape; the
  // entry stays, found by the shape it was made from.
  ASSERT_NE(SGR_getShapeTextureEntry(0)->tar->GetShape(), VORN::DefaultShape());
  SGR_unbindAllTextures();
  SGR_rebindAllTextures();
  EXPECT_EQ(SGR_getShapeTextureEntry(0)->tar->GetShape(), VORN::DefaultShape());
  EXPECT_EQ(SGR_getShapeTextureEntry(0)->shape, a);
  // Without a grab the grab texture is none: texture on, the colour batch.
  SGR_setGrabTexture();
  EXPECT_EQ(State().textureEnable, 1);
  EXPECT_EQ(SGR_getCurrentShapeTexture(), SGR_getGrabTexture());
}

TEST_F(Immediate, BeginSetsTheTypeOfTheBatchInUseAndUnknownTypesKeepIt) {
  SGR_beginFrame(true);
  // type -> device primitive type, in order; 7 and -1 keep the previous.
  const int types[][2] = {{0, 2}, {7, 2}, {1, 4}, {-1, 4}, {2, 5}, {3, 5}};
  for (bool textured : {false, true}) {
    SGR_setShapeTexture(textured ? NewShape() : nullptr);
    VORN::ImmediateBatch* batch = SGR_getImmediateBatch();
    ASSERT_NE(batch, nullptr);
    for (const auto& t : types) {
      SGR_beginPrimitives(t[0]);
      EXPECT_EQ(batch->PrimitiveType(), static_cast<uint32_t>(t[1])) << "type " << t[0] << " textured " << textured;
      SGR_endPrimitives();
    }
    EXPECT_EQ(batch->State().textureEnable, textured ? 1 : 0);
    if (textured) EXPECT_EQ(batch->Texture(), SGR_getCurrentShapeTexture());
  }
  SGR_endFrame();
}

TEST_F(Immediate, VerticesGoToTheBatchInUseWithTheMatrixColourAndTextureCoordinate) {
  SGR_beginFrame(true);
  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  world[12] = 5.0f;  // translation x
  SGR_setImmediateMatrix(world);
  SGR_setTextureFilter(0);
  SGR_setTextureClamp(1);
  Shape* s = NewShape();
  SGR_setShapeTexture(s);
  VORN::TAR* tar = SGR_getCurrentShapeTexture();
  VORN::ImmediateBatch* textured = SGR_getImmediateBatch();
  SGR_beginPrimitives(1);
  EXPECT_EQ(textured->WorldMatrix().m[3][0], 5.0f);
  EXPECT_EQ(tar->filter, VORN::FM_POINT);
  for (int32_t v : {tar->clamp, tar->addressU, tar->addressV, tar->addressW}) EXPECT_EQ(v, VORN::CM_WRAP);
  SGR_setVertexColour(0x80112233u);
  SGR_setVertexTexCoord(1.0f, 0.5f, 2.0f, 9.0f);
  SGR_addVertex(4.0f, 6.0f, 8.0f, 2.0f);
  ASSERT_EQ(textured->VertexCount(), 1u);
  const float* v = textured->Vertex(0);
  uint32_t colour;
  std::memcpy(&colour, &v[3], 4);
  EXPECT_EQ(v[0], 2.0f);
  EXPECT_EQ(v[2], 4.0f);
  EXPECT_EQ(colour, 0x80112233u);
  EXPECT_EQ(v[4], 0.5f);   // s / q
  EXPECT_EQ(v[5], 0.25f);  // t / q
  SGR_endPrimitives();
  EXPECT_EQ(textured->VertexCount(), 0u);

  // No texture: the colour batch, which the colour follows too.
  SGR_setShapeTexture(nullptr);
  VORN::ImmediateBatch* plain = SGR_getImmediateBatch();
  ASSERT_NE(plain, textured);
  SGR_beginPrimitives(2);
  EXPECT_EQ(plain->WorldMatrix().m[3][0], 5.0f);
  SGR_addVertex(1.0f, 2.0f, 3.0f, 1.0f);
  SGR_addVertex(1.0f, 2.0f, 3.0f, 1.0f);
  EXPECT_EQ(plain->VertexCount(), 2u);
  EXPECT_EQ(textured->VertexCount(), 0u);
  std::memcpy(&colour, &plain->Vertex(1)[3], 4);
  EXPECT_EQ(colour, 0x80112233u);
  SGR_endPrimitives();
  EXPECT_EQ(plain->VertexCount(), 0u);
  SGR_endFrame();
}

TEST_F(Immediate, APointOnTheViewAxisProjectsToTheScreenCentre) {
  SGR_setPerspective(30.0f, 10.0f, 5000.0f);
  // The camera at (100, 50, 300) turned a quarter turn about y: it looks
  // along -x of the world.
  VORN::Matrix44 view{{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {300, -50, -100, 1}}};
  SGR_setViewMatrix(view);
  SGR_beginFrame(true);
  const float points[6] = {100.0f - 400.0f, 50.0f, 300.0f, 100.0f - 400.0f, 80.0f, 300.0f};
  float out[8] = {};
  SGR_projectToScreen(points, out, 2);
  SGR_endFrame();
  const float w = SGR_getScreenWidth(), h = SGR_getScreenHeight();
  EXPECT_NEAR(out[0], w / 2, 1e-3);
  EXPECT_NEAR(out[1], h / 2, 1e-3);
  EXPECT_EQ(out[3], 1.0f);
  // The point above it lands above the centre, its depth the same clip z
  // (not divided by w, so not within 0..1).
  EXPECT_NEAR(out[4], w / 2, 1e-3);
  EXPECT_LT(out[5], h / 2);
  EXPECT_EQ(out[6], out[2]);
  EXPECT_GT(out[2], 1.0f);
}

TEST_F(Immediate, FogAndScreenEffectLevels) {
  struct Case {
    uint8_t allowed;
    int enable;
    int active;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{1, 0, 0}, Case{0, 1, 0}, Case{1, 7, 1}}) {
    SGR_setFogAllowed(c.allowed);
    SGR_setFog(128, 128, 128, 0.2f, 0.9f, 0.5f, 1, c.enable);
    EXPECT_EQ(SGR_isFogActive(), c.active) << int{c.allowed} << " " << c.enable;
  }
  for (int i = 0; i < SGR_SCREENFXLEVELS; ++i) SGR_setScreenFxLevel(i, 0.5f + i);
  SGR_setScreenFxLevel(SGR_SCREENFXLEVELS, 99.0f);
  SGR_setScreenFxLevel(-1, 99.0f);
  for (int i = 0; i < SGR_SCREENFXLEVELS; ++i) EXPECT_EQ(SGR_getScreenFxLevel(i), 0.5f + i);
  EXPECT_EQ(SGR_getScreenFxLevel(SGR_SCREENFXLEVELS), 0.0f);
}

// The screen effects' fog reaches the render target and the device: start
// and end over the view range, the colour, and off in 2-D, when disallowed,
// with mode 0 or with values that are not finite.
TEST_F(Immediate, TheScreenEffectsFogReachesTheRenderTarget) {
  SGR_setFogAllowed(1);
  SGR_setPerspective(60.0f, 10.0f, 1010.0f);
  struct Case {
    const char* name;
    float start, end, third;
    int mode, enable;
    bool twoD;
    uint8_t wantEnable;
    float wantStart, wantEnd;
  };
  const float nan = std::nanf("");
  const Case kCases[] = {
      {"linear over the range", 0.2f, 0.7f, 0.0f, 3, 1, false, 1, 210.0f, 710.0f},
      {"exp keeps the range", 0.0f, 1.0f, 0.5f, 1, 1, false, 1, 10.0f, 1010.0f},
      {"off", 0.2f, 0.7f, 0.0f, 3, 0, false, 0, 210.0f, 710.0f},
      {"mode none", 0.2f, 0.7f, 0.0f, 0, 1, false, 0, 210.0f, 710.0f},
      {"mode past linear", 0.2f, 0.7f, 0.0f, 9, 1, false, 0, 210.0f, 710.0f},
      {"not finite", nan, nan, nan, 3, 1, false, 1, 10.0f, 1010.0f},
      {"2-D overlays", 0.2f, 0.7f, 0.0f, 3, 1, true, 0, 210.0f, 710.0f},
  };
  for (const Case& c : kCases) {
    SGR_setViewMode(c.twoD);
    SGR_setFog(255, 0, 128, c.start, c.end, c.third, c.mode, c.enable);
    SGRFog fog;
    SGR_getFog(&fog);
    EXPECT_EQ(fog.enable, c.wantEnable) << c.name;
    EXPECT_EQ(fog.vertexMode, c.wantEnable ? static_cast<uint32_t>(c.mode) : 0u) << c.name;
    EXPECT_NEAR(fog.start, c.wantStart, 1e-3f) << c.name;
    EXPECT_NEAR(fog.end, c.wantEnd, 1e-3f) << c.name;
    EXPECT_EQ(fog.colour, 0xFFFF0080u) << c.name;
    if (c.wantEnable) {
      uint32_t colour = 0;
      ASSERT_EQ(rec_->GetRenderState(gpu::RS_FOGCOLOR, &colour), gpu::OK);
      EXPECT_EQ(colour, 0xFFFF0080u) << c.name;
    }
  }
  // Exp density 0.5 leaves exp(-2) at the far plane.
  SGR_setViewMode(false);
  SGR_setFog(0, 0, 0, 0.0f, 1.0f, 0.5f, 1, 1);
  SGRFog fog;
  SGR_getFog(&fog);
  EXPECT_NEAR(std::exp(-fog.density * 1000.0f), std::exp(-2.0f), 1e-4f);
  // Back in 3-D after 2-D, the fog comes back with the projection.
  SGR_setViewMode(true);
  SGR_setViewMode(false);
  SGR_getFog(&fog);
  EXPECT_EQ(fog.enable, 1);
}

// --- Text into a shape, with a glyph-run fake.

struct GlyphCall {
  int size, x, y, spacing, boxWidth, boxHeight;
};
std::vector<GlyphCall> g_calls;
int g_fakeWidth = 0;
// What the fake writes into the image's first row (then stops).
std::vector<uint8_t> g_ink;
uint32_t g_palette[256];

void FakeGlyphRun(int, const char16_t*, int size, int, int, Shape* image, int* tw, int* th, void*, int spacing, int x,
                  int y, int, int boxWidth, int boxHeight, int) {
  g_calls.push_back({size, x, y, spacing, boxWidth, boxHeight});
  *tw = g_fakeWidth;
  *th = size;
  uint8_t* row = SHAPE_leveldata(image);
  if (!g_ink.empty()) std::memcpy(row, g_ink.data(), g_ink.size());
  const uint8_t* p = SHAPE_leveldata(SHAPE_findpalette(image));
  for (int i = 0; i < 256; ++i) std::memcpy(&g_palette[i], p + 4 * i, 4);
}

class TextIntoShape : public Immediate {
 protected:
  void SetUp() override {
    Immediate::SetUp();
    g_calls.clear();
    g_ink.clear();
    g_fakeWidth = 10;
    GUI_setGlyphRunFake(FakeGlyphRun);
  }
  void TearDown() override {
    GUI_setGlyphRunFake(nullptr);
    Immediate::TearDown();
  }
};

TEST_F(TextIntoShape, SizeOutsideTheRangeDrawsAtThreeAndThePaletteRampsAlpha) {
  Shape* s = NewShape(32, 8);
  for (int size : {150, 2, 121}) {
    g_calls.clear();
    SGR_drawTextIntoShape(&s, 0, size, 4, 1, 2, 0, 0, u"AB", 0x123456, 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].size, 3) << size;
    EXPECT_EQ(g_calls[0].x, 4);
    EXPECT_EQ(g_calls[0].y, 1);
    EXPECT_EQ(g_calls[0].spacing, 2);
  }
  g_calls.clear();
  SGR_drawTextIntoShape(&s, 0, 120, 4, 1, 0, 0, 0, u"AB", 0x123456, 1);
  EXPECT_EQ(g_calls[0].size, 120);
  EXPECT_EQ(g_palette[0], 0u);
  EXPECT_EQ(g_palette[1], 0x81123456u);
  EXPECT_EQ(g_palette[126], 0xFE123456u);
  EXPECT_EQ(g_palette[127], 0xFF123456u);
  EXPECT_EQ(g_palette[255], 0xFF123456u);
  // Nothing for no shape.
  Shape* none = nullptr;
  g_calls.clear();
  SGR_drawTextIntoShape(&none, 0, 20, 0, 0, 0, 0, 0, u"A", 0, 1);
  SGR_drawTextIntoShape(nullptr, 0, 20, 0, 0, 0, 0, 0, u"A", 0, 1);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(TextIntoShape, AWideTextShrinksOneStepAtATimeDownToTwoThenCentres) {
  Shape* s = NewShape(64, 16);
  g_fakeWidth = 1000;  // never fits
  SGR_drawTextIntoShape(&s, 0, 25, -1, -1, 1, -8, -2, u"A LONG NAME", 0xFFFFFF, 1);
  // 25, 24, ..., 2, then the centred draw at 2.
  ASSERT_EQ(g_calls.size(), 25u);
  for (size_t i = 0; i + 1 < g_calls.size(); ++i) {
    EXPECT_EQ(g_calls[i].size, 25 - static_cast<int>(i));
    EXPECT_EQ(g_calls[i].x, 0);
    EXPECT_EQ(g_calls[i].spacing, 1);
  }
  const GlyphCall& last = g_calls.back();
  EXPECT_EQ(last.size, 2);
  EXPECT_EQ(last.x, (64 - 1000) / 2);  // toward zero: -468
  EXPECT_EQ(last.y, 0);
  EXPECT_EQ(last.boxWidth, 64);
  EXPECT_EQ(last.boxHeight, 16);

  // A text that fits below the allowances stops shrinking: width 50 fits
  // 64 - 8 at once, the height (= the size) only from 13 down.
  g_calls.clear();
  g_fakeWidth = 50;
  SGR_drawTextIntoShape(&s, 0, 15, -1, -1, 0, -8, -2, u"NAME", 0xFFFFFF, 1);
  ASSERT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[2].size, 13);
  EXPECT_EQ(g_calls[3].size, 13);
  EXPECT_EQ(g_calls[3].x, 7);
  // Fit mode 0 never shrinks.
  g_calls.clear();
  g_fakeWidth = 1000;
  SGR_drawTextIntoShape(&s, 0, 25, -1, -1, 0, -8, -2, u"NAME", 0xFFFFFF, 0);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].size, 25);
}

TEST_F(TextIntoShape, FourBitTargetsTakeNibblesInTheirOrder) {
  g_ink = {0x12, 0xAB, 0xF0, 0x0F, 0x80, 0x7F};
  struct Case {
    int type;
    uint8_t want[3];
  };
  // Type 1: (a >> 4) | (b & 0xF0); type 24: (a & 0xF0) | (b >> 4).
  for (const Case& c : {Case{1, {0xA1, 0x0F, 0x78}}, Case{24, {0x1A, 0xF0, 0x87}}}) {
    Shape* s = NewShape(6, 2, 4);
    s->SetType(c.type);
    SGR_drawTextIntoShape(&s, 0, 20, 0, 0, 0, 0, 0, u"X", 0xFFFFFF, 1);
    const uint8_t* d = SHAPE_leveldata(s);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d[i], c.want[i]) << "type " << c.type << " byte " << i;
    // The second row had nothing drawn: transparent.
    EXPECT_EQ(d[SHAPE_pitch(s)], 0);
  }
}

TEST_F(TextIntoShape, EightBitTargetsGetAlphaMipMaps) {
  g_ink = {200, 100, 0, 0};
  Shape* s = SHAPE_create(4, 4, 8, 32, 2, 1024, 0, 0);
  ASSERT_NE(s, nullptr);
  shapes_.push_back(s);
  ASSERT_EQ(s->Type(), SHAPE_P8);
  ASSERT_EQ(s->Mips(), 2);
  SGR_drawTextIntoShape(&s, 0, 20, 0, 0, 0, 0, 0, u"X", 0xFFFFFF, 1);
  EXPECT_EQ(s->Type(), SHAPE_P8);
  EXPECT_EQ(SHAPE_getpixel(s, 0, 0, 0), 200u);
  EXPECT_EQ(SHAPE_getpixel(s, 1, 0, 0), 100u);
  // Level 1 averages 2 x 2 bytes as alpha values do: (200 + 100) / 4.
  EXPECT_EQ(SHAPE_getpixel(s, 0, 0, 1), 75u);
}

TEST(ShapeClearing, PatternsByType) {
  struct Case {
    int type;
    uint32_t colour;
    uint32_t word;
  };
  for (const Case& c : {Case{19, 0xFFFFFF, 0x00FF00FFu}, Case{SHAPE_4444, 0xF0A050, 0x0FA50FA5u},
                        Case{SHAPE_8888, 0xFFFFFF, 0u}}) {
    Shape* s = SHAPE_create(4, 2, 8888, 0, 0, 1024, 0, 0);
    ASSERT_NE(s, nullptr);
    s->SetType(c.type);
    std::memset(SHAPE_leveldata(s), 0x5A, 32);
    SGR_clearShapeImage(s, c.colour);
    const size_t bytes = static_cast<size_t>(SHAPE_pitch(s)) * 2;
    const uint8_t* p = SHAPE_leveldata(s);
    for (size_t i = 0; i < bytes; i += 4) {
      uint32_t w;
      std::memcpy(&w, p + i, 4);
      EXPECT_EQ(w, c.word) << "type " << c.type << " at " << i;
    }
    // Nothing past the pixel memory.
    if (bytes < 32) EXPECT_EQ(p[bytes], 0x5A);
    SHAPE_free(s);
  }
}

}  // namespace sgr_immediate_test
