// Scene objects and model instances on the recording device: level choice,
// sorting, drawing one render group, lighting modes and stencil shadows,
// with models made by hand (a name table with the light variables, a call
// list without calls: a draw stamps the model's last-drawn word).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/vornanim/manager/manager.h"
#include "render/sgr/lighting.h"
#include "render/sgr/objects.h"
#include "render/sgr/tests/recording_renderer.h"
#include "platform/shape.h"
#include "render/rm/lightman.h"
#include "render/rm/rmlight.h"
#include "vorn/gfx/model.h"

namespace {

// Put into a model's last-drawn word. A draw overwrites it, which is how Drawn tells that one took
// place.
constexpr uint32_t kNotDrawn = 0xDEADBEEFu;

// A model in the game heap with named variables of `floats` floats each
// (sorted by name, as the exporter writes them).
struct HandModel {
  // Must stay the first member: Make hands out its address, and the lighting mode test casts that
  // address back to a HandModel.
  VORN::Model model;
  uint32_t calls[2];
  VORN::ModelName names[4];
  char text[4][32];
  // Room for two elements of up to 40 floats per variable. Elements are packed by their own size,
  // so the second one of a 28-float variable starts at float 28, not at 40.
  float data[4][2][40];
};

class ObjectsTest : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    // Objects, log lines and the cover map live outside the fixture, so whatever an earlier test
    // left is dropped here.
    SGR_deleteObjects();
    SGR_clearLog();
    RM::TheLightMan().ClearCoverMap();
  }
  void TearDown() override {
    // The objects point to the models, so they go before the models' memory is freed.
    SGR_deleteObjects();
    for (HandModel* m : models_) VORN::Free(m, sizeof(HandModel));
    RecordingRendererTest::TearDown();
  }

  // Variables: {name, element floats, count}; names must come sorted.
  struct Var {
    const char* name;
    uint32_t floats;
    uint32_t count;
  };
  // Takes at most four variables, the size of the tables in HandModel, and does not check the
  // number.
  VORN::Model* Make(std::initializer_list<Var> vars = {}, float radius = 1.0f) {
    auto* h = static_cast<HandModel*>(VORN::Alloc(sizeof(HandModel), "objects test model"));
    // The zeroes also end the names: strncpy copies at most 31 characters and leaves the last byte
    // as it was.
    std::memset(static_cast<void*>(h), 0, sizeof *h);
    models_.push_back(h);
    VORN::Model& m = h->model;
    for (int r = 0; r < 4; ++r) m.matrix.m[r][r] = 1.0f;
    m.sphere[3] = radius;
    h->calls[0] = 0;  // one unnamed group without calls
    m.calls = h->calls;
    m.names = h->names;
    uint32_t i = 0;
    for (const Var& v : vars) {
      std::strncpy(h->text[i], v.name, 31);
      // The element size is in bytes, so 28 floats are entered as 112.
      h->names[i] = {h->text[i], v.floats * 4, v.count, h->data[i]};
      ++i;
    }
    m.nameCount = i;
    m.lastDrawn = kNotDrawn;
    return &m;
  }
  static float* VarData(VORN::Model* m, int i) { return static_cast<float*>(m->names.get()[i].data.get()); }
  // Reading also resets the mark, so a second call returns false until the model is drawn again.
  // Tests rely on this to check one draw after another.
  static bool Drawn(VORN::Model* m) {
    const bool drawn = m->lastDrawn != kNotDrawn;
    m->lastDrawn = kNotDrawn;
    return drawn;
  }

  // An object whose sphere centre lies `depth` in front of the camera (the
  // view is the identity), radius 0 (no frustum test): size = focal / depth.
  SGRObject* ObjectAt(float depth, float radius = 0.0f) {
    SGRObject* o = SGR_createObject("obj");
    // The camera looks along negative z, so a positive depth becomes a negative coordinate, and a
    // negative depth lies behind the camera.
    const float centre[3] = {0.0f, 0.0f, -depth};
    SGR_setObjectSphere(o, centre, radius);
    return o;
  }
  // Mind the order: the render group comes before the level group here, the other way round from
  // SGR_addLinkedModel.
  SGRModel* Add(SGRObject* o, VORN::Model* m, int renderGroup = 0, const char* name = "model", int levelGroup = 0) {
    return SGR_addLinkedModel(o, levelGroup, renderGroup, nullptr, m, name, 0);
  }
  // Counts lines, not occurrences: a line that holds the text twice adds one.
  int LogLinesWith(const char* text) const {
    int n = 0;
    for (int i = 0; i < SGR_getLogLineCount(); ++i) n += std::strstr(SGR_getLogLine(i), text) != nullptr;
    return n;
  }
  // Counts the calls that set this state to exactly this value, so a test can tell one change from
  // several.
  int RenderStates(uint32_t state, uint32_t value) const {
    int n = 0;
    for (const gpu::CallRecord& r : rec_->Log())
      n += r.kind == gpu::Call::kSetRenderState && r.args[0] == state && r.args[1] == value;
    return n;
  }

  // Owned by the fixture and freed in TearDown. SGR_deleteObjects leaves them alone, so a test may
  // delete its objects and go on using its models.
  std::vector<HandModel*> models_;
};

