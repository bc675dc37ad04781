// Particle systems: lifetimes on the timing wheel, renewal by the expiry
// function, long steps, the packed array and live list when particles die,
// the full pool; the quads a draw makes and the draws it splits them into
// on the recording device; and, on the GL device, where a rotated quad's
// corners and texels land.
#include "vorn/gfx/particles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/gpu/readback.h"
#include "platform/alloccount.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/tar.h"
#include "vorn/gfx/tests/recording_target.h"
#include "vorn/gfx/tests/tar_shapes.h"
#include "vorn/testing/gl_context_test.h"

namespace {

using VORN::Particle;
using VORN::ParticleSystem;
using VORN::ParticleSystemExtension;

class ParticlePoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(VORN::UseGameHeap(64u << 20)); }

  // A system in the link mode with a pool of `capacity`.
  ParticleSystem* Make(uint32_t linkMode, uint32_t capacity) {
    system_ = new ParticleSystem(linkMode);
    EXPECT_NE(system_->Extension(), nullptr);
    EXPECT_TRUE(system_->Extension()->IsReady());
    EXPECT_TRUE(system_->Extension()->Init(capacity));
    return system_;
  }
  void TearDown() override { delete system_; }

  ParticleSystem* system_ = nullptr;
};

// Whether a live particle carries the marker in its x.
bool Alive(const ParticleSystemExtension* x, float marker) {
  for (uint32_t i = 0; i < x->LiveCount(); ++i) {
    if (x->Particles()[i].position[0] == marker) return true;
  }
  return false;
}

TEST_F(ParticlePoolTest, AParticleLivesUntilTheUpdateThatReachesItsExpiry) {
  struct Case {
    float lifetime, dt;
    uint32_t slot;  // truncate(lifetime x 60) mod 256
  } cases[] = {
      {1.0f, 0.5f, 60},   {1.0f, 0.25f, 60}, {1.0f, 1.0f / 64, 60}, {1.0f, 1.0f / 60, 60},
      {1.0f, 0.3f, 60},   {0.01f, 0.004f, 0}, {5.0f, 1.0f / 60, 44},  // past one turn of the wheel
      {10.0f, 0.7f, 88},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lifetime " << c.lifetime << " dt " << c.dt);
    ParticleSystem* s = Make(0, 8);
    ParticleSystemExtension* x = s->Extension();
    const int32_t i = x->Emit(c.lifetime);
    ASSERT_EQ(i, 0);
    x->Particles()[i].position[0] = 7;
    EXPECT_EQ(x->SlotHead(c.slot), static_cast<int32_t>(x->Particles()[i].node));
    int updates = 0;
    while (x->Clock() < c.lifetime + 1.0f && updates < 100000) {
      s->Update(c.dt);
      ++updates;
      ASSERT_EQ(Alive(x, 7), x->Clock() < c.lifetime) << "clock " << x->Clock();
    }
    EXPECT_EQ(x->LiveCount(), 0u);
    EXPECT_EQ(x->Timeouts()[0].expiry, -1.0f);
    delete system_;
    system_ = nullptr;
  }
}

// Counts its calls, marks the copy, and renews for 0.5 s (0: lets it die).
int g_expiries = 0;
float g_renewal = 0.5f;
float Renew(VORN::ParticleOwnerData* copy, ParticleSystem*) {
  ++g_expiries;
  copy->owner[0].u += 1;
  copy->startSize = 3.0f;
  return g_renewal;
}

