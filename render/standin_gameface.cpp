#include "render/standin_gameface.h"

#include "shell/standin_log.h"

namespace {
GameFaceStandin g_gameFace;

// The log is noted once per service: a look rebuilt during a match must
// not grow it.
void NoteOnce(bool* noted, const char* name) {
  if (*noted) return;
  *noted = true;
  STANDIN_call(name);
}
bool g_countNoted = false, g_dirtyNoted = false;
}  // namespace

int GAMEFACE_getFacialPieceCount(int, int) {
  NoteOnce(&g_countNoted, "GAMEFACE_getFacialPieceCount");
  return g_gameFace.pieceCount > 0 ? g_gameFace.pieceCount : 1;
}

void GAMEFACE_markDirty(int figure) {
  NoteOnce(&g_dirtyNoted, "GAMEFACE_markDirty");
  if (figure >= 0 && figure < 32) g_gameFace.dirty |= 1u << figure;
}

GameFaceStandin& GAMEFACE_standin() { return g_gameFace; }
