// Emitters: how many particles a layer spawns a frame, the angular factor,
// the caches, the copied layer's byte stores, the life counter, the fades
// and the particles' motion; and that an emitter outlives its particles.
#include "render/fx/emitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <set>
#include <tuple>
#include <vector>

#include "render/rmrand.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/particles.h"

namespace {

// A layer that spawns at every candidate, opaque, with no variation.
ZilmLayerDef PlainLayer() {
  ZilmLayerDef l;
  l.spawnChance = 1.0f;
  l.alphaFactor = 1.0f;
  l.angleVar = 0.0f;
  l.emitterLife = 0.0f;  // endless
  return l;
}

class EmitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
    ASSERT_TRUE(pool_.Create(4000));
    ZILM_fades() = ZilmFades{};
    RMRAND_seed(7);
  }
  void TearDown() override {
    for (RMParticleEmitter& e : emitters_) e.Destroy();
    pool_.Destroy();
  }

  RMParticleEmitter& Make(const ZilmLayerDef& layer, ZilmEmitterSetup setup = {}) {
    setup.layer = &layer;
    emitters_.emplace_back();
    EXPECT_TRUE(emitters_.back().Create("fx_test", &pool_, setup));
    return emitters_.back();
  }
  // Frames of the emitter with the camera at `eye` looking along `dir`;
  // the live count after each.
  std::vector<uint32_t> Run(RMParticleEmitter& e, int frames, const float eye[3] = kEye,
                            const float dir[3] = kAlongZ) {
    std::vector<uint32_t> live;
    for (int f = 0; f < frames; ++f) {
      e.Update(eye, dir);
      live.push_back(Live());
    }
    return live;
  }
  uint32_t Live() const { return pool_.system->Extension()->LiveCount(); }
  const VORN::Particle& At(uint32_t i) const { return pool_.system->Extension()->Particles()[i]; }

  static constexpr float kEye[3] = {0.0f, 0.0f, -100.0f};
  static constexpr float kAlongZ[3] = {0.0f, 0.0f, 1.0f};
  static constexpr float kAlongX[3] = {1.0f, 0.0f, 0.0f};

  ZILMParticle pool_;
  std::deque<RMParticleEmitter> emitters_;
};

TEST_F(EmitterTest, CandidatesPerFrameFollowCountLifeAndFlags) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t count;
    float life;
    std::vector<uint32_t> live;  // after each of six frames
  } cases[] = {
      // 20 alive over a second: a third of a particle a frame, carried.
      {"count 20, life 1", 0, 20, 1.0f, {0, 0, 1, 1, 1, 2}},
      {"count 120, life 1", 0, 120, 1.0f, {2, 4, 6, 8, 10, 12}},
      {"one per frame whatever the count", ZilmLayerDef::kOnePerFrame, 500, 1.0f, {1, 2, 3, 4, 5, 6}},
      {"event layer: the count every frame", ZilmLayerDef::kEventOnly, 3, 1.0f, {3, 6, 9, 12, 15, 18}},
      {"life 0 spawns nothing", 0, 20, 0.0f, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZilmLayerDef l = PlainLayer();
    l.flags = c.flags;
    l.count = c.count;
    l.particleLife = c.life;
    RMParticleEmitter& e = Make(l);
    EXPECT_EQ(Run(e, 6), c.live);
    e.Destroy();
    ASSERT_TRUE(pool_.Create(4000));
  }
}

