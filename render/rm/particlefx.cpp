/*
 * Loads a stadium's effect archive and flare positions, turns the archive's members into emitters
 * spread over a fixed set of particle pools, then updates and draws those pools in two passes. The
 * order is load, setup, passes 1 and 2 for each frame, then purge. Setup copies the members into
 * an aligned workspace, reads them and creates the emitters. The first pass after it warms the
 * pools up. State is shared through g_pools and g. The tweaker's callbacks write straight into
 * both, and into the tuner's values, between passes.
 */
#include "render/rm/particlefx.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/standin_gui.h"
#include "match/core/eventbus.h"
#include "platform/asynchloader.h"
#include "platform/bigfile.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "platform/shape.h"
#include "platform/tweaker.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_presentation.h"
#include "render/rm/config.h"
#include "render/rm/varblock.h"
#include "render/rmrand.h"
#include "render/sgr/debug.h"
#include "shell/diag.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/particles.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/tar.h"

namespace {

constexpr float kParticleStep = 0.01668335f;  // 1/59.94 s
// Together with kParticleStep this gives 50 x 0.01668335 = about 0.83 s of simulated time. It is
// also the frame count from which frozen pools stop moving.
constexpr int kWarmUpUpdates = 50;
constexpr int kMaxMembers = 256;
constexpr uint32_t kFlareLoadFlags = 0x500;
constexpr uint32_t kArchiveLoadFlags = 0x400;
constexpr int kFlarePriority = 1;
constexpr int kArchivePriority = 10;
constexpr int kSplashEvent = 67;
constexpr int kSplashPayload = 24;
constexpr int kFogStadium = 137;
constexpr char kRainLightMember[] = "fx_light.fx_rain.zlm";

// Order matters here: kRoutes names pools by index, and the set-up writes the stadium sizes into
// entries 0 to 2 and fixed sizes into 3 to 5. A pool is updated and drawn only in the pass its row
// gives, so splashes wait for pass 2.
RMParticlePool g_pools[RMFX_POOLS] = {
    // name, depth, blend, option, size, pass, frozen, off in shots, zoom, replay hide,
    // colour, alpha, size scale, life add, fade A, fade B, camera cull, tuning scale
    {"atmos", 8, VORN::ABM_ADD, 1, 50, 1, false, false, true, false, 1.0f, 0.5f, 1.0f, 0.0f, true, true, true,
     1.0f},
    {"stadium", 8, VORN::ABM_ADD, 1, 500, 1, false, true, false, false, 1.0f, 1.0f, 1.0f, 0.0f, true, false,
     true, 1.0f},
    {"pins", 4, VORN::ABM_ADD, 0, 1000, 1, true, true, false, false, 1.0f, 1.0f, 1.0f, 0.0f, true, false,
     false, 1.0f},
    {"flares", 4, VORN::ABM_BLEND, 0, 300, 1, false, true, false, false, 1.0f, 1.0f, 1.0f, 0.0f, false, false,
     false, 1.0f},
    {"flashes", 8, VORN::ABM_ADD, 1, 100, 1, false, true, false, true, 1.0f, 1.0f, 2.25f, 0.0f, true, false,
     false, 0.01f},
    {"splashes", 4, VORN::ABM_ADD, 0, 100, 2, false, false, false, false, 1.0f, 1.0f, 1.0f, 0.0f, true, false,
     false, 1.0f},
};

// The three sizes stand in the order of pools 0, 1 and 2, since RMPARTICLEFX_stadiumSizes hands
// them back as a plain array that is copied by index.
struct StadiumSizes {
  int stadium;
  int32_t atmos, stadiumPool, pins;
};
constexpr StadiumSizes kStadiumSizes[] = {
    {0, 50, 500, 1000},    {52, 100, 1400, 350},   {55, 180, 900, 480},   {64, 80, 1400, 1200},
    {76, 250, 800, 275},   {82, 200, 600, 220},    {103, 150, 950, 150},  {106, 100, 400, 350},
    {109, 75, 400, 1150},  {145, 150, 950, 300},   {157, 200, 675, 3500}, {161, 100, 800, 250},
    {79, 200, 600, 475},   {121, 50, 760, 1000},   {73, 55, 1300, 250},   {113, 125, 750, 275},
    {141, 175, 1025, 150}, {58, 150, 1000, 710},   {137, 110, 800, 700},  {61, 150, 650, 6000},
    {49, 125, 1250, 3000}, {125, 100, 1150, 1000}, {169, 145, 1100, 400}, {173, 120, 1000, 100},
    {100, 125, 650, 2600}, {165, 200, 1375, 850},  {133, 125, 500, 1025}, {85, 125, 175, 250},
    {88, 100, 270, 125},   {153, 50, 975, 500},    {149, 250, 1000, 450}, {129, 125, 1450, 325},
};

struct Route {
  const char* text;
  int pool;
};
// The order of the rows decides ties: a name that holds several of these texts goes to the pool of
// the last matching row. A name that holds none goes to pool 0.
constexpr Route kRoutes[] = {{"fx_AT", 0},    {"fx_PN", 2},    {"fx_ST", 1},
                             {"fx_rain", 0},  {"fx_flare", 3}, {"fx_glow", 3},
                             {"fx_smoke", 3}, {"fx_flash", 4}, {"fx_SPL", 5}};

// One effect archive member copied to a 16-byte boundary: the trees, the
// layer floats and the texture page are read in place there, whatever the
// archive's own member offsets.
struct Member {
  const char* name;
  uint8_t* data;
  uint32_t size;
  bool read;        // its tree fixed up and read once
  ZilmMember zilm;  // what the reader found
};

// A splash effect kept ready for ball bounces instead of being started at set-up. The layer is a
// scaled copy, while member points into g.members for the points and placement, so templates must
// be cleared before the workspace is rebuilt.
struct SplashTemplate {
  bool used;
  ZilmLayerDef layer;
  const Member* member;
};

struct Module {
  RMParticleFxState s;
  void* archive = nullptr;  // the archive image
  uint32_t archiveSize = 0;
  // Chooses the way the image is given back: to the loader's ReleaseFile or to FILESYS_free.
  bool archiveFromLoader = false;
  uint8_t* workspace = nullptr;  // the members' aligned copies
  Member members[kMaxMembers];
  int memberCount = 0;
  NuvelShape::Shape* page = nullptr;
  VORN::TAR* texture = nullptr;
  ZilmLayerDef rainLayer;
  SplashTemplate splashes[RMFX_SPLASHES];
  // Storage for the emitters. A pool's own list only points into its row here, so closing gaps in
  // that list never moves an emitter.
  RMParticleEmitter table[RMFX_POOLS][RMFX_EMITTERS];
  float passTime = 0.0f;
  bool tweaksAdded = false;
};
Module g;

// ---- archive ------------------------------------------------------------------------

bool EndsWith(const char* name, const char* tail) {
  // The length test comes first, because with a tail longer than the name the pointer would start
  // before the string.
  const size_t n = std::strlen(name), t = std::strlen(tail);
  return n >= t && std::strcmp(name + n - t, tail) == 0;
}

bool IsEffectName(const char* name) { return std::strncmp(name, "fx_", 3) == 0 && EndsWith(name, "zlm"); }

void FreeWorkspace() {
  if (g.workspace) MEM_free(g.workspace);
  g.workspace = nullptr;
  g.memberCount = 0;
}

// The workspace holds copies, not views, so it can go before the image. Calling this with nothing
// loaded does nothing but reset the fields.
void ReleaseArchive() {
  FreeWorkspace();
  if (g.archive) {
    AsynchLoader* loader = AsynchLoader::Instance();
    if (g.archiveFromLoader && loader)
      loader->ReleaseFile(g.archive);
    else
      FILESYS_free(g.archive);
  }
  g.archive = nullptr;
  g.archiveSize = 0;
  g.archiveFromLoader = false;
}

// Copies the effect members and the texture page out of a checked archive.
bool MakeWorkspace() {
  // Works in two rounds: the first adds up the room needed, the second copies. Both leave out the
  // same members, so the total covers whatever is copied. The second round also stops at
  // kMaxMembers, which can only leave room unused.
  FreeWorkspace();
  const uint32_t count = BIGFILE_count(g.archive, g.archiveSize);
  size_t bytes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    char name[BIGFILE_NAMEMAX];
    uint32_t size = 0;
    if (!BIGFILE_membername(g.archive, g.archiveSize, static_cast<int>(i), name)) break;
    if (!BIGFILE_memberbyindex(g.archive, g.archiveSize, static_cast<int>(i), &size)) continue;
    // Data and name are each rounded up to 16 bytes so that the next member's data starts on a
    // boundary again. Data of 33 bytes takes 48. The name's sum includes its terminator: 15
    // characters take 16 bytes, 16 characters take 32.
    bytes += (size + 15u) / 16u * 16u + (std::strlen(name) + 16u) / 16u * 16u;
  }
  // An archive with no usable members is no failure: the set-up goes on and simply creates no
  // effects.
  if (bytes == 0) return true;
  g.workspace = static_cast<uint8_t*>(MEM_allocaligned("Effects", bytes, 16, 0, 0));
  if (!g.workspace) {
    PRINT_channel(PRINT_GRAPHICS, "RMPARTICLEFX: no memory for the effect archive's %zu bytes\n", bytes);
    return false;
  }
  uint8_t* at = g.workspace;
  for (uint32_t i = 0; i < count && g.memberCount < kMaxMembers; ++i) {
    char name[BIGFILE_NAMEMAX];
    uint32_t size = 0;
    if (!BIGFILE_membername(g.archive, g.archiveSize, static_cast<int>(i), name)) break;
    const uint8_t* data = BIGFILE_memberbyindex(g.archive, g.archiveSize, static_cast<int>(i), &size);
    if (!data) continue;
    Member& m = g.members[g.memberCount++];
    // Clears what an earlier archive left in the slot, above all its read mark, so that the new
    // tree is read.
    m = Member{};
    m.data = at;
    m.size = size;
    std::memcpy(at, data, size);
    at += (size + 15u) / 16u * 16u;
    const size_t n = std::strlen(name);
    std::memcpy(at, name, n + 1);
    // The name must live in the workspace too, because the local buffer is gone after this turn of
    // the loop.
    m.name = reinterpret_cast<const char*>(at);
    at += (n + 16u) / 16u * 16u;
  }
  if (g.memberCount == kMaxMembers && count > static_cast<uint32_t>(kMaxMembers))
    PRINT_channel(PRINT_GRAPHICS, "RMPARTICLEFX: only the first %d of %u archive members are read\n",
                  kMaxMembers, count);
  return true;
}

