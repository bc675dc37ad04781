// The stadium and pitch sub-modules on hand-made stadium models: the
// set-up's clear colour, multipliers and culling switch, the culling groups
// against the view, the frustum cache's hysteresis, and the pitch's detail
// variables.
#include "render/rm/stadium.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "presentation/standin_presentation.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"
#include "render/sgr/colour.h"
#include "render/sgr/frame.h"
#include "render/sgr/objects.h"
#include "render/sgr/state.h"
#include "render/sgr/tests/recording_renderer.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/model.h"

namespace {

constexpr int kMaxParts = 32;

// A model whose named groups are parts: each with a box variable
// "Box::NAME" (sorted into the name table), drawn at the start.
struct HandStadium {
  VORN::Model model;
  uint32_t calls[2 + kMaxParts];
  Ptr32<const char> groupNames[kMaxParts];
  VORN::ModelGroup groups[kMaxParts];
  char groupText[kMaxParts][32];
  VORN::ModelName names[kMaxParts + 2];
  char nameText[kMaxParts + 2][40];
  float data[kMaxParts + 2][8];
};

struct PartSpec {
  std::string name;
  float min[3], max[3];
  bool box = true;  // with its "Box::" variable
};

class StadiumTest : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    SGR_deleteObjects();
    SettingsStore* s = SettingsStore::Instance();
    if (!s->IsInitialised()) {
      static uint8_t block[1 << 16];
      s->Init(256, block, sizeof block);
      ownsStore_ = true;
    }
    PRESENTATION_standinReset();
    RMSTADIUM_resetCullCache();
    RM_vars.stadium.nSkyEnable = 1;
  }
  void TearDown() override {
    if (SGR_state().inFrame) SGR_endFrame();
    SGR_deleteObjects();
    for (HandStadium* h : models_) VORN::Free(h, sizeof(HandStadium));
    if (ownsStore_) SettingsStore::Instance()->Shutdown();
    RecordingRendererTest::TearDown();
  }

  // Parts in table order; `multipliers` adds the two light-multiplier
  // variables.
  VORN::Model* Make(const std::vector<PartSpec>& parts, bool multipliers = false) {
    auto* h = static_cast<HandStadium*>(VORN::Alloc(sizeof(HandStadium), "stadium test model"));
    std::memset(static_cast<void*>(h), 0, sizeof *h);
    models_.push_back(h);
    VORN::Model& m = h->model;
    for (int r = 0; r < 4; ++r) m.matrix.m[r][r] = 1.0f;
    for (int c = 0; c < 3; ++c) {
      m.boxMin[c] = -9000.0f;
      m.boxMax[c] = 9000.0f;
    }
    m.groupCount = static_cast<uint32_t>(parts.size());
    m.groupNames = h->groupNames;
    m.groups = h->groups;
    m.calls = h->calls;
    std::vector<std::pair<std::string, const float*>> vars;
    for (size_t i = 0; i < parts.size(); ++i) {
      std::strncpy(h->groupText[i], parts[i].name.c_str(), 31);
      h->groupNames[i] = h->groupText[i];
      h->groups[i].flags[2] = 1;
      if (!parts[i].box) continue;
      float* d = h->data[i];
      std::memcpy(d, parts[i].min, 12);
      std::memcpy(d + 4, parts[i].max, 12);
      vars.push_back({"Box::" + parts[i].name, d});
    }
    if (multipliers) {
      vars.push_back({"Coordinate4::LightMul0", h->data[kMaxParts]});
      vars.push_back({"Coordinate4::LightMul1", h->data[kMaxParts + 1]});
    }
    std::sort(vars.begin(), vars.end());
    for (size_t i = 0; i < vars.size(); ++i) {
      std::strncpy(h->nameText[i], vars[i].first.c_str(), 39);
      const bool box = vars[i].first.rfind("Box::", 0) == 0;
      h->names[i] = {h->nameText[i], box ? 32u : 16u, 1u, const_cast<float*>(vars[i].second)};
    }
    m.names = h->names;
    m.nameCount = static_cast<uint32_t>(vars.size());
    return &m;
  }
  SGRObject* Object(std::initializer_list<std::pair<VORN::Model*, const char*>> models) {
    SGRObject* o = SGR_createObject("stad");
    for (const auto& [m, name] : models) SGR_addLinkedModel(o, 0, 1, nullptr, m, name, 0);
    return o;
  }
  static bool Drawn(VORN::Model* m, int part) { return m->groups.get()[part].flags[2] != 0; }

  // The camera at the origin looking down -z, `fov` degrees wide: the
  // view port's own projection values, as the culling reads them, in an
  // open frame.
  void View(float fov = 60.0f, float nearZ = 10.0f, float farZ = 20000.0f) {
    VORN::Matrix44 identity;
    identity.SetIdentity();
    // Culling runs inside the frame, where the target is current.
    if (!SGR_state().inFrame) SGR_beginFrame(true);
    VORN::ViewPort* port = SGR_state().current;
    ASSERT_NE(port, nullptr);
    port->SetPerspective(fov, 4.0f / 3.0f, nearZ, farZ);
    port->SetViewMatrix(identity);
    VORN::ViewPort::gpViewMatrix = identity;
  }

  std::vector<HandStadium*> models_;
  bool ownsStore_ = false;
};

