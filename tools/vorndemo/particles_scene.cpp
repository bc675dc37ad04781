/*
 * Draws smoke rising from chimneys with the library's particle system, advancing a fixed sixtieth
 * of a second per frame so that the picture depends on the frame's number and not on the clock.
 * Draw emits puffs on some frames, lets Update move them through MovePuffs, then draws the
 * chimneys before the smoke that blends over them. Puff stores velocity and spin in the particle's
 * owner words and MovePuffs reads them back, so the two must agree on the layout. FillParticles
 * fills the pool at once and needs a scene whose Create has succeeded.
 */
#include "tools/vorndemo/particles_scene.h"

#include <cmath>
#include <new>

#include "platform/shape.h"
#include "tools/vorndemo/library_scene.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/particles.h"
#include "vorn/gfx/tar.h"

namespace vorndemo {

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kPuffSide = 32;

// The scene's own generator: x = x * 214013 + 2531011, 15 bits out.
class SceneRandom {
 public:
  float Unit() {  // 0 .. 1
    // Unsigned arithmetic wraps, which the generator relies on. From state 1 the next is 2745024;
    // shifted by 16 that is 41, so the first result is 41 / 32767, about 0.00125.
    state_ = state_ * 214013u + 2531011u;
    return static_cast<float>((state_ >> 16) & 0x7FFF) / 32767.0f;
  }
  float Between(float lo, float hi) { return lo + (hi - lo) * Unit(); }

 private:
  // A fixed start, so every run emits the same puffs and its pictures can be compared.
  uint32_t state_ = 1;
};

// Four soft round puffs in the cells of a 2 x 2 texture: white, alpha
// falling from the middle to the rim, each cell a little thinner and more
// off-centre than the one before (a puff takes one cell).
NuvelShape::Shape* MakePuffShape() {
  NuvelShape::Shape* shape = SHAPE_create(2 * kPuffSide, 2 * kPuffSide, 32, 0, 0, 0, 0, 0);
  if (!shape) return nullptr;
  for (int cell = 0; cell < 4; ++cell) {
    // The cells' peaks are 1, 0.85, 0.7 and 0.55.
    const float density = 1.0f - 0.15f * static_cast<float>(cell);
    const float ox = 0.08f * static_cast<float>(cell % 2) - 0.04f, oy = 0.08f * static_cast<float>(cell / 2) - 0.04f;
    for (int y = 0; y < kPuffSide; ++y) {
      for (int x = 0; x < kPuffSide; ++x) {
        // Pixel centres run from -0.96875 to 0.96875 across a cell. With the 0.04 shift the
        // nearest border pixel is still 0.92875 from the middle, outside the radius of 0.92, so
        // cell borders stay fully transparent and filtering brings in nothing from the
        // neighbouring cell.
        const float dx = (static_cast<float>(x) + 0.5f) / kPuffSide * 2 - 1 - ox;
        const float dy = (static_cast<float>(y) + 0.5f) / kPuffSide * 2 - 1 - oy;
        float a = 1.0f - std::sqrt(dx * dx + dy * dy) / 0.92f;
        if (a < 0) a = 0;
        // Squaring makes the edge fade out softly: halfway to the rim alpha is a quarter of the
        // peak, not half.
        a = a * a * density;
        const auto alpha = static_cast<uint32_t>(a * 255.0f + 0.5f);
        SHAPE_setpixel(shape, (cell % 2) * kPuffSide + x, (cell / 2) * kPuffSide + y, 0, alpha << 24 | 0xFFFFFFu);
      }
    }
  }
  return shape;
}

// The owner's words: owner[0..2] the velocity (units a second), owner2[0]
// the spin (1/256 turns a second).
void MovePuffs(VORN::Particle* particles, VORN::Particle*, uint32_t live, VORN::ParticleSystem* system) {
  const float dt = system->Extension()->LastStep();
  for (uint32_t i = 0; i < live; ++i) {
    VORN::Particle& p = particles[i];
    // The position moves with the velocity from before this step's wind; the wind adds 0.12 to the
    // x velocity over a second.
    for (int k = 0; k < 3; ++k) p.position[k] += p.owner[k].f * dt;
    p.owner[0].f += 0.12f * dt;  // the wind takes it right
    p.rotation += p.owner2[0].f * dt;
  }
}

class ParticlesScene : public LibraryScene {
 public:
  explicit ParticlesScene(uint32_t puffs) : puffs_(puffs) {}