TEST_F(ObjectsTest, LevelsFollowTheProjectedSize) {
  SGR_state().focalLength = 300.0f;
  // Each step: the depth of the centre (negative: behind the camera, size
  // -1) and the levels selected in groups 0 and 1.
  struct Step {
    // With a focal length of 300, depths 2, 2.5, 3 and 6 give sizes 150, 120, 100 and 50.
    float depth;
    int group0, group1;
  };
  struct Case {
    const char* name;
    bool alwaysVisible;  // negative radius
    std::vector<Step> steps;
  };
  // Group 0: (-1, 100) and (100, -1); group 1: (-1, -1) alone.
  const Case cases[] = {
      {"150 first, 50 second, 120 keeps the first", false, {{2.0f, 0, 0}, {6.0f, 1, 0}, {2.0f, 0, 0}, {2.5f, 0, 0}}},
      {"from the second, 120 and exactly 100 take the first", false, {{6.0f, 1, 0}, {2.5f, 0, 0}, {6.0f, 1, 0}, {3.0f, 0, 0}}},
      {"behind the camera only a negative near", false, {{-5.0f, 0, 0}, {6.0f, 1, 0}, {-5.0f, 0, 0}}},
      {"negative radius: size -1 at any distance", true, {{6.0f, 0, 0}, {0.5f, 0, 0}}},
  };
  for (const Case& c : cases) {
    // Each case starts from a new object, so no level chosen in the case before can influence it.
    SGR_deleteObjects();
    SGRObject* o = ObjectAt(1.0f, c.alwaysVisible ? -1.0f : 0.0f);
    VORN::Model* near = Make();
    VORN::Model* far = Make();
    VORN::Model* always = Make();
    // The first number is the limit on the near side, the second on the far side, and -1 leaves a
    // side open. Sizes 150 and exactly 100 take this level, while 50 takes the other.
    SGR_setModelRange(Add(o, near), -1.0f, 100.0f);
    SGR_setModelRange(Add(o, far), 100.0f, -1.0f);
    Add(o, always, 0, "always", 1);
    SGR_sortObjectModels(o);
    for (const Step& s : c.steps) {
      // Moving the centre is enough to change the size. The next update picks the level again
      // without another sort.
      o->centre[2] = -s.depth;
      ASSERT_TRUE(SGR_updateObject(o)) << c.name;
      EXPECT_EQ(SGR_getSelectedLevel(o, 0), s.group0) << c.name << " depth " << s.depth;
      EXPECT_EQ(SGR_getSelectedLevel(o, 1), s.group1) << c.name << " depth " << s.depth;
      // Both level groups sit in render group 0, so one call draws the selected level of each.
      SGR_drawObjectGroup(o, 0);
      EXPECT_EQ(Drawn(near), s.group0 == 0) << c.name << " depth " << s.depth;
      EXPECT_EQ(Drawn(far), s.group0 == 1) << c.name << " depth " << s.depth;
      EXPECT_TRUE(Drawn(always)) << c.name << " depth " << s.depth;
    }
  }
}

TEST_F(ObjectsTest, NoLevelAcceptsSoNothingOfTheGroupDraws) {
  SGR_state().focalLength = 300.0f;
  SGRObject* o = ObjectAt(-5.0f);  // behind the camera: size -1
  VORN::Model* m = Make();
  // The near limit of 100 is not negative, so size -1 is refused, and without a second level the
  // selection is -1.
  SGR_setModelRange(Add(o, m), 100.0f, -1.0f);
  SGR_sortObjectModels(o);
  ASSERT_TRUE(SGR_updateObject(o));
  EXPECT_EQ(SGR_getSelectedLevel(o, 0), -1);
  SGR_drawObjectGroup(o, 0);
  EXPECT_FALSE(Drawn(m));
  EXPECT_EQ(SGR_getSelectedLevel(o, 5), -1);  // a group without levels
}

TEST_F(ObjectsTest, SortingGroupsModelsAndGroup31NeverDraws) {
  SGRObject* o = ObjectAt(10.0f);
  VORN::Model *a = Make(), *b = Make(), *hidden = Make(), *c = Make();
  Add(o, a, 2);
  Add(o, b, 0);
  Add(o, hidden, 31);
  Add(o, c, 0);
  // The mask is built while models are added, before any sort, and it includes group 31 although
  // that group is not drawn.
  EXPECT_EQ(o->renderGroupMask, (1u << 0) | (1u << 2) | (1u << 31));
  SGR_sortObjectModels(o);
  // The hidden model drops out of the sorted list. Within a group the order of adding is kept, so
  // b stays ahead of c.
  ASSERT_EQ(o->modelCount, 3);
  EXPECT_EQ(o->models[0]->model, b);
  EXPECT_EQ(o->models[1]->model, c);
  EXPECT_EQ(o->models[2]->model, a);
  // Group g runs from groupStarts[g] up to groupStarts[g + 1]. Group 1 is empty, so it starts and
  // ends at 2, and group 2 holds the one model at index 2.
  EXPECT_EQ(o->groupStarts[0], 0);
  EXPECT_EQ(o->groupStarts[1], 2);
  EXPECT_EQ(o->groupStarts[2], 2);
  EXPECT_EQ(o->groupStarts[3], 3);
  ASSERT_TRUE(SGR_updateObject(o));
  for (int g = 0; g < 32; ++g) SGR_drawObjectGroup(o, g);
  // These checks also reset the marks, so the single draw of group 0 below is judged by itself.
  EXPECT_TRUE(Drawn(a));
  EXPECT_TRUE(Drawn(b));
  EXPECT_TRUE(Drawn(c));
  EXPECT_FALSE(Drawn(hidden));
  // Group 0 alone draws only its own.
  SGR_drawObjectGroup(o, 0);
  EXPECT_TRUE(Drawn(b));
  EXPECT_FALSE(Drawn(a));
}