// The size boost shows the angular factor: start size = boost x A + size.
TEST_F(EmitterTest, AngularFactorIsOneAlongTheViewAndZeroAcrossIt) {
  struct Case {
    const char* what;
    float threshold;
    const float* dir;
    uint32_t flags;
    float boost;  // expected b
  } cases[] = {
      {"looking at it", 0.5f, kAlongZ, 0, 100.0f},
      {"across it", 0.5f, kAlongX, 0, 0.0f},
      {"across it, threshold under 1e-4", 0.0f, kAlongX, 0, 100.0f * 0.0001f / 1.0001f},
      // Against the world z axis the view's direction does not count.
      {"world z, looking across", 0.5f, kAlongX, ZilmLayerDef::kWorldZFades, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZilmLayerDef l = PlainLayer();
    l.flags = c.flags | ZilmLayerDef::kOnePerFrame;
    l.sizeBoost = 100.0f;
    l.sizeBoostThreshold = c.threshold;
    l.startSize = 2.0f;
    RMParticleEmitter& e = Make(l);
    Run(e, 1, kEye, c.dir);
    ASSERT_EQ(Live(), 1u);
    EXPECT_NEAR(At(0).startSize, 2.0f + c.boost, 1e-4f);
    e.Destroy();
    ASSERT_TRUE(pool_.Create(4000));
  }
}

TEST_F(EmitterTest, WithoutVariationEveryParticleLooksAndMovesAlike) {
  ZilmLayerDef l = PlainLayer();
  l.flags = ZilmLayerDef::kOnePerFrame;
  l.spreadZ = 0.0f;
  l.spin = 3.0f;
  l.keys[0] = {0.0f, 200, 100, 50, 255};
  RMParticleEmitter& e = Make(l);
  Run(e, 5);
  ASSERT_EQ(Live(), 5u);
  for (uint32_t i = 1; i < 5; ++i) {
    EXPECT_EQ(At(i).startColour, At(0).startColour);
    EXPECT_EQ(At(i).endColour, At(0).endColour);
    EXPECT_EQ(At(i).rotation, At(0).rotation);
    EXPECT_EQ(At(i).owner2[0].f, At(0).owner2[0].f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(At(i).owner[k].f, At(0).owner[k].f);
  }
  EXPECT_EQ(At(0).startColour, 0xFEC76331u);  // each channel x 255 >> 8
  EXPECT_FLOAT_EQ(At(0).owner[1].f, 15.0f);   // straight up at the start speed

  // With variations the draws differ.
  ZilmLayerDef varied = l;
  varied.brightnessVar = 0.5f;
  varied.angleVar = 1.0f;
  varied.spinVar = 1.0f;
  varied.spreadZ = 30.0f;
  e.Destroy();
  ASSERT_TRUE(pool_.Create(100));
  RMParticleEmitter& f = Make(varied);
  Run(f, 5);
  std::set<std::tuple<uint32_t, float, float, float>> seen;
  for (uint32_t i = 0; i < 5; ++i)
    seen.insert({At(i).startColour, At(i).rotation, At(i).owner2[0].f, At(i).owner[0].f});
  EXPECT_EQ(seen.size(), 5u);
}

TEST_F(EmitterTest, CreateCopiesTheLayerThroughTheByteStores) {
  ZilmLayerDef l = PlainLayer();
  l.keys[0] = {0.0f, 200, 100, 10, 200};
  l.startSize = 2.0f;
  l.endSize = 5.0f;
  l.frameCount = 1;
  l.flags = ZilmLayerDef::kRandomFrame;
  l.frames[0] = {0.25f, 0.5f, 0.5f};
  ZilmEmitterSetup setup;
  setup.colourScale = 2.0f;
  setup.alphaScale = 0.5f;
  setup.sizeScale = 3.0f;
  setup.lifeAdd = 0.5f;
  const RMParticleEmitter& e = Make(l, setup);
  const ZilmLayerDef& c = e.core.layer;
  // 400 keeps its low byte, 144; 200 x 2 the same; 20; 100.
  EXPECT_EQ(c.keys[0].r, 144);
  EXPECT_EQ(c.keys[0].g, 200);
  EXPECT_EQ(c.keys[0].b, 20);
  EXPECT_EQ(c.keys[0].a, 100);
  EXPECT_FLOAT_EQ(c.frames[0].u, 0.25f + 1.0f / 256);
  EXPECT_FLOAT_EQ(c.frames[0].v, 0.5f + 1.0f / 256);
  EXPECT_FLOAT_EQ(c.frames[0].extent, 0.5f - 1.0f / 64);
  EXPECT_FLOAT_EQ(c.startSize, 6.0f);
  EXPECT_FLOAT_EQ(c.endSize, 9.0f);  // (5 - 2) x 3
  EXPECT_FLOAT_EQ(c.particleLife, 1.5f);
  EXPECT_EQ(c.flags & ZilmLayerDef::kRandomFrame, 0u);  // one frame: nothing to pick
}

TEST_F(EmitterTest, PlacementFromTheRecordOrFromPositionAndRotation) {
  ZilmLayerDef l = PlainLayer();
  // A record: position (1, 2, 3), rotation, then a matrix turning y into x.
  float record[22] = {1, 2, 3, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 9, 9, 9, 1};
  ZilmEmitterSetup setup;
  setup.placement = record;
  RMParticleEmitter& placed = Make(l, setup);
  EXPECT_FLOAT_EQ(placed.matrix[12], 100.0f);
  EXPECT_FLOAT_EQ(placed.matrix[13], 200.0f);
  EXPECT_FLOAT_EQ(placed.matrix[14], 300.0f);
  l.flags = ZilmLayerDef::kOnePerFrame;
  l.spreadZ = 0.0f;
  placed.core.layer = l;
  Run(placed, 1);
  EXPECT_NEAR(At(0).owner[0].f, 15.0f, 1e-4f);  // up, turned by the record
  EXPECT_NEAR(At(0).owner[1].f, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(At(0).position[0], 100.0f);

  // An event-created emitter ignores the record: position as given, turned
  // about z by a quarter turn.
  setup.eventCreated = true;
  setup.position[0] = 5, setup.position[1] = 6, setup.position[2] = 7;
  setup.rotation[2] = 1.5707964f;
  RMParticleEmitter& event = Make(l, setup);
  EXPECT_FLOAT_EQ(event.matrix[12], 5.0f);
  EXPECT_FLOAT_EQ(event.matrix[14], 7.0f);
  EXPECT_NEAR(event.matrix[4], -1.0f, 1e-6f);  // y turns to -x
}

TEST_F(EmitterTest, PointsAreTransformedAndJittered) {
  ZilmLayerDef l = PlainLayer();
  l.flags = ZilmLayerDef::kOnePerFrame;
  const float points[] = {2, 1, 0, 0, 0, 0, 1};
  ZilmEmitterSetup setup;
  setup.points = points;
  setup.position[0] = 10;
  setup.eventCreated = true;
  setup.transformPoints = true;
  RMParticleEmitter& e = Make(l, setup);
  Run(e, 1);
  ASSERT_EQ(Live(), 2u);  // one per point
  EXPECT_FLOAT_EQ(At(0).position[0], 11.0f);
  EXPECT_FLOAT_EQ(At(1).position[0], 10.0f);
  EXPECT_FLOAT_EQ(At(1).position[2], 1.0f);

  // Jitter j moves each axis by j x s + j: within (0.5 j, j] or [1.5 j, 2 j).
  l.jitter[1] = 4.0f;
  RMParticleEmitter& j = Make(l, setup);
  for (int f = 0; f < 20; ++f) {
    j.Update(kEye, kAlongZ);
    const float y = At(Live() - 1).position[1];
    EXPECT_TRUE((y > 2.0f && y <= 4.0f) || (y >= 6.0f && y < 8.0f)) << y;
  }
}

TEST_F(EmitterTest, LifeCounterSpawnsItsFramesThenWindsDown) {
  ZilmLayerDef l = PlainLayer();
  l.flags = ZilmLayerDef::kOnePerFrame;
  l.emitterLife = 3.0f;
  l.particleLife = 0.5f;
  RMParticleEmitter& e = Make(l);
  std::vector<int32_t> counter;
  for (int f = 0; f < 5; ++f) {
    e.Update(kEye, kAlongZ);
    counter.push_back(e.life);
  }
  EXPECT_EQ(counter, (std::vector<int32_t>{2, 1, -200, -199, -198}));
  EXPECT_EQ(Live(), 3u);
  for (int f = 0; f < 300; ++f) {
    e.Update(kEye, kAlongZ);
    pool_.system->Update(1.0f / 59.94f);
  }
  EXPECT_EQ(e.life, -1);
  EXPECT_EQ(Live(), 0u);
  EXPECT_TRUE(e.Finished());
}

// Mend: an emitter whose particles outlive its wind-down is not finished
// until the last one dies, so no particle is left pointing at a freed slot.
TEST_F(EmitterTest, AnEmitterIsFinishedOnlyWhenItsParticlesAreGone) {
  ZilmLayerDef l = PlainLayer();
  l.flags = ZilmLayerDef::kOnePerFrame;
  l.emitterLife = 1.0f;
  l.particleLife = 5.0f;  // longer than the 200-frame wind-down
  RMParticleEmitter& e = Make(l);
  int frames = 0;
  while (!e.Finished() && frames < 1000) {
    e.Update(kEye, kAlongZ);
    pool_.system->Update(1.0f / 59.94f);
    ++frames;
    if (e.life == -1 && frames < 290) {
      ASSERT_EQ(e.liveParticles, 1);
    }
  }
  EXPECT_GE(frames, 299);
  EXPECT_EQ(Live(), 0u);
}

TEST_F(EmitterTest, ParticlesMoveByTheirOldVelocityThenAccelerate) {
  ZilmLayerDef l = PlainLayer();
  l.flags = ZilmLayerDef::kOnePerFrame;
  l.spreadZ = 0.0f;
  l.speed = 10.0f;
  l.spin = 6.0f;
  l.accel[1] = -5.0f;
  l.particleLife = 10.0f;
  RMParticleEmitter& e = Make(l);
  Run(e, 1);
  const float dt = 0.5f;
  pool_.system->Update(dt);
  EXPECT_FLOAT_EQ(At(0).position[1], 5.0f);  // 10 x 0.5, not (10 - 2.5) x 0.5
  EXPECT_FLOAT_EQ(At(0).owner[1].f, 7.5f);
  EXPECT_FLOAT_EQ(At(0).rotation, 255.0f + 3.0f);
}

TEST_F(EmitterTest, WindAddsToTheAccelerationWhenOn) {
  ZilmLayerDef l = PlainLayer();
  l.flags = ZilmLayerDef::kOnePerFrame;
  l.speed = 0.0f;
  l.accel[1] = 0.0f;
  l.wind[0] = 4.0f;
  l.particleLife = 10.0f;
  for (uint8_t on : {0, 1, 2}) {
    SCOPED_TRACE(static_cast<int>(on));
    l.windOn = on;
    RMParticleEmitter& e = Make(l);
    Run(e, 1);
    pool_.system->Update(0.5f);
    pool_.system->Update(0.5f);
    EXPECT_FLOAT_EQ(At(Live() - 1).position[0], on == 1 ? 1.0f : 0.0f);
    e.Destroy();
    ASSERT_TRUE(pool_.Create(100));
  }
}

TEST_F(EmitterTest, FadesSetOnlyWhenFarExceedsNear) {
  ZilmFades f;
  f.SetFadeA(1000.0f, 1000.0f);
  f.SetFadeB(0.0f, 0.0f);
  EXPECT_EQ(f.aFar, 0.0f);
  EXPECT_EQ(f.bFar, 0.0f);
  f.SetFadeA(1400.0f, 1600.0f);
  EXPECT_EQ(f.aNear, 1400.0f);
  EXPECT_EQ(f.aRange, 200.0f);
  f.SetFadeA(1000.0f, 1000.0f);  // refused: the earlier fade stays
  EXPECT_EQ(f.aFar, 1600.0f);
}

TEST_F(EmitterTest, FadeAScalesAlphaAndFadeBAndZoomScaleSize) {
  ZilmLayerDef l = PlainLayer();
  l.flags = ZilmLayerDef::kOnePerFrame;
  l.startSize = 10.0f;
  l.endSize = 10.0f;
  ZILM_fades().SetFadeA(50.0f, 150.0f);
  ZILM_fades().SetFadeB(0.0f, 400.0f);
  ZILM_fades().zoomStrength = 0.5f;
  pool_.zoomValue = 0.5f;
  ZilmEmitterSetup setup;
  setup.fadeA = setup.fadeB = true;
  RMParticleEmitter& e = Make(l, setup);
  Run(e, 1);  // distance 100: fade A half, fade B a quarter, zoom 0.75
  EXPECT_EQ(At(0).startColour >> 24, 127u);
  EXPECT_NEAR(At(0).startSize, 10.0f * 0.25f * 0.75f, 1e-4f);
  ZilmEmitterSetup off;
  RMParticleEmitter& g = Make(l, off);
  Run(g, 1);  // fades off; zoom still applies
  EXPECT_EQ(At(1).startColour >> 24, 254u);
  EXPECT_NEAR(At(1).startSize, 10.0f * 0.75f, 1e-4f);
}

TEST_F(EmitterTest, AFullPoolDropsTheRestOfAPointsCandidates) {
  ASSERT_TRUE(pool_.Create(4));
  ZilmLayerDef l = PlainLayer();
  l.flags = ZilmLayerDef::kEventOnly;
  l.count = 10;
  RMParticleEmitter& e = Make(l);
  Run(e, 2);
  EXPECT_EQ(Live(), 4u);
  EXPECT_EQ(e.liveParticles, 4);
}

TEST_F(EmitterTest, ScaleLayerScalesMotionAndSize) {
  ZilmLayerDef l = PlainLayer();
  l.wind[2] = 2.0f;
  l.sizeBoost = 4.0f;
  RMParticleEmitter& e = Make(l);
  e.ScaleLayer(0.5f);
  const ZilmLayerDef& c = e.core.layer;
  EXPECT_FLOAT_EQ(c.accel[1], -4.9f);
  EXPECT_FLOAT_EQ(c.endSize, 1.0f);
  EXPECT_FLOAT_EQ(c.sizeBoost, 2.0f);
  EXPECT_FLOAT_EQ(c.startSize, 1.0f);
  EXPECT_FLOAT_EQ(c.speed, 7.5f);
  EXPECT_FLOAT_EQ(c.wind[2], 1.0f);
  EXPECT_FLOAT_EQ(c.particleLife, 1.0f);
}

TEST(EmitterRefusals, BadLayersAndAFullRegistry) {
  ZilmLayerDef l = PlainLayer();
  l.keyCount = 0;
  RMParticleEmitter e;
  EXPECT_FALSE(e.Create("x", nullptr, ZilmEmitterSetup{}));
  ZilmEmitterSetup setup;
  setup.layer = &l;
  EXPECT_FALSE(e.Create("x", nullptr, setup));
  std::vector<RMParticleEmitter> all(kZilmRegistrySlots);
  ZilmLayerDef good = PlainLayer();
  setup.layer = &good;
  for (RMParticleEmitter& a : all) ASSERT_TRUE(a.Create("x", nullptr, setup));
  EXPECT_FALSE(e.Create("x", nullptr, setup));
  all[5].Destroy();
  EXPECT_TRUE(e.Create("x", nullptr, setup));
  EXPECT_EQ(e.slot, 5);
  e.Destroy();
  for (RMParticleEmitter& a : all) a.Destroy();
}

}  // namespace
