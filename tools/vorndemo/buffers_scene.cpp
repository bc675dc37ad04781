/*
 * Fills one skinning vertex buffer with freshly bent grids and draws them through an effect,
 * inside a loop that also tests device loss. RunBuffersScene sets up the context and opens the
 * target, then Create builds the rest grid, its index list and the effect. Draw reserves a region
 * per mesh, writes it, unlocks it and draws it with the shared indices. The scene has to go before
 * the context, because its destructor still calls the render target. The message handler and the
 * restore callback reach the loop through the two file globals.
 */
#include "tools/vorndemo/buffers_scene.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "os/thread.h"
#include "os/window.h"
#include "platform/window.h"
#include "tools/vorndemo/scene.h"
#include "vorn/gfx/buffers.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/display.h"
#include "vorn/gfx/effect.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/statecache.h"
#include "vorn/testing/effect_builder.h"

namespace vorndemo {

namespace {

constexpr uint32_t kSide = 5;  // vertices per grid side
constexpr uint32_t kVertices = kSide * kSide;
// Two triangles per grid cell: 4 x 4 x 2 = 32, so the index list holds 96 entries for 25 vertices.
constexpr uint32_t kTriangles = (kSide - 1) * (kSide - 1) * 2;
constexpr uint32_t kFvf = gpu::FVF_XYZRHW | gpu::FVF_DIFFUSE;

// The field order must match kFvf: four position floats, then the packed colour, 20 bytes in all.
// Positions are already in screen pixels, so no matrix is applied to them.
struct Vertex {
  float x, y, z, rhw;
  uint32_t colour;
};

// The effect: a shader technique, a bump-mapped one, then the vertex colour
// alone; slot 0 takes the first the device runs.
std::vector<uint32_t> EffectWords() {
  using VORN::TextureStageBlock;
  TextureStageBlock bump;
  bump.SetDefaults();
  // The second index of rows is the stage, so this block fills stages 0 and 1 while the plain one
  // below fills stage 0.
  bump.lastStage = 1;
  bump.rows[0][0] = 22;  // BUMPENVMAP
  bump.rows[0][1] = 4;
  bump.rows[4][1] = 2;
  TextureStageBlock diffuse;
  diffuse.SetDefaults();
  diffuse.rows[0][0] = 2;  // SELECTARG1 of DIFFUSE, colour and alpha
  diffuse.rows[2][0] = 0;
  diffuse.rows[4][0] = 2;
  diffuse.rows[6][0] = 0;
  VORN::testing::EffectBuilder e(1);
  e.Declaration({0x20000000u, 0x40030000u, 0x40040001u, 0xFFFFFFFFu});
  e.Technique(0).PrimState(VORN::kDepthTestOffset, 8);
  e.Pass()
      .VertexShader({0xFFFE0101u, 0x0000FFFFu})
      .PixelShader({0xFFFF0101u, 0x0000FFFFu})
      .StageBlock(diffuse);
  // Each Technique(0) call adds another candidate for slot 0, so the order of the three is the
  // order of preference. The depth test is set alike in all three, so the choice does not change
  // it.
  e.Technique(0).PrimState(VORN::kDepthTestOffset, 8);
  e.Pass().FixedFunction(kFvf).PixelShader({}).StageBlock(bump);
  e.Technique(0).PrimState(VORN::kDepthTestOffset, 8);
  e.Pass().FixedFunction(kFvf).PixelShader({}).StageBlock(diffuse);
  return e.Words();
}

}  // namespace

// Owns the effect, both buffers and the view port; the target is borrowed and must outlive the
// scene.
struct BuffersScene::Impl {
  VORN::RenderTarget* target = nullptr;
  VORN::ViewPort* port = nullptr;
  // Kept as long as the effect made from them: the destructor deletes the effect first, and the
  // words go with Impl.
  std::vector<uint32_t> effectWords;
  VORN::ETTObject* effect = nullptr;
  VORN::SkinningVertexBuffer* skin = nullptr;
  VORN::IndexBuffer* indices = nullptr;
  // Written once in Create, then only read: as the source of the skinning buffer and as the input
  // of the bending in Draw.
  Vertex rest[kVertices] = {};
  uint16_t triangles[kTriangles * 3] = {};
  VORN::GeoPrimState state;
  float width = 0, height = 0;
};

// Copes with a Create that stopped halfway, since members not yet made are still null.
BuffersScene::~BuffersScene() {
  if (!impl_) return;
  delete impl_->effect;
  if (impl_->skin) {
    // Release takes the address of a VertexBuffer pointer, and a pointer to a SkinningVertexBuffer
    // pointer does not convert to that, hence the base-class copy.
    VORN::VertexBuffer* vb = impl_->skin;
    VORN::VertexBuffer::Release(&vb, 0);
  }
  if (impl_->indices) VORN::IndexBuffer::Release(&impl_->indices);
  if (impl_->target && impl_->port) impl_->target->DestroyViewPort(impl_->port);
  delete impl_;
}

// Call it once, on an open target, whose size it reads. After false the scene can only be
// destroyed, which frees what was made.
bool BuffersScene::Create(VORN::RenderTarget* target) {
  impl_ = new Impl;
  Impl& s = *impl_;
  s.target = target;
  target->GetSize(&s.width, &s.height);
  s.port = target->CreateViewPort();
  s.port->SetRectangle(0, 0, s.width, s.height, 0, 1);
  s.port->SetOrthographic(0, 1);
  s.port->SetClearColour(kBuffersBackground);

  // The rest pose: a unit grid; the draws place, bend and colour it.
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      // Coordinates run from 0 to 1 in quarter steps, so x = 3 gives 0.75; Draw scales them to
      // pixels.
      s.rest[y * kSide + x] = Vertex{static_cast<float>(x) / (kSide - 1), static_cast<float>(y) / (kSide - 1),
                                     0.5f, 1.0f, 0xFFFFFFFFu};
    }
  }
  uint32_t n = 0;
  for (uint32_t y = 0; y + 1 < kSide; ++y) {
    for (uint32_t x = 0; x + 1 < kSide; ++x) {
      const auto v = static_cast<uint16_t>(y * kSide + x);
      // For x = 1, y = 2 the corner v is 11 and the triangles are 11, 12, 16 and 12, 17, 16. Both
      // wind the same way.
      const uint16_t quad[6] = {v,
                                static_cast<uint16_t>(v + 1),
                                static_cast<uint16_t>(v + kSide),
                                static_cast<uint16_t>(v + 1),
                                static_cast<uint16_t>(v + kSide + 1),
                                static_cast<uint16_t>(v + kSide)};
      for (uint16_t i : quad) s.triangles[n++] = i;
    }
  }
  s.skin = VORN::SkinningVertexBuffer::Create(1, sizeof s.rest, sizeof(Vertex), gpu::USAGE_WRITEONLY, kFvf,
                                              s.rest, VORN::kFixedFunctionPipeline, false);
  s.indices = VORN::IndexBuffer::CreateFilled(sizeof s.triangles, s.triangles, gpu::USAGE_WRITEONLY,
                                              VORN::kFixedFunctionPipeline);
  if (!s.skin || !s.indices) return false;
  s.effectWords = EffectWords();
  s.effect = VORN::ETTObject::Create(s.effectWords.data(), static_cast<uint32_t>(s.effectWords.size()));
  if (!s.effect) return false;
  s.state.SetCullEnable(false);
  s.state.SetZWriteEnable(0);
  s.state.SetAlphaBlendMode(VORN::ABM_OFF);
  s.state.SetTextureEnable(false);
  s.state.SetPrimitiveType(gpu::PT_TRIANGLELIST);
  return true;
}

