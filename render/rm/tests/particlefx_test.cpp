// The stadium's particle effects over archives made by our writers
// (tools/fxmake, tools/kvbig): routing by name, pool sizes, what each pass
// runs in which shot, the pins' warm-up, flares, rain twins, splashes, the
// full emitter table, what a second match keeps, the tuner's switches and
// edits, and that the passes allocate nothing.
#include "render/rm/particlefx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "frontend/standin_gui.h"
#include "match/core/eventbus.h"
#include "platform/alloccount.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/tweaker.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_presentation.h"
#include "render/rm/config.h"
#include "render/rm/varblock.h"
#include "tools/fxmake/fxmake.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/shapetool/shapetool.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/particles.h"

namespace particlefx {

// An effect that keeps `count` particles alive a second at one point.
fxmake::Effect Effect(const std::string& name, uint32_t flags = 0, int32_t count = 60) {
  fxmake::Effect e;
  e.name = name;
  e.layer.flags = flags;
  e.layer.count = count;
  e.layer.emitterLife = 0.0f;
  e.layer.spawnChance = 1.0f;
  e.layer.alphaFactor = 1.0f;
  e.layer.speed = 0.0f;
  e.layer.accel[1] = 0.0f;
  return e;
}

struct Ball {
  float velocity[3];
  float position[3];
};

class ParticleFxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    Settings_SetInt("PARTICLES", 1);
    EVENT_clearAll();
    PRESENTATION_standinReset();
    PRESENTATION_standin().cameraShot = 1;
    GUI_standinReset();
    CAMERA_viewStandinReset();
    CameraView& v = CAMERA_viewStandin().view;
    CAMERA_viewStandin().present = true;
    v.eye[0] = -5000.0f, v.eye[1] = 1100.0f, v.eye[2] = 0.0f;
    v.target[0] = 0.0f, v.target[1] = 0.0f, v.target[2] = 0.0f;
    RM_vars.stadium.nWhichStadium = 5;
    RMPARTICLEFX_disabled = 0;
  }
  void TearDown() override {
    RMPARTICLEFX_purge();
    EVENT_clearAll();
    SettingsStore::Instance()->Shutdown();
  }

  // Loads an archive of the effects (as the loader would hand it over).
  static void Load(const std::vector<fxmake::Effect>& effects, bool texturePage = false) {
    std::vector<kvbig::Member> members;
    for (const fxmake::Effect& e : effects) {
      kvbig::Member m;
      m.name = e.name;
      m.data = fxmake::EffectFile(e);
      members.push_back(m);
    }
    if (texturePage) {
      shapetool::Image page;
      page.width = page.height = 16;
      page.pixels.assign(16 * 16, 0xFFFFFFFFu);
      std::vector<uint8_t> chain;
      std::string error;
      ASSERT_TRUE(shapetool::BuildShape(page, shapetool::BuildOptions{}, &chain, &error)) << error;
      members.push_back({"tpage00.fsh", shapetool::WriteShapeFile({{"tpag", chain}}), false});
    }
    kvbig::Bytes image;
    std::string error;
    ASSERT_TRUE(kvbig::WriteArchive(members, kvbig::Options{}, &image, &error)) << error;
    void* block = MEM_alloc("test archive", image.size(), 0);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, image.data(), image.size());
    RMPARTICLEFX_useArchive(block, static_cast<uint32_t>(image.size()));
  }
  static void Setup(const std::vector<fxmake::Effect>& effects) {
    RMPARTICLEFX_purge();
    Load(effects);
    RMPARTICLEFX_setup();
    ASSERT_TRUE(RMPARTICLEFX_state().setUp);
  }
  static uint32_t Live(int pool) {
    const RMParticlePool& p = RMPARTICLEFX_pool(pool);
    return p.particles.system ? p.particles.system->Extension()->LiveCount() : 0;
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      RMPARTICLEFX_pass(1);
      RMPARTICLEFX_pass(2);
    }
  }
  static void Bounce(float x, float z) {
    Ball b{{0, -100, 0}, {x, 6.75f, z}};
    EVENT_post(67, &b, sizeof b);
  }
};

