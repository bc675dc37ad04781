// The match's game-face textures: one record per figure (25, the order of
// RM_vars.player) for the face texture composed from a player's game face
// (a base face and nine facial pieces chosen in his look).
//
// The world view's set-up makes the set once a match (GAMEFACE_createSet),
// every record dirty, so each game face is built at the back-end enter; a
// player whose look changes during the match is marked dirty again
// (GAMEFACE_markDirty) and rebuilt by the next appearance refresh. The
// player figures' leave frees the face images and the set.
//
// The set is one block of the game's allocator; a figure outside 0..24, or
// any call while there is no set, does nothing. Main thread only.
#pragma once

#include <cstdint>

struct SGRTextureRecord;

constexpr int GAMEFACE_FIGURES = 25;

struct GameFaceRecord {
  void* faceImage;  // the image being composed, or the finished one
  void* reusableImage;  // the figure's previous face page's memory, or null
  SGRTextureRecord* facePage;  // the finished page, until it is put on
  int32_t step;  // pieces composed so far (0..9)
  uint8_t dirty;  // 1: the face must be built
};

// Makes the 25 records, each dirty, when there is no set; nothing when
// there is one (or the allocator refuses, with one line in the log).
void GAMEFACE_createSet();
// The 25 records, or null.
GameFaceRecord* GAMEFACE_getSet();
// Figure 0..24's face is built again at the next appearance refresh.
void GAMEFACE_markDirty(int figure);
// Frees each record's face image (the game's allocator) and clears it.
void GAMEFACE_freeImages();
// Gives the set back to the allocator; the images first.
void GAMEFACE_destroySet();
