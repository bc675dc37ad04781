// The built-in render methods drawn through dynamic models at 320x240 on the
// GL device (llvmpipe under a virtual X server): the colour at the centre of
// what each draws, the texels of the textured ones, the UI runtime's colour
// modulate and translate, and the colour batch's line coverage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <new>
#include <utility>
#include <vector>

#include "os/gpu/readback.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/dynamicmodel.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/tar.h"
#include "vorn/gfx/tests/tar_shapes.h"
#include "vorn/methods/builtin.h"
#include "vorn/testing/gl_context_test.h"

namespace {

// A call record with room for the longest method's variables.
struct CallRecord {
  // The model is handed only the address of this head, so the variables' room is reserved straight
  // after it.
  VORN::Geoprim head;
  // Ten, because "TextureJex" names ten variables, the longest list of the six methods; a longer
  // method needs a larger array here.
  VORN::RenderVariable vars[10];
};

// Bytes of a 32-bit shape of w x h texels (ARGB words, row by row).
std::vector<uint8_t> ArgbShape(int w, int h, const std::vector<uint32_t>& texels) {
  // The texel list must hold no more than w x h entries, since the loop below writes every entry
  // without checking it against the shape's size.
  std::vector<uint8_t> b = BuildShapeBytes(ShapeLayout{SHAPE_8888, w, h, 1, 0, VORN::kTarInfoRoom});
  for (size_t i = 0; i < texels.size(); ++i) {
    // Texel i starts at byte 16 + 4 * i and is stored lowest byte first: 0xFFFF0000 becomes 00 00
    // FF FF, that is blue, green, red, alpha.
    for (int k = 0; k < 4; ++k) b[16 + 4 * i + k] = static_cast<uint8_t>(texels[i] >> (8 * k));
  }
  return b;
}

// Compares the four channels one by one, so an error in one cannot spill into the next. The
// tolerance is inclusive: with 2, 0x42 matches 0x40 and 0x43 does not. The casts to int come
// before the subtraction because an unsigned difference would wrap.
bool Near(uint32_t got, uint32_t want, int tolerance) {
  for (int s = 0; s < 32; s += 8) {
    if (std::abs(static_cast<int>((got >> s) & 0xFF) - static_cast<int>((want >> s) & 0xFF)) > tolerance) return false;
  }
  return true;
}

// What the library keeps in 32-bit words lies on the game heap (the
// library's hooks), below 2 GiB; the blocks go back at the test's end.
std::vector<std::pair<void*, uint32_t>> g_blocks;
// Gives n zeroed elements and records the block with its byte count, which Free needs again in
// TearDown. UseGameHeap must have succeeded first. No destructor is run for these blocks.
template <typename T>
T* Low(size_t n = 1) {
  const auto bytes = static_cast<uint32_t>(n * sizeof(T));
  void* p = VORN::Alloc(bytes, "builtin method test");
  std::memset(p, 0, bytes);
  g_blocks.push_back({p, bytes});
  return static_cast<T*>(p);
}
// Constructs a T in a zeroed block from Low. TearDown gives back only the bytes, so an object that
// holds resources of its own, such as a model or a batch, must be released explicitly before then.
template <typename T, typename... A>
T* New(A... a) {
  return new (Low<T>()) T(a...);
}

// Fixture for one frame per test. SetUp leaves the frame and the view port begun, so a test fills
// its arrays, calls Use, binds the remaining variables, calls EndUpdate, draws and then reads the
// picture back. What is bound stays allocated until TearDown has released the model.
class BuiltinGlTest : public VORN::testing::GlContextTest<BuiltinGlTest> {
 protected:
  void SetUp() override {
    // Must come before the first Low or New, which allocate through the library's hooks.
    ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
    GlContextTest::SetUp();
    // A skipped test still reaches TearDown; model_ is then null, which tells it that nothing was
    // opened.
    if (IsSkipped()) return;
    target_ = OpenTarget(320, 240, &port_);
    ASSERT_NE(target_, nullptr);
    // Opaque black is what the tests expect wherever nothing was drawn.
    port_->SetClearColour(0xFF000000u);
    state_ = New<VORN::GeoPrimState>();
    state_->SetCullEnable(false);
    state_->SetDepthTestMethod(8);
    state_->SetAlphaTestEnable(false);
    identity_ = Low<VORN::Matrix44>();
    // The quads' positions are already in clip space, so every matrix variable can be bound to
    // this identity.
    identity_->SetIdentity();
    record_ = Low<CallRecord>();
    model_ = New<VORN::DynamicModel>();
    target_->BeginFrame();
    port_->Begin();
    port_->Clear(1 | 2);
  }
  void TearDown() override {
    // model_ is set only after the target, the view port and the state exist, so a null here means
    // SetUp stopped early and there is no frame to end or present.
    if (model_) {
      model_->Release();
      if (tar_) {
        tar_->Release();
        // The TAR came from CreateFromShape, not from Low, so it is not in g_blocks and is freed
        // by hand with its size. The model's own bytes are in g_blocks and must not be freed here
        // as well.
        VORN::Free(tar_, sizeof(VORN::TAR));
      }
      delete shape_;
      port_->End();
      target_->Present();
    }
    // Last, because the released model was bound to the state, matrices and arrays in these
    // blocks. The list is global, so clearing it keeps the next test from freeing the same blocks
    // again.
    for (auto& [p, n] : g_blocks) VORN::Free(p, n);
    g_blocks.clear();
    GlContextTest::TearDown();
  }

