// Game-face services that the player looks call: how many face pieces of
// each kind a skin tone has, and the request to rebuild a figure's face
// textures.
//
// Stand-in until the game faces are built: every kind has the same piece
// count (GAMEFACE_standin().pieceCount, 12 unless a test sets it), and a
// rebuild request is only remembered. Each first call is noted in the
// shared stand-in log. Main thread only.
#pragma once

// Pieces of the kind (0..8) for the skin tone index; at least 1.
int GAMEFACE_getFacialPieceCount(int skinTone, int kind);
// Marks figure 0..24's face textures for a rebuild.
void GAMEFACE_markDirty(int figure);

// ---- stand-in controls (tests) -----------------------------------------------
struct GameFaceStandin {
  int pieceCount = 12;
  unsigned dirty = 0;  // bit per figure
};
GameFaceStandin& GAMEFACE_standin();
