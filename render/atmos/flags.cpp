/*
 * Places, chooses, poses and lights the small flags of the home and away sides. Placement text,
 * read at once from a loose file or later through the asynchronous loader, fills the records in
 * RM_vars.smallFlags; the set-up then saves their kinds and draws at random which ones show.
 * RMFLAG_init ties each scene object to its record, and RMFLAG_render poses, advances and lights
 * it. Flags of one kind and variant share a bone palette and an animation clock, so one pose
 * serves them all. Placements read at once must come before RMFLAG_setup, which saves the kinds;
 * late ones repeat that step themselves.
 */
#include "render/atmos/flags.h"

#include <cmath>
#include <cstdio>

#include "anim/vornanim/manager/manager.h"
#include "match/core/matchstate.h"
#include "platform/asynchloader.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/math.h"
#include "platform/settings.h"
#include "presentation/standin_presentation.h"
#include "presentation/standin_replaystate.h"
#include "render/atmos/placements.h"
#include "render/rm/config.h"
#include "render/rm/manager.h"
#include "render/rm/rmlight.h"
#include "render/rm/varblock.h"
#include "render/rmrand.h"
#include "render/sgr/debug.h"
#include "render/sgr/lighting.h"
#include "render/sgr/loader.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "shell/diag.h"

namespace {

constexpr int kFlagFrames = 101;  // the shared flag animation's frames
constexpr float kWaveSpeeds[RMFLAG_VARIANTS] = {0.3f, 0.5666667f, 0.8333334f};
constexpr int kFlagSlots = RM_SMALL_FLAGS_PER_SIDE;
constexpr uint32_t kLoosePlacementFlags = 0x500, kQueuedPlacementFlags = 0x400;
constexpr int kPlacementPriority = 1;

RMFlagState g_flags;
RMFlagPlacementList g_flagPlacements;
// Scene objects are handed pointers into this table, so writing one palette moves every flag bound
// to it.
alignas(64) float g_flagPalettes[RMFLAG_KINDS][RMFLAG_VARIANTS][RMFLAG_BONES * 16];

// Packs four characters with the first in the top byte: x, f, l, c gives 0x78666C63. The casts
// through uint8_t keep a negative char from spreading its sign over the other bytes.
constexpr uint32_t FlagCode(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(d));
}
constexpr uint32_t kFlagModelCode = FlagCode('x', 'f', 'l', 'c');
constexpr uint32_t kFlagPageCodes[3] = {FlagCode('_', 'f', 'l', 'a'), FlagCode('_', 'f', 'l', 'b'), FlagCode('_', 'f', 'l', 'c')};

// Gives 0 to n - 1 from the render side's generator, so the match's random sequence is not drawn
// on. n must not be 0.
int FlagRandomBelow(int n) { return static_cast<int>(static_cast<unsigned>(RMRAND_next()) % static_cast<unsigned>(n)); }

// The record's side and slot, or false for an argument that is no
// small-flag record.
bool FlagSlot(const RMSmallFlagRecord* record, int* side, int* k) {
  // The two sides' records are taken as one run, home first, so dividing the index by the slots
  // per side gives the side and the remainder gives the slot. When the record lies outside the
  // run, the outputs are left unset.
  const RMSmallFlagRecord* first = &RM_vars.smallFlags.aFlag[0][0];
  if (record < first || record >= first + WV_TEAM_COUNT * kFlagSlots) return false;
  const auto index = static_cast<int>(record - first);
  *side = index / kFlagSlots;
  *k = index % kFlagSlots;
  return true;
}

// Guards the indexing of the animation and palette tables. Kind 0, which a hidden flag carries,
// passes.
bool ValidFlagKind(const RMSmallFlagRecord* r) {
  return r->nWhichFlag >= 0 && r->nWhichFlag < RMFLAG_KINDS && r->variant >= 0 && r->variant < RMFLAG_VARIANTS;
}

// Runs when the queued file arrives. The buffer goes back to the loader only after the text has
// been parsed, and null data leaves the records as they were.
void OnFlagPlacements(void* data, uint32_t bytes, int32_t, uintptr_t) {
  if (!data) return;
  RMFLAG_placementsArrived(static_cast<const char*>(data), bytes);
  if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(data);
}