// A member's tree read once (the fix-up rewrites it in place); null when
// it is missing or refused.
const Member* ReadMember(const char* name) {
  // With duplicate names the first member is found. A member whose tree was refused is still
  // returned, with a blank ZilmMember, so callers test hasLayer before they use the layer.
  for (int i = 0; i < g.memberCount; ++i) {
    Member& m = g.members[i];
    if (std::strcmp(m.name, name) != 0) continue;
    if (!m.read) {
      // Marked before the attempt, so a refused tree is not tried again and no tree is fixed up
      // twice in place.
      m.read = true;
      if (!ZILM_readMember(m.name, m.data, m.size, &m.zilm)) m.zilm = ZilmMember{};
    }
    return &m;
  }
  return nullptr;
}

// Takes ownership of the image and lets go of any earlier one, even when the new image is null.
void TakeArchive(void* image, uint32_t size, bool fromLoader) {
  ReleaseArchive();
  if (!image) return;
  // The fields are set before the check so that ReleaseArchive can give a refused image back the
  // right way.
  g.archive = image;
  g.archiveSize = size;
  g.archiveFromLoader = fromLoader;
  if (const char* fault = BIGFILE_check(image, size)) {
    PRINT_channel(PRINT_GRAPHICS, "RMPARTICLEFX: the effect archive is refused: %s\n", fault);
    ReleaseArchive();
  }
}

void OnArchive(void* data, uint32_t bytes, int32_t, uintptr_t) { TakeArchive(data, bytes, true); }

