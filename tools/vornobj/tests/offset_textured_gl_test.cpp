// The render-method module's "OffsetTextured" method (tools/data_vorn) on
// the GL device under a virtual X server: a quad of a model written by
// vornobj shows its texture through the model's texture matrix, and writing
// the matrix's translation row (the part the advertising boards slide)
// slides the picture on the screen without touching the vertices. With
// KIVO_TEST_PNG_DIR set, the pictures are kept there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/gpu/readback.h"
#include "platform/shape.h"
#include "tools/pcodeasm/pcodeasm.h"
#include "tools/vornobj/vornobj.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/model.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"
#include "vorn/loader.h"
#include "tools/vornobj/tests/built_object_gl_fixture.h"
#include "vorn/testing/gl_context_test.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

class OffsetTexturedGlTest : public vornobjtest::BuiltObjectGlTest<OffsetTexturedGlTest> {
 protected:
  OffsetTexturedGlTest() : BuiltObjectGlTest("offset_textured_gl_test") {}
};

TEST_F(OffsetTexturedGlTest, TheTranslationRowSlidesTheTextureOnTheScreen) {
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  std::ifstream in(fs::path(source) / "tools" / "data_vorn" / "offset_textured.pcode");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The method's effect is checked against the device as it loads: the
  // target opens first.
  VORN::ViewPort* port = nullptr;
  VORN::RenderTarget* target = OpenTarget(kWidth, kHeight, &port);
  ASSERT_NE(target, nullptr);
  std::string error;
  ASSERT_TRUE(pcodeasm::AssembleImageFile(text, folder_ / "offset.img", &error)) << error;
  // One quad from (40, 40) to (280, 200) on the screen (the view port's
  // projection is the identity), u and v 0 to 1 across.
  {
    std::ofstream quad(folder_ / "quad.txt");
    quad << "-0.75 0.6667 0.5 0 0\n0.75 0.6667 0.5 1 0\n-0.75 -0.6667 0.5 0 1\n"
            "0.75 0.6667 0.5 1 0\n0.75 -0.6667 0.5 1 1\n-0.75 -0.6667 0.5 0 1\n";
  }
  Load("method offset.img\n");
  DynamicLoader* l = Load(R"(tar page boar 1 1
model boards
  mesh a offset.img triangles quad.txt colour 0xffffffff texture page
  variable UVTransform 64 1.0 0 0 0  0 1.0 0 0  0 0 1.0 0  0 0 0 1.0
  part ItarUVOffset0 UVTransform 8 8
end
)");
  void* address = nullptr;
  ASSERT_TRUE(l->GetAddr("Model", "boards", &address));
  auto* model = static_cast<VORN::Model*>(address);
  ASSERT_FALSE(model->IsRefused());
  VORN::ModelName* part = model->FindFirstWithPrefix("ItarUVOffset0");
  ASSERT_NE(part, model->NamesEnd());
  auto* offset = static_cast<float*>(part->data.get());
  void* tar = nullptr;
  ASSERT_TRUE(l->GetAddr("VORN::TAR", "page", &tar));

  // The page: the left half red, the right half green, wrapping.
  NuvelShape::Shape* page = SHAPE_create(8, 8, 8888, 0, 0, 0, 0, VORN::kTarInfoRoom);
  ASSERT_NE(page, nullptr);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) SHAPE_setpixel(page, x, y, 0, x < 4 ? kRed : kGreen);
  static_cast<VORN::TAR*>(tar)->SetShape(page);

  port->SetClearColour(kBlue);
  auto frame = [&] {
    target->BeginFrame();
    port->Begin();
    port->Clear(1 | 2);
    VORN::Matrix44 identity;
    identity.SetIdentity();
    VORN::ResetDrawStatistics();
    EXPECT_TRUE(model->Draw(identity));
    EXPECT_EQ(VORN::GetDrawCalls(), 1u);
    port->End();
    gpu::Picture p;
    EXPECT_EQ(gpu::ReadBackBuffer(target->GetGpuDevice(), &p), gpu::OK);
    target->Present();
    return p;
  };
  // Sampled a quarter and three quarters across, halfway down.
  const uint32_t left = 40 + 60, right = 40 + 180, middle = 120;
  struct Case {
    float u, v;
    uint32_t left, right;
  } cases[] = {
      {0.0f, 0.0f, kRed, kGreen},
      {0.5f, 0.0f, kGreen, kRed},      // half a page along: the halves swap
      {1.0f, 0.0f, kRed, kGreen},      // a whole page: back where it was
      {0.0f, 1.0f / 3.0f, kRed, kGreen},  // down the page: the columns stay
  };
  for (const Case& c : cases) {
    offset[0] = c.u;
    offset[1] = c.v;
    const gpu::Picture p = frame();
    if (const char* dir = std::getenv("KIVO_TEST_PNG_DIR")) {
      char name[64];
      std::snprintf(name, sizeof name, "/offset_textured_%.2f_%.2f.png", c.u, c.v);
      EXPECT_TRUE(gpu::WritePng(dir + std::string(name), p, &error)) << error;
    }
    EXPECT_EQ(p.Argb(left, middle), c.left) << c.u << ", " << c.v;
    EXPECT_EQ(p.Argb(right, middle), c.right) << c.u << ", " << c.v;
    EXPECT_EQ(p.Argb(10, 10), kBlue);
  }
  static_cast<VORN::TAR*>(tar)->SetShape(nullptr);
  SHAPE_free(page);
}

}  // namespace