TEST_F(ParticlePoolTest, TheExpiryFunctionRenewsInHalfSecondStepsWithABirthReset) {
  ParticleSystem* s = Make(1, 4);
  ParticleSystemExtension* x = s->Extension();
  s->SetExpiryFunction(Renew);
  g_expiries = 0;
  g_renewal = 0.5f;
  const int32_t i = x->Emit(0.5f);
  x->Particles()[i].owner[0].u = 0;
  x->Particles()[i].startSize = 1.0f;
  x->Particles()[i].position[0] = 42.0f;
  struct Step {
    float clock;
    int expiries;
    float birth;
  } steps[] = {{0.25f, 0, 0.0f}, {0.5f, 1, 0.5f}, {0.75f, 1, 0.5f}, {1.0f, 2, 1.0f}, {1.25f, 2, 1.0f}, {1.5f, 3, 1.5f}};
  for (const Step& step : steps) {
    s->Update(0.25f);
    SCOPED_TRACE(step.clock);
    ASSERT_EQ(x->Clock(), step.clock);
    EXPECT_EQ(g_expiries, step.expiries);
    ASSERT_EQ(x->LiveCount(), 1u);
    const Particle& p = x->Particles()[0];
    EXPECT_EQ(p.birth, step.birth);  // its age, size and colour start again
    EXPECT_EQ(p.inverseLifetime, 2.0f);
    EXPECT_EQ(p.owner[0].u, static_cast<uint32_t>(step.expiries));  // the copy written back
    EXPECT_EQ(p.startSize, step.expiries ? 3.0f : 1.0f);
    EXPECT_EQ(p.position[0], 42.0f);
    EXPECT_EQ(x->Timeouts()[p.node].expiry, step.birth + 0.5f);
  }
  // A result of 0 lets it die at its next expiry.
  g_renewal = 0.0f;
  s->Update(0.5f);
  EXPECT_EQ(g_expiries, 4);
  EXPECT_EQ(x->LiveCount(), 0u);
  EXPECT_EQ(x->LiveHead(), nullptr);
}

TEST_F(ParticlePoolTest, AStepLongerThanATurnVisitsEverySlotOnce) {
  // One particle a slot: lifetime (k + 0.5) / 60 lands in slot k. Steps up
  // to a turn visit the slots the clock passed (and the one it stood in);
  // longer ones every slot, once.
  struct Case {
    float dt;
    uint32_t visited;
    uint32_t expired;
  } cases[] = {{10.0f, 256, 256}, {4.3f, 256, 256}, {4.0f, 241, 240}, {0.5f, 31, 30}, {1.0f / 60, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    ParticleSystem* s = Make(1, 256);
    ParticleSystemExtension* x = s->Extension();
    s->SetExpiryFunction(Renew);
    g_expiries = 0;
    g_renewal = 0.0f;
    for (uint32_t k = 0; k < 256; ++k) ASSERT_EQ(x->Emit((static_cast<float>(k) + 0.5f) / 60.0f), static_cast<int32_t>(k));
    s->Update(c.dt);
    EXPECT_EQ(x->SlotsVisited(), c.visited);
    EXPECT_EQ(static_cast<uint32_t>(g_expiries), c.expired);
    EXPECT_EQ(x->LiveCount(), 256 - c.expired);
    EXPECT_EQ(x->CurrentSlot(), static_cast<uint32_t>(static_cast<int32_t>(x->Clock() * 60.0f - 1.0f)) & 255u);
    delete system_;
    system_ = nullptr;
  }
}

TEST_F(ParticlePoolTest, ADeadParticleIsReplacedByTheLastWithItsMapEntryAndLinks) {
  // Ten particles, marker = emission order; one dies early.
  struct Case {
    uint32_t linkMode;
    uint32_t dies;
    std::vector<float> array;  // markers by index afterwards
    std::vector<float> list;   // markers along the live list (link mode)
  } cases[] = {
      {0, 3, {0, 1, 2, 9, 4, 5, 6, 7, 8}, {}},
      {1, 3, {0, 1, 2, 9, 4, 5, 6, 7, 8}, {9, 8, 7, 6, 5, 4, 2, 1, 0}},
      {1, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1, 0}},  // the head, and last
      {1, 0, {9, 1, 2, 3, 4, 5, 6, 7, 8}, {9, 8, 7, 6, 5, 4, 3, 2, 1}},  // the tail
      {1, 8, {0, 1, 2, 3, 4, 5, 6, 7, 9}, {9, 7, 6, 5, 4, 3, 2, 1, 0}},  // a neighbour of the moved one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "link mode " << c.linkMode << ", particle " << c.dies << " dies");
    ParticleSystem* s = Make(c.linkMode, 16);
    ParticleSystemExtension* x = s->Extension();
    for (uint32_t k = 0; k < 10; ++k) {
      const int32_t i = x->Emit(k == c.dies ? 0.1f : 10.0f);
      ASSERT_EQ(i, static_cast<int32_t>(k));
      x->Particles()[i].position[0] = static_cast<float>(k);
    }
    const uint32_t deadNode = x->Particles()[c.dies].node;
    s->Update(0.2f);
    ASSERT_EQ(x->LiveCount(), 9u);
    std::vector<float> array;
    for (uint32_t i = 0; i < 9; ++i) {
      const Particle& p = x->Particles()[i];
      array.push_back(p.position[0]);
      EXPECT_EQ(x->Map()[p.node], i) << "map entry of the particle at " << i;
    }
    EXPECT_EQ(array, c.array);
    EXPECT_EQ(x->FreeHead(), static_cast<int32_t>(deadNode));
    EXPECT_EQ(x->Timeouts()[deadNode].expiry, -1.0f);
    std::vector<float> list;
    const Particle* previous = nullptr;
    for (const Particle* p = x->LiveHead(); p && list.size() < 20; p = p->next) {
      EXPECT_EQ(p->previous, previous);
      EXPECT_GE(p, x->Particles());
      EXPECT_LT(p, x->Particles() + 9);
      list.push_back(p->position[0]);
      previous = p;
    }
    EXPECT_EQ(list, c.list);
    delete system_;
    system_ = nullptr;
  }
}