// Only the parsed positions are kept, so the text goes back to the loader at once.
void OnFlares(void* data, uint32_t bytes, int32_t, uintptr_t) {
  if (!data) return;
  FLARES_parse(static_cast<const char*>(data), bytes, &g.s.flares);
  if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(data);
}

// ---- emitters -----------------------------------------------------------------------

RMParticleEmitter* NewEmitter(int pool) {
  RMParticlePool& p = g_pools[pool];
  // An entry is free while its slot is negative. Nothing is claimed here: the caller must go on to
  // Create it before it asks for another.
  if (p.emitterCount < RMFX_EMITTERS) {
    for (RMParticleEmitter& e : g.table[pool])
      if (e.slot < 0) return &e;
  }
  // Every dropped effect is counted, but only the first since the last set-up is printed.
  if (g.s.effectsDropped++ == 0)
    PRINT_channel(PRINT_GRAPHICS, "RMPARTICLEFX: pool %s holds %d effects: further effects are dropped\n",
                  p.name, RMFX_EMITTERS);
  return nullptr;
}

RMParticleEmitter* AddEmitter(int pool, const char* name, const ZilmEmitterSetup& setup) {
  RMParticlePool& p = g_pools[pool];
  // A pool whose particle system could not be made refuses its effects here, and the other pools
  // carry on.
  if (!p.particles.system) return nullptr;
  RMParticleEmitter* e = NewEmitter(pool);
  if (!e || !e->Create(name, &p.particles, setup)) return nullptr;
  // The flag arrays run parallel to the emitter list, so the new index may still hold the switches
  // of an emitter that has left.
  p.select[p.emitterCount] = 0;
  p.disable[p.emitterCount] = 0;
  p.tuneOff[p.emitterCount] = 0;
  p.emitters[p.emitterCount++] = e;
  return e;
}

void DestroyEmitters() {
  for (RMParticlePool& p : g_pools) {
    for (int i = 0; i < p.emitterCount; ++i) p.emitters[i]->Destroy();
    p.emitterCount = 0;
  }
}

// Starts the emitters for one member. Layers marked event-only are turned down unless an event
// asks for them. The result is true when at least the main emitter, or one flare of the group, was
// made.
bool CreateEffect(const char* name, const Member& m, const float* position, const float* rotation,
                  bool event) {
  const ZilmMember& z = m.zilm;
  if (!z.hasLayer) return false;
  const int pool = RMPARTICLEFX_poolOf(name);
  if ((z.layer.flags & ZilmLayerDef::kEventOnly) && !event) return false;
  const RMParticlePool& p = g_pools[pool];
  static const float kZero[3] = {0, 0, 0};

  // Flare groups take their positions from the flare file: one emitter for each entry of the
  // group, in the flares pool whatever pool the name routes to. The positions must therefore have
  // arrived before the set-up creates the effects.
  if (std::strncmp(name, "fx_flr", 6) == 0) {
    const int group = FLARES_groupOf(name);
    bool made = false;
    for (int i = 0; i < g.s.flares.count[group]; ++i) {
      const float* at = g.s.flares.entries[group][i];
      const RMParticlePool& f = g_pools[RMFX_FLARES];
      ZilmEmitterSetup setup;
      setup.lifeAdd = f.lifeAdd, setup.sizeScale = f.sizeScale;
      setup.alphaScale = f.alphaScale, setup.colourScale = f.colourScale;
      setup.fadeA = f.fadeA, setup.fadeB = f.fadeB;
      setup.layer = &z.layer;
      for (int k = 0; k < 3; ++k) {
        // An entry's position begins at its second float, hence the 1. The rotation comes from
        // floats 3 to 5 of the member's placement, or is zero without one.
        setup.position[k] = at[1 + k];
        setup.rotation[k] = z.placement ? z.placement[3 + k] : 0.0f;
      }
      if (RMParticleEmitter* e = AddEmitter(RMFX_FLARES, name, setup)) {
        e->ScaleLayer(0.25f);
        made = true;
      }
    }
    return made;
  }

  ZilmEmitterSetup setup;
  setup.lifeAdd = p.lifeAdd, setup.sizeScale = p.sizeScale;
  setup.alphaScale = p.alphaScale, setup.colourScale = p.colourScale;
  setup.fadeA = p.fadeA, setup.fadeB = p.fadeB;
  setup.layer = &z.layer;
  setup.points = z.points;
  setup.placement = z.placement;
  setup.eventCreated = event;
  setup.transformPoints = true;
  for (int k = 0; k < 3; ++k) {
    // Effects started at set-up pass null for both, which gives a zero offset and no turn beyond
    // the member's own placement.
    setup.position[k] = (position ? position : kZero)[k];
    setup.rotation[k] = (rotation ? rotation : kZero)[k];
  }
  if (!AddEmitter(pool, name, setup)) return false;
  // In rain a stadium effect gets a second emitter with the rain layer, unless its name says
  // "norain". The second one's result is ignored, so the effect still counts as made when no slot
  // is left for it.
  if (std::strstr(name, "fx_ST") && g.s.rainLayer && !std::strstr(name, "norain")) {
    // The twin reads the same points through the same placement, so it
    // reaches the same world points.
    setup.layer = g.s.rainLayer;
    AddEmitter(pool, name, setup);
  }
  return true;
}

// "fx_light.fx_rain.zlm": the rain lights' layer, in rain with RAIN_LIGHTS.
void TakeRainLights(const Member& m) {
  if (Settings_GetInt("RAIN_LIGHTS") != 1 || !g.s.rain) return;
  if (!m.zilm.hasLayer) {
    g.s.rainLayer = nullptr;
    return;
  }
  // Copied into the module so that the pointer in the shared state has a fixed home. A null
  // pointer there means no rain twins.
  g.rainLayer = m.zilm.layer;
  g.s.rainLayer = &g.rainLayer;
}

