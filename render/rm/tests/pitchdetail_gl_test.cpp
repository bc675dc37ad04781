// The pitch's field drawn on the GL device under a virtual X server with
// the data step's "PitchDetail" method: the field's texture times its two
// grain textures, each doubled, so a grain texel of mid grey leaves the
// field's colour, a white one doubles it and a dark one darkens it; the
// field's own description (tools/rmart's pitch) gives both grains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "os/gpu/readback.h"
#include "os/testing/gl_display.h"
#include "platform/shape.h"
#include "platform/window.h"
#include "render/sgr/debug.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/memory.h"
#include "render/sgr/objects.h"
#include "render/sgr/quirks.h"
#include "tools/rmart/rmart.h"
#include "tools/shapetool/shapetool.h"
#include "tools/vorndemo/sgr_objects_scene.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/model.h"

namespace {

namespace so = vorndemo::sgrobjects;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An 8 x 8 shape of one colour.
std::string SolidShape(uint32_t argb) {
  shapetool::Image image;
  image.width = image.height = 8;
  image.pixels.assign(64, argb);
  shapetool::BuildOptions o;
  o.type = SHAPE_8888;
  o.mips = false;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!shapetool::BuildShape(image, o, &bytes, &error)) return "";
  return std::string(bytes.begin(), bytes.end());
}

uint32_t Grey(int v) { return 0xFF000000u | static_cast<uint32_t>(v) * 0x010101u; }

class PitchDetailGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_.Start(); }
  static void TearDownTestSuite() { display_.Stop(); }
  void SetUp() override {
    if (!display_.reason().empty()) GTEST_SKIP() << display_.reason();
    const char* source = std::getenv("KIVO_SOURCE_DIR");
    const char* build = std::getenv("KIVO_BINARY_DIR");
    if (!source || !build) GTEST_SKIP() << "KIVO_SOURCE_DIR and KIVO_BINARY_DIR name the folders";
    pitchText_ = ReadText(std::string(source) + "/tools/data_render/pitch.txt");
    method_ = ReadText(std::string(build) + "/tools/data_vorn/stage/pitch_detail.img");
    ASSERT_FALSE(pitchText_.empty());
    ASSERT_FALSE(method_.empty()) << "the data step's method images are not built";
    VORN::UseRecordingAdapter(nullptr);
    SGR_state() = SGRState{};
    SGR_resetCardFlags();
    SGR_resetDebugState();
    SGR_applyCardQuirks();
    SGR_createPools();
    SGR_setWindowed(1);
    SGR_setVideoMode(320, 240, 32, 32, 24, 1);
    SGR_init();
    ASSERT_TRUE(SGR_isInitialized());
    SGR_setPerspective(so::kFov, 10.0f, 2000.0f);
    SGR_setClearColour(0, 0, 0);
    std::string error;
    ASSERT_TRUE(so::LinkModule(&module_, &error)) << error;
    const rmart::Command* c = rmart::FindCommand("pitch");
    ASSERT_NE(c, nullptr);
    rmart::Outputs out;
    ASSERT_TRUE(rmart::Run(*c, pitchText_, "pitch.txt", &out, &error)) << error;
    description_ = out.texts.at("pitch.txt");
  }
  void TearDown() override {
    module_.Release();
    SGR_deleteObjects();
    if (SGR_isInitialized()) SGR_shutdown();
    SGR_destroyPools();
    os::FlushWindowMessages();
    WINDOW_resetstate();
  }

  // The field's colour at the middle of the picture, the pitch seen from
  // 300 above its centre, drawn with these textures in place of the art's.
  uint32_t FieldColour(uint32_t field, uint32_t grain, uint32_t patches) {
    std::string error;
    const std::map<std::string, std::string> files = {{"pitch_detail.img", method_},
                                                      {"pitch.shp", SolidShape(field)},
                                                      {"detl.shp", SolidShape(grain)},
                                                      {"dtl2.shp", SolidShape(patches)}};
    so::Linked linked;
    EXPECT_TRUE(so::LinkModels(description_.c_str(), files, &linked, &error)) << error;
    VORN::Model* model = linked.Model("pitch");
    EXPECT_NE(model, nullptr);
    if (!model) return 0;
    // The ground turned to face the camera: up towards it, the pitch's
    // length up the picture.
    VORN::Matrix44 m{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, -300, 1}}};
    SGRObject* o = SGR_createObject("pch");
    SGRModel* instance = SGR_addLinkedModel(o, 0, 0, nullptr, model, "pitch", 0);
    EXPECT_NE(instance, nullptr);
    SGR_setModelMatrixVariable(instance, &m.m[0][0]);
    SGR_setObjectMatrix(o, &m);
    SGR_sortObjectModels(o);
    SGR_beginFrame(true);
    EXPECT_TRUE(SGR_updateObject(o));
    SGR_drawObjectGroup(o, 0);
    gpu::Picture p;
    EXPECT_EQ(gpu::ReadBackBuffer(SGR_state().target->GetGpuDevice(), &p), gpu::OK);
    SGR_endFrame();
    SGR_deleteObjects();
    return p.Argb(160, 120) & 0xFFFFFFu;
  }

  static inline ostest::GlDisplaySuite display_;
  so::Linked module_;
  std::string pitchText_, method_, description_;
};

TEST_F(PitchDetailGlTest, TheGrainsScaleTheFieldsColourAboutMidGrey) {
  const uint32_t field = 0xFF406030;
  struct Case {
    int grain, patches;  // 128 leaves the colour, 255 doubles it, 64 halves it
  };
  const Case cases[] = {{128, 128}, {255, 128}, {64, 128}, {128, 64}, {255, 64}};
  for (const Case& c : cases) {
    const uint32_t got = FieldColour(field, Grey(c.grain), Grey(c.patches));
    for (int shift : {16, 8, 0}) {
      float want = static_cast<float>(field >> shift & 0xFF);
      for (int g : {c.grain, c.patches}) want = std::min(255.0f, want * 2.0f * static_cast<float>(g) / 255.0f);
      EXPECT_NEAR(static_cast<float>(got >> shift & 0xFF), want, 4.0f)
          << "grain " << c.grain << ", patches " << c.patches << ", channel at bit " << shift;
    }
  }
}

}  // namespace
