// Model objects written by vornobj, linked by the loader over a method
// object and drawn on the recording device: named groups, the three child
// lists, texture names, morph targets, and the construction check refusing
// models whose words point outside their object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/pcodeasm/pcodeasm.h"
#include "tools/vornobj/vornobj.h"
#include "vorn/gfx/model.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/symbols.h"
#include "vorn/gfx/tar.h"
#include "vorn/gfx/tests/recording_target.h"
#include "vorn/gfx/tests/tar_shapes.h"
#include "platform/alloccount.h"
#include "vorn/loader.h"

namespace {

namespace fs = std::filesystem;

// The render-method module's unlit colour method (tools/data_vorn).
const char kUnlit[] = R"(method UnlitColour
variables Parameters World View Projection State Vertices Indices
section 1
  PC_NOP
  PC_WORLD World
  PC_VIEW View
  PC_PROJECTION Projection
  PC_STATE
  PC_DYNAMICSTREAM 0 16 0x42 -1 0
  PC_DYNAMICINDICES 2 -1
  PC_DRAWINDEXED
end
)";

// The module's software-skinned method (tools/data_vorn), its template
// words as the module has them.
const char kSkinned[] = R"(method SkinnedLitTextured
variables Parameters World View Projection State Lights Weights Bones Skin Indices Texture
static-streams
section 1
  PC_NOP
  PC_WORLD World
  PC_VIEW View
  PC_PROJECTION Projection
  PC_STATE
  PC_LIGHTING Lights 1
  PC_SKINWEIGHTS 1 2 2
  PC_SOFTPALETTE
  PC_SOFTSKIN 0 40 0x156 0 0 0 72 -1 0 0 0
  PC_STATICINDICES 2 0 -1 0 192
  PC_STAGETEXTURE 0 0
  PC_DRAWINDEXED
end
)";

// Unlit colour with a texture matrix the model supplies (the module's
// offset-textured method reads it the same way).
const char kOffset[] = R"(method OffsetColour
variables Parameters World View Projection UVTransform State Vertices Indices
section 1
  PC_NOP
  PC_WORLD World
  PC_VIEW View
  PC_PROJECTION Projection
  PC_TEXTUREMATRIX UVTransform
  PC_STATE
  PC_DYNAMICSTREAM 0 16 0x42 -1 0
  PC_DYNAMICINDICES 2 -1
  PC_DRAWINDEXED
end
)";

std::string g_printed;

class ModelObjectTest : public RecordingTargetTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VORN::UseGameHeap(32u << 20));
    RecordingTargetTest::SetUp();
    g_printed.clear();
    VORN::SetPrintHook([](int, const char* text) { g_printed += text; });
    folder_ = fs::temp_directory_path() / ("model_object_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    for (const auto& [text, file] : {std::pair{kUnlit, "unlit.img"}, std::pair{kSkinned, "skinned.img"},
                               std::pair{kOffset, "offset.img"}}) {
      std::string error;
      ASSERT_TRUE(pcodeasm::AssembleImageFile(text, folder_ / file, &error)) << error;
    }
    port_ = target_->CreateViewPort();
    port_->Begin();
  }
  void TearDown() override {
    for (DynamicLoader* l : loaders_) delete l;
    for (auto& [p, n] : blocks_) VORN::Free(p, n);
    port_->End();
    VORN::SetPrintHook(nullptr);
    fs::remove_all(folder_);
    RecordingTargetTest::TearDown();
  }

  std::vector<uint8_t> Object(const std::string& description) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(vornobj::Build(description, folder_.string(), &bytes, &error)) << error;
    return bytes;
  }
  // Links the bytes (a copy on the game heap); the loader lives to the end.
  DynamicLoader* Load(const std::vector<uint8_t>& bytes) {
    auto* p = static_cast<uint8_t*>(VORN::Alloc(static_cast<uint32_t>(bytes.size()), "test object"));
    std::memcpy(p, bytes.data(), bytes.size());
    blocks_.push_back({p, static_cast<uint32_t>(bytes.size())});
    loaders_.push_back(new DynamicLoader(p, static_cast<uint32_t>(bytes.size())));
    return loaders_.back();
  }
  void LoadMethods() { Load(Object("method unlit.img\n")); }
  VORN::Model* ModelOf(DynamicLoader* loader, const char* name) {
    void* address = nullptr;
    EXPECT_TRUE(loader->GetAddr("Model", name, &address)) << name;
    return static_cast<VORN::Model*>(address);
  }
  uint32_t Draws() const { return rec_->Count(gpu::Call::kDrawIndexedPrimitive); }
  VORN::Matrix44 World() const {
    VORN::Matrix44 m;
    device_->GetTransform(gpu::TS_WORLD, reinterpret_cast<gpu::Matrix*>(&m));
    return m;
  }

  fs::path folder_;
  VORN::ViewPort* port_ = nullptr;
  std::vector<DynamicLoader*> loaders_;
  std::vector<std::pair<uint8_t*, uint32_t>> blocks_;
};