void LoadEffects() {
  // Taken ahead of the loop because the members come in archive order: stadium effects that stand
  // before the rain member would otherwise be created without their twin.
  if (const Member* rain = ReadMember(kRainLightMember)) TakeRainLights(*rain);
  for (int i = 0; i < g.memberCount; ++i) {
    const char* name = g.members[i].name;
    if (!IsEffectName(name)) continue;
    const Member* m = ReadMember(name);
    if (!m) continue;
    if (std::strstr(name, "fx_light.fx_rain")) {
      TakeRainLights(*m);
    } else if (std::strstr(name, "fx_SPL")) {
      // A template without layer data leaves its slot free.
      if (!g.s.rain || !m->zilm.hasLayer) continue;
      // The template goes into the first free slot. When all slots are used the loop runs out and
      // the template is left aside.
      for (SplashTemplate& t : g.splashes) {
        if (t.used) continue;
        t.used = true;
        t.member = m;
        t.layer = m->zilm.layer;
        // The record's own end size (not yet a change) scales with the
        // start size, as the emitter's change would.
        for (float& a : t.layer.accel) a *= 0.1f;
        t.layer.endSize *= 0.1f;
        t.layer.sizeBoost *= 0.1f;
        t.layer.startSize *= 0.1f;
        t.layer.speed *= 0.1f;
        for (float& w : t.layer.wind) w *= 0.1f;
        ++g.s.splashTemplates;
        break;
      }
    } else {
      CreateEffect(name, *m, nullptr, nullptr, false);
    }
  }
}

// ---- set-up pieces ----------------------------------------------------------------------

void MakeTexture() {
  // The texture is kept until the purge, so a second set-up without one uses it again. Only shape
  // 0 of the page is used.
  if (g.texture) return;
  const Member* page = nullptr;
  for (int i = 0; i < g.memberCount; ++i)
    if (std::strcmp(g.members[i].name, "tpage00.fsh") == 0) page = &g.members[i];
  const char* why = nullptr;
  if (!page || !SHAPEFILE_check(page->data, page->size, &why)) {
    PRINT_channel(PRINT_GRAPHICS, "RMPARTICLEFX: no effect texture page (%s): effects draw untextured\n",
                  page ? (why ? why : "malformed") : "tpage00.fsh missing");
    return;
  }
  const auto* file = reinterpret_cast<const NuvelShape::ShapeFile*>(page->data);
  if (SHAPEFILE_count(file) == 0) return;
  g.texture = VORN::TAR::CreateFromShape(SHAPEFILE_getshape(file, 0));
  if (g.texture) g.texture->filter = VORN::FM_BILINEAR;
}

// Needs a pool whose system exists. It changes a copy of the present state, so fields not named
// here keep their values. Depth is tested but not written, so particles don't hide what is drawn
// after them. The texture must be made first, or the pool gets none.
void SetPoolState(RMParticlePool& p) {
  VORN::ParticleSystemExtension* x = p.particles.system->Extension();
  VORN::GeoPrimState state = x->State();
  state.transparency = 1;
  state.SetDepthTestMethod(p.depthTest);
  state.SetAlphaBlendMode(p.blendMode);
  state.SetAlphaTestEnable(true);
  state.alphaCompareValue = 1;
  state.SetZWriteEnable(0);
  x->SetState(state);
  if (g.texture) x->SetTexture(g.texture);
}

void SetFades() {
  ZilmFades& f = ZILM_fades();
  const bool fog = RM_vars.stadium.nWhichStadium == kFogStadium;
  if (fog)
    f.SetFadeA(1400.0f, 1600.0f);
  else
    f.SetFadeA(1000.0f, 1000.0f);  // refused: an earlier fade A stays
  f.SetFadeB(100.0f, fog ? 8500.0f : 4000.0f);
}

// The callbacks keep the raw pointer, so the value must live as long as the tweaker's entry. The
// Find test makes repeated calls harmless. Whatever nonzero value comes in is stored as 1.
void AddToggle(const char* path, const char* name, int32_t* value) {
  Tweaker* tweaker = Tweaker::Instance();
  if (!tweaker || tweaker->Find(path, name)) return;
  tweaker->AddToggle(path, name, TweakFunction<int32_t>([value](int32_t& v) { *value = v != 0; }),
                     TweakFunction<int32_t>([value](int32_t& v) { v = *value; }));
}

int32_t g_tweakSplashes = 1, g_tweakStats = 0, g_tweakEnable = 1, g_tweakUnfreeze = 0;

// These point at a place in a pool's flag array, not at an emitter. When emitters leave and the
// list closes up, the flags move along, so switch 5 may then show a different emitter.
void AddByteToggle(const char* path, const char* name, uint8_t* value) {
  Tweaker* tweaker = Tweaker::Instance();
  if (!tweaker || tweaker->Find(path, name)) return;
  tweaker->AddToggle(path, name, TweakFunction<int32_t>([value](int32_t& v) { *value = v != 0; }),
                     TweakFunction<int32_t>([value](int32_t& v) { v = *value; }));
}

// ---- tuning ------------------------------------------------------------------------------
// The tuner edits the first selected emitter's values; what it changes is
// written into every selected emitter. Sizes show divided by 100 x the
// pool's tuning scale, so every pool's sizes read on one scale; the end
// size shows as the size a particle ends at (the layer keeps the change).

constexpr int kTuneGroup = 15;

// Two of these are compared with memcmp, so the type must stay free of padding: it holds nothing
// but floats.
struct TuneValues {
  float startSize, endSize, life, alphaFactor, boost, boostThreshold;
  float colour[2][4];  // the first two colour keys: alpha, red, green, blue from 0 to 1
  float position[3];
};

struct Tuning {
  TuneValues shown{};  // what the tweaker reads and writes
  TuneValues last{};   // what was shown before the tweaker had its go
  bool showing = false;
  bool itemsAdded = false;
};
Tuning g_tune;

// With a tuning scale of 1 the unit is 100, so a layer size of 250 shows as 2.5. The flashes
// pool's scale of 0.01 makes the unit 1, and 250 shows as 250.
float SizeUnit(const RMParticlePool& p) { return 100.0f * p.tuneScale; }

float KeyChannel(const ZilmColourKey& k, int c) {
  // Alpha, red, green, blue: the same order as TuneValues::colour and the channel pointers in
  // ApplyTune. The three must change together.
  const uint8_t v[4] = {k.a, k.r, k.g, k.b};
  return static_cast<float>(v[c]) / 255.0f;
}