  // Opens the model on the named method with the state bound.
  void Use(const char* method) {
    VORN::RenderMethod* m = VORN::BuiltinMethod(method);
    ASSERT_NE(m, nullptr) << method;
    // The method goes into the record first, since SetRenderMethod receives nothing but the
    // record.
    record_->head.method = m;
    ASSERT_TRUE(model_->SetRenderMethod(&record_->head));
    // Opens the update in which variables are bound; the test binds the rest and closes it with
    // EndUpdate before drawing.
    model_->BeginUpdate();
    ASSERT_TRUE(model_->SetParametersVariable("Parameters"));
    ASSERT_TRUE(model_->SetVariable("State", state_, 0));
  }
  // Makes a texture and binds it, so it belongs between Use and EndUpdate. It overwrites shape_
  // and tar_ without releasing them; a test that calls it twice must give back the first pair
  // itself.
  void Texture(int w, int h, const std::vector<uint32_t>& texels) {
    shape_ = new HeapShape(ArgbShape(w, h, texels));
    tar_ = VORN::TAR::CreateFromShape(shape_->get());
    ASSERT_NE(tar_, nullptr);
    tar_->filter = 1;  // point sampling: texels as they are
    ASSERT_TRUE(model_->SetVariable("Texture", tar_, 0));
  }
  gpu::Picture Read() {
    // The view port is ended for the read and begun again afterwards, so that the test can go on
    // drawing and TearDown's End still has its Begin.
    port_->End();
    gpu::Picture p;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a picture.
    EXPECT_EQ(gpu::ReadBackBuffer(target_->GetGpuDevice(), &p), gpu::OK);
    port_->Begin();
    return p;
  }

