// The preload of the match resources from "data\cmn\be\dress0.big" and the
// two-stage load of its animation list.
#include <cstdint>

#include "match/core/vibration.h"
#include "platform/asynchloader.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "render/sgr/memory.h"
#include "shell/datafile.h"
#include "shell/db/dbfile.h"
#include "shell/entry_seams.h"
#include "shell/gamemain.h"

namespace {

constexpr const char* kPreloadArchive = "data\\cmn\\be\\dress0.big";
constexpr const char* kAnimList = "data\\cmn\\be\\dress0.big|animlist.bin";

// Rows must follow the order of PreloadBlock, because a block id indexes this table, g_blocks and
// g_sizes alike.
const PreloadMember kMembers[PRELOAD_COUNT] = {
    {"ai.ebo", "Animation", 128},       {"skl.ebo", "Animation", 128},
    {"skin_skl.ebo", "Animation", 128}, {"aicpu.big", "AI", 0},
    {"camkick.dat", "PRES", 0},         {"partcls.big", "Effects", 0},
    {"formdata.big", "AI", 0},          {"data/cmn/be/kivo00.bin", "Animation", 0},
    {"c_excite.bin", "Audio", 0},       {"tacicon.big", "AI", 0},
    {"setplays.bin", "AI", 0},          {"setplays.big", "AI", 0},
};

void* g_blocks[PRELOAD_COUNT] = {};
uint32_t g_sizes[PRELOAD_COUNT] = {};
int32_t g_archive = 0;      // the data-file handle
int32_t g_archiveOpen = 0;  // the archive as opened for its members to be found
// True from the end of BE_preloadResources until BE_finishPreload; while it is set, the blocks may
// not hold their data yet.
bool g_pending = false;

DataFileLoad g_animLoad;
bool g_animStarted = false;

bool TacticsIcons() { return Settings_GetInt("KIVOJAPAN/TACTICS_ICON") != 0; }

// Clears pointer and size after freeing, so a second call for the same block does nothing.
// BE_freeResources relies on this where it frees the tactics icons twice.
void FreeBlock(int which) {
  if (g_blocks[which]) MEM_free(g_blocks[which]);
  g_blocks[which] = nullptr;
  g_sizes[which] = 0;
}

}  // namespace

const PreloadMember& BE_preloadMember(int which) {
  // Returns a reference, so a bad index falls back to row 0, whereas the two getters below answer
  // null or 0.
  return kMembers[which >= 0 && which < PRELOAD_COUNT ? which : 0];
}
void* BE_getPreloadedBlock(int which) {
  return which >= 0 && which < PRELOAD_COUNT ? g_blocks[which] : nullptr;
}
uint32_t BE_getPreloadedSize(int which) { return which >= 0 && which < PRELOAD_COUNT ? g_sizes[which] : 0; }
int32_t BE_getPreloadArchive() { return g_archive != 0 ? g_archive : g_archiveOpen; }
bool BE_isPreloadPending() { return g_pending; }

// For each member, asks the loader for its size, allocates a block and requests a load into it. A
// member that fails at any of these is left with a null block and size 0, and the rest go on.
void BE_preloadResources() {
  g_archive = DATAFILE_open(kPreloadArchive, 0);
  // The members are found through the open archive (the data-file layer
  // hands out archive handles once it reaches the archives).
  if (g_archive == 0 && !FILE_openbigfile(kPreloadArchive, 0, 100, &g_archiveOpen)) g_archiveOpen = 0;
  AsynchLoader* loader = AsynchLoader::Instance();
  for (int i = 0; i < PRELOAD_COUNT; ++i) {
    g_blocks[i] = nullptr;
    g_sizes[i] = 0;
    if (i == PRELOAD_TACICON_BIG && !TacticsIcons()) continue;
    const PreloadMember& m = kMembers[i];
    // A missing loader counts as size 0, and a size that turns negative as int32_t is skipped in
    // the same way.
    const int32_t size = loader ? static_cast<int32_t>(loader->FileSize(m.name)) : 0;
    if (size <= 0) continue;
    g_blocks[i] = entryseam::AllocPrefixed(m.tagPrefix, m.name, static_cast<uint32_t>(size), m.flags);
    if (!g_blocks[i]) continue;
    g_sizes[i] = static_cast<uint32_t>(size);
    // A refused request would leave a block that nothing fills, so it is freed at once and reads
    // as absent.
    if (!entryseam::LoaderLoadFileAt(m.name, g_blocks[i], g_sizes[i], 10)) FreeBlock(i);
  }
  g_pending = true;
}

// The order matters: the flush completes the loads, then the requests can be freed, and the
// formation index is loaded once the blocks are filled. A second call returns at the flag test.
void BE_finishPreload() {
  if (!g_pending) return;
  entryseam::LoaderFlush(nullptr, true);
  entryseam::LoaderFreeRequests();
  FORMATION_loadIndex();
  g_pending = false;
}

void BE_freeResources() {
  for (int i : {PRELOAD_AI_EBO, PRELOAD_SKL_EBO, PRELOAD_SKIN_SKL_EBO, PRELOAD_AICPU_BIG, PRELOAD_CAMKICK_DAT,
                PRELOAD_PARTCLS_BIG, PRELOAD_KIVO00_BIN, PRELOAD_FORMDATA_BIG})
    FreeBlock(i);
  // Each handle goes back to the layer that opened it. The second open is tried when the first
  // gave 0, so one preload leaves at most one of them set.
  if (g_archive != 0) DATAFILE_close(g_archive);
  if (g_archiveOpen != 0) FILE_closebigfile(g_archiveOpen, 100);
  g_archive = g_archiveOpen = 0;
  if (TacticsIcons()) FreeBlock(PRELOAD_TACICON_BIG);
  FreeBlock(PRELOAD_SETPLAYS_BIN);
  FreeBlock(PRELOAD_SETPLAYS_BIG);
  // A block the preload made while the setting was off is freed all the same.
  FreeBlock(PRELOAD_TACICON_BIG);
  FreeBlock(PRELOAD_C_EXCITE_BIN);
  BE_freeAnimList();
  DB_shutdown();
  SGR_destroyPools();
}

bool BE_startAnimListLoad() {
  // There is a single load record, so a load already under way is reported as started and not
  // begun again over it.
  if (g_animStarted) return true;
  g_animStarted =
      DATAFILE_beginLoad(&g_animLoad, "Animation::animlist", kAnimList, 256, nullptr, nullptr, 0, true);
  return g_animStarted;
}

void* BE_completeAnimListLoad() {
  if (!g_animStarted) BE_startAnimListLoad();
  if (!g_animStarted) return nullptr;
  // Clearing the flag marks the block as handed over, so a later BE_freeAnimList does not touch
  // the caller's memory.
  g_animStarted = false;
  return DATAFILE_finishLoad(&g_animLoad);
}

void BE_freeAnimList() {
  if (!g_animStarted) return;
  // The block becomes available through finishing the load, so even an unwanted load is completed
  // before it is freed.
  MEM_free(DATAFILE_finishLoad(&g_animLoad));
  g_animStarted = false;
}
