// The "models" scene: model objects written by vornobj at start-up (into a
// temporary folder), linked in place by the library's loader and drawn by
// VORN::Model::Draw, with an immediate colour batch and a textured one.
#include "tools/vorndemo/models_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "tools/pcodeasm/pcodeasm.h"
#include "tools/vorndemo/library_scene.h"
#include "tools/vornobj/vornobj.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/model.h"
#include "vorn/gfx/tar.h"
#include "vorn/loader.h"

namespace vorndemo {

namespace {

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
effect 1
declaration 0xFFFFFFFF
technique 0
  fvf 0x42
  pass
    state 40 0
    state srcblend 2
    state destblend 1
    stages 0
      0 COLOROP 2
      0 COLORARG1 0
      0 ALPHAOP 2
      0 ALPHAARG1 0
    end-stages
end-effect
)";

// The module's software-skinned lit method (tools/data_vorn).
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
effect 1
declaration 0xFFFFFFFF
technique 0
  fvf 0x156
  pass
    texture 0 0
    state 40 0
    state srcblend 2
    state destblend 1
    stages 0
      0 COLOROP 2
      0 COLORARG1 0
      0 ALPHAOP 2
      0 ALPHAARG1 0
    end-stages
end-effect
)";

// The input for vornobj. Its mesh lines name unlit.img and skinned.img, which Objects writes into
// the same folder, and Create looks up figure, floor, block and arm by these names. The torso, hat
// and block colours repeat kModelsTorso, kModelsHat and kModelsBlock from the header, so each pair
// has to change together.
const char kModels[] = R"(model arm
  mesh limb skinned.img tube 0.15 0.3 1.6 12 skin 2 colour 0xFF30C0C0
end
model head
  matrix 0.5 0 0 0 0 0.5 0 0 0 0 0.5 0 0 1.05 0 1
  mesh head unlit.img box 1 1 1 colour 0xFF30B040
end
model legs
  matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 -1.1 0 1
  mesh legs unlit.img cylinder 0.3 0.8 12 colour 0xFF2040C0
end
model figure
  group body
  mesh torso unlit.img box 1 1.4 0.6 colour 0xFFC03020
  group hat hidden
  mesh hat unlit.img tube 0.7 0.9 0.2 16 colour 0xFFE0E020
  child 3 head
  child 3 legs
end
model floor
  mesh floor unlit.img grid 20 10 10 5 colour 0xFF206020
end
model block
  mesh block unlit.img box 1 0.6 0.6 colour 0xFF8040C0
  weights 1
  morph block stretch 2 1 1 0
end
)";

// The camera: at (0, 1, 8) looking down -z.
constexpr float kEye[3] = {0.0f, 1.0f, 8.0f};
// Shared by Draw and ModelsProbePoints, so the probe follows the block if it is moved.
constexpr float kBlockAt[3] = {0.0f, -1.0f, 3.0f};

// Where figure i of n stands: a row at z = 0 for up to 5, else rows of 5
// going back.
void FigureAt(uint32_t i, uint32_t n, float out[3]) {
  // Each row is centred on x = 0 with 2.5 units between figures. Of 3 figures, figure 0 stands at
  // x = (0 - 1) * 2.5 = -2.5 and figure 1 at 0. Of 25, figure 7 is in row 1, column 2, at x = 0, z
  // = -2.
  const uint32_t row = n <= 5 ? 0 : i / 5, column = n <= 5 ? i : i % 5, inRow = n <= 5 ? n : 5;
  out[0] = (static_cast<float>(column) - static_cast<float>(inRow - 1) / 2) * 2.5f;
  out[1] = 0.0f;
  out[2] = -2.0f * static_cast<float>(row);
}

// Create builds everything in a fixed order (library and camera, models, poses, batches), and Draw
// then only places and draws it, so each frame is the same picture.
class ModelsScene : public LibraryScene {
 public:
  explicit ModelsScene(uint32_t figures) : figures_(figures) {}
  // Runs before the base class deletes the context, which these objects need for their release.
  // The batches and the TAR were built by placement new in blocks from VORN::Alloc, so they go
  // back through VORN::Free with their size, not through delete. The null tests cover a Create
  // that stopped early.
  ~ModelsScene() override {
    if (textured_) {
      textured_->Release();
      VORN::Free(textured_, sizeof(VORN::ImmediateBatch));
    }
    if (colours_) {
      colours_->Release();
      colours_->~ColourBatch();
      VORN::Free(colours_, sizeof(VORN::ColourBatch));
    }
    if (tar_) {
      tar_->Release();
      VORN::Free(tar_, sizeof(VORN::TAR));
    }
    // Newest first: the models' loader goes before the methods' loader it was linked against. The
    // blocks follow, because the objects were linked in place inside them.
    for (auto it = loaders_.rbegin(); it != loaders_.rend(); ++it) delete *it;
    for (auto& [p, n] : blocks_) VORN::Free(p, n);
  }

