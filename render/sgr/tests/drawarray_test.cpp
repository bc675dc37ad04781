// Draw arrays on the recording device: what a draw asks of the device per
// primitive type, the unsupported type, the table's limit and its freeing,
// the default state and the setters, and textures that follow the texture
// pool when it compacts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/shape.h"
#include "render/sgr/debug.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/tests/recording_renderer.h"
#include "render/sgr/texpool.h"
#include "vorn/methods/builtin.h"
#include "vorn/gfx/memory.h"

namespace {

constexpr uint32_t kVertices = 1024;

// The caller's arrays, on the game heap (the library keeps 32-bit
// addresses).
struct Arrays {
  float* positions;
  uint32_t* colours;
  float* uvs;
};

class DrawArrayTest : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    arrays_.positions = static_cast<float*>(VORN::Alloc(kVertices * 16, "draw array test"));
    arrays_.colours = static_cast<uint32_t*>(VORN::Alloc(kVertices * 4, "draw array test"));
    arrays_.uvs = static_cast<float*>(VORN::Alloc(kVertices * 16, "draw array test"));
    for (uint32_t i = 0; i < kVertices; ++i) {
      const float p[4] = {static_cast<float>(i % 7), static_cast<float>(i % 5), 0.5f, 1.0f};
      std::memcpy(arrays_.positions + 4 * i, p, sizeof p);
      std::memcpy(arrays_.uvs + 4 * i, p, sizeof p);
      arrays_.colours[i] = 0xFF808080u;
    }
    SGR_clearLog();
  }
  void TearDown() override {
    SGRDA_freeAll();
    VORN::Free(arrays_.positions, kVertices * 16);
    VORN::Free(arrays_.colours, kVertices * 4);
    VORN::Free(arrays_.uvs, kVertices * 16);
    RecordingRendererTest::TearDown();
  }
  SGRDrawArray* Gouraud() { return SGRDA_createGouraud(arrays_.positions, arrays_.colours); }

  // The device draws of one SGRDA_draw inside a frame: (primitive type,
  // primitive count) of each.
  std::vector<std::pair<uint64_t, uint64_t>> Draws(SGRDrawArray* a, int count) {
    SGR_beginFrame(true);
    rec_->ClearLog();
    SGRDA_draw(a, count);
    std::vector<std::pair<uint64_t, uint64_t>> draws;
    for (const gpu::CallRecord& r : rec_->Log())
      if (r.kind == gpu::Call::kDrawPrimitive) draws.push_back({r.args[0], r.args[2]});
    SGR_endFrame();
    return draws;
  }
  int LogCount(const std::string& line) {
    int n = 0;
    for (int i = 0; i < SGR_getLogLineCount(); ++i) n += line == SGR_getLogLine(i);
    return n;
  }

  Arrays arrays_{};
};

using Draw = std::pair<uint64_t, uint64_t>;
constexpr uint64_t kLineList = 2, kTriangleList = 4;

TEST_F(DrawArrayTest, ADrawAsksForThreeOrTwoVerticesAPrimitive) {
  SGRDrawArray* a = Gouraud();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, SGRDA_GOURAUD);
  EXPECT_EQ(a->triangles, 1);

  EXPECT_EQ(Draws(a, 256), (std::vector<Draw>{{kTriangleList, 256}}));
  EXPECT_EQ(a->model.VertexCount(), 768u);

  SGRDA_setPrimType(a, 0);
  EXPECT_EQ(a->triangles, 0);
  EXPECT_EQ(Draws(a, 256), (std::vector<Draw>{{kLineList, 256}}));
  EXPECT_EQ(a->model.VertexCount(), 512u);

  // Type 2 (and any other) only logs: the lines stay lines.
  SGRDA_setPrimType(a, 2);
  SGRDA_setPrimType(a, -1);
  EXPECT_EQ(LogCount("Warning: SGRDA_setPrimType : Unsupported Prim Type!"), 2);
  EXPECT_EQ(Draws(a, 256), (std::vector<Draw>{{kLineList, 256}}));

  SGRDA_setPrimType(a, 1);
  EXPECT_EQ(Draws(a, 3), (std::vector<Draw>{{kTriangleList, 3}}));
  // Nothing while the arrays are open for update, nothing for no count.
  SGRDA_beginUpdate(a);
  EXPECT_TRUE(Draws(a, 3).empty());
  SGRDA_endUpdate(a);
  EXPECT_TRUE(Draws(a, 0).empty());
}