  VORN::RenderTarget* target_ = nullptr;
  VORN::ViewPort* port_ = nullptr;
  VORN::GeoPrimState* state_ = nullptr;
  VORN::Matrix44* identity_ = nullptr;
  CallRecord* record_ = nullptr;
  VORN::DynamicModel* model_ = nullptr;
  HeapShape* shape_ = nullptr;
  VORN::TAR* tar_ = nullptr;
};

// A quad over the middle of the screen as two triangles, in clip space.
const float kQuad[6][4] = {{-0.5f, -0.5f, 0.5f, 1}, {0.5f, -0.5f, 0.5f, 1}, {-0.5f, 0.5f, 0.5f, 1},
                           {0.5f, -0.5f, 0.5f, 1},  {0.5f, 0.5f, 0.5f, 1},  {-0.5f, 0.5f, 0.5f, 1}};

// Uses no fixture: the methods' names, variable lists and registration can be checked without a
// device.
TEST(BuiltinMethods, AreRegisteredWithTheirVariables) {
  struct Row {
    const char* name;
    std::vector<std::string> variables;
  };
  const Row rows[] = {
      {"DAGouraud", {"Parameters", "WVP", "State", "Coordinates", "Colours"}},
      {"DATexture", {"Parameters", "WVP", "State", "Texture", "Coordinates", "Colours", "UV"}},
      {"TextureJex",
       {"Parameters", "State", "Texture", "MVPMatrix", "ColourModulator", "ColourTranslate", "MatDiffuseColour",
        "GeomName::TextureMatrix", "InterleavedVertices", "Indices"}},
      {"Particle",
       {"Parameters", "MVPMatrix", "State", "Texture", "ModelMatrix", "ViewMatrix", "ProjectionMatrix",
        "InterleavedVertices", "Indices"}},
      {"Gouraud",
       {"Parameters", "ModelMatrix", "ViewMatrix", "ProjectionMatrix", "MVPMatrix", "State", "InterleavedVertices",
        "Indices"}},
      {"Texture",
       {"Parameters", "MVPMatrix", "State", "Texture", "ModelMatrix", "ViewMatrix", "ProjectionMatrix",
        "InterleavedVertices", "Indices"}},
  };
  for (const Row& r : rows) {
    VORN::RenderMethod* m = VORN::BuiltinMethod(r.name);
    ASSERT_NE(m, nullptr) << r.name;
    std::vector<std::string> names;
    // The name list ends with a null entry. Comparing the collected vector with the row checks the
    // order and the number of names as well as their spelling.
    for (const Ptr32<const char>* n = m->variableNames.get(); *n; ++n) names.emplace_back(n->get());
    EXPECT_EQ(names, r.variables) << r.name;
    EXPECT_EQ(m->noStaticStreams, 1u) << r.name;
    bool listed = false;
    // Walks the whole method list by address, so a different method with the same name would not
    // count.
    for (VORN::RenderMethod* l = VORN::RenderMethod::FirstMethod(); l; l = l->next.get()) listed |= l == m;
    EXPECT_TRUE(listed) << r.name;
  }
  // The lookup is case-sensitive.
  EXPECT_EQ(VORN::BuiltinMethod("dagouraud"), nullptr);
}

TEST_F(BuiltinGlTest, DrawArraysGouraudColoursWhatItCovers) {
  // Six vertices of four floats, 24 in all, matching kQuad's 96 bytes.
  auto* coords = reinterpret_cast<float(*)[4]>(Low<float>(24));
  std::memcpy(coords, kQuad, sizeof kQuad);
  auto* colours = Low<uint32_t>(6);
  for (int i = 0; i < 6; ++i) colours[i] = 0xFF2080C0u;
  Use("DAGouraud");
  ASSERT_TRUE(model_->SetVariable("WVP", identity_, 0));
  // The last argument is the size of one element: 16 bytes for four floats, 4 for a colour word.
  // Single values such as the matrix and the state pass 0.
  ASSERT_TRUE(model_->SetVariable("Coordinates", coords, 16));
  ASSERT_TRUE(model_->SetVariable("Colours", colours, 4));
  model_->EndUpdate();
  state_->SetPrimitiveType(4);
  // There is no index list, so both counts are the six vertices; the indexed tests pass 4 vertices
  // and 6 indices.
  ASSERT_TRUE(model_->Draw(6, 6));
  gpu::Picture p = Read();
  EXPECT_EQ(p.Argb(160, 120), 0xFF2080C0u);
  // Clip x of -0.5 to 0.5 covers pixels 80 to 240 and y covers 60 to 180, so this point lies just
  // inside the top left corner, and the next two lie well outside the quad.
  EXPECT_EQ(p.Argb(100, 70), 0xFF2080C0u);
  EXPECT_EQ(p.Argb(20, 20), 0xFF000000u);
  EXPECT_EQ(p.Argb(300, 220), 0xFF000000u);
}

TEST_F(BuiltinGlTest, DrawArraysTextureShowsTexels) {
  auto* coords = reinterpret_cast<float(*)[4]>(Low<float>(24));
  std::memcpy(coords, kQuad, sizeof kQuad);
  auto* colours = Low<uint32_t>(6);
  // White leaves the texel's colour unchanged when the two are multiplied.
  for (int i = 0; i < 6; ++i) colours[i] = 0xFFFFFFFFu;
  // u, v (and two unread floats) a vertex: the quad's corners map to 0..1,
  // v down the screen.
  auto* uv = reinterpret_cast<float(*)[4]>(Low<float>(24));
  for (int i = 0; i < 6; ++i) {
    // Vertex 0 at (-0.5, -0.5), the bottom left corner, gets u = 0 and v = 1.
    uv[i][0] = coords[i][0] + 0.5f;
    uv[i][1] = 0.5f - coords[i][1];
    uv[i][2] = uv[i][3] = 0;
  }
  Use("DATexture");
  Texture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u});
  ASSERT_TRUE(model_->SetVariable("WVP", identity_, 0));
  ASSERT_TRUE(model_->SetVariable("Coordinates", coords, 16));
  ASSERT_TRUE(model_->SetVariable("Colours", colours, 4));
  ASSERT_TRUE(model_->SetVariable("UV", uv, 16));
  model_->EndUpdate();
  state_->SetPrimitiveType(4);
  ASSERT_TRUE(model_->Draw(6, 6));
  gpu::Picture p = Read();
  // The quad spans x 80..240, y 60..180: one texel a quarter.
  EXPECT_TRUE(Near(p.Argb(120, 90), 0xFFFF0000u, 2)) << std::hex << p.Argb(120, 90);
  // Pixel (200, 90) has u = (200 - 80) / 160 = 0.75 and v = (90 - 60) / 120 = 0.25, which falls in
  // texel (1, 0), the green one.
  EXPECT_TRUE(Near(p.Argb(200, 90), 0xFF00FF00u, 2)) << std::hex << p.Argb(200, 90);
  EXPECT_TRUE(Near(p.Argb(120, 150), 0xFF0000FFu, 2)) << std::hex << p.Argb(120, 150);
  EXPECT_TRUE(Near(p.Argb(200, 150), 0xFFFFFF00u, 2)) << std::hex << p.Argb(200, 150);
  EXPECT_EQ(p.Argb(20, 20), 0xFF000000u);
}