  bool Create(gpu::Device* device) override {
    float w, h;
    if (!StartLibrary(device, &w, &h)) return false;
    port_->SetPerspective(kModelsFov, w / h, 0.5f, 50.0f);
    VORN::Matrix44 view;
    // The view moves the world by the negated eye, so the point (0, 1, 8) lands on the origin.
    view.MakeTranslation(-kEye[0], -kEye[1], -kEye[2]);
    port_->SetViewMatrix(view);
    port_->SetClearColour(kModelsClear);
    // As the device set-up does: lights 0 to 2 on, a white ambient material.
    for (uint32_t i = 0; i < 3; ++i) device->LightEnable(i, true);
    gpu::Material material{};
    material.ambient = {1, 1, 1, 1};
    device->SetMaterial(&material);
    if (!Objects()) return false;
    figure_ = ModelOf("figure");
    floor_ = ModelOf("floor");
    block_ = ModelOf("block");
    arm_ = ModelOf("arm");
    if (!figure_ || !floor_ || !block_ || !arm_) return false;
    // The arm's upper bone leans it over: bone matrices in column form (the
    // palette takes their transpose), the move in the last column.
    VORN::ModelName* bones = arm_->FindFirstWithPrefix("Bones::");
    // At least two bones are needed because the next line steps over the first matrix to reach the
    // second.
    if (bones == arm_->NamesEnd() || bones->count < 2) return false;
    // A matrix is 16 floats, so +16 is the second bone. Elements 3 and 7 end its first two rows:
    // the move in x (0.7) and in y (-0.2).
    auto* upper = static_cast<float*>(bones->data.get()) + 16;
    upper[3] = 0.7f;
    upper[7] = -0.2f;
    // The block's target at full weight, once.
    reinterpret_cast<float*>(static_cast<uintptr_t>(block_->morphSet.get()[2]))[0] = 1.0f;
    // The weight does not change after this, so the morph is worked out once here and not in Draw.
    // The block is 1 wide, and at full weight its ends go from 0.5 to 1 unit off its centre.
    block_->ApplyMorphs();
    return Batches();
  }