TEST_F(ObjectsTest, UpdateSkipsHiddenEmptyAndCulledObjects) {
  SGR_beginFrame(true);
  SGRObject* empty = ObjectAt(100.0f);
  EXPECT_FALSE(SGR_updateObject(empty));  // no model: render group mask 0

  // The radius of 1 matters: with ObjectAt's default of 0 the frustum test would be left out.
  SGRObject* hidden = ObjectAt(100.0f, 1.0f);
  Add(hidden, Make());
  SGR_setObjectVisible(hidden, 0);
  EXPECT_FALSE(SGR_updateObject(hidden));
  // Any value other than zero counts as visible, not just 1.
  SGR_setObjectVisible(hidden, 5);
  EXPECT_TRUE(SGR_updateObject(hidden));

  // Far to the side of the camera: culled, and its group draws nothing.
  SGRObject* aside = ObjectAt(100.0f, 1.0f);
  aside->centre[0] = 500.0f;
  VORN::Model* m = Make();
  Add(aside, m);
  SGR_sortObjectModels(aside);
  EXPECT_FALSE(SGR_isObjectVisible(aside));
  EXPECT_FALSE(SGR_updateObject(aside));
  // An update that culls the object clears this mark, and drawing the group afterwards leaves the
  // model untouched.
  EXPECT_EQ(aside->visibleThisFrame, 0);
  SGR_drawObjectGroup(aside, 0);
  EXPECT_FALSE(Drawn(m));
  // The object's matrix brings it back in front of the camera.
  VORN::Matrix44 back;
  // The sphere is tested after the object's matrix is applied: the centre stays at x = 500 and
  // lands at 500 - 500 = 0.
  back.MakeTranslation(-500.0f, 0.0f, 0.0f);
  SGR_setObjectMatrix(aside, &back);
  EXPECT_TRUE(SGR_updateObject(aside));
  SGR_endFrame();
}

TEST_F(ObjectsTest, TheSphereComesFromTheLargestModelUnlessGiven) {
  SGRObject* o = SGR_createObject("abcdef");
  // The short name keeps the first three characters. Log lines about models use three-letter names
  // too.
  EXPECT_STREQ(o->shortName, "abc");
  VORN::Model* small = Make({}, 2.0f);
  VORN::Model* large = Make({}, 5.0f);
  // An offset centre shows that the centre is taken from the same model as the radius. The model
  // of radius 4 added later must change neither.
  large->sphere[0] = 3.0f;
  Add(o, small);
  Add(o, large);
  Add(o, Make({}, 4.0f));
  EXPECT_EQ(o->sphereMode, 0);
  EXPECT_EQ(o->radius, 5.0f);
  EXPECT_EQ(o->centre[0], 3.0f);

  // ObjectAt sets a sphere explicitly, so the model of radius 5 does not replace it.
  SGRObject* given = ObjectAt(10.0f, 1.0f);
  Add(given, large);
  EXPECT_EQ(given->radius, 1.0f);
  EXPECT_EQ(given->centre[0], 0.0f);
}

TEST_F(ObjectsTest, APaletteIsCopiedOncePerCallUnlessALaterModelNeedsMoreBones) {
  std::vector<float> palette(51 * 16);
  // Each float gets its own value, so a copy that is shifted or too short shows up in the
  // comparison.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<float>(i);
  struct Case {
    int first, second, copies;
  };
  // A copy covers the bones of the model being drawn. 51 bones serve a later 26, but after 26 a
  // model with 51 needs a second, longer copy.
  const Case cases[] = {{26, 26, 1}, {51, 26, 1}, {26, 51, 2}};
  for (const Case& c : cases) {
    SGR_deleteObjects();
    SGRObject* o = ObjectAt(10.0f);
    SGR_setObjectBonePalette(o, palette.data());
    for (int bones : {c.first, c.second}) {
      SGRModel* m = Add(o, Make());
      m->skinned = bones;
      m->boneCount = bones;
    }
    SGR_sortObjectModels(o);
    ASSERT_TRUE(SGR_updateObject(o));
    // Cleared so that a match below proves this draw filled the buffer, not the case before.
    std::memset(Animation::GetSkinBuffer(), 0, Animation::kSkinBufferBytes);
    SGR_drawObjectGroup(o, 0);
    EXPECT_EQ(SGR_getPaletteCopies(), c.copies) << c.first << " then " << c.second;
    const int most = c.first > c.second ? c.first : c.second;
    // One bone is a matrix of 16 floats, or 64 bytes, so 51 bones compare 3264 bytes.
    EXPECT_EQ(std::memcmp(Animation::GetSkinBuffer(), palette.data(), static_cast<size_t>(most) * 64), 0);
    // A second call copies again.
    SGR_drawObjectGroup(o, 0);
    // The count adds up over the draws of one case: 26 then 51 bones gives 2 after the first call
    // and 4 after the second.
    EXPECT_EQ(SGR_getPaletteCopies(), 2 * c.copies);
  }
}