// Random emissions, renewals and steps of every length: after each step the
// live array, the map, the live list, the wheel and the free list still
// describe the same particles.
TEST_F(ParticlePoolTest, RandomLivesKeepArrayListWheelAndFreeNodesInStep) {
  constexpr uint32_t kCapacity = 48;
  for (uint32_t linkMode : {0u, 1u}) {
    SCOPED_TRACE(testing::Message() << "link mode " << linkMode);
    ParticleSystem* s = Make(linkMode, kCapacity);
    ParticleSystemExtension* x = s->Extension();
    std::srand(7);
    auto unit = [] { return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX); };
    // Every third expiring particle is renewed for a random time.
    s->SetExpiryFunction([](VORN::ParticleOwnerData*, ParticleSystem*) {
      return std::rand() % 3 == 0 ? 0.01f + 3.0f * static_cast<float>(std::rand()) / RAND_MAX : 0.0f;
    });
    for (int step = 0; step < 4000; ++step) {
      const int emits = std::rand() % 6;
      for (int e = 0; e < emits; ++e) x->Emit(0.001f + (std::rand() % 8 == 0 ? 6.0f : 1.5f) * unit());
      const int kind = std::rand() % 16;
      s->Update(kind == 0 ? 5.0f : kind == 1 ? 0.0f : kind < 4 ? 0.5f * unit() : 1.0f / 60);
      const uint32_t live = x->LiveCount();
      ASSERT_LE(live, kCapacity);
      for (uint32_t i = 0; i < live; ++i) ASSERT_EQ(x->Map()[x->Particles()[i].node], i) << "step " << step;
      // Each node is in exactly one place: a wheel slot (live) or the free list.
      std::vector<int> seen(kCapacity, 0);
      uint32_t filed = 0, free = 0;
      for (uint32_t slot = 0; slot < VORN::ParticlePool::kWheelSlots; ++slot)
        for (int32_t n = x->SlotHead(slot); n >= 0 && filed <= kCapacity; n = x->Timeouts()[n].next, ++filed)
          ++seen[n];
      for (int32_t n = x->FreeHead(); n >= 0 && free <= kCapacity; n = x->Timeouts()[n].next, ++free) ++seen[n];
      ASSERT_EQ(filed, live) << "step " << step;
      ASSERT_EQ(free, kCapacity - live) << "step " << step;
      for (uint32_t n = 0; n < kCapacity; ++n) ASSERT_EQ(seen[n], 1) << "node " << n << ", step " << step;
      if (linkMode == 0) continue;
      uint32_t listed = 0;
      const Particle* previous = nullptr;
      for (const Particle* p = x->LiveHead(); p && listed <= kCapacity; p = p->next, ++listed) {
        ASSERT_GE(p, x->Particles()) << "step " << step;
        ASSERT_LT(p, x->Particles() + live) << "step " << step;
        ASSERT_EQ(p->previous, previous) << "step " << step;
        previous = p;
      }
      ASSERT_EQ(listed, live) << "step " << step;
    }
    delete system_;
    system_ = nullptr;
  }
}