int32_t BuffersScene::Technique() const {
  return impl_ && impl_->effect ? impl_->effect->GetSelectedIndex(0) : -1;
}

// Needs a Create that returned true. The result reports refused draw calls; a mesh whose
// reservation failed is skipped without making it false.
bool BuffersScene::Draw(uint32_t frame) {
  Impl& s = *impl_;
  s.target->BeginFrame();
  s.port->Begin();
  s.port->Clear(1 | 2);
  bool ok = true;
  // Time comes from the frame number, not a clock: frame 45 is 1.5 whatever the real speed, so a
  // given frame looks the same in each run.
  const float t = static_cast<float>(frame) / 30.0f;
  // Ten cells fit the shorter side and the field is centred. At 640 x 480 a cell is 48 pixels, a
  // mesh 38.4, left 80 and top 0.
  const float cell = std::floor(std::fmin(s.width, s.height) / 10.0f);
  const float size = cell * 0.8f;
  const float left = std::floor((s.width - cell * 10) / 2), top = std::floor((s.height - cell * 10) / 2);
  s.effect->SetCurrentSlot(0);
  for (uint32_t m = 0; m < kBufferMeshes; ++m) {
    // A fresh copy per mesh, because the effect gets a pointer to it and its changes must not
    // reach the next mesh.
    VORN::GeoPrimState state = s.state;
    const uint32_t passes = s.effect->GetPassCount(nullptr, &state);
    uint8_t* locked = nullptr;
    // The result is the region's first vertex and becomes the base vertex below. That lets one
    // index list serve all meshes: with first = 50, index 6 reads vertex 56.
    const int32_t first = s.skin->Reserve(&locked, s.rest, 0);
    if (first < 0) continue;  // refused: this mesh is not drawn this frame
    auto* out = reinterpret_cast<Vertex*>(locked);
    // A tenth of a cell is left free on each side. Mesh 37 lands in column 7, row 3.
    const float ox = left + static_cast<float>(m % 10) * cell + cell * 0.1f;
    const float oy = top + static_cast<float>(m / 10) * cell + cell * 0.1f;
    const float phase = static_cast<float>(m) * 0.37f;
    // Channels stay within 96 to 255. Mesh 5 gets r = 96 + 185 % 160 = 121, g = 131 and b = 181.
    const uint32_t r = 96 + (m * 37) % 160, g = 96 + (m * 71) % 160, b = 96 + (m * 113) % 160;
    for (uint32_t v = 0; v < kVertices; ++v) {
      const Vertex& p = s.rest[v];
      // Weighting by p.y keeps the top edge from moving sideways, and sway does the same for the
      // left edge vertically. The largest shift is 0.12 x 0.8 = 0.096 of a cell, inside the 0.1
      // margin.
      const float bend = std::sin(t * 3.0f + phase + p.y * 3.0f) * 0.12f;
      const float sway = std::cos(t * 2.0f + phase + p.x * 2.5f) * 0.08f;
      // Ranges from 0.5 to 1, so a shaded channel cannot pass 255 and spill into the neighbouring
      // byte of the colour.
      const float shade = 0.75f + 0.25f * std::sin(t * 2.0f + phase + (p.x + p.y) * 2.0f);
      out[v] = Vertex{std::floor(ox + (p.x + bend * p.y) * size) + 0.5f,
                      std::floor(oy + (p.y + sway * p.x) * size) + 0.5f, 0.5f, 1.0f,
                      0xFF000000u | static_cast<uint32_t>(static_cast<float>(r) * shade) << 16 |
                          static_cast<uint32_t>(static_cast<float>(g) * shade) << 8 |
                          static_cast<uint32_t>(static_cast<float>(b) * shade)};
    }
    // The region has to be handed back before the draw reads it.
    s.skin->Unlock();
    VORN::SetStreamSource(0, s.skin);
    VORN::SetPendingIndices(s.indices);
    VORN::SetPendingBaseVertex(static_cast<uint32_t>(first));
    // Comes after both pending calls, since it puts the pending buffer and base vertex into
    // effect.
    VORN::ApplyIndices();
    for (uint32_t p = 0; p < passes; ++p) {
      // The pass may change the state it is given, so Apply has to follow it.
      s.effect->SetPass(p, &state);
      state.Apply();
      const gpu::Result dr = VORN::DrawIndexed(0, kVertices, 0, 0, kTriangles);
      // A lost device does not count as a refusal, so the run goes on to Present and can recover.
      if (dr != gpu::OK && dr != gpu::ERR_DEVICELOST && dr != gpu::ERR_DEVICENOTRESET) ok = false;
      ++draws_;
    }
    s.effect->EndPasses();
  }
  s.port->End();
  return ok;
}