TEST_F(ObjectsTest, TheMatrixVariableIsCopiedIntoTheModelBeforeItsDraw) {
  SGRObject* o = ObjectAt(10.0f);
  VORN::Model* m = Make();
  SGRModel* instance = Add(o, m);
  VORN::Matrix44 placed;
  placed.MakeTranslation(1.0f, 2.0f, 3.0f);
  SGR_setModelMatrixVariable(instance, &placed.m[0][0]);
  SGR_sortObjectModels(o);
  ASSERT_TRUE(SGR_updateObject(o));
  SGR_drawObjectGroup(o, 0);
  EXPECT_TRUE(Drawn(m));
  // Translation sits in row 3, so m[3][0] to m[3][2] hold 1, 2 and 3. The same matrix must also
  // reach the viewport's model matrix.
  EXPECT_EQ(m->matrix.m[3][1], 2.0f);
  EXPECT_EQ(VORN::ViewPort::gpModelMatrix.m[3][2], 3.0f);
  // Disabled: neither copied nor drawn.
  placed.MakeTranslation(7.0f, 7.0f, 7.0f);
  SGR_setModelEnabled(instance, 0);
  SGR_drawObjectGroup(o, 0);
  EXPECT_FALSE(Drawn(m));
  EXPECT_EQ(m->matrix.m[3][1], 2.0f);
}

// Drawing a level group again, for another light: only the group's
// selected, enabled models of an object found visible draw, placed by the
// given matrix and shadowed by the lent record, which the instance gives back.
TEST_F(ObjectsTest, ALevelGroupDrawsAgainWithAnotherMatrixAndShadow) {
  SGR_state().stencilBits = 8;
  // The two records differ in their fourth float, which shows below whose shadow was published.
  const float own[4] = {0, 0, 0, 0.5f}, lent[4] = {0, 0, 0, 0.25f};
  VORN::Matrix44 placed;
  placed.MakeTranslation(4.0f, 5.0f, 6.0f);
  struct Case {
    const char* what;
    int levelGroup;
    bool enabled, visible;
    int askedGroup;
    bool drawn;
  };
  const Case cases[] = {
      {"the group", 2, true, true, 2, true},
      {"another group", 0, true, true, 2, false},
      {"disabled", 2, false, true, 2, false},
      {"not visible", 2, true, false, 2, false},
      {"group out of range", 2, true, true, SGR_LEVELGROUPS, false},
  };
  for (const Case& c : cases) {
    SGR_deleteObjects();
    SGRObject* o = ObjectAt(10.0f);
    VORN::Model* m = Make();
    SGRModel* instance = Add(o, m, 0, "model", c.levelGroup);
    instance->shadowRecord = own;
    SGR_setModelEnabled(instance, c.enabled ? 1 : 0);
    SGR_sortObjectModels(o);
    if (!c.visible) SGR_setObjectVisible(o, 0);
    // The result is not asserted, because the hidden case makes it false on purpose.
    SGR_updateObject(o);
    rec_->ClearLog();
    SGR_drawLevelGroupWith(o, c.askedGroup, &placed.m[0][0], lent);
    EXPECT_EQ(Drawn(m), c.drawn) << c.what;
    // Checked before the skip, so the instance must hold its own record whether or not anything
    // was drawn.
    EXPECT_EQ(instance->shadowRecord, own) << c.what;
    if (!c.drawn) continue;
    EXPECT_EQ(m->matrix.m[3][2], 6.0f);
    EXPECT_EQ(SGR_shaderConstants().shadowColour[3], 0.25f);
    EXPECT_EQ(RenderStates(gpu::RS_STENCILENABLE, 1), 1);
    ASSERT_FALSE(rec_->Log().empty());
    // The last call on the device must switch the stencil off, or later draws would be tested
    // against it.
    EXPECT_EQ(rec_->Log().back().args[0], uint64_t{gpu::RS_STENCILENABLE});
    EXPECT_EQ(rec_->Log().back().args[1], 0u);
  }
}