// The flag kinds the shown choice draws from, from the records as they are.
void KeepKinds() {
  // Must run before RMFLAG_chooseShown, which writes 0 over the kind of each hidden flag; saved
  // afterwards, those kinds would be lost.
  for (int k = 0; k < kFlagSlots; ++k) {
    g_flags.savedKind[WV_TEAM_HOME][k] = RM_vars.smallFlags.aFlag[WV_TEAM_HOME][k].nWhichFlag;
    g_flags.savedKind[WV_TEAM_AWAY][k] = RM_vars.smallFlags.aFlag[WV_TEAM_AWAY][k].nWhichFlag;
  }
}

void FillFlagRecords() {
  int counts[2];
  RMFLAG_fillRecords(g_flagPlacements, &RM_vars.smallFlags, counts);
  DIAG_trace("FLAGS_PLACED stadium=%d home=%d away=%d", RM_vars.stadium.nWhichStadium, counts[0], counts[1]);
}

}  // namespace

RMFlagState& RMFLAG_state() { return g_flags; }

const float* RMFLAG_palette(int kind, int variant) { return g_flagPalettes[kind][variant]; }

bool RMFLAG_placeFromText(const char* text, uint32_t size) {
  // Only a successful parse reaches the fill, so null or unreadable text leaves the records with
  // their earlier contents.
  g_flagPlacements.count = 0;
  if (!text || !RMFLAG_parsePlacements(text, size, &g_flagPlacements)) return false;
  FillFlagRecords();
  return true;
}

void RMFLAG_placementsArrived(const char* text, uint32_t size) {
  // The set-up kept the kinds and drew the choice before the file came;
  // both are taken again from the records just filled.
  if (!RMFLAG_placeFromText(text, size)) return;
  KeepKinds();
  RMFLAG_chooseShown();
}

void RMFLAG_loadPlacements() {
  g_flagPlacements.count = 0;
  // With the setting at 0 the list is left empty and the records are not touched.
  if (Settings_GetInt("RMCONFIG_DATA/SMALLFLAG_ENABLED") == 0) return;
  char name[32];
  std::snprintf(name, sizeof name, "sle%d.loc", RM_vars.stadium.nWhichStadium);
  if (FILE_exists(name)) {
    uint32_t size = 0;
    void* text = FILE_loadsizequiet(name, &size, kLoosePlacementFlags);
    if (text) {
      RMFLAG_placeFromText(static_cast<const char*>(text), size);
      FILESYS_free(text);
    } else {
      FillFlagRecords();  // from the empty list: every record cleared
    }
  } else if (AsynchLoader* loader = AsynchLoader::Instance()) {
    // Returns before the file is there; OnFlagPlacements finishes the work, possibly after the
    // set-up has run.
    loader->LoadFile("SGSM", name, kPlacementPriority, kQueuedPlacementFlags, OnFlagPlacements, 0, false);
  }
}

void RMFLAG_setup() {
  // 1.
  KeepKinds();
  // Lets RMFLAG_render work out each flag's lighting afresh after a new set-up.
  for (int k = 0; k < kFlagSlots; ++k) g_flags.lit[WV_TEAM_HOME][k] = g_flags.lit[WV_TEAM_AWAY][k] = 0;
  // 2.
  RM_addConfigReloadCallback(RMFLAG_chooseShown);
  // Bound ahead of the choice below, which compares its draws with this percentage.
  SettingsStore::Instance()->BindInt("RMCONFIG_DATA/SMALLFLAG_ENABLED_PERCENTAGE", &g_flags.percentage);
  RMFLAG_chooseShown();
  // 3.
  for (int kind = 0; kind < RMFLAG_KINDS; ++kind)
    for (int v = 0; v < RMFLAG_VARIANTS; ++v) g_flags.animation[kind][v] = RMFlagAnimation{};
  // Until a flag is first posed it stands in its rest pose, not collapsed
  // onto its root by empty matrices.
  for (auto& kind : g_flagPalettes)
    for (auto& palette : kind)
      for (int b = 0; b < RMFLAG_BONES; ++b)
        for (int i = 0; i < 16; ++i) palette[16 * b + i] = i % 5 == 0 ? 1.0f : 0.0f;
  // Only kind 1 is given wave speeds. A lastPosed of -1 matches no frame time, so the first
  // visible render poses the flag.
  for (int v = 0; v < RMFLAG_VARIANTS; ++v) {
    RMFlagAnimation& a = g_flags.animation[1][v];
    a.speed = kWaveSpeeds[v];
    a.lastTime = 0;
    a.lastPosed = -1.0f;
  }
}