TEST_F(ParticlePoolTest, EmissionNeedsAFreeNode) {
  ParticleSystem* s = new ParticleSystem(1);
  system_ = s;
  ParticleSystemExtension* x = s->Extension();
  EXPECT_EQ(x->Emit(1.0f), -1);  // no pool yet
  EXPECT_FALSE(x->Init(0));
  EXPECT_FALSE(x->Init(ParticleSystemExtension::kMaxCapacity + 1));
  ASSERT_TRUE(x->Init(4));
  const Particle* particles = x->Particles();
  EXPECT_TRUE(x->Init(100));  // a second call does nothing
  EXPECT_EQ(x->Capacity(), 4u);
  EXPECT_EQ(x->Particles(), particles);
  for (int32_t k = 0; k < 4; ++k) {
    x->Particles()[k].cleared.u = 0xDEAD;
    EXPECT_EQ(x->Emit(k == 1 ? 0.5f : 2.0f), k);
    EXPECT_EQ(x->Particles()[k].cleared.u, 0u);
  }
  EXPECT_EQ(x->Emit(1.0f), -1);
  EXPECT_EQ(x->LiveCount(), 4u);
  s->Update(0.5f);  // particle 1's node is free again
  EXPECT_EQ(x->LiveCount(), 3u);
  EXPECT_EQ(x->Emit(1.0f), 3);
  EXPECT_EQ(x->Emit(1.0f), -1);
}

// ---- Drawing on the recording device ----

class ParticleDrawTest : public RecordingTargetTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
    RecordingTargetTest::SetUp();
    port_ = target_->CreateViewPort();
    port_->SetRectangle(0, 0, 640, 480, 0, 1);
    port_->SetPerspective(60.0f, 640.0f / 480.0f, 1.0f, 100.0f);
  }
  void TearDown() override {
    delete system_;
    VORN::SetPrintHook(nullptr);
    RecordingTargetTest::TearDown();
  }
  // Each indexed draw's vertex count and primitive count.
  std::vector<std::pair<uint64_t, uint64_t>> Draws() const {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const gpu::CallRecord& r : rec_->Log()) {
      if (r.kind == gpu::Call::kDrawIndexedPrimitive) out.push_back({r.args[2], r.args[4]});
    }
    return out;
  }

  VORN::ViewPort* port_ = nullptr;
  ParticleSystem* system_ = nullptr;
};

// Particle k of a grid of small white quads.
void Spawn(ParticleSystemExtension* x, uint32_t k, float lifetime = 10.0f) {
  const int32_t i = x->Emit(lifetime);
  ASSERT_GE(i, 0);
  Particle& p = x->Particles()[i];
  p.position[0] = static_cast<float>(k % 50) * 0.1f - 2.5f;
  p.position[1] = static_cast<float>(k / 50) * 0.1f - 3.0f;
  p.position[2] = -20.0f;
  p.rotation = static_cast<float>(k);
  p.u = p.v = 0.0f;
  p.extent = 1.0f;
  p.startSize = 0.05f;
  p.sizeChange = 0.0f;
  p.startColour = p.endColour = 0xFFFFFFFFu;
}

TEST_F(ParticleDrawTest, ThreeThousandParticlesDrawAs2730QuadsThen270AndAllocateNothing) {
  system_ = new ParticleSystem(1);
  ParticleSystemExtension* x = system_->Extension();
  ASSERT_TRUE(x->Init(3100));
  for (uint32_t k = 0; k < 3000; ++k) Spawn(x, k);
  target_->BeginFrame();
  port_->Begin();
  rec_->ClearLog();
  x->Draw();
  using Draw = std::pair<uint64_t, uint64_t>;
  EXPECT_EQ(Draws(), (std::vector<Draw>{{10920, 5460}, {1080, 540}}));
  EXPECT_EQ(x->DrawsMade(), 2u);
  EXPECT_EQ(x->Model().VertexCount(), 1080u);
  EXPECT_EQ(x->Model().IndexCount(), 1620u);
  // Every draw uploads its own quads.
  EXPECT_EQ(rec_->Count(gpu::Call::kBufferUpload), 4u);  // vertices and indices, twice
  // Frames go on: updates that expire and emit, and draws, allocate nothing.
  const AllocCounts before = ALLOC_counts();
  for (uint32_t frame = 0; frame < 5; ++frame) {
    rec_->ClearLog();
    for (uint32_t k = 0; k < 10; ++k) Spawn(x, 3000 + k, 0.02f);
    system_->Update(1.0f / 60);
    x->Draw();
  }
  EXPECT_EQ(ALLOC_counts(), before);
  EXPECT_EQ(x->LiveCount(), 3010u);  // ten a frame, each gone two frames later
  port_->End();
  // The 3000 as 2730 a draw: 2 draws; 2730 exactly: 1.
  for (uint32_t live : {2731u, 2730u, 1u}) {
    delete system_;
    system_ = new ParticleSystem(0);
    x = system_->Extension();
    ASSERT_TRUE(x->Init(3000));
    for (uint32_t k = 0; k < live; ++k) Spawn(x, k);
    port_->Begin();
    rec_->ClearLog();
    x->Draw();
    port_->End();
    EXPECT_EQ(x->DrawsMade(), live > 2730 ? 2u : 1u) << live;
    EXPECT_EQ(Draws().back().first, 4u * (live > 2730 ? live - 2730 : live)) << live;
  }
}

