// The match's game-face textures: one record per figure (25, the order of
// RM_vars.player) for the face texture composed from a player's game face
// (render/face/compose.h: a base face and nine facial pieces chosen in his
// look).
//
// The world view's set-up makes the set once a match (GAMEFACE_createSet),
// every record dirty. At the back-end enter every dirty game face has its
// ten files queued (GAMEFACE_buildAll); they complete with the scene's other
// loads, one by one in the order queued, and the tenth finishes the face:
// packed (or converted to 1:5:5:5 when textures must be unpacked) into
// texture memory and given a page "gfac" of the set "plr". The figure's
// init then puts the page on its head (GAMEFACE_install). A player whose
// look changes during the match is marked dirty again (GAMEFACE_markDirty)
// and rebuilt at once by the next appearance refresh (GAMEFACE_buildNow),
// in the memory of his previous face page when no one else uses it. The
// player figures' leave frees the face images and the set.
//
// Failures: a missing or malformed piece file leaves that piece out (it
// still counts); a missing or malformed base face leaves the figure's own
// face (one log line) and its pieces are ignored; texture memory that cannot
// be had leaves the figure's own face too. The set is one block of the
// game's allocator; a figure outside 0..24, or any call while there is no
// set, does nothing. Main thread only (the loader's completions run there).
#pragma once

#include <cstdint>

#include "platform/shape.h"

struct SGRTextureRecord;
struct SGRObject;
struct RMPlayerRecord;

constexpr int GAMEFACE_FIGURES = 25;
// The composed face's texture code on the game-face head models, and the
// code of the page set that receives it ("plr", which holds "blnk").
constexpr uint32_t GAMEFACE_TEXTURE = 0x67666163;  // "gfac"
constexpr uint32_t GAMEFACE_SET_MARK = 0x626C6E6B;  // "blnk"
// Files a face is made of: the base face and nine pieces.
constexpr int GAMEFACE_FILES = 10;

struct GameFaceRecord {
  NuvelShape::Shape* faceImage;  // the image being composed, or the finished one
  NuvelShape::Shape* reusableImage;  // the figure's previous face page's memory, or null
  SGRTextureRecord* facePage;  // the finished page, until it is put on
  int32_t step;  // pieces completed (0..9; 9: finished)
  uint8_t dirty;  // 1: the face must be built
  // Ours: the player record whose face this is (for the completions).
  const RMPlayerRecord* player;
};

// Makes the 25 records, each dirty, when there is no set; nothing when
// there is one (or the allocator refuses, with one line in the log).
void GAMEFACE_createSet();
// The 25 records, or null.
GameFaceRecord* GAMEFACE_getSet();
// Figure 0..24's face is built again at the next appearance refresh.
void GAMEFACE_markDirty(int figure);
// For each figure whose player record (of the 25 given) has a game face and
// whose record is dirty: queues its files; unless keepOld is set, its old
// face page is taken over (GAMEFACE_takeOldPage).
void GAMEFACE_buildAll(const RMPlayerRecord* players, bool keepOld);
// When the player has a game face and the figure's record is dirty: builds
// the face now, in a request list of its own (20) flushed at once.
void GAMEFACE_buildNow(const RMPlayerRecord* player, int figure);
// Queues the ten files of the figure's face (base face by the skin value
// + 1, then the pieces of kinds 0..8 of the tone (skin mod 3) + 1), each at
// priority 4 with flags 0x100; the step count starts again.
void GAMEFACE_requestFiles(const RMPlayerRecord* player, int figure);
// The loader's completions of the base face and of a piece (user = the
// figure's record). Null data: nothing but the step count.
void GAMEFACE_onBaseFace(void* data, uint32_t bytes, int32_t request, uintptr_t user);
void GAMEFACE_onPiece(void* data, uint32_t bytes, int32_t request, uintptr_t user);
// The figure's page "gfac" in its set that holds "blnk": its image becomes
// the record's reusable memory when only this figure uses it; the page
// loses a reference and goes at 0 (its image kept for the new face).
void GAMEFACE_takeOldPage(int figure);
// Puts the finished face page on the figure's object: into the set holding
// "blnk" (over its "gfac" page, else appended) and over "gfac" on the
// object's models. Nothing unless the player has a game face and the record
// is dirty and finished; the record is then clean.
void GAMEFACE_install(SGRObject* object, const RMPlayerRecord* player, int figure);
// Frees each record's face image (the game's allocator) and clears it.
void GAMEFACE_freeImages();
// Gives the set back to the allocator; the images first.
void GAMEFACE_destroySet();

// Pieces of a kind (0..8) for a skin tone index: the "facialpiecescount"
// row of the main database with that "featureindex" and "skintone"
// ((t mod 3 and 1) + 1: tone indices 0 and 2 ask for skintone 1); 0 when
// there is no row.
int GAMEFACE_getFacialPieceCount(int skinTone, int kind);
// The file name of the base face of a skin value, and of a piece (kind,
// tone 1..3, choice or style, colour for brows and facial hair), into out
// (at least 64 bytes).
void GAMEFACE_baseFileName(int skin, char* out, int size);
void GAMEFACE_pieceFileName(int kind, int tone, int choice, int colour, char* out, int size);
