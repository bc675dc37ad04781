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
bool g_countNoted = false;
}  // namespace

int GAMEFACE_getFacialPieceCount(int, int) {
  NoteOnce(&g_countNoted, "GAMEFACE_getFacialPieceCount");
  return g_gameFace.pieceCount > 0 ? g_gameFace.pieceCount : 1;
}

GameFaceStandin& GAMEFACE_standin() { return g_gameFace; }