// In front of the camera (z < 0) and behind it.
const float kFrontMin[3] = {-500, 0, -3000}, kFrontMax[3] = {500, 500, -2000};
const float kBackMin[3] = {-500, 0, 2000}, kBackMax[3] = {500, 500, 3000};

PartSpec Front(const std::string& name) { return {name, {kFrontMin[0], kFrontMin[1], kFrontMin[2]}, {kFrontMax[0], kFrontMax[1], kFrontMax[2]}}; }
PartSpec Back(const std::string& name) { return {name, {kBackMin[0], kBackMin[1], kBackMin[2]}, {kBackMax[0], kBackMax[1], kBackMax[2]}}; }

TEST_F(StadiumTest, GroupsFollowTheViewByTheirTags) {
  Settings_SetInt("STADIUM_CULL_ENABLED", 1);
  VORN::Model* m = Make({Back("standSTDCULLNE"), Front("standSTDCULLN"), Back("STDCULLX_far"), Front("ringSTDCULLL"),
                         Front("STDCULLW"), Back("STDCULLE"), Back("plain"), Back("STDCULLSTDCULLW")});
  SGRObject* o = Object({{m, "stands"}});
  View();
  RMSTADIUM_init(o, nullptr);
  ASSERT_TRUE(RMSTADIUM_cullEnabled());
  // "STDCULLNE" joins NE and N: N's box spans both parts.
  EXPECT_EQ(RMSTADIUM_cullGroup(0).count, 1);
  EXPECT_EQ(RMSTADIUM_cullGroup(4).count, 2);
  EXPECT_EQ(RMSTADIUM_cullGroup(4).min[2], -3000.0f);
  EXPECT_EQ(RMSTADIUM_cullGroup(4).max[2], 3000.0f);
  // The code follows the first tag only: "STDCULLSTDCULLW" is an S part.
  EXPECT_EQ(RMSTADIUM_cullGroup(7).count, 1);
  EXPECT_EQ(RMSTADIUM_cullGroup(5).count, 1);
  struct Case {
    int shot;
    bool drawn[8];
  } cases[] = {
      // NE part: N (later, partly in front) wins over NE (behind).
      {0, {true, true, true, false, true, false, true, false}},
      {3, {true, true, true, true, true, false, true, false}},
  };
  for (const Case& c : cases) {
    PRESENTATION_standin().cameraShot = c.shot;
    RMSTADIUM_render(o, nullptr);
    for (int p = 0; p < 8; ++p) EXPECT_EQ(Drawn(m, p), c.drawn[p]) << "shot " << c.shot << ", part " << p;
  }
}

TEST_F(StadiumTest, CullingOffLeavesThePartsAlone) {
  Settings_SetInt("STADIUM_CULL_ENABLED", 0);
  VORN::Model* m = Make({Back("STDCULLE"), Front("ringSTDCULLL")});
  SGRObject* o = Object({{m, "stands"}});
  View();
  RMSTADIUM_init(o, nullptr);
  RMSTADIUM_render(o, nullptr);
  EXPECT_FALSE(RMSTADIUM_cullEnabled());
  EXPECT_TRUE(Drawn(m, 0));
  EXPECT_TRUE(Drawn(m, 1));
}

TEST_F(StadiumTest, AGroupKeepsItsFirstPartsAndLeavesTheRest) {
  Settings_SetInt("STADIUM_CULL_ENABLED", 1);
  std::vector<PartSpec> parts;
  for (int i = 0; i < RMSTADIUM_CULLPARTS + 2; ++i) parts.push_back(Back("STDCULLS" + std::to_string(i)));
  parts.push_back(PartSpec{"STDCULLE_nobox", {}, {}, false});
  VORN::Model* m = Make(parts);
  SGRObject* o = Object({{m, "stands"}});
  View();
  RMSTADIUM_init(o, nullptr);
  RMSTADIUM_render(o, nullptr);
  EXPECT_EQ(RMSTADIUM_cullGroup(5).count, RMSTADIUM_CULLPARTS);
  EXPECT_FALSE(Drawn(m, 0));
  EXPECT_FALSE(Drawn(m, RMSTADIUM_CULLPARTS - 1));
  EXPECT_TRUE(Drawn(m, RMSTADIUM_CULLPARTS));
  EXPECT_TRUE(Drawn(m, RMSTADIUM_CULLPARTS + 1));
  // Without a box variable a part takes the model's whole box.
  EXPECT_TRUE(Drawn(m, RMSTADIUM_CULLPARTS + 2));
  EXPECT_EQ(RMSTADIUM_cullGroup(6).max[0], 9000.0f);
}