// Makes a separate draw of 0 to 99 for each record: at 30 percent, draws 0 to 29 show the flag; 0
// hides all and 100 shows all. It starts from the saved kinds, not the current ones, so a
// configuration reload can bring back a flag hidden earlier.
void RMFLAG_chooseShown() {
  for (int k = 0; k < kFlagSlots; ++k) {
    for (int side : {WV_TEAM_HOME, WV_TEAM_AWAY}) {
      const bool shown = FlagRandomBelow(100) < g_flags.percentage;
      RM_vars.smallFlags.aFlag[side][k].nWhichFlag = shown ? g_flags.savedKind[side][k] : 0;
    }
  }
}

void RMFLAG_init(SGRObject* object, void* argument) {
  auto* record = static_cast<RMSmallFlagRecord*>(argument);
  if (!object || !record) return;
  // 1.
  for (int i = 0; i < object->modelCount; ++i) {
    if (!object->models[i]) continue;
    object->models[i]->skinned = RMFLAG_BONES;
    object->models[i]->boneCount = RMFLAG_BONES;
  }
  // 2.
  for (uint32_t code : kFlagPageCodes) {
    SGRPageSet* set = SGR_findObjectPageSet(object, code);
    if (!set) continue;
    // The page is drawn at random from the first page set found. If that page has no texture, the
    // search still ends and the model keeps the texture it had.
    if (SGRTextureRecord* texture = SGRTEX_getTexture(set, kFlagPageCodes[FlagRandomBelow(3)]))
      SGR_overrideTexture(object, kFlagModelCode, texture);
    break;
  }
  // 3.
  record->variant = FlagRandomBelow(RMFLAG_VARIANTS);
  // A kind out of range falls back to 0, which keeps the table lookups below in bounds.
  const int kind = record->nWhichFlag >= 0 && record->nWhichFlag < RMFLAG_KINDS ? record->nWhichFlag : 0;
  SGR_setObjectBonePalette(object, g_flagPalettes[kind][record->variant]);
  // 4.
  MathMat4 m = {}, turned;
  // Starts from identity and turns about x, y, then z, with m and turned swapping roles so that no
  // call reads the matrix it writes. Dividing by 360 makes degrees into turns: 90 becomes 0.25.
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  MATH_mat4rotatex(&m, record->rotation[0] / 360.0f, &turned);
  MATH_mat4rotatey(&turned, record->rotation[1] / 360.0f, &m);
  MATH_mat4rotatez(&m, record->rotation[2] / 360.0f, &turned);
  MATH_mat4translate(&turned, &record->position, &record->transform);
  // 5.
  RMFlagAnimation& a = g_flags.animation[kind][record->variant];
  // A time of -1 means the clock has not started. The first flag of this kind and variant picks a
  // random start frame, and later ones join it.
  if (a.time == -1.0f) a.time = static_cast<float>(FlagRandomBelow(Animation::AnimationManager::FlagFrameCount()));
  // 6.
  SettingsStore::Instance()->BindInt("RMCONFIG_DATA/FLAG_ANIMATION_DURING_GAMEPLAY", &g_flags.animateInPlay);
  RM_vars.smallFlags.renderFlags = 1;
  DIAG_trace("FLAG_INIT kind=%d variant=%d at=%.0f,%.0f,%.0f", record->nWhichFlag, record->variant, record->position.x,
             record->position.y, record->position.z);
}