TEST_F(ObjectsTest, KindsComeFromTheFileName) {
  // As the cases show, "HUD_Ball" gives 1, any other name with "ball" in either spelling gives 3,
  // and the rest give 2, as does a null name. "HUD_" without a ball makes no difference.
  const std::pair<const char*, int> cases[] = {
      {"HUD_Ball.ord", 1}, {"Ball_01.ord", 3}, {"matchball.ord", 3}, {"HUDball.ord", 3},
      {"HUD_panel.ord", 2}, {"pitch.ord", 2},  {nullptr, 2},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(SGR_modelKind(name), kind) << (name ? name : "null");
}

TEST_F(ObjectsTest, LimitsRefuseWithOneLine) {
  for (int i = 0; i < SGR_MAXOBJECTS; ++i) ASSERT_NE(SGR_createObject("o"), nullptr);
  EXPECT_EQ(SGR_createObject("o"), nullptr);
  EXPECT_EQ(LogLinesWith("no room for a scene object"), 1);
  EXPECT_EQ(SGR_getSceneObjectCount(), SGR_MAXOBJECTS);

  SGRObject* o = SGR_getObject(0);
  VORN::Model* m = Make();
  // Alternating level groups puts eight levels in each, below the limit of ten, so the limit on
  // models is the one that is reached.
  for (int i = 0; i < SGR_OBJECTMODELS; ++i) ASSERT_NE(Add(o, m, 0, "m", i % 2), nullptr);
  EXPECT_EQ(Add(o, m), nullptr);
  EXPECT_EQ(LogLinesWith("holds 16 models"), 1);
  // Eleven instances of one level group: the eleventh level is not listed.
  SGRObject* p = SGR_getObject(1);
  for (int i = 0; i < SGR_GROUPLEVELS; ++i) Add(p, m);
  EXPECT_EQ(LogLinesWith("levels, one more refused"), 0);
  // The two limits act differently: a full object returns null, while a full level group still
  // returns an instance.
  EXPECT_NE(Add(p, m), nullptr);  // the instance is made; its level is not listed
  EXPECT_EQ(LogLinesWith("levels, one more refused"), 1);
  EXPECT_EQ(p->levelGroups[0].count, SGR_GROUPLEVELS);

  // Page sets of an object without models (nothing to bind them to).
  SGRObject* bare = SGR_getObject(SGR_MAXOBJECTS - 1);
  for (int i = 0; i < SGR_OBJECTPAGESETS + 1; ++i)
    SGR_addPageSet(bare, reinterpret_cast<SGRPageSet*>(static_cast<uintptr_t>(0x1000 + i)));
  SGR_addPageSet(bare, reinterpret_cast<SGRPageSet*>(static_cast<uintptr_t>(0x1000)));  // already bound
  EXPECT_EQ(bare->pageSetCount, SGR_OBJECTPAGESETS);
  EXPECT_EQ(LogLinesWith("page sets, one more refused"), 1);

  // Instances run out at 512, whichever objects hold them.
  for (int i = 2; SGR_getModelInstanceCount() < SGR_MAXMODELS; ++i) {
    // The count is tested here too, because the limit is met partway through an object: 30 full
    // ones and 5 more.
    for (int k = 0; k < SGR_OBJECTMODELS && SGR_getModelInstanceCount() < SGR_MAXMODELS; ++k)
      ASSERT_NE(Add(SGR_getObject(i), m, 0, "m", k % 2), nullptr);
  }
  // Object 100 still has room of its own, so this refusal comes from the limit on instances.
  EXPECT_EQ(Add(SGR_getObject(100), m), nullptr);
  EXPECT_EQ(LogLinesWith("no room for model instance"), 1);

  SGR_clearLog();
  SGR_deleteObjects();
  EXPECT_EQ(LogLinesWith("Deleted 120 objects"), 1);
  EXPECT_EQ(SGR_getSceneObjectCount(), 0);
  EXPECT_EQ(SGR_getModelInstanceCount(), 0);
}

TEST_F(ObjectsTest, TheLightingModeFollowsTheBlocksPointLightsAndBakedLighting) {
  struct Case {
    bool irradiance, light, pointLights, baked;
    const char* file;
    int mode;
  };
  // Without baked lighting, an irradiance block needs point lights for mode 2. Otherwise a light
  // block gives mode 1, and with neither usable the mode is 0. Baked lighting turns the first case
  // into 3 and the ball's into 4, but a model without blocks stays at 0.
  const Case cases[] = {
      {true, true, true, false, "stand", 2},   {true, true, false, false, "stand", 1},
      {true, false, false, false, "stand", 0}, {false, true, true, false, "stand", 1},
      {false, false, true, false, "stand", 0}, {true, true, true, true, "stand", 3},
      {false, true, true, true, "Ball_1", 4},  {false, false, true, true, "Ball_1", 0},
  };
  for (const Case& c : cases) {
    SGR_deleteObjects();
    SGR_state().pointLightsAllowed = c.pointLights;
    SGR_state().bakedLighting = c.baked;
    std::vector<Var> vars;
    // Irradiance goes in first because the name table must be sorted, and "I" comes before "L".
    if (c.irradiance) vars.push_back({"IrradLight::IrradBlock::a", 40, 1});
    if (c.light) vars.push_back({"Light::a", 28, 1});
    VORN::Model* m = Make();
    auto* h = reinterpret_cast<HandModel*>(m);
    for (size_t i = 0; i < vars.size(); ++i) {
      std::strcpy(h->text[i], vars[i].name);
      h->names[i] = {h->text[i], vars[i].floats * 4, 1, h->data[i]};
    }
    // The count must be set before Add, which reads the table and fixes the mode as the instance
    // is made.
    m->nameCount = static_cast<uint32_t>(vars.size());
    SGRModel* instance = Add(ObjectAt(10.0f), m, 0, c.file);
    EXPECT_EQ(instance->lightingMode, c.mode) << c.irradiance << c.light << c.pointLights << c.baked << c.file;
  }
  SGR_state().pointLightsAllowed = true;
  SGR_state().bakedLighting = false;
}

TEST_F(ObjectsTest, ExtraLightBlocksWarnAndTheFirstIsUsed) {
  SGR_state().pointLightsAllowed = true;
  VORN::Model* m = Make({{"IrradLight::IrradBlock::a", 40, 1},
                         {"IrradLight::IrradBlock::b", 40, 1},
                         {"Light::a", 28, 1},
                         {"Light::b", 28, 1}});
  SGRModel* instance = Add(ObjectAt(10.0f), m, 0, "Player");
  EXPECT_EQ(instance->lightingMode, 2);
  // Entry 0 is the first irradiance block. With point lights off the search turns to the light
  // blocks, whose first is entry 2.
  EXPECT_EQ(instance->lightBlock, &m->names.get()[0]);
  EXPECT_EQ(LogLinesWith("more then one IrradBlock in model 'Pla'"), 1);
  SGR_state().pointLightsAllowed = false;
  instance = Add(ObjectAt(10.0f), m, 0, "Player");
  EXPECT_EQ(instance->lightingMode, 1);
  EXPECT_EQ(instance->lightBlock, &m->names.get()[2]);
  EXPECT_EQ(LogLinesWith("more then one LightBlock in model 'Pla'"), 1);
  SGR_state().pointLightsAllowed = true;
}

TEST_F(ObjectsTest, TheDefaultBlockAndColourSetsStartAsSet) {
  const float* b = SGR_getDefaultLightBlock();
  // Directions in columns: light 0 along (1, 0.2, 0) normalised.
  EXPECT_NEAR(b[0], 0.98058f, 1e-5f);
  EXPECT_NEAR(b[4], 0.19612f, 1e-5f);
  EXPECT_EQ(b[8], 0.0f);
  const float l2 = std::sqrt(0.49f + 0.937f * 0.937f);
  EXPECT_NEAR(b[6], 0.7f / l2, 1e-6f);
  EXPECT_NEAR(b[10], 0.937f / l2, 1e-6f);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(b[4 * row + 3], 0.0f);
  // Colours follow the twelve direction floats: three lights from float 12, then the ambient row
  // from float 24.
  const float rows[4][4] = {{1.0f, 0.93f, 0.81f, 1}, {0.36f, 0.33f, 0.32f, 1}, {0.5f, 0.46f, 0.42f, 1}, {0.2f, 0.2f, 0.2f, 1}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(b[12 + 4 * i + k], rows[i][k]) << i << "," << k;
  for (int set = 0; set < 2; ++set) {
    const float* ambient = SGR_getLightColour(set, 7);  // 3 or more: ambient
    // This getter returns alpha first, so the 1 is alpha and the 0.2 is the ambient red.
    EXPECT_EQ(ambient[0], 1.0f);
    EXPECT_EQ(ambient[1], 0.2f);
  }
  // Alpha-first colours in, rows of red, green, blue, alpha in the block.
  float block[SGR_LIGHTBLOCKFLOATS];
  SGR_initLightBlock(block);
  const float argb[4] = {0.5f, 0.1f, 0.2f, 0.3f};
  SGR_setLightBlockColour(block, 1, argb);
  // Light 1's row starts at 12 + 4 * 1 = 16. Red, second in the input, moves to the front, and
  // alpha moves to the end at 19.
  EXPECT_EQ(block[16], 0.1f);
  EXPECT_EQ(block[19], 0.5f);
  float back[4];
  SGR_getLightBlockColour(block, 1, back);
  EXPECT_EQ(std::memcmp(back, argb, sizeof back), 0);
  EXPECT_EQ(block[0] + block[5] + block[10], 3.0f);
}

TEST_F(ObjectsTest, ModeOneMixesTheSetsByTheCoverShade) {
  SGR_state().pointLightsAllowed = false;
  // These rows are red, green, blue, alpha, unlike the alpha-first input above: light 0's red of
  // 0.1 is expected at float 12 and light 2's green of 0.8 at float 21.
  const float set1[3][4] = {{0.1f, 0.2f, 0.3f, 0.5f}, {0.4f, 0.5f, 0.6f, 0.5f}, {0.7f, 0.8f, 0.9f, 0.5f}};
  for (int i = 0; i < 3; ++i) SGR_setLightColour(1, i, 0, set1[i]);
  VORN::Model* m = Make({{"Light::a", 28, 2}});
  SGRObject* o = ObjectAt(10.0f);
  Add(o, m);
  SGR_sortObjectModels(o);
  ASSERT_TRUE(SGR_updateObject(o));
  // The shade is the light manager's: a one-row cover map whose first
  // pixel every point reads (no extent set), the darkest pixel full shade.
  struct Case {
    float shade;
    float light0Red;  // the mix of 1.0 (set 0) and 0.1 (set 1)
    std::vector<uint8_t> cover;
  };
  // A dark first pixel means more shade. For {100, 0, 200} it is (200 - 100) / 200 = 0.5, and the
  // red becomes 0.5 * 1.0 + 0.5 * 0.1 = 0.55.
  const Case cases[] = {{1.0f, 1.0f, {0, 200}}, {0.0f, 0.1f, {200, 0}}, {0.5f, 0.55f, {100, 0, 200}}};
  RM::TheLightMan().SetCoverExtent(0.0f, 0.0f);
  // Declared outside the loop so that the bytes outlast each draw. The cover map is cleared before
  // they go out of scope.
  std::vector<uint8_t> file;
  for (const Case& c : cases) {
    // The shape's header starts at byte 32, as entered in byte 20, and its pixels at byte 48. The
    // total is 51 bytes at most, so its low byte is enough for the size field.
    file.assign(48 + c.cover.size(), 0);
    std::memcpy(file.data(), "SHPI", 4);
    file[4] = static_cast<uint8_t>(file.size());
    file[8] = 1;
    file[20] = 32;
    auto* image = reinterpret_cast<NuvelShape::Shape*>(file.data() + 32);
    image->SetType(SHAPE_A8);
    image->SetWidth(static_cast<int>(c.cover.size()));
    image->SetHeight(1);
    std::memcpy(file.data() + 48, c.cover.data(), c.cover.size());
    ASSERT_TRUE(RM::TheLightMan().SetCoverMap(file.data(), file.size()));
    SGR_drawObjectGroup(o, 0);
    for (int block = 0; block < 2; ++block) {
      // The variable has two elements of 28 floats, and each must receive the same mix.
      const float* v = VarData(m, 0) + 28 * block;
      EXPECT_NEAR(v[12], c.light0Red, 1e-6f) << c.shade;
      EXPECT_EQ(v[15], 1.0f);  // alpha 1, whatever the sets hold
      // Light 2's green. At shade 0.5 it is 0.23 + 0.4 = 0.63.
      EXPECT_NEAR(v[21], c.shade * 0.46f + (1 - c.shade) * 0.8f, 1e-6f) << c.shade;
      EXPECT_EQ(v[24], 0.2f);  // the ambient row stays
      EXPECT_NEAR(v[0], 0.98058f, 1e-5f);
    }
  }
  RM::TheLightMan().ClearCoverMap();
  // Undoes the colours written into set 1, which belong to the renderer and would outlive this
  // test.
  SGR_setLightingDefaults();
  SGR_state().pointLightsAllowed = true;
}

TEST_F(ObjectsTest, ModeTwoScalesACopyOfTheObjectsBlockByKind) {
  SGR_state().pointLightsAllowed = true;
  float block[40];
  for (int i = 0; i < 40; ++i) block[i] = 0.1f * static_cast<float>(i + 1);
  struct Case {
    const char* file;
    float scale;
    // Expected float i from the object's value v.
    float (*expect)(int i, float v, float a);
  };
  const Case cases[] = {
      {"stand", 1.0f, [](int, float v, float) { return v; }},
      {"stand", 0.0f, [](int i, float v, float) { return i < 3 ? 1.0f : i == 3 ? v : 0.0f; }},
      {"stand", 0.5f, [](int i, float v, float a) { return i < 3 ? a * v + 1 - a : i == 3 ? v : a * v; }},
      {"matchball", 0.5f, [](int, float v, float a) { return a * v; }},
      {"HUD_Ball", 0.5f, [](int i, float, float) { return i < 3 ? 0.75f : 0.0f; }},
  };
  for (const Case& c : cases) {
    SGR_deleteObjects();
    SGRObject* o = ObjectAt(10.0f);
    SGR_setObjectIrradiance(o, block, c.scale, -1);
    // Three models of one object: each takes the scale once.
    VORN::Model* ms[3] = {Make({{"IrradLight::IrradBlock", 40, 2}}), Make({{"IrradLight::IrradBlock", 40, 1}}),
                          Make({{"IrradLight::IrradBlock", 40, 1}})};
    for (VORN::Model* m : ms) ASSERT_EQ(Add(o, m, 0, c.file)->lightingMode, 2);
    SGR_sortObjectModels(o);
    ASSERT_TRUE(SGR_updateObject(o));
    SGR_drawObjectGroup(o, 0);
    for (VORN::Model* m : ms) {
      const VORN::ModelName& n = m->names.get()[0];
      for (uint32_t b = 0; b < n.count; ++b) {
        for (int i = 0; i < 40; ++i)
          EXPECT_NEAR(VarData(m, 0)[40 * b + i], c.expect(i, block[i], c.scale), 1e-6f) << c.file << " " << c.scale << " float " << i;
      }
    }
    // The object's block must stay unscaled. If a draw scaled it in place, the second model would
    // get 0.25 of it instead of 0.5.
    EXPECT_EQ(std::memcmp(o->irradiance, block, sizeof block), 0) << c.file;
  }
}

TEST_F(ObjectsTest, TheBakedBallAmbientAddsASixthOfTheLights) {
  float block[SGR_LIGHTBLOCKFLOATS];
  SGR_makeBakedBallBlock(block);
  // Red is the ambient 0.2 plus 0.16 times the default lights' reds: 0.2 + 0.16 * (1.0 + 0.36 +
  // 0.5) = 0.4976.
  EXPECT_NEAR(block[24], 0.4976f, 1e-6f);
  EXPECT_NEAR(block[25], 0.4752f, 1e-6f);
  EXPECT_NEAR(block[26], 0.448f, 1e-6f);
  EXPECT_EQ(block[27], 1.0f);  // alpha limited to 1 after each addition
  // The three lights turn black, since their share is now in the ambient row and would otherwise
  // count twice.
  for (int i = 12; i < 24; ++i) EXPECT_EQ(block[i], 0.0f);
  EXPECT_EQ(block[0] + block[5] + block[10], 3.0f);
}

TEST_F(ObjectsTest, ShadowsSetTheStencilOncePerRecordAndPublishTheVectors) {
  SGR_state().stencilBits = 8;
  const float r1[4] = {0.1f, 0.2f, 0.3f, 0.6f}, r2[4] = {0.0f, 0.0f, 0.0f, 0.4f};
  struct Case {
    // One record per model, in drawing order. A run of the same record sets the stencil up once,
    // and a null between two equal records ends the run, so r1, null, r1 needs two.
    std::vector<const float*> records;
    int stencilOns;
  };
  const Case cases[] = {
      {{r1, r1}, 1}, {{r1, r2}, 2}, {{r1, nullptr, r1}, 2}, {{nullptr, nullptr}, 0},
  };
  // The state: keep on z-fail and fail, replace on pass, not-equal 1, masks 1.
  rec_->ClearLog();
  // Zeroed, so shadowStart and shadowFade are 0 and no fade is involved here.
  SGRModel shadowed{};
  shadowed.shadowRecord = r1;
  SGR_setupShadow(&shadowed);
  const std::pair<uint32_t, uint32_t> states[] = {
      {gpu::RS_STENCILZFAIL, 1}, {gpu::RS_STENCILPASS, 3}, {gpu::RS_STENCILFAIL, 1}, {gpu::RS_STENCILFUNC, 6},
      {gpu::RS_STENCILREF, 1},   {gpu::RS_STENCILMASK, 1}, {gpu::RS_STENCILWRITEMASK, 1}, {gpu::RS_STENCILENABLE, 1}};
  for (const auto& [state, value] : states) EXPECT_EQ(RenderStates(state, value), 1) << state;
  for (const Case& c : cases) {
    SGR_deleteObjects();
    SGRObject* o = ObjectAt(10.0f);
    for (const float* r : c.records) Add(o, Make())->shadowRecord = r;
    SGR_sortObjectModels(o);
    ASSERT_TRUE(SGR_updateObject(o));
    rec_->ClearLog();
    SGR_drawObjectGroup(o, 0);
    EXPECT_EQ(RenderStates(gpu::RS_STENCILENABLE, 1), c.stencilOns) << c.records.size();
    // Stencil testing ends switched off.
    ASSERT_FALSE(rec_->Log().empty());
    const gpu::CallRecord& last = rec_->Log().back();
    EXPECT_EQ(last.args[0], uint64_t{gpu::RS_STENCILENABLE});
    EXPECT_EQ(last.args[1], 0u);
  }
  const SGRShaderConstants& k = SGR_shaderConstants();
  // The last case has no records and publishes nothing, so r1 from the case before is still there.
  EXPECT_EQ(std::memcmp(k.shadowColour, r1, sizeof r1), 0);
  struct Fade {
    float start, fade;
    float v[4];
  };
  // The first float is the record's fourth, 0.6, unless both start and fade are set. Then it is
  // the start 0.2, followed by the remainder 0.6 - 0.2 = 0.4 and by 1 / 4 = 0.25.
  const Fade fades[] = {{0.0f, 2.0f, {0.6f, 0, 0, 0}}, {0.2f, 0.0f, {0.6f, 0, 0, 0}}, {0.2f, 4.0f, {0.2f, 0.4f, 0.25f, 0}}};
  for (const Fade& f : fades) {
    SGRModel m{};
    m.shadowRecord = r1;
    m.shadowStart = f.start;
    m.shadowFade = f.fade;
    SGR_setupShadow(&m);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(k.shadowColour2[i], f.v[i], 1e-6f) << f.start << " " << f.fade;
  }
  // Without stencil bits the vectors are still published, the state is not.
  SGR_state().stencilBits = 0;
  rec_->ClearLog();
  SGRModel m{};
  // Uses r2 because r1 is already published: finding 0.4 proves that this call wrote the vector.
  m.shadowRecord = r2;
  SGR_setupShadow(&m);
  EXPECT_EQ(RenderStates(gpu::RS_STENCILENABLE, 1), 0);
  EXPECT_EQ(k.shadowColour[3], 0.4f);
}

}  // namespace