TEST_F(ParticleDrawTest, QuadsAreMadeInViewSpaceWithTheirAgesSizeAndColour) {
  // The system's matrix moves by (1, 2, 3), the view by (0, 0, -10).
  VORN::Matrix44 place, view;
  place.MakeTranslation(1, 2, 3);
  view.MakeTranslation(0, 0, -10);
  port_->SetViewMatrix(view);
  struct Case {
    uint32_t linkMode;
    float rotation;
    float sine, cosine;  // of the rotation
  } cases[] = {{0, 0.0f, 0, 1}, {1, 128.9f, 0, -1}, {0, -192.0f, 1, 0}, {1, 320.0f, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << ", link mode " << c.linkMode);
    delete system_;
    system_ = new ParticleSystem(c.linkMode);
    ParticleSystemExtension* x = system_->Extension();
    ASSERT_TRUE(x->Init(4));
    x->SetMatrix(place);
    // Two particles; the one with the look below is emitted second, half
    // way through its lifetime of 2 s when drawn.
    Spawn(x, 0);
    system_->Update(0.5f);
    const int32_t i = x->Emit(2.0f);
    Particle& p = x->Particles()[i];
    p.position[0] = 0.5f, p.position[1] = -1.0f, p.position[2] = 0.25f;
    p.rotation = c.rotation;
    p.u = 0.25f, p.v = 0.5f, p.extent = 0.125f;
    p.startSize = 2.0f, p.sizeChange = 4.0f;  // 4 at half its life
    p.startColour = 0xFF001010u, p.endColour = 0x00FF1011u;
    system_->Update(1.0f);
    target_->BeginFrame();
    port_->Begin();
    x->Draw();
    port_->End();
    // Newest first in link mode, array order otherwise.
    const VORN::ParticleVertex* v = x->Vertices() + (c.linkMode ? 0 : 4);
    const float cx = 1.5f, cy = 1.0f, cz = -6.75f, s = 4.0f;
    const float a = s * c.sine, b = s * c.cosine;
    // Channels half way, rounded: alpha 127.5 -> 128, red 127.5 -> 128,
    // green 16, blue 16.5 -> 17.
    const uint32_t colour = 0x80801011u;
    const VORN::ParticleVertex want[4] = {{cx - a, cy + b, cz, colour, 0.25f, 0.5f},
                                          {cx - b, cy - a, cz, colour, 0.25f, 0.625f},
                                          {cx + b, cy + a, cz, colour, 0.375f, 0.5f},
                                          {cx + a, cy - b, cz, colour, 0.375f, 0.625f}};
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(v[k].x, want[k].x, 1e-5f);
      EXPECT_NEAR(v[k].y, want[k].y, 1e-5f);
      EXPECT_EQ(v[k].z, want[k].z);
      EXPECT_EQ(v[k].colour, want[k].colour);
      EXPECT_EQ(v[k].u, want[k].u);
      EXPECT_EQ(v[k].v, want[k].v);
    }
    const uint16_t quad[6] = {4, 5, 6, 5, 7, 6};
    EXPECT_TRUE(std::equal(quad, quad + 6, x->IndexList() + 6));
  }
}

std::vector<std::string> g_printed;
void Capture(int, const char* text) { g_printed.emplace_back(text); }

TEST_F(ParticleDrawTest, DrawingWithoutABegunViewPortDrawsNothingAndSaysSoOnce) {
  system_ = new ParticleSystem(0);
  ParticleSystemExtension* x = system_->Extension();
  ASSERT_TRUE(x->Init(4));
  Spawn(x, 0);
  g_printed.clear();
  VORN::SetPrintHook(Capture);
  rec_->ClearLog();
  x->Draw();
  target_->BeginFrame();
  port_->Begin();
  port_->End();  // begun once, no longer
  x->Draw();
  EXPECT_EQ(Draws().size(), 0u);
  EXPECT_EQ(x->DrawsMade(), 0u);
  ASSERT_EQ(g_printed.size(), 1u);
  EXPECT_NE(g_printed[0].find("pViewPort"), std::string::npos) << g_printed[0];
  // Between Begin and End it draws.
  port_->Begin();
  x->Draw();
  port_->End();
  EXPECT_EQ(Draws().size(), 1u);
}