  // The particle system goes first because its extension was handed tar_, and the TAR goes before
  // the shape it was made from. The context outlives them all, in the base class.
  ~ParticlesScene() override {
    delete system_;
    if (batch_) {
      batch_->Release();
      batch_->~ColourBatch();
      VORN::Free(batch_, sizeof(VORN::ColourBatch));
    }
    if (tar_) {
      tar_->Release();
      VORN::Free(tar_, sizeof(VORN::TAR));
    }
    if (shape_) SHAPE_free(shape_);
  }

  bool Create(gpu::Device* device) override {
    float w, h;
    if (!StartLibrary(device, &w, &h)) return false;
    port_->SetPerspective(kSmokeFov, w / h, 0.5f, 50.0f);
    VORN::Matrix44 view;
    view.MakeTranslation(-kSmokeEye[0], -kSmokeEye[1], -kSmokeEye[2]);
    port_->SetViewMatrix(view);
    port_->SetClearColour(kSmokeClear);

    shape_ = MakePuffShape();
    tar_ = shape_ ? VORN::TAR::CreateFromShape(shape_) : nullptr;
    if (!tar_) return false;
    tar_->filter = VORN::FM_BILINEAR;

    system_ = new VORN::ParticleSystem(1);
    VORN::ParticleSystemExtension* x = system_->Extension();
    // With no count given, room for the puffs alive at once: for each chimney the lifetime in
    // frames divided by the frames between puffs, plus two to spare.
    const uint32_t capacity =
        puffs_ ? puffs_ : kSmokeChimneys * (static_cast<uint32_t>(kSmokeLifetime * 60.0f) / kSmokeEvery + 2);
    if (!x || !x->IsReady() || !x->Init(capacity)) return false;
    system_->SetUpdateFunction(MovePuffs);
    // Smoke is blended over what lies behind it, not added; its faint rim
    // is kept (no alpha test), and it writes no depth.
    VORN::GeoPrimState state = x->State();
    state.SetAlphaBlendMode(VORN::ABM_BLEND);
    state.SetAlphaTestEnable(false);
    state.SetZWriteEnable(0);
    x->SetState(state);
    x->SetTexture(tar_);

    void* block = VORN::Alloc(sizeof(VORN::ColourBatch), "particles scene chimneys");
    if (!block) return false;
    batch_ = new (block) VORN::ColourBatch;
    if (!batch_->Init()) return false;
    VORN::GeoPrimState flat;
    flat.SetCullEnable(false);
    flat.SetTextureEnable(false);
    flat.SetDepthTestMethod(8);
    batch_->SetGeoPrimState(flat);
    return true;
  }

  bool Draw(gpu::Device*, uint32_t frame) override {
    // Frame 0 emits too. Puffs are emitted before Update, so a new one already moves in the frame
    // it appears in.
    if (frame % kSmokeEvery == 0) {
      for (float cx : kSmokeChimneyX) Puff(cx);
    }
    system_->Update(kStep);
    target_->BeginFrame();
    port_->Begin();
    port_->Clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER);
    DrawChimneys();
    system_->Extension()->Draw();
    port_->End();
    return true;
  }

  VORN::ParticleSystem* System() const { return system_; }