uint8_t ChannelByte(float v) {
  // Clamps first, then rounds: 1.2 gives 255, and 0.5 gives 127.5, which becomes 128. A byte shown
  // through KeyChannel comes back unchanged.
  return static_cast<uint8_t>(std::lround((v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v) * 255.0f));
}

TuneValues TuneOf(const RMParticlePool& p, const RMParticleEmitter& e) {
  const ZilmLayerDef& l = e.core.layer;
  TuneValues t{};
  t.startSize = l.startSize / SizeUnit(p);
  // The layer stores a change, not an end size. With a unit of 100, start 200 and change -50 show
  // as 2.0 and 1.5.
  t.endSize = (l.startSize + l.endSize) / SizeUnit(p);
  t.life = l.particleLife;
  t.alphaFactor = l.alphaFactor;
  t.boost = l.sizeBoost;
  t.boostThreshold = l.sizeBoostThreshold;
  for (int k = 0; k < 2; ++k)
    for (int c = 0; c < 4; ++c) t.colour[k][c] = KeyChannel(l.keys[k], c);
  for (int i = 0; i < 3; ++i) t.position[i] = e.matrix[12 + i];
  return t;
}

// Writes the fields `now` changed against `before` into the emitter.
void ApplyTune(const RMParticlePool& p, RMParticleEmitter& e, const TuneValues& before, const TuneValues& now) {
  ZilmLayerDef& l = e.core.layer;
  // The end size is worked out before the start size changes, so tuning the start leaves the end
  // where it was. Start 200 with change -50 ends at 150. Tuned to a start of 300, the change
  // becomes 150 - 300 = -150.
  const float end = l.startSize + l.endSize;
  if (now.startSize != before.startSize) l.startSize = now.startSize * SizeUnit(p);
  l.endSize = (now.endSize != before.endSize ? now.endSize * SizeUnit(p) : end) - l.startSize;
  if (now.life != before.life) l.particleLife = now.life;
  if (now.alphaFactor != before.alphaFactor) l.alphaFactor = now.alphaFactor;
  if (now.boost != before.boost) l.sizeBoost = now.boost;
  if (now.boostThreshold != before.boostThreshold) l.sizeBoostThreshold = now.boostThreshold;
  for (int k = 0; k < 2; ++k) {
    uint8_t* channel[4] = {&l.keys[k].a, &l.keys[k].r, &l.keys[k].g, &l.keys[k].b};
    for (int c = 0; c < 4; ++c)
      if (now.colour[k][c] != before.colour[k][c]) *channel[c] = ChannelByte(now.colour[k][c]);
  }
  for (int i = 0; i < 3; ++i)
    if (now.position[i] != before.position[i]) e.matrix[12 + i] = now.position[i];
  e.core.ClearCaches();
}

// Finds the first selected emitter in pool order, passes on what the tweaker changed since the
// last step, then shows that emitter's values again.
void TuneStep() {
  const RMParticlePool* firstPool = nullptr;
  const RMParticleEmitter* first = nullptr;
  for (const RMParticlePool& p : g_pools) {
    for (int i = 0; i < p.emitterCount && !first; ++i)
      if (p.select[i]) firstPool = &p, first = p.emitters[i];
    if (first) break;
  }
  if (!first) {
    g_tune.showing = false;
    return;
  }
  // The tweaker writes into shown, while last holds what was put there. Right after a selection
  // showing is still false, so old values are not written into the new choice.
  if (g_tune.showing && std::memcmp(&g_tune.shown, &g_tune.last, sizeof g_tune.shown) != 0) {
    for (RMParticlePool& p : g_pools)
      for (int i = 0; i < p.emitterCount; ++i)
        if (p.select[i]) ApplyTune(p, *p.emitters[i], g_tune.last, g_tune.shown);
  }
  // Read back from the emitter rather than kept, so the tweaker shows what was really stored, such
  // as a colour rounded to a 255th.
  g_tune.shown = g_tune.last = TuneOf(*firstPool, *first);
  g_tune.showing = true;
}

void AddFloatTweak(const char* name, float* value, float minimum, float maximum) {
  Tweaker* tweaker = Tweaker::Instance();
  if (!tweaker || tweaker->Find("fx/particles/tune", name)) return;
  tweaker->AddFloat("fx/particles/tune", name, TweakFunction<float>([value](float& v) { *value = v; }),
                    TweakFunction<float>([value](float& v) { v = *value; }), minimum, maximum);
}

void AddColourTweak(const char* name, float* channels) {
  Tweaker* tweaker = Tweaker::Instance();
  if (!tweaker || tweaker->Find("fx/particles/tune", name)) return;
  // Copies the whole channel array, so channels must have at least that much room, in the
  // tweaker's own channel order.
  tweaker->AddColour("fx/particles/tune", name, TweakFunction<TweakColour>([channels](TweakColour& c) {
                       std::memcpy(channels, c.channel, sizeof c.channel);
                     }),
                     TweakFunction<TweakColour>([channels](TweakColour& c) {
                       std::memcpy(c.channel, channels, sizeof c.channel);
                     }));
}

// The select and disable switches of each group of 15 emitters the pools
// hold now (a later match with more emitters adds its further groups).
void AddEmitterSwitches() {
  for (RMParticlePool& p : g_pools) {
    // Rounds up: 32 emitters give (32 + 14) / 15 = 3 groups. Emitter 17 of atmos is then switch
    // "17" under "atmos1". A started group gets all its switches, up to the RMFX_EMITTERS limit.
    const int groups = (p.emitterCount + kTuneGroup - 1) / kTuneGroup;
    for (int group = 0; group < groups; ++group) {
      char select[Tweaker::kMaxPathLength + 1], disable[Tweaker::kMaxPathLength + 1];
      std::snprintf(select, sizeof select, "%s%s%d", "fx/particles/tune/select/", p.name, group);
      std::snprintf(disable, sizeof disable, "%s%s%d", "fx/particles/tune/disable/", p.name, group);
      for (int i = group * kTuneGroup; i < (group + 1) * kTuneGroup && i < RMFX_EMITTERS; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "%d", i);
        AddByteToggle(select, name, &p.select[i]);
        // The switch writes tuneOff, not disable, because each pass works disable out afresh and
        // would overwrite it.
        AddByteToggle(disable, name, &p.tuneOff[i]);
      }
    }
  }
}