// ---- The GL device ----

class ParticleGlTest : public VORN::testing::GlContextTest<ParticleGlTest> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
    GlContextTest::SetUp();
    if (IsSkipped()) return;
    target_ = OpenTarget(320, 240, &port_);
    ASSERT_NE(target_, nullptr);
    port_->SetOrthographic(0, 1);  // pixels, y down
    VORN::Matrix44 identity;
    identity.SetIdentity();
    port_->SetViewMatrix(identity);
    port_->SetClearColour(0xFF000000u);
    // Texels (0, 0) red, (1, 0) green, (0, 1) blue, (1, 1) yellow.
    std::vector<uint8_t> bytes = BuildShapeBytes(ShapeLayout{SHAPE_8888, 2, 2, 1, 0, VORN::kTarInfoRoom});
    const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 4; ++k) bytes[16 + 4 * i + k] = static_cast<uint8_t>(texels[i] >> (8 * k));
    }
    shape_ = new HeapShape(bytes);
    tar_ = VORN::TAR::CreateFromShape(shape_->get());
    ASSERT_NE(tar_, nullptr);
    tar_->filter = VORN::FM_POINT;
  }
  void TearDown() override {
    delete system_;
    if (tar_) {
      tar_->Release();
      VORN::Free(tar_, sizeof(VORN::TAR));
    }
    delete shape_;
    GlContextTest::TearDown();
  }

  ParticleSystem* system_ = nullptr;
  VORN::RenderTarget* target_ = nullptr;
  VORN::ViewPort* port_ = nullptr;
  HeapShape* shape_ = nullptr;
  VORN::TAR* tar_ = nullptr;
};

TEST_F(ParticleGlTest, ARotatedQuadHasItsCornersAndTexelsAtTheComputedPixels) {
  // A quad of half-diagonal 60 at (160, 120): its corners lie 60 pixels
  // left, right, up and down of the centre (a diamond at every quarter
  // turn); the rotation decides which corner takes which texel.
  constexpr uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu, Y = 0xFFFFFF00u;
  struct Case {
    float rotation;
    uint32_t left, top, right, bottom;
  } cases[] = {{64, R, B, Y, G}, {0, B, Y, G, R}, {128, G, R, B, Y}, {192, Y, G, R, B}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    delete system_;
    system_ = new ParticleSystem(0);
    ParticleSystemExtension* x = system_->Extension();
    ASSERT_TRUE(x->Init(4));
    x->SetTexture(tar_);
    Particle& p = x->Particles()[x->Emit(1.0f)];
    p.position[0] = 160, p.position[1] = 120, p.position[2] = -0.5f;
    p.rotation = c.rotation;
    p.u = p.v = 0.0f, p.extent = 1.0f;
    p.startSize = 60.0f, p.sizeChange = 0.0f;
    p.startColour = p.endColour = 0xFFFFFFFFu;
    target_->BeginFrame();
    port_->Begin();
    port_->Clear(1 | 2);
    x->Draw();
    port_->End();
    gpu::Picture picture;
    ASSERT_EQ(gpu::ReadBackBuffer(target_->GetGpuDevice(), &picture), gpu::OK);
    if (const char* dir = std::getenv("KIVO_TEST_PNG_DIR")) {
      std::string error;
      gpu::WritePng(std::string(dir) + "/particle_rotation_" + std::to_string(static_cast<int>(c.rotation)) + ".png",
                    picture, &error);
    }
    target_->Present();
    // Just inside each corner, and just beyond it.
    EXPECT_EQ(picture.Argb(104, 120), c.left);
    EXPECT_EQ(picture.Argb(160, 64), c.top);
    EXPECT_EQ(picture.Argb(215, 120), c.right);
    EXPECT_EQ(picture.Argb(160, 175), c.bottom);
    const uint32_t outside[][2] = {{96, 120}, {160, 56}, {224, 120}, {160, 184}, {125, 85}, {195, 155}};
    for (const auto& q : outside) EXPECT_EQ(picture.Argb(q[0], q[1]), 0xFF000000u) << q[0] << "," << q[1];
  }
}

}  // namespace