// ---------------------------------------------------------------------------
// The demo's run: the library opens the display, the scene is drawn frame by
// frame, the device is lost at the chosen frame and the frames resume.

namespace {

bool g_quit = false;
uint32_t g_restores = 0;

// Only raises the flag: the frame in progress is finished, then the loop ends and the normal
// cleanup runs.
int OnClose(WindowRecord*, os::WindowHandle, uint32_t, os::WParam, os::LParam, os::LResult* result) {
  g_quit = true;
  *result = 0;
  return 1;
}

}  // namespace

// Returns 0, or 1 after a failure. Each failure breaks out of the do block, so the cleanup below
// it runs on every path.
int RunBuffersScene(const DisplayOptions& o) {
  gpu::AdapterFacts facts = gpu::DefaultFacts();
  // The adapter is handed the address of a local, so the last call before the return clears it
  // again.
  if (o.null) VORN::UseRecordingAdapter(&facts);
  auto* context = new VORN::Context;
  int rc = 0;
  std::unique_ptr<BuffersScene> scene;
  do {
    if (!context->Init()) {
      std::fprintf(stderr, "vorndemo: the graphics library found no device\n");
      rc = 1;
      break;
    }
    const VORN::CapabilityRecord* caps = VORN::GetDeviceCaps();
    VORN::RenderTarget* target = context->CreateRenderTarget();
    VORN::Device& device = target->GetDevice();
    device.SetWindowName("vorndemo");
    device.SetDisplayMode(o.mode);
    target->SetSize(static_cast<float>(o.width), static_cast<float>(o.height));
    target->SetBitDepth(32);
    target->SetDepthBits(24);
    device.SetLostDeviceCallback([] { os::SleepMs(1); });
    device.SetRestoredCallback([] { ++g_restores; });
    setmessagehandler(os::WMSG_CLOSE, OnClose);
    enablemessagehandlers();
    if (!target->Open()) {
      std::fprintf(stderr, "vorndemo: the display did not open in mode %d\n", o.mode);
      rc = 1;
      break;
    }
    scene = std::make_unique<BuffersScene>();
    if (!scene->Create(target)) {
      std::fprintf(stderr, "vorndemo: the scene could not be made\n");
      rc = 1;
      break;
    }
    std::printf("vorndemo: scene buffers, %ux%u, %s, technique %d of the effect\n", o.width, o.height,
                caps ? caps->description : "?", scene->Technique());
    gpu::Device* gpuDevice = target->GetGpuDevice();
    for (uint32_t frame = 0; (o.frames == 0 || frame < o.frames) && !g_quit; ++frame) {
      // The loss comes before Draw, so this frame's reservations and draws already meet the lost
      // device.
      if (frame == o.loseAt) {
        std::printf("vorndemo: device lost at frame %u\n", frame);
        gpuDevice->SimulateLoss(10);
      }
      if (!scene->Draw(frame)) {
        std::fprintf(stderr, "vorndemo: frame %u was refused\n", frame);
        rc = 1;
        break;
      }
      // The picture is read before Present, while the back buffer still holds this frame. A run
      // with o.frames at 0 has no last frame, so it saves none.
      if (frame + 1 == o.frames && !o.png.empty()) {
        gpu::Picture picture;
        std::string error;
        if (gpu::ReadBackBuffer(gpuDevice, &picture) != gpu::OK || !gpu::WritePng(o.png, picture, &error)) {
          std::fprintf(stderr, "vorndemo: no picture saved %s\n", error.c_str());
          rc = 1;
        } else {
          std::printf("vorndemo: frame %u saved to %s\n", frame, o.png.c_str());
        }
      }
      target->Present();
    }
    // Printed while the scene still exists, so its own vertex buffer is part of the live count.
    std::printf("vorndemo: %u draws, %u vertex buffers live, restored %u time(s)\n", scene->Draws(),
                VORN::BufferManager::LiveVertexBuffers(), g_restores);
  } while (false);
  scene.reset();
  setmessagehandler(os::WMSG_CLOSE, nullptr);
  context->UnregisterSymbols();
  delete context;
  VORN::UseRecordingAdapter(nullptr);
  return rc;
}

}  // namespace vorndemo
