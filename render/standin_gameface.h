// The game-face service that the player looks call: how many face pieces
// of each kind a skin tone has.
//
// Stand-in until the game faces are built: every kind has the same piece
// count (GAMEFACE_standin().pieceCount, 12 unless a test sets it). The
// first call is noted in the shared stand-in log. Main thread only.
#pragma once

// Pieces of the kind (0..8) for the skin tone index; at least 1.
int GAMEFACE_getFacialPieceCount(int skinTone, int kind);

// ---- stand-in controls (tests) -----------------------------------------------
struct GameFaceStandin {
  int pieceCount = 12;
};
GameFaceStandin& GAMEFACE_standin();
