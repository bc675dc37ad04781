// The game faces' readers of outside data: the first image of a face file
// (a shape file whose 32-bit word at byte 20 is the offset of its first
// shape) and a piece's place in the face (its position word).
//
// Every read is bounded by the bytes the caller holds: a file too short for
// its directory, an offset outside it, or a shape chain that does not lie
// whole inside (or whose sizes or packed levels are unsound) gives null and
// a reason, never a read outside the data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shape.h"

// The face region of a base face starts at this column: a piece's stored x
// is counted from it.
constexpr int GAMEFACE_ORIGIN_X = 102;

// The first image of a face file of `bytes` bytes, checked; null (with the
// reason when asked) when it is not there whole.
const NuvelShape::Shape* GAMEFACE_firstImage(const void* file, size_t bytes, const char** reason = nullptr);

// The piece's stored position: x from bits 0..11 and y from bits 16..27 of
// its position word, each a signed 12-bit number.
void GAMEFACE_piecePosition(const NuvelShape::Shape* piece, int* x, int* y);

// ---- the front end's archive of every face file ("gamefaceFE.big") ------------
// One table of first images, index by index: the 4 base faces (skin value),
// the pieces at 4 + 108 x (tone - 1) + 12 x kind + choice (at most 12
// choices; the age piece has choice 0 only), the brows and facial hair at
// 328 + 112 x (tone - 1) + 56 x b + 4 x style + colour (b 1 for brows, 0
// for facial hair; at most 14 styles and 4 colours).
constexpr int GAMEFACE_FE_BASES = 4;
constexpr int GAMEFACE_FE_CHOICES = 12;
constexpr int GAMEFACE_FE_STYLES = 14;
constexpr int GAMEFACE_FE_COLOURS = 4;
constexpr int GAMEFACE_FE_PIECE_SLOTS = 324;
constexpr int GAMEFACE_FE_STYLED_SLOTS = 336;
constexpr int GAMEFACE_FE_SLOTS = GAMEFACE_FE_BASES + GAMEFACE_FE_PIECE_SLOTS + GAMEFACE_FE_STYLED_SLOTS;

// The slot of a piece (kind other than brows and facial hair) and of a
// brows or facial-hair image; -1 outside the table.
int GAMEFACE_pieceSlot(int tone, int kind, int choice);
int GAMEFACE_styledSlot(int tone, bool brows, int style, int colour);

// Piece counts by (tone index 0..2, kind), as the database gives them.
using GameFaceCountFn = int (*)(int toneIndex, int kind);
enum : uint32_t {
  GAMEFACE_INDEX_BAD_ARCHIVE = 1,  // nothing indexed
  GAMEFACE_INDEX_CUT = 2,          // a count above what the table holds was cut
};
// Fills the table from an archive of `size` bytes: each member found by
// name, its first image checked against the member's bytes (a missing or
// malformed member gives null). Returns the GAMEFACE_INDEX_* flags met.
uint32_t GAMEFACE_indexArchive(const void* archive, size_t size, GameFaceCountFn count,
                               const NuvelShape::Shape* slots[GAMEFACE_FE_SLOTS]);