  bool Draw(gpu::Device*, uint32_t) override {
    target_->BeginFrame();
    port_->Begin();
    port_->Clear(1 | 2);
    VORN::Matrix44 m;
    m.MakeTranslation(0.0f, -1.5f, -3.0f);
    floor_->Draw(m);
    for (uint32_t i = 0; i < figures_; ++i) {
      float at[3];
      FigureAt(i, figures_, at);
      m.MakeTranslation(at[0], at[1], at[2]);
      // One model is drawn again for each place with only the matrix changed, so more figures cost
      // draws but no more model data.
      figure_->Draw(m);
    }
    m.MakeTranslation(kBlockAt[0], kBlockAt[1], kBlockAt[2]);
    block_->Draw(m);
    m.MakeTranslation(-2.7f, -0.4f, 2.0f);
    arm_->Draw(m);
    // The floor's outline in lines, and a checker quad right of the block.
    colours_->SetPrimitiveType(gpu::PT_LINESTRIP);
    // The floor is a 20 by 10 grid centred on (0, -1.5, -3), so its edges are at x = -10 and 10, z
    // = -8 and 2. The lines run 0.01 above it so that they do not fight it for depth.
    const float x0 = -10, x1 = 10, y = -1.49f, z0 = -8, z1 = 2;
    // Five points for four edges: a line strip closes only if its first corner is repeated at the
    // end.
    const float outline[5][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}, {x0, z0}};
    for (const auto& p : outline) colours_->AddVertex(p[0], y, p[1], 1, 0xFFFFFFFFu);
    colours_->FlushIfFull();
    textured_->SetPrimitiveTypeTextured(gpu::PT_TRIANGLESTRIP);
    // Strip order: top left, top right, bottom left, bottom right, which makes two triangles
    // sharing the diagonal.
    textured_->AddTexturedVertex(1.4f, -0.2f, 2.0f, 1, 0xFFFFFFFFu, 0, 0, 1);
    textured_->AddTexturedVertex(2.4f, -0.2f, 2.0f, 1, 0xFFFFFFFFu, 1, 0, 1);
    textured_->AddTexturedVertex(1.4f, -1.2f, 2.0f, 1, 0xFFFFFFFFu, 0, 1, 1);
    textured_->AddTexturedVertex(2.4f, -1.2f, 2.0f, 1, 0xFFFFFFFFu, 1, 1, 1);
    textured_->FlushIfFullTextured();
    port_->End();
    return true;
  }

 private:
  // The method object, then the models, from text through pcodeasm and
  // vornobj in a folder of our own.
  bool Objects() {
    // An array and not a pointer to the literal, because mkdtemp writes the folder's real name
    // over the X's.
    char folder[] = "/tmp/vorndemo_models_XXXXXX";
    if (!mkdtemp(folder)) return false;
    std::string error;
    bool ok = true;
    // Stops at the first failure, so error still holds that file's message when it is printed
    // below.
    for (const auto& [text, file] : {std::pair{kUnlit, "/unlit.img"}, std::pair{kSkinned, "/skinned.img"}}) {
      ok = pcodeasm::AssembleImageFile(text, std::string(folder) + file, &error);
      if (!ok) break;
    }
    std::vector<uint8_t> methods, models;
    ok = ok && vornobj::Build("method unlit.img\n", folder, &methods, &error) &&
         vornobj::Build(kModels, folder, &models, &error);
    // Done before ok is looked at, so the folder goes on failure as well; by now the built objects
    // are held in the two vectors.
    std::filesystem::remove_all(folder);
    if (!ok) {
      std::fprintf(stderr, "vorndemo: %s\n", error.c_str());
      return false;
    }
    // The methods come first, since the models refer to them. The models must also be the last
    // thing loaded, because ModelOf searches loaders_.back().
    return Load(methods) && Load(models);
  }

  // The bytes are copied to the game heap because the loader links them in place and the library
  // reaches objects through 32-bit words. Block and loader are both recorded before the result is
  // checked, so the destructor also frees an object whose links did not resolve.
  bool Load(const std::vector<uint8_t>& bytes) {
    auto* p = static_cast<uint8_t*>(VORN::Alloc(static_cast<uint32_t>(bytes.size()), "vorndemo object"));
    if (!p) return false;
    std::memcpy(p, bytes.data(), bytes.size());
    blocks_.push_back({p, static_cast<uint32_t>(bytes.size())});
    loaders_.push_back(new DynamicLoader(p, static_cast<uint32_t>(bytes.size())));
    return loaders_.back()->IsResolved();
  }

  // Null both for a name the newest object does not hold and for a model the library refused, so
  // Create needs one test for either.
  VORN::Model* ModelOf(const char* name) {
    void* address = nullptr;
    if (!loaders_.back()->GetAddr("Model", name, &address)) return nullptr;
    auto* m = static_cast<VORN::Model*>(address);
    return m->IsRefused() ? nullptr : m;
  }

  bool Batches() {
    void* a = VORN::Alloc(sizeof(VORN::ColourBatch), "vorndemo colour batch");
    void* b = VORN::Alloc(sizeof(VORN::ImmediateBatch), "vorndemo textured batch");
    void* t = VORN::Alloc(sizeof(VORN::TAR), "vorndemo TAR");
    if (!a || !b || !t) return false;
    colours_ = new (a) VORN::ColourBatch;
    textured_ = new (b) VORN::ImmediateBatch;
    tar_ = new (t) VORN::TAR(VORN::DefaultShape());
    if (!colours_->Init() || !textured_->InitTextured()) return false;
    // One state serves both batches, with texturing switched on between the two calls. Culling is
    // off, so the quad's winding does not matter.
    VORN::GeoPrimState s;
    s.SetCullEnable(false);
    s.SetTextureEnable(false);
    colours_->SetGeoPrimState(s);
    s.SetTextureEnable(true);
    textured_->SetGeoPrimState(s);
    tar_->filter = VORN::FM_POINT;
    textured_->SetTexture(tar_);
    return true;
  }

  uint32_t figures_;
  // In load order, the methods' loader first and the models' second.
  std::vector<DynamicLoader*> loaders_;
  // The size is kept beside each address because VORN::Free asks for it.
  std::vector<std::pair<uint8_t*, uint32_t>> blocks_;
  VORN::Model* figure_ = nullptr;
  VORN::Model* floor_ = nullptr;
  VORN::Model* block_ = nullptr;
  VORN::Model* arm_ = nullptr;
  VORN::ColourBatch* colours_ = nullptr;
  VORN::ImmediateBatch* textured_ = nullptr;
  VORN::TAR* tar_ = nullptr;
};

}  // namespace

// The caller owns the scene and must delete it before the device it was created on.
Scene* MakeModelsScene(uint32_t figures) { return new ModelsScene(figures); }

// Each point is a world position less the eye. The middle of three figures stands at the origin,
// so the torso point is (0, -0.7, -7.7), on the front of a box 0.6 deep. The hat point is 0.8 out,
// midway between its radii of 0.7 and 0.9. The block point is 0.85 left of its centre: past the
// unstretched 0.5, inside the stretched 1.
void ModelsProbePoints(float torso[3], float hat[3], float block[3]) {
  float at[3];
  FigureAt(1, 3, at);
  const float t[3] = {at[0] - kEye[0], at[1] + 0.3f - kEye[1], at[2] + 0.3f - kEye[2]};
  const float h[3] = {at[0] + 0.8f - kEye[0], at[1] - kEye[1], at[2] - kEye[2]};
  const float b[3] = {kBlockAt[0] - 0.85f - kEye[0], kBlockAt[1] - kEye[1], kBlockAt[2] + 0.3f - kEye[2]};
  std::memcpy(torso, t, sizeof t);
  std::memcpy(hat, h, sizeof h);
  std::memcpy(block, b, sizeof b);
}

}  // namespace vorndemo