// Many flags share one clock, so the first call in a tick moves it and the rest return at the
// equal tick. Ten ticks at speed 0.3 add 3 frames; time running backwards gives a negative step.
void RMFLAG_advance(RMFlagAnimation* a, int32_t now) {
  if (now == a->lastTime) return;
  float step = static_cast<float>(now - a->lastTime) * a->speed;
  a->lastTime = now;
  // A jump of more than one whole loop, such as 400 ticks at 0.3 making 120 frames, is dropped, so
  // the wave carries on from where it was. It also means a single wrap below is enough: 100.5 plus
  // 0.8 becomes 0.3.
  if (std::fabs(step) > static_cast<float>(kFlagFrames)) step = 0.0f;
  a->time += step;
  if (a->time > static_cast<float>(kFlagFrames)) a->time -= static_cast<float>(kFlagFrames);
  if (a->time < 0.0f) a->time += static_cast<float>(kFlagFrames);
}

void RMFLAG_render(SGRObject* object, void* argument) {
  auto* record = static_cast<RMSmallFlagRecord*>(argument);
  if (!object || !record || !ValidFlagKind(record)) return;
  RMFlagAnimation& a = g_flags.animation[record->nWhichFlag][record->variant];
  // A flag hidden when the scene set it up took the palette of kind 0,
  // which nothing poses; shown since (a reload's choice, or placements
  // that came late), it takes its kind's palette, and that kind's time
  // starts as the set-up starts it.
  const float* palette = g_flagPalettes[record->nWhichFlag][record->variant];
  if (object->bonePalette != palette) {
    SGR_setObjectBonePalette(object, palette);
    if (a.time == -1.0f) a.time = static_cast<float>(FlagRandomBelow(Animation::AnimationManager::FlagFrameCount()));
  }
  // 1.
  const int32_t now = REPLAY_isPlaying() ? static_cast<int32_t>(REPLAY_getPlaybackTime())
                                         : static_cast<int32_t>(AI_getCurrentTick());
  // 2.
  const int32_t previous = RM_vars.smallFlags.renderFlags;
  // 3.
  if (PRES_isRunning() || g_flags.animateInPlay != 0) {
    // The first visible flag at a new time writes the shared palette and the others skip the work.
    // Flags out of view do not mark the time as posed, so the next visible one still does it.
    if (SGR_isObjectVisible(object) && a.time != a.lastPosed) {
      if (Animation::AnimationManager* manager = Animation::GetAnimationManager())
        manager->ComputeFlagMatrices(a.time, g_flagPalettes[record->nWhichFlag][record->variant]);
      if (a.lastPosed < 0.0f)
        DIAG_trace("FLAG_POSED variant=%d time=%.2f", record->variant, static_cast<double>(a.time));
      a.lastPosed = a.time;
    }
    RM_vars.smallFlags.renderFlags = 1;
  } else {
    // The palette keeps its last pose here, while the clock further down goes on.
    RM_vars.smallFlags.renderFlags = 0;
  }
  // 4.
  if (RM_vars.smallFlags.renderFlags != previous) {
    SGR_log("Flagging change - renderFlags = %d\n", RM_vars.smallFlags.renderFlags);
    // renderFlags is common to all flags, so only the flag that changes it asks for the refresh;
    // the next one already finds the new value.
    RM_requestAppearanceRefresh();
  }
  // 5.
  RMFLAG_advance(&a, now);
  // 6.
  int side = 0, k = 0;
  // Lighting is set once per record, at the first render after the light data has loaded; until
  // then each render tries again.
  if (FlagSlot(record, &side, &k) && !g_flags.lit[side][k] && RMLIGHT_isLoaded()) {
    const float pos[3] = {record->position.x, record->position.y, record->position.z};
    float block[SGR_IRRADIANCEFLOATS];
    const float* lighting = RMLIGHT_getLighting(pos, -1.0f, 0);
    // Scaled into a local block, so the values behind the returned pointer stay unchanged for
    // other users.
    for (int i = 0; i < SGR_IRRADIANCEFLOATS; ++i) block[i] = lighting[i] * record->lightness;
    SGR_setObjectIrradiance(object, block, 1.0f, -1);
    g_flags.lit[side][k] = 1;
  }
}
