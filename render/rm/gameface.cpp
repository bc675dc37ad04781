/*
 * Keeps one heap block of per-figure records. The block reaches g_set only after it is zeroed and
 * every record flagged, so the other calls see either null or a complete set.
 */
#include "render/rm/gameface.h"

#include <cstring>

#include "platform/memory.h"
#include "render/sgr/debug.h"

namespace {
GameFaceRecord* g_set = nullptr;
}  // namespace

void GAMEFACE_createSet() {
  if (g_set) return;
  auto* set = static_cast<GameFaceRecord*>(
      MEM_alloc("GAMEFACE::match face records", sizeof(GameFaceRecord) * GAMEFACE_FIGURES, 0));
  if (!set) {
    SGR_log("GAMEFACE: no room for the match face records\n");
    return;
  }
  std::memset(set, 0, sizeof(GameFaceRecord) * GAMEFACE_FIGURES);
  for (int i = 0; i < GAMEFACE_FIGURES; ++i) set[i].dirty = 1;
  g_set = set;
}

GameFaceRecord* GAMEFACE_getSet() { return g_set; }

void GAMEFACE_markDirty(int figure) {
  if (g_set && figure >= 0 && figure < GAMEFACE_FIGURES) g_set[figure].dirty = 1;
}

void GAMEFACE_freeImages() {
  if (!g_set) return;
  for (int i = 0; i < GAMEFACE_FIGURES; ++i) {
    if (g_set[i].faceImage) MEM_free(g_set[i].faceImage);
    g_set[i].faceImage = nullptr;
  }
}

void GAMEFACE_destroySet() {
  if (!g_set) return;
  // The images go first: their only pointers here lie in the block that the next line frees.
  GAMEFACE_freeImages();
  MEM_free(g_set);
  g_set = nullptr;
}