TEST_F(StadiumTest, TheFrustumRebuildsOnlyPastItsBands) {
  View(60.0f, 10.0f, 20000.0f);
  EXPECT_TRUE(RMSTADIUM_updateCullFrustum());  // the first frame
  EXPECT_FALSE(RMSTADIUM_updateCullFrustum());
  float bounds[3];
  RMSTADIUM_cullBounds(bounds);
  EXPECT_FLOAT_EQ(bounds[0], 66.0f);
  struct Step {
    float fov, nearZ, farZ;
    bool rebuilt;
    float fovBound;
  } steps[] = {
      {65.0f, 10.0f, 20000.0f, false, 66.0f},   // inside the band
      {67.0f, 10.0f, 20000.0f, true, 73.0f},    // past it: the bound moves
      {61.0f, 10.0f, 20000.0f, true, 61.0f},    // below the band
      {61.0f, 150.0f, 20000.0f, false, 61.0f},  // near inside its band (200 wide)
      {61.0f, 250.0f, 20000.0f, true, 61.0f},   // near past it
      {61.0f, 250.0f, 20050.0f, false, 61.0f},  // far inside its band (100 wide)
  };
  for (const Step& s : steps) {
    View(s.fov, s.nearZ, s.farZ);
    EXPECT_EQ(RMSTADIUM_updateCullFrustum(), s.rebuilt) << s.fov << " " << s.nearZ << " " << s.farZ;
    RMSTADIUM_cullBounds(bounds);
    EXPECT_FLOAT_EQ(bounds[0], s.fovBound);
  }
}

TEST_F(StadiumTest, SetUpColoursMultipliersAndStates) {
  // The clear colour by condition, only while no sky is drawn.
  struct Colour {
    int condition, sky;
    float rgb[3];
  } colours[] = {{1, 0, {0.6f, 0.6f, 1.0f}}, {4, 0, {0.3f, 0.3f, 0.5f}}, {2, 0, {0.6f, 0.6f, 0.62f}},
                 {5, 0, {0.1f, 0.1f, 0.15f}}, {1, 1, {0.25f, 0.5f, 0.75f}}};
  for (const Colour& c : colours) {
    SGR_setClearColour(0.25f, 0.5f, 0.75f);
    WV_state.lighting = c.condition;
    RM_vars.stadium.nSkyEnable = c.sky;
    RMSTADIUM_init(nullptr, nullptr);
    EXPECT_EQ(SGR_state().current->ClearColour(), SGR_packColour(1.0f, c.rgb[0], c.rgb[1], c.rgb[2]))
        << c.condition << " sky " << c.sky;
  }
  // One model binds only its two variables; set-up writes (1, 1, 1), the
  // frame step the blend's (0, 0, 0, 1) and (1, 1, 1, 0).
  VORN::Model* m = Make({}, true);
  SGRObject* o = Object({{m, "stands"}});
  RMSTADIUM_init(o, nullptr);
  EXPECT_EQ(RMSTADIUM_boundMultiplierModels(), 1);
  auto var = [&](int i) { return static_cast<const float*>(m->names.get()[i].data.get()); };
  const float afterInit[2][4] = {{1, 1, 1, 1}, {0, 0, 0, 0}}, afterFrame[2][4] = {{0, 0, 0, 1}, {1, 1, 1, 0}};
  for (int i = 0; i < 2; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(var(i)[c], afterInit[i][c]) << i << " " << c;
  RMSTADIUM_render(o, nullptr);
  for (int i = 0; i < 2; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(var(i)[c], afterFrame[i][c]) << i << " " << c;
}

TEST_F(StadiumTest, PitchDetailVariables) {
  RM_vars.pitch.detailtransform = MathMat4{};
  RM_vars.pitch.detailtransform.m[3][0] = 7.0f;
  for (int k : {0, -90}) {
    PRESENTATION_standin().pitchKValue = k;
    RMPITCH_updateDetail();
    const MathMat4& t = RM_vars.pitch.detailtransform;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.m[i][i], 1.0f);
    EXPECT_EQ(t.m[3][1], 0.5f);
    EXPECT_EQ(t.m[3][0], 7.0f);  // untouched
    EXPECT_EQ(RM_vars.pitch.nPS2KValue, k != 0 ? k : -130);
  }
}

}  // namespace
