// The render-method module's "IrradTextured" method (tools/data_vorn) on the
// GL device under a virtual X server: a white ball of a model written by
// vornobj lit by two irradiance records written into its one record, as the
// scene renderer writes a figure's or the ball's: a sky over dark ground
// lights its top and leaves its underside dark; a low warm sun from the left
// lights its left side orange, and the record's fourth channel (a form of
// the view normal) brightens what faces the camera. Each sampled pixel is
// within 16 steps of the form at the sphere's normal there (lighting is per
// vertex). With KIVO_TEST_PNG_DIR set, the pictures are kept there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
#include "vorn/gfx/tar.h"
#include "vorn/loader.h"
#include "tools/vornobj/tests/built_object_gl_fixture.h"
#include "vorn/testing/gl_context_test.h"

namespace irrad_gl {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kBlue = 0xFF0000FFu;

class IrradTexturedGlTest : public vornobjtest::BuiltObjectGlTest<IrradTexturedGlTest> {
 protected:
  IrradTexturedGlTest() : BuiltObjectGlTest("irrad_textured_gl_test") {}
};

// The form's value per channel at a unit normal (view and world agree here).
float Form(const float r[40], int ch, float x, float y, float z) {
  const float t[10] = {1, x * x, y * y, z * z, x * y, x * z, y * z, x, y, z};
  float v = 0;
  for (int k = 0; k < 10; ++k) v += r[4 * k + ch] * t[k];
  return v;
}

TEST_F(IrradTexturedGlTest, TwoRecordsLightTheBallAsTheirFormsSay) {
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  std::ifstream in(fs::path(source) / "tools" / "data_vorn" / "irrad_textured.pcode");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  VORN::ViewPort* port = nullptr;
  VORN::RenderTarget* target = OpenTarget(kWidth, kHeight, &port);
  ASSERT_NE(target, nullptr);
  std::string error;
  ASSERT_TRUE(pcodeasm::AssembleImageFile(text, folder_ / "irrad.img", &error)) << error;
  Load("method irrad.img\n");
  // A ball of radius 0.5 (the view port's projection is the identity: it
  // covers x 80..240 and y 60..180 on the screen), pushed to z 0.6.
  DynamicLoader* l = Load(R"(tar page ball 1 1
model ball
  mesh shell irrad.img sphere 0.5 32 colour 0xffffffff texture page
end
)");
  void* address = nullptr;
  ASSERT_TRUE(l->GetAddr("Model", "ball", &address));
  auto* model = static_cast<VORN::Model*>(address);
  ASSERT_FALSE(model->IsRefused());
  VORN::ModelName* entry = model->FindFirstWithPrefix("IrradLight::IrradBlock");
  ASSERT_NE(entry, model->NamesEnd());
  auto* record = static_cast<float*>(entry->data.get());
  void* tar = nullptr;
  ASSERT_TRUE(l->GetAddr("VORN::TAR", "page", &tar));
  NuvelShape::Shape* page = SHAPE_create(1, 1, 8888, 0, 0, 0, 0, VORN::kTarInfoRoom);
  ASSERT_NE(page, nullptr);
  SHAPE_setpixel(page, 0, 0, 0, 0xFFFFFFFFu);
  static_cast<VORN::TAR*>(tar)->SetShape(page);

  port->SetClearColour(kBlue);
  VORN::Matrix44 world;
  world.MakeTranslation(0, 0, 0.6f);
  auto frame = [&] {
    target->BeginFrame();
    port->Begin();
    port->Clear(1 | 2);
    EXPECT_TRUE(model->Draw(world));
    port->End();
    gpu::Picture p;
    EXPECT_EQ(gpu::ReadBackBuffer(target->GetGpuDevice(), &p), gpu::OK);
    target->Present();
    return p;
  };
  struct Sample {
    const char* where;
    int x, y;
    float n[3];  // the sphere's normal there
  };
  const float a = 0.9f, b = -std::sqrt(1 - 0.81f);
  const Sample kSamples[] = {{"top", 160, 66, {0, a, b}},    {"bottom", 160, 174, {0, -a, b}},
                             {"left", 88, 120, {-a, 0, b}},  {"right", 232, 120, {a, 0, b}},
                             {"centre", 160, 120, {0, 0, -1}}};
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> values;  // float index, value
  };
  const Case kCases[] = {
      {"sky over dark ground", {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {32, 0.5f}, {33, 0.5f}, {34, 0.5f}}},
      {"low warm sun from the left, a light that follows the camera",
       {{0, 0.3f}, {1, 0.2f}, {2, 0.1f}, {28, -0.6f}, {29, -0.4f}, {30, -0.2f}, {15, 0.25f}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::fill(record, record + 40, 0.0f);
    for (const auto& [at, v] : c.values) record[at] = v;
    const gpu::Picture p = frame();
    if (const char* dir = std::getenv("KIVO_TEST_PNG_DIR")) {
      EXPECT_TRUE(gpu::WritePng(dir + std::string("/irrad_textured_") + (&c == kCases ? "sky" : "sun") + ".png", p,
                                &error))
          << error;
    }
    for (const Sample& s : kSamples) {
      const uint32_t got = p.Argb(s.x, s.y);
      for (int ch = 0; ch < 3; ++ch) {
        const float rim = std::max(Form(record, 3, s.n[0], s.n[1], s.n[2]), 0.0f);
        const float want = std::min(std::max(Form(record, ch, s.n[0], s.n[1], s.n[2]), 0.0f) + rim, 1.0f);
        const int channel = static_cast<int>((got >> (16 - 8 * ch)) & 0xFF);
        EXPECT_NEAR(channel, want * 255.0f, 16.0f) << s.where << " channel " << ch;
      }
    }
    EXPECT_EQ(p.Argb(10, 10), kBlue);
  }
  static_cast<VORN::TAR*>(tar)->SetShape(nullptr);
  SHAPE_free(page);
}

}  // namespace irrad_gl