TEST_F(ModelObjectTest, HiddenGroupsAreSkipped) {
  LoadMethods();
  DynamicLoader* l = Load(Object(R"(model figure
  group body
  mesh torso unlit.img box 1 2 1 colour 0xFF2040A0
  mesh legs unlit.img cylinder 0.3 1 8
  group hat hidden
  mesh cap unlit.img tube 0.2 0.4 0.3 12
end
model empty
end
)"));
  VORN::Model* m = ModelOf(l, "figure");
  ASSERT_FALSE(m->IsRefused()) << g_printed;
  EXPECT_EQ(m->lastDrawn, VORN::GetFrameCounter() - 5);
  VORN::Matrix44 identity;
  identity.SetIdentity();
  rec_->ClearLog();
  ASSERT_TRUE(m->Draw(identity));
  EXPECT_EQ(Draws(), 2u);
  EXPECT_EQ(m->lastDrawn, VORN::GetFrameCounter());
  VORN::ModelGroup* hat = m->FindGroup("hat");
  ASSERT_NE(hat, nullptr);
  EXPECT_FALSE(hat->Visible());
  EXPECT_EQ(m->FindGroup("Hat"), nullptr);
  hat->flags[2] = 1;
  m->FindGroup("body")->flags[2] = 0;
  ASSERT_TRUE(m->Draw(identity));
  EXPECT_EQ(Draws(), 3u);
  EXPECT_FALSE(ModelOf(l, "empty")->Draw(identity)) << "no calls";
  // The meshes' states by name prefix, in name order.
  VORN::ModelName* first = m->FindFirstWithPrefix("GeoPrimState::");
  VORN::ModelName* end = m->FindEndOfPrefix("GeoPrimState::");
  ASSERT_EQ(end - first, 3);
  EXPECT_STREQ(first[0].name.get(), "GeoPrimState::cap");
  EXPECT_STREQ(first[2].name.get(), "GeoPrimState::torso");
  EXPECT_EQ(first[0].elementSize, 68u);
  EXPECT_EQ(m->FindFirstWithPrefix("State::State")->data.get(), first[0].data.get());
}

// The module's methods are shared by every model that imports them: two
// calls of one method in a row within a model must not strip the method's
// set-up, or every later call of it, in any model, draws with the state of
// the call before (a textured mesh after an untextured one came out white).
TEST_F(ModelObjectTest, ASharedMethodKeepsEachCallsOwnState) {
  LoadMethods();
  VORN::Model* pair = ModelOf(Load(Object(R"(model pair
  mesh a unlit.img box 1 1 1
  mesh b unlit.img box 1 1 1
end
)")), "pair");
  VORN::Model* single = ModelOf(Load(Object("model single\n  mesh c unlit.img box 1 1 1\nend\n")), "single");
  ASSERT_FALSE(pair->IsRefused());
  ASSERT_FALSE(single->IsRefused());
  auto* state = static_cast<VORN::GeoPrimState*>(single->FindFirstWithPrefix("GeoPrimState::c")->data.get());
  state->fillMode = 2;  // wireframe: none of the pair's meshes has it
  VORN::Matrix44 identity;
  identity.SetIdentity();
  ASSERT_TRUE(pair->Draw(identity));
  rec_->ClearLog();
  ASSERT_TRUE(single->Draw(identity));
  bool wire = false;
  for (const gpu::CallRecord& c : rec_->Log())
    wire = wire || (c.kind == gpu::Call::kSetRenderState && c.args[0] == gpu::RS_FILLMODE && c.args[1] == 2);
  EXPECT_TRUE(wire) << "the single mesh's own state applied";
}

TEST_F(ModelObjectTest, DrawsAfterTheFirstAllocateNothing) {
  LoadMethods();
  DynamicLoader* l = Load(Object(R"(model kid
  mesh a unlit.img box 1 1 1
end
model figure
  group body
  mesh torso unlit.img box 1 2 1
  group hat hidden
  mesh cap unlit.img tube 0.2 0.4 0.3 12
  child 3 kid
  weights 1
  morph torso stretch 2 1 1 0
end
)"));
  VORN::Model* m = ModelOf(l, "figure");
  ASSERT_FALSE(m->IsRefused()) << g_printed;
  VORN::Matrix44 identity;
  identity.SetIdentity();
  ASSERT_TRUE(m->Draw(identity));  // the methods' buffers are made at their first draw
  const AllocCounts before = ALLOC_counts();
  for (int i = 0; i < 5; ++i) {
    m->ApplyMorphs();
    m->Morph("Morph");
    ASSERT_TRUE(m->Draw(identity));
    m->ClearMorph();
  }
  const AllocCounts after = ALLOC_counts();
  EXPECT_EQ(after.news, before.news);
  EXPECT_EQ(after.memAllocs, before.memAllocs);
}

// Shapes joined into one mesh draw in one call: each keeps its own bone and
// colour; one naming no bone follows the mesh's.
TEST_F(ModelObjectTest, JoinedShapesKeepTheirBonesAndColoursInOneMesh) {
  DynamicLoader* l = Load(Object(R"(model body
  mesh body skinned.img box 1 1 1 skin 4 bone 2 colour 0xFF102030 at 0 5 0
  join box 1 1 1 bone 3 colour 0xFF405060 at 0 -5 0 uv 0.5 0.25 0.75 0.5
  join box 1 1 1 colour 0xFF708090 at 0 -5 0
end
)"));
  VORN::Model* m = ModelOf(l, "body");
  ASSERT_FALSE(m->IsRefused()) << g_printed;
  const auto* record = reinterpret_cast<const VORN::ModelStream*>(m->streams.get() + 3);
  ASSERT_EQ(record->vertices, 3u * 24u);
  const auto* frame = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(record->frames));
  for (uint32_t v = 0; v < record->vertices; ++v) {
    float y;
    uint32_t bone, colour;
    std::memcpy(&y, frame + 40 * v + 4, 4);
    std::memcpy(&bone, frame + 40 * v + 12, 4);
    std::memcpy(&colour, frame + 40 * v + 28, 4);
    const uint32_t shape = v / 24;
    // The third shape names no bone: it follows the mesh's.
    const uint32_t wantBone[3] = {2, 3, 2};
    const uint32_t wantColour[3] = {0xFF102030u, 0xFF405060u, 0xFF708090u};
    EXPECT_EQ(bone, wantBone[shape]) << v << " y " << y;
    EXPECT_EQ(colour, wantColour[shape]) << v;
    // Each shape's texture coordinates lie in its own rectangle (the whole
    // texture unless it names one), reaching both of its corners.
    float uv[2];
    std::memcpy(uv, frame + 40 * v + 32, 8);
    const float lo[3][2] = {{0, 0}, {0.5f, 0.25f}, {0, 0}}, hi[3][2] = {{1, 1}, {0.75f, 0.5f}, {1, 1}};
    for (int k = 0; k < 2; ++k) {
      EXPECT_GE(uv[k], lo[shape][k]) << v;
      EXPECT_LE(uv[k], hi[shape][k]) << v;
    }
    if (v % 24 == 3) {
      EXPECT_EQ(uv[0], hi[shape][0]) << v;  // a face's far corner
    }
    if (v % 24 == 0) {
      EXPECT_EQ(uv[1], lo[shape][1]) << v;  // and its near one
    }
  }
  // A join with nothing to join, or a bone past the mesh's, is refused; a
  // texture rectangle outside the texture too.
  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"model a\n  join box 1 1 1\nend\n", "join needs a mesh"},
      {"model b\n  mesh m skinned.img box 1 1 1 skin 2\n  join box 1 1 1 bone 2\nend\n", "beyond the skin"},
      {"model c\n  mesh m skinned.img box 1 1 1 uv 0 0 1.5 1\nend\n", "uv takes four numbers from 0 to 1"},
      {"model d\n  mesh m skinned.img box 1 1 1 uv 0 0 1\nend\n", "uv takes four numbers"},
  };
  for (const Bad& b : bad) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(vornobj::Build(b.text, folder_.string(), &bytes, &error)) << b.text;
    EXPECT_NE(error.find(b.error), std::string::npos) << error;
  }
}

TEST_F(ModelObjectTest, SkinnedMeshesGetTheirOwnMethodBlendRecordsAndBones) {
  DynamicLoader* l = Load(Object(R"(model arm
  mesh limb skinned.img tube 0.2 0.3 2 8 skin 2 colour 0xFF808080
end
)"));
  VORN::Model* m = ModelOf(l, "arm");
  ASSERT_FALSE(m->IsRefused()) << g_printed;
  // The mesh's own copy of the method: its static stream is the mesh's
  // frames, its blend counts the mesh's bones.
  void* copy = nullptr;
  ASSERT_TRUE(l->GetAddr("RenderMethod", "arm_limb", &copy));
  const auto* method = static_cast<VORN::RenderMethod*>(copy);
  const auto* record = reinterpret_cast<const VORN::ModelStream*>(m->streams.get() + 3);
  const uint32_t* op = method->pcode.get();
  while (VORN::OpIndex(*op) != VORN::PC_SKINWEIGHTS) op += VORN::OpLength(*op);
  EXPECT_EQ(op[1], 0u);
  EXPECT_EQ(op[3], 2u);
  while (VORN::OpIndex(*op) != VORN::PC_SOFTSKIN) op += VORN::OpLength(*op);
  EXPECT_EQ(op[6], record->frames);
  EXPECT_EQ(op[7], record->vertices);
  EXPECT_NE(op[4], 0u) << "the skinning buffer was made at preparation";
  // Each vertex names its bone in the blend word: the lower half 0, the
  // upper half 1.
  const auto* frame = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(record->frames));
  for (uint32_t v = 0; v < record->vertices; ++v) {
    float y;
    uint32_t bone;
    std::memcpy(&y, frame + 40 * v + 4, 4);
    std::memcpy(&bone, frame + 40 * v + 12, 4);
    EXPECT_EQ(bone, y > 0 ? 1u : 0u) << v;
  }
  VORN::ModelName* bones = m->FindFirstWithPrefix("Bones::");
  ASSERT_NE(bones, m->NamesEnd());
  EXPECT_EQ(bones->count, 2u);
  EXPECT_EQ(bones->elementSize, 64u);
  VORN::Matrix44 identity;
  identity.SetIdentity();
  rec_->ClearLog();
  ASSERT_TRUE(m->Draw(identity));
  EXPECT_EQ(Draws(), 1u);
}

// The module's methods (tools/data_vorn) as their images.
class ModuleMethodsTest : public ModelObjectTest {
 protected:
  void SetUp() override {
    ModelObjectTest::SetUp();
    const char* source = std::getenv("KIVO_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
    for (const char* m : {"lit_textured", "skinned_lit_textured", "stadium_blended", "unlit_colour", "irrad_textured"}) {
      std::ifstream in(fs::path(source) / "tools" / "data_vorn" / (std::string(m) + ".pcode"));
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::string error;
      ASSERT_TRUE(pcodeasm::AssembleImageFile(text, folder_ / (std::string(m) + ".img"), &error)) << m << ": " << error;
    }
  }
  // The data of the model's entry named so (null when none).
  static VORN::ModelName* Entry(VORN::Model* m, const std::string& name) {
    VORN::ModelName* e = m->FindFirstWithPrefix(name.c_str());
    return e != m->NamesEnd() && name == e->name.get() ? e : nullptr;
  }
};

TEST_F(ModuleMethodsTest, MeshesExportTheirLightingAndSelectTheSectionByComputationIndex) {
  Load(Object("method lit_textured.img\nmethod stadium_blended.img\nmethod unlit_colour.img\n"));
  DynamicLoader* l = Load(Object(R"(model stand
  mesh roof lit_textured.img box 4 1 2
  mesh seats stadium_blended.img grid 4 2 2 2
  mesh rail unlit_colour.img box 4 0.1 0.1
end
)"));
  VORN::Model* m = ModelOf(l, "stand");
  ASSERT_FALSE(m->IsRefused()) << g_printed;
  // Every mesh: its states, computation index and material export; meshes
  // lit by lights their light block.
  struct Want {
    const char* name;
    uint32_t size;
  };
  for (const Want& w : {Want{"Light::roof", 112}, Want{"ComputationIndex::roof", 4}, Want{"_all_roof", 16},
                        Want{"Light::seats", 112}, Want{"ComputationIndex::rail", 4}, Want{"_all_rail", 16},
                        Want{"GeoPrimState::rail", 68}, Want{"State::State::rail", 68}}) {
    VORN::ModelName* e = Entry(m, w.name);
    ASSERT_NE(e, nullptr) << w.name;
    EXPECT_EQ(e->elementSize, w.size) << w.name;
    EXPECT_EQ(e->count, 1u) << w.name;
  }
  EXPECT_EQ(Entry(m, "Light::rail"), nullptr) << "the unlit method reads no light block";
  // Only a method that reads an irradiance record exports one: a model
  // that has one is lit by it, so a stand would lose its light block.
  EXPECT_EQ(m->FindFirstWithPrefix("IrradLight::IrradBlock"), m->NamesEnd());
  const auto* material = static_cast<const float*>(Entry(m, "_all_roof")->data.get());
  EXPECT_EQ(material[3], 1.0f);
  // The lit methods select among three sections (the high half holds the
  // highest slot); the unlit one has no technique variable.
  auto* index = static_cast<uint32_t*>(Entry(m, "ComputationIndex::roof")->data.get());
  EXPECT_EQ(*index, 2u << 16);
  EXPECT_EQ(*static_cast<uint32_t*>(Entry(m, "ComputationIndex::rail")->data.get()), 0u);

  VORN::Matrix44 identity;
  identity.SetIdentity();
  struct Case {
    uint16_t index;
    bool lit;
  };
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(c.index);
    *reinterpret_cast<uint16_t*>(index) = c.index;  // the roof's low half
    *static_cast<uint16_t*>(Entry(m, "ComputationIndex::seats")->data.get()) = c.index;
    rec_->ClearLog();
    ASSERT_TRUE(m->Draw(identity));
    EXPECT_EQ(Draws(), 3u);
    EXPECT_EQ(rec_->Count(gpu::Call::kSetLight) > 0, c.lit);
  }
  // Writing the light block is what the draw lights with.
  auto* light = static_cast<float*>(Entry(m, "Light::roof")->data.get());
  light[12] = 0.25f;
  *reinterpret_cast<uint16_t*>(index) = 0;
  *static_cast<uint16_t*>(Entry(m, "ComputationIndex::seats")->data.get()) = 2;
  rec_->ClearLog();
  ASSERT_TRUE(m->Draw(identity));
  gpu::Light got{};
  ASSERT_EQ(device_->GetLight(0, &got), gpu::OK);
  EXPECT_EQ(got.diffuse.r, 0.25f);
}

// The meshes of one model lit by irradiance read one record, exported once:
// the scene renderer writes the first irradiance block it finds, so a
// second one would leave the other meshes in the exporter's light.
TEST_F(ModuleMethodsTest, IrradianceMeshesShareTheModelsOneRecord) {
  Load(Object("method irrad_textured.img\n"));
  DynamicLoader* l = Load(Object(R"(model ball
  mesh shell irrad_textured.img box 1 1 1
  mesh patch irrad_textured.img box 1 1 1 at 2 0 0
end
)"));
  VORN::Model* m = ModelOf(l, "ball");
  ASSERT_FALSE(m->IsRefused()) << g_printed;
  EXPECT_EQ(Entry(m, "IrradLight::IrradBlock::shell")->elementSize, 160u);
  EXPECT_EQ(Entry(m, "IrradLight::IrradBlock::patch"), nullptr);
  EXPECT_EQ(Entry(m, "Light::shell"), nullptr);
  auto* record = static_cast<float*>(Entry(m, "IrradLight::IrradBlock::shell")->data.get());
  EXPECT_EQ(record[0], 0.7f);   // a sky until the scene renderer writes it
  EXPECT_EQ(record[32], 0.3f);  // brighter above
  record[0] = 0.125f;
  VORN::Matrix44 identity;
  identity.SetIdentity();
  rec_->ClearLog();
  ASSERT_TRUE(m->Draw(identity));
  EXPECT_EQ(Draws(), 2u);
  EXPECT_EQ(rec_->Count(gpu::Call::kSetLight), 0u) << "the form replaces the lights";
  // Each draw hands the device a form and takes it back after.
  EXPECT_EQ(rec_->Count(gpu::Call::kSetIrradiance), 4u);
  float form[40];
  EXPECT_FALSE(device_->GetIrradiance(form)) << "no form outlives its draw";
}

TEST_F(ModuleMethodsTest, SkinnedMeshesTakeTheirBonesFromTheAnimationBuffer) {
  alignas(16) static float buffer[4 * 16];
  VORN::gSymbolPool.AddSymbol("VORNAnimationBuffer", buffer);
  DynamicLoader* l = Load(Object(R"(model figure
  mesh arm skinned_lit_textured.img tube 0.2 0.3 2 8 skin 2
end
)"));
  VORN::gSymbolPool.RemoveSymbol("VORNAnimationBuffer");
  VORN::Model* m = ModelOf(l, "figure");
  ASSERT_FALSE(m->IsRefused()) << g_printed;
  EXPECT_EQ(Entry(m, "Bones::arm"), nullptr) << "the bones are the animation system's";
  ASSERT_NE(Entry(m, "Light::arm"), nullptr);
  EXPECT_EQ(*static_cast<uint32_t*>(Entry(m, "ComputationIndex::arm")->data.get()), 2u << 16);
  // The call's palette variable is the buffer, one matrix a bone.
  auto* geoprim = reinterpret_cast<VORN::Geoprim*>(static_cast<uintptr_t>(m->calls.get()[2]));
  const Ptr32<const char>* names = geoprim->method.get()->variableNames.get();
  uint32_t v = 0;
  while (names[v] && std::strcmp(names[v].get(), "VORNAnimationBuffer") != 0) ++v;
  ASSERT_NE(names[v].get(), nullptr);
  EXPECT_EQ(geoprim->Variables()[v].data.get(), buffer);
  EXPECT_EQ(geoprim->Variables()[v].count, 2u);
  // Identity bones in the buffer: the mesh skins, then lights.
  for (int b = 0; b < 2; ++b) {
    for (int k = 0; k < 16; ++k) buffer[16 * b + k] = k % 5 == 0 ? 1.0f : 0.0f;
  }
  VORN::Matrix44 identity;
  identity.SetIdentity();
  rec_->ClearLog();
  ASSERT_TRUE(m->Draw(identity));
  EXPECT_EQ(Draws(), 1u);
  EXPECT_GT(rec_->Count(gpu::Call::kSetLight), 0u) << "lit after skinning";
}

TEST_F(ModelObjectTest, ChildrenTakeTheirListsMatrices) {
  LoadMethods();
  DynamicLoader* l = Load(Object(R"(model kid1
  matrix 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1
  mesh a unlit.img box 1 1 1
end
model kid2
  matrix 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1
  mesh a unlit.img box 1 1 1
end
model kid3
  matrix 2 0 0 0 0 2 0 0 0 0 2 0 1 2 3 1
  mesh a unlit.img box 1 1 1
end
model p1
  mesh a unlit.img box 1 1 1
  child 1 kid1
end
model p2
  mesh a unlit.img box 1 1 1
  child 2 kid2
end
model p3
  mesh a unlit.img box 1 1 1
  child 3 kid3
end
)"));
  VORN::Matrix44 m;
  m.MakeTranslation(10, 20, 30);
  struct Case {
    const char* parent;
    const char* kid;
    int list;
  };
  for (const Case& c : {Case{"p1", "kid1", 1}, Case{"p2", "kid2", 2}, Case{"p3", "kid3", 3}}) {
    SCOPED_TRACE(c.parent);
    VORN::Model* parent = ModelOf(l, c.parent);
    VORN::Model* kid = ModelOf(l, c.kid);
    ASSERT_FALSE(parent->IsRefused()) << g_printed;
    EXPECT_EQ(parent->children[c.list - 1].get(), kid);
    rec_->ClearLog();
    ASSERT_TRUE(parent->Draw(m));
    EXPECT_EQ(Draws(), 2u);
    VORN::Matrix44 want = c.list == 1 ? m : kid->matrix;
    if (c.list == 3) {
      want = m;
      want.MultiplyBy(kid->matrix);
    }
    const VORN::Matrix44 got = World();
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
  }
  // Third list: M x own, row vectors: the parent's move, then the child's
  // scale and move (10 x 2 + 1).
  VORN::Matrix44 want = m;
  want.MultiplyBy(ModelOf(l, "kid3")->matrix);
  EXPECT_EQ(want.m[0][0], 2.0f);
  EXPECT_EQ(want.m[3][0], 21.0f);
}

TEST_F(ModelObjectTest, TexturesAreReplacedByName) {
  LoadMethods();
  DynamicLoader* l = Load(Object(R"(tar kitA abcd 1 1
tar kitB efgh 1 1
tar kitB1 efgh 1 1
model shirt
  frames 2
  mesh a unlit.img box 1 1 1
  texture kit kitA kitB*
end
)"));
  VORN::Model* m = ModelOf(l, "shirt");
  ASSERT_FALSE(m->IsRefused()) << g_printed;
  void *a = nullptr, *b = nullptr, *b1 = nullptr;
  ASSERT_TRUE(l->GetAddr("VORN::TAR", "kitA", &a));
  ASSERT_TRUE(l->GetAddr("VORN::TAR", "kitB", &b));
  ASSERT_TRUE(l->GetAddr("VORN::TAR", "kitB1", &b1));
  ASSERT_EQ(static_cast<uint8_t*>(b1), static_cast<uint8_t*>(b) + 48) << "frame 1's copy follows";
  auto shapeOf = [](void* tar) { return static_cast<VORN::TAR*>(tar)->GetShape(); };
  const auto *sa = shapeOf(a), *sb = shapeOf(b), *sb1 = shapeOf(b1);
  HeapShape shape(ShapeLayout{SHAPE_565, 8, 8, 1, 0, VORN::kTarInfoRoom});
  m->ReplaceTexture("shirts", shape.get());
  EXPECT_EQ(shapeOf(a), sa);
  EXPECT_EQ(shapeOf(b), sb);
  EXPECT_EQ(shapeOf(b1), sb1);
  m->currentFrame = 1;
  m->ReplaceTexture("kit", shape.get());
  EXPECT_EQ(shapeOf(a), shape.get());
  EXPECT_EQ(shapeOf(b), sb) << "frame 0's copy stays";
  EXPECT_EQ(shapeOf(b1), shape.get());
  for (void* t : {a, b, b1}) static_cast<VORN::TAR*>(t)->SetShape(nullptr);
}

// A method variable the model declares is bound to the model's words, and a
// part names some of them: writing the part's pair moves the texture matrix's
// translation row at the next draw.
TEST_F(ModelObjectTest, APartOfAVariableMovesTheTextureMatrixItFeeds) {
  Load(Object("method offset.img\n"));
  DynamicLoader* l = Load(Object(R"(model boards
  mesh a offset.img box 1 1 1
  variable UVTransform 64 1.0 0 0 0  0 1.0 0 0  0 0 1.0 0  0 0 0 1.0
  part ItarUVOffset0 UVTransform 8 8
end
)"));
  VORN::Model* m = ModelOf(l, "boards");
  ASSERT_FALSE(m->IsRefused()) << g_printed;
  VORN::ModelName* part = m->FindFirstWithPrefix("ItarUVOffset0");
  ASSERT_NE(part, m->NamesEnd());
  ASSERT_STREQ(part->name.get(), "ItarUVOffset0");
  auto* offset = static_cast<float*>(part->data.get());
  VORN::Matrix44 identity;
  identity.SetIdentity();
  auto texture = [this] {
    gpu::Matrix t{};
    device_->GetTransform(gpu::TS_TEXTURE0, &t);
    return t;
  };
  ASSERT_TRUE(m->Draw(identity));
  EXPECT_EQ(texture().m[2][1], 0.0f);
  offset[0] = 0.25f;
  offset[1] = 1.0f / 3.0f;
  ASSERT_TRUE(m->Draw(identity));
  const gpu::Matrix t = texture();
  EXPECT_EQ(t.m[2][0], 0.25f);
  EXPECT_EQ(t.m[2][1], 1.0f / 3.0f);
  EXPECT_EQ(t.m[0][0], 1.0f) << "the rest of the matrix stays";
  EXPECT_EQ(t.m[1][1], 1.0f);

  const struct {
    const char* line;
    const char* error;
  } bad[] = {
      {"  part P Missing 0 4\n", "part of an unknown variable Missing"},
      {"  part P UVTransform 15 8\n", "part beyond its variable"},
      {"  part P UVTransform 8\n", "part NAME VARIABLE FIRSTWORD SIZE"},
  };
  for (const auto& c : bad) {
    std::vector<uint8_t> bytes;
    std::string error;
    const std::string text = std::string("model m\n  variable UVTransform 64 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n") +
                             c.line + "end\n";
    EXPECT_FALSE(vornobj::Build(text, folder_.string(), &bytes, &error)) << c.line;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(ModelObjectTest, MorphTargetsStretchAndClearRestores) {
  LoadMethods();
  DynamicLoader* l = Load(Object(R"(model blob
  mesh body unlit.img box 2 2 2 colour 0xFF102030
  weights 2
  morph body stretch 3 1 1 0
  morph body colour 1 2 3 0 1
end
)"));
  VORN::Model* m = ModelOf(l, "blob");
  ASSERT_FALSE(m->IsRefused()) << g_printed;
  const uint32_t* directory = m->streams.get();
  const auto* record = reinterpret_cast<const VORN::ModelStream*>(directory + 3);
  auto* frame = reinterpret_cast<float*>(static_cast<uintptr_t>(record->frames));
  uint32_t* dirty = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(frame) + record->bytesPerFrame);
  const float x0 = frame[0];
  ASSERT_EQ(std::abs(x0), 1.0f);
  auto* weights = reinterpret_cast<float*>(static_cast<uintptr_t>(m->morphSet.get()[2]));
  weights[0] = 1.0f;
  weights[1] = 2.0f;
  m->ApplyMorphs();
  EXPECT_EQ(frame[0], 3 * x0) << "x stretched by (3 - 1) x weight 1";
  uint32_t colour;
  std::memcpy(&colour, frame + 3, 4);
  EXPECT_EQ(colour, 0xFF162432u) << std::hex << colour;  // + 2 x (1, 2, 3) in B, G, R
  EXPECT_EQ(*dirty & 1u, 1u);
  EXPECT_EQ(m->Morph("morph"), 0u);
  EXPECT_EQ(m->Morph("Morph"), 1u);
  m->ClearMorph();
  EXPECT_EQ(frame[0], x0);
  std::memcpy(&colour, frame + 3, 4);
  EXPECT_EQ(colour, 0xFF102030u);
}

TEST_F(ModelObjectTest, ModelsThatPointOutsideTheirObjectAreRefused) {
  const std::vector<uint8_t> clean = Object(R"(model bad
  group body
  mesh a unlit.img box 1 1 1
  variable Light::Sun 4 1 2 3
end
)");
  // Without the method object the call names no method.
  {
    VORN::Model* m = ModelOf(Load(clean), "bad");
    EXPECT_TRUE(m->IsRefused());
    EXPECT_NE(g_printed.find("model refused (a call names no render method)"), std::string::npos) << g_printed;
  }
  LoadMethods();
  DynamicLoader* good = Load(clean);
  VORN::Model* model = ModelOf(good, "bad");
  ASSERT_FALSE(model->IsRefused()) << g_printed;
  // The record's place in the file (the loader links the file in place).
  const size_t at = reinterpret_cast<uint8_t*>(model) - good->Image();
  struct Case {
    uint32_t word;
    uint32_t value;  // relocated words hold offsets in the data
    const char* why;
  };
  const Case cases[] = {
      {26, 100000, "bad group count"},
      {27, 0x00FFFFF0u, "group names outside the data"},
      {29, 0x00FFFFF0u, "the call list is outside the data"},
      {37, 0, "bad data frame count"},
      {38, 1, "current frame beyond the data frames"},
      {42, 5000, "the name table is outside the data"},
      {43, 0x00FFFFF0u, "the stream directory is outside the data"},
      {39, 2, "the patch list is outside the data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<uint8_t> bytes = clean;
    std::memcpy(&bytes[at + 4 * c.word], &c.value, 4);
    g_printed.clear();
    VORN::Model* m = ModelOf(Load(bytes), "bad");
    EXPECT_TRUE(m->IsRefused());
    EXPECT_EQ(g_printed, std::string("VORN: model refused (") + c.why + ")\n");
    VORN::Matrix44 identity;
    identity.SetIdentity();
    EXPECT_FALSE(m->Draw(identity));
    EXPECT_EQ(m->Morph("Morph"), 0u);
  }
}

}  // namespace