void AddTweaks() {
  AddToggle("fx/particles", "splashes", &g_tweakSplashes);
  AddToggle("fx/particles", "stats", &g_tweakStats);
  AddToggle("fx/particles", "enable", &g_tweakEnable);
  for (RMParticlePool& p : g_pools) AddToggle("fx/particles/pools", p.name, &p.drawAllowed);
  AddToggle("fx/particles/tune", "unfreeze", &g_tweakUnfreeze);
  TuneValues& t = g_tune.shown;
  AddFloatTweak("startsize", &t.startSize, 0.0f, 100.0f);
  AddFloatTweak("endsize", &t.endSize, 0.0f, 100.0f);
  AddFloatTweak("life", &t.life, 0.0f, 60.0f);
  AddFloatTweak("alpha", &t.alphaFactor, 0.0f, 4.0f);
  AddFloatTweak("boost", &t.boost, 0.0f, 100.0f);
  AddFloatTweak("boostthreshold", &t.boostThreshold, 0.0f, 1.0f);
  AddColourTweak("colour0", t.colour[0]);
  AddColourTweak("colour1", t.colour[1]);
  AddFloatTweak("x", &t.position[0], -20000.0f, 20000.0f);
  AddFloatTweak("y", &t.position[1], -20000.0f, 20000.0f);
  AddFloatTweak("z", &t.position[2], -20000.0f, 20000.0f);
}

// ---- the pass ------------------------------------------------------------------------------

void Camera(float position[3], float direction[3]) {
  // The fallback is the origin looking along +z. It stays whole when there is no view, and its
  // direction stays when eye and target coincide.
  position[0] = position[1] = position[2] = 0.0f;
  direction[0] = direction[1] = 0.0f;
  direction[2] = 1.0f;
  if (Settings_GetInt("USE_DEBUG_CAMERA") != 0) {
    float angles[3];
    DEBUGCAM_getCamera(angles, position);
    if (const float* d = DEBUGCAM_getDirection())
      for (int k = 0; k < 3; ++k) direction[k] = d[k];
    return;
  }
  const CameraView* view = CAMERA_getView();
  if (!view) return;
  float d[3], length = 0.0f;
  for (int k = 0; k < 3; ++k) {
    position[k] = view->eye[k];
    d[k] = view->target[k] - view->eye[k];
    length += d[k] * d[k];
  }
  length = std::sqrt(length);
  if (length > 0.0f)
    for (int k = 0; k < 3; ++k) direction[k] = d[k] / length;
}

// Moves particles on by one fixed step, whatever time the frame took. Pools with no live particles
// are skipped.
void UpdateSystems() {
  for (RMParticlePool& p : g_pools) {
    if (!p.update || !p.particles.system) continue;
    if (p.particles.system->Extension()->LiveCount() > 0) p.particles.system->Update(kParticleStep);
  }
}

void UpdateEmitters() {
  float eye[3], dir[3];
  Camera(eye, dir);
  const CameraView* view = CAMERA_getView();
  ZILM_fades().zoomStrength = 0.7f;
  for (RMParticlePool& p : g_pools) {
    // Only pools with the zoom flag react to the lens: a fov of 0.3 gives 0.7. The others get 0,
    // as does every pool when there is no view.
    p.particles.zoomValue = p.zoom && view ? 1.0f - view->fov : 0.0f;
    if (!p.spawn) continue;
    for (int i = 0; i < p.emitterCount; ++i) {
      if (p.disable[i]) continue;
      RMParticleEmitter* e = p.emitters[i];
      e->core.distanceEffects = !p.shot0or32;
      e->Update(eye, dir);
    }
  }
  // Emitters whose wind-down is over and whose particles are gone leave.
  for (RMParticlePool& p : g_pools) {
    // Closes gaps in place, in every pool, even one that did not spawn. If emitter 1 of 0, 1, 2 is
    // finished, emitter 2 moves to index 1. Its three flags must move too, or the switches would
    // act on the wrong emitter.
    int kept = 0;
    for (int i = 0; i < p.emitterCount; ++i) {
      RMParticleEmitter* e = p.emitters[i];
      if (e->Finished()) {
        e->Destroy();
        continue;
      }
      p.emitters[kept] = e;
      p.select[kept] = p.select[i];
      p.disable[kept] = p.disable[i];
      p.tuneOff[kept] = p.tuneOff[i];
      ++kept;
    }
    p.emitterCount = kept;
  }
}

// Runs the simulation ahead so that the first visible frame already has particles. Every pool
// takes part, including frozen ones and those of the other pass. The fades are set to zero for
// this time and SetFades puts the real ones back.
void WarmUp() {
  ZilmFades& f = ZILM_fades();
  f.SetFadeA(0.0f, 0.0f);
  f.SetFadeB(0.0f, 0.0f);
  for (RMParticlePool& p : g_pools) {
    p.update = p.spawn = true;
    p.draw = false;
  }
  for (int n = 0; n < kWarmUpUpdates; ++n) {
    UpdateSystems();
    UpdateEmitters();
  }
  SetFades();
  // Starting at the limit stops frozen pools from the very first pass: their particles stay as the
  // warm-up left them and are only drawn.
  g.s.frameCounter = kWarmUpUpdates;
  g.s.warmedUp = true;
}

}  // namespace

// ---- public ----------------------------------------------------------------------------------

RMParticlePool& RMPARTICLEFX_pool(int index) { return g_pools[index]; }

int RMPARTICLEFX_poolOf(const char* name) {
  int pool = 0;
  // There is no early exit, so the last matching row wins: a name with both "fx_ST" and "fx_glow"
  // goes to pool 3, not 1. A null name gives pool 0.
  for (const Route& r : kRoutes)
    if (name && std::strstr(name, r.text)) pool = r.pool;
  return pool;
}

bool RMPARTICLEFX_stadiumSizes(int stadium, int32_t sizes[3]) {
  for (const StadiumSizes& s : kStadiumSizes) {
    if (s.stadium != stadium) continue;
    sizes[0] = s.atmos, sizes[1] = s.stadiumPool, sizes[2] = s.pins;
    return true;
  }
  // An unlisted stadium leaves the caller's array untouched.
  return false;
}