TEST_F(DrawArrayTest, ANewArrayHasTheDefaultStateAndItsVariablesBound) {
  SGRDrawArray* g = Gouraud();
  SGRDrawArray* t = SGRDA_createTexturedFromShape(nullptr, arrays_.uvs, arrays_.positions, arrays_.colours);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, SGRDA_TEXTURED);
  for (SGRDrawArray* a : {g, t}) {
    const VORN::GeoPrimState& s = *SGRDA_getState(a);
    EXPECT_EQ(s.primitiveType, 4);
    EXPECT_EQ(s.shading, 1);
    EXPECT_EQ(s.cullEnable, 0);
    EXPECT_EQ(s.alphaBlendMode, VORN::ABM_BLEND);
    EXPECT_EQ(s.alphaTestEnable, 1);
    EXPECT_EQ(s.alphaCompareValue, 1);
    EXPECT_EQ(s.alphaTestMethod, 5);
    EXPECT_EQ(s.transparency, 1);
    EXPECT_EQ(s.textureEnable, a == t ? 1 : 0);
    EXPECT_EQ(a->model.PrimitiveType(), 4u);
    EXPECT_EQ(a->binding.flag, 1);
    // Each array draws with its own copy of the built-in method.
    ASSERT_NE(a->binding.method, nullptr);
    EXPECT_STREQ(a->binding.method->name.get(), a == t ? "DATexture" : "DAGouraud");
    EXPECT_NE(a->binding.method, VORN::BuiltinMethod(a == t ? "DATexture" : "DAGouraud"));
    EXPECT_EQ(a->binding.worldViewProjection, &VORN::ViewPort::gpModelViewProjectionMatrix);
    for (const char* name : {"Parameters", "WVP", "State", "Coordinates", "Colours"})
      EXPECT_GE(a->model.FindVariable(name), 0) << name;
  }
  const auto& texture = static_cast<SGRDrawArrayTextured*>(t)->texture;
  for (int32_t mode : {texture.clamp, texture.addressU, texture.addressV, texture.addressW})
    EXPECT_EQ(mode, VORN::CM_WRAP);
  EXPECT_EQ(texture.GetShape(), VORN::DefaultShape());
  EXPECT_GE(t->model.FindVariable("UV"), 0);
  EXPECT_EQ(g->model.FindVariable("UV"), -1);
  // The first draw after an update starts from the method's parameters.
  Draws(g, 1);
  EXPECT_EQ(g->model.Parameters().vertices, 3u);
}

TEST_F(DrawArrayTest, SettersChangeTheArraysState) {
  SGRDrawArray* a = Gouraud();
  ASSERT_NE(a, nullptr);
  const VORN::GeoPrimState& s = *SGRDA_getState(a);
  struct Case {
    int mode;
    int32_t blend;
  };
  // 2 and unknown modes leave the last mode.
  for (const Case c : {Case{1, VORN::ABM_ADD}, Case{2, VORN::ABM_ADD}, Case{3, VORN::ABM_OFF}, Case{7, VORN::ABM_OFF},
                       Case{-1, VORN::ABM_OFF}, Case{0, VORN::ABM_BLEND}}) {
    SGRDA_setBlendMode(a, c.mode);
    EXPECT_EQ(s.alphaBlendMode, c.blend) << c.mode;
  }
  SGRDA_setDepthTest(a, 0);
  EXPECT_EQ(s.depthTest, 8);
  SGRDA_setDepthTest(a, 5);
  EXPECT_EQ(s.depthTest, 4);
  SGRDA_setDepthWrite(a, 0);
  EXPECT_EQ(s.zWrite, 0);
  SGRDA_setDepthWrite(a, 9);
  EXPECT_EQ(s.zWrite, 1);
  SGRDA_setAlphaTest(a, 0);
  EXPECT_EQ(s.alphaTestEnable, 0);
  SGRDA_setAlphaCompareValue(a, 77);
  EXPECT_EQ(s.alphaCompareValue, 77);
  VORN::Matrix44 m;
  m.MakeTranslation(1.0f, 2.0f, 3.0f);
  SGRDA_setModelMatrix(a, m);
  EXPECT_EQ(a->model.Record()->matrix.m[3][1], 2.0f);
}