TEST(ParticleFxRouting, TheLastMatchingEntryWins) {
  const struct {
    const char* name;
    int pool;
  } cases[] = {
      {"fx_flare_fx_flash.zlm", 4}, {"fx_nothing.zlm", 0},       {"fx_AT_haze.zlm", 0},
      {"fx_PN_pins.zlm", 2},        {"fx_ST_roofs.zlm", 1},      {"fx_rain_x.zlm", 0},
      {"fx_glow.zlm", 3},           {"fx_smoke_north.zlm", 3},   {"fx_SPL_splash.zlm", 5},
      {"fx_ST_fx_AT.zlm", 1},       {"fx_flash_fx_glow.zlm", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(RMPARTICLEFX_poolOf(c.name), c.pool) << c.name;
}

TEST_F(ParticleFxTest, PoolSizesByStadiumRainAndTheOverride) {
  const std::vector<fxmake::Effect> one = {Effect("fx_AT_a.zlm")};
  struct Case {
    const char* what;
    int stadium, weather, override;
    int32_t sizes[6];
  } cases[] = {
      {"stadium 61 in rain", 61, 1, 0, {150, 1300, 6000, 300, 100, 100}},
      {"stadium 61 dry", 61, 0, 0, {150, 650, 6000, 300, 100, 100}},
      {"the override ignores rain", 61, 1, 77, {77, 77, 77, 77, 77, 77}},
      // No row: the pools' own sizes, whatever the match before set.
      {"a stadium without a row", 5, 1, 0, {50, 500, 1000, 300, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RM_vars.stadium.nWhichStadium = c.stadium;
    Settings_SetInt("OPTIONS/WEATHER", c.weather);
    Settings_SetInt("PARTICLE_POOL_SIZE", c.override);
    Setup(one);
    for (int i = 0; i < RMFX_POOLS; ++i) {
      EXPECT_EQ(RMPARTICLEFX_pool(i).size, c.sizes[i]) << i;
      EXPECT_EQ(RMPARTICLEFX_pool(i).particles.system->Extension()->Capacity(),
                static_cast<uint32_t>(c.sizes[i]));
    }
  }
}

TEST_F(ParticleFxTest, ThePinsSpawnOnlyDuringTheWarmUp) {
  fxmake::Effect pins = Effect("fx_PN_pins.zlm", 0x80);
  pins.layer.particleLife = 1000.0f;
  Setup({pins, Effect("fx_AT_a.zlm")});
  Frames(1);
  EXPECT_EQ(RMPARTICLEFX_state().frameCounter, 51);
  EXPECT_EQ(Live(RMFX_PINS), 50u);  // one a warm-up update
  Frames(100);
  RMPARTICLEFX_pass(1);
  EXPECT_EQ(Live(RMFX_PINS), 50u);
  EXPECT_FALSE(RMPARTICLEFX_pool(RMFX_PINS).spawn);
  EXPECT_TRUE(RMPARTICLEFX_pool(RMFX_PINS).draw);
  EXPECT_GT(Live(RMFX_ATMOS), 0u);
}

TEST_F(ParticleFxTest, InShotsZeroAndThirtyTwoOnlyTheAtmosphereAndSplashesRun) {
  Settings_SetInt("OPTIONS/WEATHER", 1);
  FlarePositions flares;
  FLARES_parse("0 1 2 3\n", 8, &flares);
  std::vector<fxmake::Effect> all = {Effect("fx_AT_a.zlm"),    Effect("fx_ST_a.zlm"),
                                     Effect("fx_PN_a.zlm"),    Effect("fx_glow_a.zlm"),
                                     Effect("fx_flash_a.zlm"), Effect("fx_SPL_a.zlm", 0x20)};
  for (int shot : {0, 32, 1}) {
    SCOPED_TRACE(shot);
    PRESENTATION_standin().cameraShot = shot;
    Setup(all);
    Bounce(0.0f, 0.0f);
    for (int type : {1, 2}) {
      RMPARTICLEFX_pass(type);
      for (int i = 0; i < RMFX_POOLS; ++i) {
        const RMParticlePool& p = RMPARTICLEFX_pool(i);
        const bool inPass = p.pass == type;
        const bool runs = inPass && (shot != 0 && shot != 32 ? true : i == RMFX_ATMOS || i == RMFX_SPLASH);
        EXPECT_EQ(p.draw, runs) << "pool " << i << " pass " << type;
        EXPECT_EQ(p.shot0or32, shot == 0 || shot == 32);
      }
    }
  }
}

TEST_F(ParticleFxTest, TheReplayPanelsHideSwitchHidesTheFlashes) {
  Setup({Effect("fx_flash_a.zlm")});
  RMPARTICLEFX_pass(1);
  EXPECT_TRUE(RMPARTICLEFX_pool(RMFX_FLASHES).draw);
  GUI_standin().replayPanelHidden = true;
  RMPARTICLEFX_pass(1);
  EXPECT_FALSE(RMPARTICLEFX_pool(RMFX_FLASHES).draw);
  EXPECT_TRUE(RMPARTICLEFX_pool(RMFX_FLASHES).spawn);
}

TEST_F(ParticleFxTest, SplashesOnlyInTheRainFromEachTemplate) {
  fxmake::Effect splash = Effect("fx_SPL_a.zlm", 0x20, 7);
  splash.layer.emitterLife = 1.0f;
  splash.layer.startSize = 50.0f;
  for (int weather : {0, 1}) {
    SCOPED_TRACE(weather);
    Settings_SetInt("OPTIONS/WEATHER", weather);
    fxmake::Effect second = splash;
    second.name = "fx_SPL_b.zlm";
    Setup({splash, second, Effect("fx_AT_a.zlm")});
    // An event-only layer makes nothing at load.
    EXPECT_EQ(RMPARTICLEFX_pool(RMFX_SPLASH).emitterCount, 0);
    Frames(1);  // the warm-up
    EXPECT_EQ(RMPARTICLEFX_state().splashTemplates, weather ? 2 : 0);
    Bounce(100.0f, 200.0f);
    const RMParticlePool& p = RMPARTICLEFX_pool(RMFX_SPLASH);
    ASSERT_EQ(p.emitterCount, weather ? 2 : 0);
    if (!weather) continue;
    const RMParticleEmitter* e = p.emitters[0];
    EXPECT_TRUE(e->eventCreated);
    EXPECT_FLOAT_EQ(e->matrix[12], 100.0f);
    EXPECT_FLOAT_EQ(e->matrix[14], 200.0f);
    EXPECT_FLOAT_EQ(e->core.layer.startSize, 5.0f);  // the template scaled by a tenth
    Frames(1);
    EXPECT_EQ(Live(RMFX_SPLASH), 14u);  // seven a template, in pass 2
    // They stop, wind down and leave once their particles are gone.
    Frames(300);
    EXPECT_EQ(Live(RMFX_SPLASH), 0u);
    EXPECT_EQ(p.emitterCount, 0);
  }
}

TEST_F(ParticleFxTest, RainLightsTwinStadiumEffectsButNotNorain) {
  Settings_SetInt("OPTIONS/WEATHER", 1);
  Settings_SetInt("RAIN_LIGHTS", 1);
  fxmake::Effect rain = Effect("fx_light.fx_rain.zlm");
  rain.layer.startSize = 33.0f;
  Setup({Effect("fx_ST_a.zlm"), Effect("fx_ST_b_norain.zlm"), rain});
  const RMParticlePool& p = RMPARTICLEFX_pool(RMFX_STADIUM);
  ASSERT_EQ(p.emitterCount, 3);
  EXPECT_STREQ(p.emitters[0]->name, "fx_ST_a.zlm");
  EXPECT_STREQ(p.emitters[1]->name, "fx_ST_a.zlm");
  EXPECT_FLOAT_EQ(p.emitters[1]->core.layer.startSize, 33.0f);
  EXPECT_STREQ(p.emitters[2]->name, "fx_ST_b_norain.zlm");
  // The rain lights' own member makes no effect of its own.
  EXPECT_EQ(RMPARTICLEFX_pool(RMFX_ATMOS).emitterCount, 0);

  Settings_SetInt("RAIN_LIGHTS", 0);
  Setup({Effect("fx_ST_a.zlm"), rain});
  EXPECT_EQ(RMPARTICLEFX_pool(RMFX_STADIUM).emitterCount, 1);
}

TEST_F(ParticleFxTest, FlaresStandAtTheirGroupsPositions) {
  FlarePositions flares;
  const char text[] = "1 10 20 30\n1 40 50 60\n0 7 8 9\n3 1 1 1\nnot a line\n";
  FLARES_parse(text, sizeof text - 1, &flares);
  fxmake::Effect flare = Effect("fx_flr_wh.zlm", 0x80);
  flare.layer.startSize = 400.0f;
  flare.layer.endSize = 400.0f;
  Load({flare});
  RMPARTICLEFX_setFlares(flares);
  RMPARTICLEFX_setup();
  const RMParticlePool& p = RMPARTICLEFX_pool(RMFX_FLARES);
  ASSERT_EQ(p.emitterCount, 2);
  EXPECT_FLOAT_EQ(p.emitters[1]->matrix[12], 40.0f);
  EXPECT_FLOAT_EQ(p.emitters[1]->matrix[13], 50.0f);
  EXPECT_FLOAT_EQ(p.emitters[1]->core.layer.startSize, 100.0f);  // a quarter
  EXPECT_EQ(RMPARTICLEFX_pool(RMFX_ATMOS).emitterCount, 0);
}

TEST_F(ParticleFxTest, AFullEmitterTableDropsFurtherEffects) {
  std::vector<fxmake::Effect> many;
  for (int i = 0; i < RMFX_EMITTERS + 3; ++i)
    many.push_back(Effect("fx_AT_" + std::to_string(1000 + i) + ".zlm"));
  Setup(many);
  EXPECT_EQ(RMPARTICLEFX_pool(RMFX_ATMOS).emitterCount, RMFX_EMITTERS);
  EXPECT_EQ(RMPARTICLEFX_state().effectsDropped, 3);
}

TEST_F(ParticleFxTest, FadeAIsOnlyForStadium137AndDoesNotCarryOver) {
  RM_vars.stadium.nWhichStadium = 137;
  Setup({Effect("fx_AT_a.zlm")});
  Frames(1);
  EXPECT_FLOAT_EQ(ZILM_fades().aNear, 1400.0f);
  EXPECT_FLOAT_EQ(ZILM_fades().aFar, 1600.0f);
  EXPECT_FLOAT_EQ(ZILM_fades().bFar, 8500.0f);
  RM_vars.stadium.nWhichStadium = 61;
  Setup({Effect("fx_AT_a.zlm")});
  Frames(1);
  EXPECT_FLOAT_EQ(ZILM_fades().aFar, 0.0f);  // the set-up's 1000/1000 is refused
  EXPECT_FLOAT_EQ(ZILM_fades().bNear, 100.0f);
  EXPECT_FLOAT_EQ(ZILM_fades().bFar, 4000.0f);
  EXPECT_FLOAT_EQ(ZILM_fades().zoomStrength, 0.7f);
}

TEST_F(ParticleFxTest, NothingWithoutParticlesOrArchive) {
  Settings_SetInt("PARTICLES", 0);
  Load({Effect("fx_AT_a.zlm")});
  RMPARTICLEFX_setup();
  EXPECT_FALSE(RMPARTICLEFX_state().setUp);
  RMPARTICLEFX_pass(1);
  Settings_SetInt("PARTICLES", 1);
  RMPARTICLEFX_useArchive(nullptr, 0);
  RMPARTICLEFX_setup();
  EXPECT_FALSE(RMPARTICLEFX_state().setUp);
  // A block that is no archive is refused at arrival.
  void* junk = MEM_alloc("junk", 64, 0);
  std::memset(junk, 0x5A, 64);
  RMPARTICLEFX_useArchive(junk, 64);
  RMPARTICLEFX_setup();
  EXPECT_FALSE(RMPARTICLEFX_state().setUp);
  // Disabled: set up, but the scene's pass 1 does nothing.
  RMPARTICLEFX_disabled = 1;
  Setup({Effect("fx_AT_a.zlm")});
  RMPARTICLEFX_renderPass1(nullptr, nullptr);
  EXPECT_FALSE(RMPARTICLEFX_state().warmedUp);
}

RMParticleEmitter* Named(int pool, const char* name) {
  const RMParticlePool& p = RMPARTICLEFX_pool(pool);
  for (int i = 0; i < p.emitterCount; ++i)
    if (std::strcmp(p.emitters[i]->name, name) == 0) return p.emitters[i];
  return nullptr;
}

TEST_F(ParticleFxTest, TheTunerEditsWhatChangedInEverySelectedEmitter) {
  fxmake::Effect a = Effect("fx_AT_a.zlm"), b = Effect("fx_AT_b.zlm"), flash = Effect("fx_flash_a.zlm");
  a.layer.startSize = 200.0f, a.layer.endSize = 300.0f;
  b.layer.startSize = 400.0f, b.layer.endSize = 1000.0f;
  flash.layer.startSize = 3.0f, flash.layer.endSize = 6.0f;
  b.layer.keys[1] = {1.0f, 10, 20, 30, 40};
  flash.layer.keys[1] = {1.0f, 50, 60, 70, 80};
  // The switches stay from match to match; this set-up starts without the
  // ones earlier tests in this process made (the pins' among them).
  Tweaker* t = Tweaker::Instance();
  t->Remove("fx/particles/tune/select", nullptr);
  t->Remove("fx/particles/tune/disable", nullptr);
  Setup({a, b, flash});
  // A switch for each emitter of each group of 15 the pools hold.
  EXPECT_NE(t->Find("fx/particles/tune/select/atmos0", "1"), nullptr);
  EXPECT_NE(t->Find("fx/particles/tune/disable/flashes0", "0"), nullptr);
  EXPECT_EQ(t->Find("fx/particles/tune/select/pins0", "0"), nullptr);
  TweakItem* start = t->Find("fx/particles/tune", "startsize");
  TweakItem* life = t->Find("fx/particles/tune", "life");
  ASSERT_NE(start, nullptr);
  ASSERT_NE(life, nullptr);
  RMParticleEmitter* ea = Named(RMFX_ATMOS, "fx_AT_a.zlm");
  RMParticleEmitter* eb = Named(RMFX_ATMOS, "fx_AT_b.zlm");
  RMParticleEmitter* ef = Named(RMFX_FLASHES, "fx_flash_a.zlm");
  ASSERT_TRUE(ea && eb && ef);
  const ZilmLayerDef before[3] = {ea->core.layer, eb->core.layer, ef->core.layer};
  const float flashEnd = ef->core.layer.startSize + ef->core.layer.endSize;

  // Nothing selected: an edit goes nowhere.
  RMPARTICLEFX_pass(1);
  ASSERT_TRUE(start->ReadValue("5"));
  RMPARTICLEFX_pass(1);
  EXPECT_FLOAT_EQ(eb->core.layer.startSize, before[1].startSize);

  // b and the flash selected: the tuner shows b (the first), an edit of
  // the start size reaches both on their pools' scales, their ends stay,
  // the unselected emitter and the unedited fields keep their values.
  RMParticlePool& atmos = RMPARTICLEFX_pool(RMFX_ATMOS);
  atmos.select[atmos.emitters[0] == eb ? 0 : 1] = 1;
  RMPARTICLEFX_pool(RMFX_FLASHES).select[0] = 1;
  RMPARTICLEFX_pass(1);
  eb->core.colourCached = ef->core.colourCached = true;
  ASSERT_TRUE(start->ReadValue("5"));
  ASSERT_TRUE(life->ReadValue("2.5"));
  RMPARTICLEFX_pass(1);
  EXPECT_FLOAT_EQ(eb->core.layer.startSize, 500.0f);
  EXPECT_FLOAT_EQ(ef->core.layer.startSize, 5.0f);  // flashes tune on a scale of 0.01
  EXPECT_FLOAT_EQ(eb->core.layer.startSize + eb->core.layer.endSize, before[1].startSize + before[1].endSize);
  EXPECT_FLOAT_EQ(ef->core.layer.startSize + ef->core.layer.endSize, flashEnd);
  EXPECT_FLOAT_EQ(eb->core.layer.particleLife, 2.5f);
  EXPECT_FLOAT_EQ(ef->core.layer.particleLife, 2.5f);
  EXPECT_EQ(ef->core.layer.keys[1].r, 50);
  EXPECT_EQ(eb->core.layer.keys[1].r, 10);
  EXPECT_FALSE(eb->core.colourCached);
  EXPECT_FALSE(ef->core.colourCached);
  EXPECT_FLOAT_EQ(ea->core.layer.startSize, before[0].startSize);
  EXPECT_FLOAT_EQ(ea->core.layer.particleLife, before[0].particleLife);
  // Frames without an edit write nothing.
  ef->core.layer.particleLife = 7.0f;
  RMPARTICLEFX_pass(1);
  EXPECT_FLOAT_EQ(ef->core.layer.particleLife, 7.0f);
}

TEST_F(ParticleFxTest, TheTunersDisableSwitchHoldsOverThePasses) {
  Setup({Effect("fx_AT_a.zlm"), Effect("fx_AT_b.zlm")});
  RMParticlePool& atmos = RMPARTICLEFX_pool(RMFX_ATMOS);
  RMParticleEmitter* off = atmos.emitters[0];
  RMParticleEmitter* on = atmos.emitters[1];
  Frames(1);  // the warm-up spawns from both
  atmos.tuneOff[0] = 1;
  Frames(70);  // past the particles' second of life
  EXPECT_EQ(atmos.disable[0], 1);
  EXPECT_EQ(atmos.disable[1], 0);
  EXPECT_EQ(off->liveParticles, 0);
  EXPECT_GT(on->liveParticles, 0);
}

TEST_F(ParticleFxTest, PassesAllocateNothingAfterSetUp) {
  Settings_SetInt("OPTIONS/WEATHER", 1);
  Setup({Effect("fx_AT_a.zlm"), Effect("fx_ST_a.zlm", 0, 200), Effect("fx_flash_a.zlm"),
         Effect("fx_SPL_a.zlm", 0x20, 10)});
  Frames(1);
  const AllocCounts before = ALLOC_counts();
  for (int f = 0; f < 600; ++f) {
    if (f % 7 == 0) Bounce(static_cast<float>(f), 0.0f);
    Frames(1);
  }
  EXPECT_EQ(ALLOC_counts(), before);
  EXPECT_GT(RMPARTICLEFX_pool(RMFX_SPLASH).peakLive, 0u);
}

// The library's blocks tagged "VORN::TAR" that are still held.
std::set<void*> g_tarBlocks;
void* CountingAlloc(uint32_t size, const char* tag) {
  void* block = MEM_alloc(tag, size, 0);
  if (block && tag && std::strcmp(tag, "VORN::TAR") == 0) g_tarBlocks.insert(block);
  return block;
}
void CountingFree(void* block, uint32_t) {
  g_tarBlocks.erase(block);
  MEM_free(block);
}

// Every match sets the effects up and purges them, making the texture
// afresh: the purge must give its block back, or each match leaves one.
TEST_F(ParticleFxTest, EachPurgeGivesTheEffectTextureBack) {
  g_tarBlocks.clear();
  // The texture's format check reads the device's caps: the video memory
  // given here spares the unit test the graphics probe's hidden window.
  Settings_SetInt("VIDEO_MEMORY_MB", 64);
  VORN::SetAllocFunction(CountingAlloc);
  VORN::SetFreeFunction(CountingFree);
  for (int match = 0; match < 3; ++match) {
    RMPARTICLEFX_purge();
    Load({Effect("fx_AT_a.zlm")}, true);
    RMPARTICLEFX_setup();
    ASSERT_TRUE(RMPARTICLEFX_state().setUp);
    EXPECT_EQ(g_tarBlocks.size(), 1u) << "match " << match;
  }
  RMPARTICLEFX_purge();
  EXPECT_TRUE(g_tarBlocks.empty());
  ASSERT_TRUE(VORN::UseGameHeap(64u << 20));  // the fixture's hooks again
}

}  // namespace particlefx