const RMParticleFxState& RMPARTICLEFX_state() { return g.s; }

void RMPARTICLEFX_setFlares(const FlarePositions& flares) { g.s.flares = flares; }

// Ownership passes to this module, which later frees the image with FILESYS_free, so it must come
// from a matching allocation. Null just drops the present archive.
void RMPARTICLEFX_useArchive(void* image, uint32_t size) {
  if (!image) {
    ReleaseArchive();
    return;
  }
  TakeArchive(image, size, false);
}

// A loose file in the data folder comes before the asynchronous loader. Through the loader the
// data arrives later by callback, and a set-up that runs before the archive is there returns
// early.
void RMPARTICLEFX_load() {
  g.s.flares = FlarePositions{};
  if (Settings_GetInt("PARTICLES") == 0) return;
  const int stadium = RM_vars.stadium.nWhichStadium;
  AsynchLoader* loader = AsynchLoader::Instance();
  char path[64];
  // The width is a minimum: stadium 7 gives flr07.loc and 137 gives flr137.loc.
  std::snprintf(path, sizeof path, "data\\flr%02d.loc", stadium);
  if (FILE_exists(path)) {
    uint32_t size = 0;
    if (void* text = FILE_loadsizequiet(path, &size, 0)) {
      FLARES_parse(static_cast<const char*>(text), size, &g.s.flares);
      FILESYS_free(text);
    }
  } else if (loader) {
    std::snprintf(path, sizeof path, "flr%02d.loc", stadium);
    loader->LoadFile("Effects", path, kFlarePriority, kFlareLoadFlags, OnFlares, 0, false);
  }
  std::snprintf(path, sizeof path, "data\\fx%02d.big", stadium);
  if (FILE_exists(path)) {
    uint32_t size = 0;
    if (void* image = FILE_loadsizequiet(path, &size, 0)) TakeArchive(image, size, false);
  } else if (loader) {
    std::snprintf(path, sizeof path, "fx%02d.big", stadium);
    loader->LoadFile("Effects", path, kArchivePriority, kArchiveLoadFlags, OnArchive, 0, false);
  }
}

void RMPARTICLEFX_setup() {
  // Cleared first and set again only on the last line, so after any early return the passes,
  // bounces and statistics do nothing.
  g.s.setUp = false;
  // 1.
  g.s.pass1Enabled = RMPARTICLEFX_disabled == 0;
  g.s.rainLayer = nullptr;
  for (SplashTemplate& t : g.splashes) t = SplashTemplate{};
  g.s.splashTemplates = 0;
  g.s.effectsDropped = 0;
  // Must come before MakeWorkspace, which frees the member copies that the emitters were given
  // pointers into.
  DestroyEmitters();
  // 2.
  if (Settings_GetInt("PARTICLES") == 0) return;
  g.s.frameCounter = 0;
  // Ours: a run may start with the overlay on (the tweaker's switch is
  // reset here).
  g_tweakStats = Settings_GetInt("RMPARTICLES_STATS") != 0 ? 1 : 0;
  g.s.warmedUp = false;
  if (!g.archive) return;
  // What an earlier match set stays no longer: each pool starts from its
  // own size and no fade A.
  for (RMParticlePool& p : g_pools) p.size = p.defaultSize;
  ZilmFades& fades = ZILM_fades();
  fades = ZilmFades{};
  g.s.rain = Settings_GetInt("OPTIONS/WEATHER") == 1;
  // 3.
  const int stadium = RM_vars.stadium.nWhichStadium;
  // A nonzero setting sizes all pools alike and bypasses both the stadium table and the rain
  // extra.
  if (const int all = Settings_GetInt("PARTICLE_POOL_SIZE")) {
    for (RMParticlePool& p : g_pools) p.size = all;
  } else {
    int32_t sizes[3];
    if (RMPARTICLEFX_stadiumSizes(stadium, sizes)) {
      for (int i = 0; i < 3; ++i) g_pools[i].size = sizes[i];
      g_pools[3].size = 300, g_pools[4].size = 100, g_pools[5].size = 100;
      // Stadium 52 in rain gets 1400 + 650 = 2050 particles here. A stadium missing from the table
      // keeps its default sizes and gets no extra.
      if (g.s.rain) g_pools[RMFX_STADIUM].size += 650;
    }
  }
  // 4.
  RMRAND_seed(static_cast<uint32_t>(RMRAND_next()));
  // 5.
  if (!MakeWorkspace()) return;
  MakeTexture();
  for (RMParticlePool& p : g_pools) {
    p.drawAllowed = 1;
    p.emitterCount = 0;
    p.peakLive = 0;
    // A system that already exists is kept as it is, so a new size takes effect only after a purge
    // has destroyed the old one.
    if (!p.particles.system && p.size > 0) {
      if (!p.particles.Create(static_cast<uint32_t>(p.size), p.option)) {
        PRINT_channel(PRINT_GRAPHICS, "RMPARTICLEFX: pool %s of %d particles could not be made\n", p.name,
                      p.size);
        continue;
      }
    }
    if (p.particles.system) SetPoolState(p);
  }
  // 6.
  LoadEffects();
  // 7.
  SetFades();
  fades.zoomStrength = 0.7f;
  // 8.
  if (!g.tweaksAdded) {
    AddTweaks();
    g.tweaksAdded = true;
  }
  // Follows LoadEffects because the number of switches comes from the emitters just created.
  AddEmitterSwitches();
  // Keeps values edited for an earlier match's emitter from being written into the new ones.
  g_tune.showing = false;
  EVENT_subscribe(kSplashEvent, kSplashPayload, RMPARTICLEFX_onBallBounce);
  g.s.setUp = true;
}

// The name picks both the member and the pool. It must match a member's full name, and the result
// is false when there is none.
bool RMPARTICLEFX_createEffect(const char* memberName, const float position[3], const float rotation[3],
                               bool eventCreated) {
  const Member* m = ReadMember(memberName);
  return m && CreateEffect(memberName, *m, position, rotation, eventCreated);
}