  // Puffs anywhere up the columns, of every age, until the pool is full;
  // they live on (lifetime far beyond any run).
  void Fill() {
    VORN::ParticleSystemExtension* x = system_->Extension();
    while (x->LiveCount() < x->Capacity()) {
      // The live count grows by one each turn, so the chimneys are served in rotation.
      const float cx = kSmokeChimneyX[x->LiveCount() % kSmokeChimneys];
      if (!Puff(cx, 1000.0f)) break;
      // Taking the last live particle as the new one relies on the pool keeping its live particles
      // packed at the front, as MovePuffs does too.
      VORN::Particle& p = x->Particles()[x->LiveCount() - 1];
      p.position[1] += random_.Between(0.0f, 3.0f);
      p.position[0] += random_.Between(-0.5f, 0.5f);
    }
  }

 private:
  bool Puff(float cx, float lifetime = kSmokeLifetime) {
    VORN::ParticleSystemExtension* x = system_->Extension();
    const int32_t i = x->Emit(lifetime);
    if (i < 0) return false;  // the pool is full: this puff is skipped
    VORN::Particle& p = x->Particles()[i];
    p.position[0] = cx + random_.Between(-0.05f, 0.05f);
    p.position[1] = 0.05f;
    p.position[2] = random_.Between(-0.05f, 0.05f);
    p.owner[0].f = random_.Between(-0.08f, 0.08f);
    p.owner[1].f = random_.Between(0.8f, 1.2f);
    p.owner[2].f = random_.Between(-0.05f, 0.05f);
    p.rotation = random_.Between(0.0f, 256.0f);
    p.owner2[0].f = random_.Between(-24.0f, 24.0f);
    const float cell = random_.Unit();
    // The number picks one of four equal cells by its corner: below 0.25 (0, 0), below 0.5 (0,
    // 0.5), below 0.75 (0.5, 0), else (0.5, 0.5). The extent of 0.5 then covers just that cell.
    p.u = cell < 0.5f ? 0.0f : 0.5f;
    p.v = (cell < 0.25f || (cell >= 0.5f && cell < 0.75f)) ? 0.0f : 0.5f;
    p.extent = 0.5f;
    p.startSize = 0.25f;
    p.sizeChange = 1.0f;
    // Alpha falls from 0xD0 (208) to 0 over the lifetime, so a puff is already invisible when it
    // expires and does not pop out.
    p.startColour = 0xD0E0E0E0u;
    p.endColour = 0x00909090u;
    return true;
  }

  // Three dark brick-red stacks under the smoke.
  void DrawChimneys() {
    batch_->SetPrimitiveType(gpu::PT_TRIANGLELIST);
    for (float cx : kSmokeChimneyX) {
      const float l = cx - 0.2f, r = cx + 0.2f, t = 0.0f, b = -2.5f;
      // Two triangles to a stack, sharing the diagonal from top right to bottom left.
      const float corners[6][2] = {{l, t}, {r, t}, {l, b}, {r, t}, {r, b}, {l, b}};
      for (const auto& c : corners) batch_->AddVertex(c[0], c[1], 0.0f, 1.0f, 0xFF582818u);
    }
    batch_->Flush();
  }

  // 0 lets Create work out the pool's size.
  uint32_t puffs_;
  SceneRandom random_;
  NuvelShape::Shape* shape_ = nullptr;
  VORN::TAR* tar_ = nullptr;
  VORN::ParticleSystem* system_ = nullptr;
  VORN::ColourBatch* batch_ = nullptr;
};

}  // namespace

Scene* MakeParticlesScene(uint32_t puffs) { return new ParticlesScene(puffs); }

// Null for a scene of another kind, and also before Create has made the system.
VORN::ParticleSystem* ParticlesOf(Scene* scene) {
  auto* s = dynamic_cast<ParticlesScene*>(scene);
  return s ? s->System() : nullptr;
}

// Does nothing for a scene of another kind.
void FillParticles(Scene* scene) {
  if (auto* s = dynamic_cast<ParticlesScene*>(scene)) s->Fill();
}

}  // namespace vorndemo