TEST_F(DrawArrayTest, The129thCreationIsRefusedWithOneLineAndFreeAllEmptiesTheTable) {
  for (int i = 0; i < SGR_MAXDRAWARRAYS; ++i) ASSERT_NE(Gouraud(), nullptr) << i;
  EXPECT_EQ(SGRDA_getCount(), SGR_MAXDRAWARRAYS);
  SGR_clearLog();
  EXPECT_EQ(Gouraud(), nullptr);
  EXPECT_EQ(SGRDA_createTexturedFromShape(nullptr, arrays_.uvs, arrays_.positions, arrays_.colours), nullptr);
  EXPECT_EQ(SGR_getLogLineCount(), 2);
  EXPECT_EQ(LogCount("SGR: all 128 draw arrays made, another refused"), 2);
  EXPECT_EQ(SGRDA_getCount(), SGR_MAXDRAWARRAYS);

  // The scene's end frees them all; the table takes new ones again.
  SGR_deleteObjects();
  EXPECT_EQ(SGRDA_getCount(), 0);
  EXPECT_EQ(SGRDA_get(0), nullptr);
  SGRDrawArray* again = Gouraud();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(SGRDA_get(0), again);
}

// A textured array made from a page follows the page's image when the pool
// compacts, and one given a shape keeps its shape.
TEST_F(DrawArrayTest, TexturesFollowThePagesImageWhenThePoolCompacts) {
  ASSERT_TRUE(SGR_createTexturePool(0));
  SGRTextureRecord* low = SGR_newTextureRecord(0x6C6F7720, nullptr);
  SGRTextureRecord* high = SGR_newTextureRecord(0x68696768, nullptr);
  uint32_t lowBytes = 0, highBytes = 0;
  low->image = SGR_makeEmptyPage(16, 16, SHAPE_8888, 0, &lowBytes);
  low->poolBytes = lowBytes;
  high->image = SGR_makeEmptyPage(8, 8, SHAPE_8888, 0, &highBytes);
  high->poolBytes = highBytes;
  ASSERT_NE(low->image, nullptr);
  ASSERT_NE(high->image, nullptr);

  NuvelShape::Shape* own = SHAPE_create(4, 4, 32, 0, 0, 0, 0, 0);
  auto* fromPage = static_cast<SGRDrawArrayTextured*>(
      SGRDA_createTextured(high, arrays_.uvs, arrays_.positions, arrays_.colours));
  auto* fromShape = static_cast<SGRDrawArrayTextured*>(
      SGRDA_createTexturedFromShape(own, arrays_.uvs, arrays_.positions, arrays_.colours));
  ASSERT_NE(fromPage, nullptr);
  ASSERT_NE(fromShape, nullptr);
  EXPECT_EQ(fromPage->texture.GetShape(), high->image);
  EXPECT_EQ(fromShape->texture.GetShape(), own);

  const NuvelShape::Shape* before = high->image;
  SGR_freePage(low);
  ASSERT_NE(high->image, before);
  EXPECT_EQ(fromPage->texture.GetShape(), high->image);
  EXPECT_EQ(fromShape->texture.GetShape(), own);

  // Between an unbind and its rebind every array shows the default shape.
  SGR_unbindAllTextures();
  EXPECT_EQ(fromPage->texture.GetShape(), VORN::DefaultShape());
  EXPECT_EQ(fromShape->texture.GetShape(), VORN::DefaultShape());
  SGR_rebindAllTextures();
  EXPECT_EQ(fromPage->texture.GetShape(), high->image);

  // A shape given later wins over the page.
  SGRDA_setTextureShape(fromPage, own);
  SGR_unbindAllTextures();
  SGR_rebindAllTextures();
  EXPECT_EQ(fromPage->texture.GetShape(), own);

  SGRDA_freeAll();
  SGR_freeTexturePool();
  SHAPE_free(own);
}

}  // namespace