void RMPARTICLEFX_onBallBounce(int, const void* payload) {
  if (!g.s.setUp || !g.s.rain || !payload || !g_tweakSplashes) return;
  float ball[3];
  // The ball's position is the last 12 of the payload's 24 bytes: three floats from offset 12.
  std::memcpy(ball, static_cast<const uint8_t*>(payload) + 12, sizeof ball);
  static const float kTurn[3] = {0.0f, 1.0f, 0.0f};
  for (SplashTemplate& t : g.splashes) {
    if (!t.used) continue;
    // Each bounce starts one effect for every template. The scaled layer is put into a copy, so
    // the shared member keeps its own. Copy and layer end with this turn of the loop, so an
    // emitter must not hold on to their addresses.
    ZilmMember member = t.member->zilm;
    member.layer = t.layer;
    Member view = *t.member;
    view.zilm = member;
    CreateEffect("fx_SPL", view, ball, kTurn, true);
  }
}

// One pass over all pools: decide the flags, tune, move particles, spawn, then draw. The flags are
// worked out anew each time, so nothing carries over from the other pass.
void RMPARTICLEFX_pass(int type) {
  if (!g.s.setUp) return;
  // 1.
  if (!g.s.warmedUp) WarmUp();
  // 2.
  const int shot = CAMERA_getShot();
  const bool shot0or32 = shot == 0 || shot == 32;
  const bool hide = ReplayPanel::Instance()->IsHidden();
  const bool reverse = CAMERA_isReverseAngle();
  for (RMParticlePool& p : g_pools) {
    p.shot0or32 = shot0or32;
    // A pool outside its own pass is switched off here, so it advances once per frame, not twice.
    // A type other than 1 or 2 switches all pools off.
    if ((type != 1 && type != 2) || p.pass != type || p.emitterCount == 0) {
      p.update = p.spawn = p.draw = false;
    } else {
      p.update = p.spawn = p.draw = true;
      // Stops movement and spawning only. The pool is still drawn with the particles it has.
      if (p.frozen && g.s.frameCounter >= kWarmUpUpdates && !g_tweakUnfreeze) p.update = p.spawn = false;
      if (p.offInShots && shot0or32) p.update = p.spawn = p.draw = false;
      // Hides the pool but keeps it running, so it has moved on when the replay panel changes
      // back.
      if (p.replayHide && hide) p.draw = false;
    }
    for (int i = 0; i < p.emitterCount; ++i)
      p.disable[i] = p.tuneOff[i] || (p.cameraCull && reverse && p.emitters[i]->matrix[12] > 0.0f) ? 1 : 0;
  }
  // Runs in one pass only, so the tuner steps once per frame, and before the emitters update, so
  // an edit shows in the same frame.
  if (type == 1) TuneStep();
  // 3, 4.
  UpdateSystems();
  UpdateEmitters();
  // 5.
  for (RMParticlePool& p : g_pools) {
    if (!p.particles.system) continue;
    VORN::ParticleSystemExtension* x = p.particles.system->Extension();
    if (x->LiveCount() > p.peakLive) p.peakLive = x->LiveCount();
    // Four switches must agree: this pass's flag, the pool's own toggle, the overall toggle, and
    // at least one live particle.
    if (p.draw && p.drawAllowed && g_tweakEnable && x->LiveCount() > 0) x->Draw();
  }
  // 6.
  if (type == 1)
    g.passTime = static_cast<float>(g.s.frameCounter) * kParticleStep;
  else if (type == 2)
    ++g.s.frameCounter;
}

void RMPARTICLEFX_renderPass1(SGRObject*, void*) {
  // Uses the value taken at set-up, while pass 2 reads the switch each time. A change during a
  // match therefore reaches pass 1 only at the next set-up.
  if (g.s.pass1Enabled) RMPARTICLEFX_pass(1);
}

void RMPARTICLEFX_renderPass2() {
  if (RMPARTICLEFX_disabled == 0) RMPARTICLEFX_pass(2);
}

// Takes things down in order of use: emitters before the particle systems they feed, systems
// before the texture set on them, and the archive with its workspace last.
void RMPARTICLEFX_purge() {
  DestroyEmitters();
  for (SplashTemplate& t : g.splashes) t = SplashTemplate{};
  g.s.splashTemplates = 0;
  g.s.rainLayer = nullptr;
  for (RMParticlePool& p : g_pools) {
    p.particles.Destroy();
    p.peakLive = 0;
  }
  if (g.texture) {
    // The next set-up makes the texture afresh: its block goes with it.
    g.texture->Release();
    VORN::Free(g.texture, sizeof(VORN::TAR));
    g.texture = nullptr;
  }
  ReleaseArchive();
  g.s.setUp = false;
  g.s.warmedUp = false;
}

void RMPARTICLEFX_printStats() {
  g.s.stats = g_tweakStats != 0;
  if (!g.s.setUp || !g.s.stats) return;
  float sizes = 0.0f;
  for (int i = 0; i < RMFX_POOLS; ++i) {
    const RMParticlePool& p = g_pools[i];
    const VORN::ParticleSystemExtension* x = p.particles.system ? p.particles.system->Extension() : nullptr;
    SGR_printf(55.0f, 45.0f + 15.0f * static_cast<float>(i), "pool %s: %d/%d", p.name,
               x ? static_cast<int>(x->LiveCount()) : 0, p.size);
    if (!x) continue;
    for (uint32_t k = 0; k < x->LiveCount(); ++k) {
      const VORN::Particle& q = x->Particles()[k];
      // A particle may grow or shrink, so the larger of its first and last size counts: start 3
      // with change -1 adds 3.
      const float larger = std::fmax(q.startSize, q.startSize + q.sizeChange);
      // Keeps odd values out of the sum. NaN fails both comparisons, so it is skipped too.
      if (larger > 0.0f && larger < 1.0e6f) sizes += larger;
    }
  }
  // The cap keeps the conversion within a 32-bit int, whose largest value is 2147483647.
  SGR_printf(55.0f, 45.0f + 15.0f * RMFX_POOLS, "fre:%d", static_cast<int>(std::fmin(sizes, 2.0e9f)));
}