// Interleaved vertices of the one-stream methods.
struct TexturedVertex {
  // 12 bytes of position, 4 of colour and 8 of texture coordinates make the 24 bytes passed as the
  // element size; changing a field changes the layout the methods read.
  float x, y, z;
  uint32_t colour;
  float u, v;
};

TexturedVertex* QuadVertices(uint32_t colour) {
  auto* v = Low<TexturedVertex>(4);
  // Top left, top right, bottom left, bottom right: the order QuadIndices relies on.
  const float corner[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
  for (int i = 0; i < 4; ++i) {
    v[i] = {corner[i][0], corner[i][1], 0.5f, colour, corner[i][0] + 0.5f, 0.5f - corner[i][1]};
  }
  return v;
}

uint16_t* QuadIndices() {
  uint16_t* i = Low<uint16_t>(6);
  // Two triangles sharing the edge from corner 1 to corner 2, both wound the same way.
  const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(i, quad, sizeof quad);
  return i;
}

TEST_F(BuiltinGlTest, TextureJexModulatesAndTranslatesTheColour) {
  TexturedVertex* vertices = QuadVertices(0xFFFFFFFFu);
  uint16_t* indices = QuadIndices();
  // Red, green, blue, alpha.
  float* modulator = Low<float>(4);
  float* translate = Low<float>(4);
  float* diffuse = Low<float>(4);
  // Modulator, translate and diffuse in turn; the diffuse of all ones leaves the product
  // unchanged.
  const float values[3][4] = {{1.0f, 0.5f, 0.25f, 1.0f}, {0.1f, 0.2f, 0.0f, 0.0f}, {1, 1, 1, 1}};
  std::memcpy(modulator, values[0], 16);
  std::memcpy(translate, values[1], 16);
  std::memcpy(diffuse, values[2], 16);
  Use("TextureJex");
  // With a single texel, the result does not depend on where the texture is sampled.
  Texture(1, 1, {0xFF808080u});
  ASSERT_TRUE(model_->SetVariable("MVPMatrix", identity_, 0));
  ASSERT_TRUE(model_->SetVariable("GeomName::TextureMatrix", identity_, 0));
  ASSERT_TRUE(model_->SetVariable("ColourModulator", modulator, 0));
  ASSERT_TRUE(model_->SetVariable("ColourTranslate", translate, 0));
  ASSERT_TRUE(model_->SetVariable("MatDiffuseColour", diffuse, 0));
  ASSERT_TRUE(model_->SetVariable("InterleavedVertices", vertices, 24));
  ASSERT_TRUE(model_->SetVariable("Indices", indices, 2));
  // This method's primitives are counted from the index count, so the variable that supplies it is
  // named here.
  ASSERT_TRUE(model_->SetCountVariable("Indices"));
  model_->EndUpdate();
  state_->SetPrimitiveType(4);
  ASSERT_TRUE(model_->Draw(4, 6));
  // The state the caller gave is left as it was.
  EXPECT_EQ(state_->transparency, 0);
  gpu::Picture p = Read();
  // Texel 128 x modulator (factor bytes truncated: 255, 127, 63), then
  // + translate (25, 51, 0).
  auto expect = [](float texel, uint32_t factor, uint32_t add) {
    // Nothing clamps the sum, so texel, factor and addend must be chosen to stay below 256, or the
    // result would carry into the neighbouring channel. Here red is 128 + 25 = 153, green 64 + 51
    // = 115 and blue 32 + 0, giving 0xFF997320.
    return static_cast<uint32_t>(std::lround(texel * static_cast<float>(factor) / 255.0f)) + add;
  };
  const uint32_t want = 0xFF000000u | expect(128, 255, 25) << 16 | expect(128, 127, 51) << 8 | expect(128, 63, 0);
  EXPECT_TRUE(Near(p.Argb(160, 120), want, 2)) << std::hex << p.Argb(160, 120) << " want " << want;
  EXPECT_EQ(p.Argb(20, 20), 0xFF000000u);
}

// Draws the three methods in turn within one frame, so each round must undo what the last one
// left: the picture, the model, the record, the texture and the state's texture switch.
TEST_F(BuiltinGlTest, OneStreamMethodsDrawTheirQuad) {
  struct Row {
    const char* method;
    bool textured;
    uint32_t want;  // at the centre: the vertex colour, or the texel x it
  };
  const Row rows[] = {
      {"Gouraud", false, 0xFF40C020u},
      {"Texture", true, 0xFF203040u},
      {"Particle", true, 0xFF203040u},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.method);
    port_->Clear(1 | 2);
    // The old model lets go of its bindings before its texture is freed below. Its bytes stay in
    // g_blocks until TearDown.
    model_->Release();
    model_ = New<VORN::DynamicModel>();
    *record_ = CallRecord{};
    // With a texel of 0x80, the channels 0x40, 0x60 and 0x80 become 64 x 128 / 255 = 32, 48 and
    // 64, the wanted 0xFF203040. The untextured row uses only the positions of these vertices, so
    // their colour is 0.
    TexturedVertex* tv = QuadVertices(r.textured ? 0xFF406080u : 0u);
    struct ColourVertex {
      float x, y, z;
      uint32_t colour;
    };
    auto* cv = Low<ColourVertex>(4);
    // The same corners in the 16-byte layout, without texture coordinates.
    for (int i = 0; i < 4; ++i) cv[i] = {tv[i].x, tv[i].y, tv[i].z, 0xFF40C020u};
    uint16_t* indices = QuadIndices();
    Use(r.method);
    if (r.textured) {
      // True only in the second textured round; the first pair must go before Texture overwrites
      // the pointers.
      if (tar_) {
        tar_->Release();
        VORN::Free(tar_, sizeof(VORN::TAR));
        delete shape_;
      }
      Texture(1, 1, {0xFF808080u});
      ASSERT_TRUE(model_->SetVariable("InterleavedVertices", tv, 24));
    } else {
      ASSERT_TRUE(model_->SetVariable("InterleavedVertices", cv, 16));
    }
    // All three methods name these four matrices, so one loop binds them for every row.
    for (const char* m : {"MVPMatrix", "ModelMatrix", "ViewMatrix", "ProjectionMatrix"}) {
      ASSERT_TRUE(model_->SetVariable(m, identity_, 0));
    }
    ASSERT_TRUE(model_->SetVariable("Indices", indices, 2));
    ASSERT_TRUE(model_->SetCountVariable("Indices"));
    model_->EndUpdate();
    state_->SetPrimitiveType(4);
    // The state is shared by all rounds, so the switch is set in each one and not left from the
    // last.
    state_->SetTextureEnable(r.textured);
    ASSERT_TRUE(model_->Draw(4, 6));
    gpu::Picture p = Read();
    // 0x80 texel x 0x40, 0x60, 0x80 diffuse.
    EXPECT_TRUE(Near(p.Argb(160, 120), r.want, 2)) << std::hex << p.Argb(160, 120);
    EXPECT_EQ(p.Argb(20, 20), 0xFF000000u);
  }
}

TEST_F(BuiltinGlTest, ColourBatchLinesCoverTheirPixels) {
  // Pixel units, y down; the right-handed view looks down -z.
  port_->End();
  // The projection and view are changed while the view port is ended, and the next Begin starts
  // drawing with them.
  port_->SetOrthographic(0, 1);
  VORN::Matrix44 view;
  view.SetIdentity();
  port_->SetViewMatrix(view);
  port_->Begin();
  port_->Clear(1 | 2);
  // TearDown knows only model_, so the batch is released at the end of this test.
  auto* batch = New<VORN::ColourBatch>();
  ASSERT_TRUE(batch->Init());
  VORN::GeoPrimState s;
  s.SetCullEnable(false);
  s.SetDepthTestMethod(8);
  s.SetTextureEnable(false);
  batch->SetGeoPrimState(s);
  batch->SetPrimitiveType(2);
  batch->AddVertex(20, 100, -0.5f, 1, 0xFFFFFFFFu);  // across
  batch->AddVertex(300, 100, -0.5f, 1, 0xFFFFFFFFu);
  batch->AddVertex(160, 20, -0.5f, 1, 0xFF00FF00u);  // down
  batch->AddVertex(160, 220, -0.5f, 1, 0xFF00FF00u);
  // Flush must come before Read, so that the queued lines are in the picture.
  batch->Flush();
  gpu::Picture p = Read();
  // The picture is saved only when the variable names a directory, and a failed write does not
  // fail the test.
  if (const char* dir = std::getenv("KIVO_TEST_PNG_DIR")) {
    std::string error;
    gpu::WritePng(std::string(dir) + "/colour_batch_lines.png", p, &error);
  }
  // Counts the pixels of exactly this colour in a five-pixel window across the line, centred on
  // its nominal row or column. A result of 1 means no gap and no double thickness, while the line
  // may still fall up to two pixels to either side.
  auto coverage = [&](bool across, int along, uint32_t colour) {
    int hits = 0;
    for (int d = -2; d <= 2; ++d) {
      const int x = across ? along : 160 + d, y = across ? 100 + d : along;
      hits += p.Argb(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == colour;
    }
    return hits;
  };
  // Starts and stops two pixels inside the ends at 20 and 300, where coverage may depend on how
  // ends are rounded.
  for (int x = 22; x < 298; ++x) {
    // Around column 160 the window can meet pixels of the other line, and the later green line may
    // cover the white one.
    if (x >= 158 && x <= 162) continue;  // the crossing
    EXPECT_EQ(coverage(true, x, 0xFFFFFFFFu), 1) << "column " << x;
  }
  for (int y = 22; y < 218; ++y) {
    // The same margin around row 100, where the white line crosses.
    if (y >= 98 && y <= 102) continue;
    EXPECT_EQ(coverage(false, y, 0xFF00FF00u), 1) << "row " << y;
  }
  EXPECT_EQ(p.Argb(10, 100), 0xFF000000u);  // before the line's start
  EXPECT_EQ(p.Argb(310, 100), 0xFF000000u);
  batch->Release();
}

}  // namespace
