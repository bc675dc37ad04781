// The rules by which a game face is composed, shared by the match's and the
// front end's builders: a base face, then the nine pieces in kind order
// (mouth, cheeks, nose, forehead, ears, age, brows, facial hair, eyes), each
// drawn at its stored position with x counted from the face region's
// column (GAMEFACE_ORIGIN_X). Before the eyes the whole face is brightened
// by the skin's brightness; the age piece is blended by the age percent
// instead of drawn.
//
// Faces and pieces are unpacked 32-bit ARGB shapes (type 0x7D, rows in
// order); the drawing goes through the shape blitter's target, which is
// global, so the main thread only. Nothing is drawn outside the face.
#pragma once

#include <cstddef>

#include "platform/shape.h"

constexpr int GAMEFACE_KINDS = 9;
constexpr int GAMEFACE_KIND_AGE = 5;
constexpr int GAMEFACE_KIND_BROWS = 6;
constexpr int GAMEFACE_KIND_FACIAL_HAIR = 7;
constexpr int GAMEFACE_KIND_EYES = 8;

// Brightness step b of a skin value s (0..3) and shade h (15: the top):
// with t = s mod 3 and (lo, hi) = (-10, 45), (-35, 55), (-20, 40) for
// t = 0, 1, 2: truncate(lo + (hi - lo) x 0.06666667 x h).
int GAMEFACE_skinBrightness(int skin, int shade);
// Blend percent of an age choice c: c x 100 / 15, halved for skin value 1
// (integer divisions).
int GAMEFACE_agePercent(int skin, int ageChoice);

// The first image of a face file as a 32-bit ARGB shape in row order (the
// caller frees it with SHAPE_free); null for a malformed file or an image
// of a kind that cannot become one. *x and *y (when given) receive the
// image's stored position.
NuvelShape::Shape* GAMEFACE_unpackImage(const void* file, size_t bytes, int* x = nullptr, int* y = nullptr);
// The same for an image already checked (GAMEFACE_firstImage).
NuvelShape::Shape* GAMEFACE_unpackShape(const NuvelShape::Shape* image);

// Draws the piece (blended by its alpha) at its own size at
// (GAMEFACE_ORIGIN_X + x, y) of the face.
void GAMEFACE_drawPiece(NuvelShape::Shape* face, const NuvelShape::Shape* piece, int x, int y);
// Every piece pixel whose alpha is not 0 sets the face pixel under it to
// (a x piece + (100 - a) x face) / 100 per colour channel, alpha 255;
// nothing when a <= 0.
void GAMEFACE_ageBlend(NuvelShape::Shape* face, const NuvelShape::Shape* piece, int x, int y, int percent);
// Every face pixel's HSV value + b / 255, clamped; hue and saturation kept.
void GAMEFACE_brighten(NuvelShape::Shape* face, int brightness);
// One piece of `kind` by the rules above (skin brightness and age percent
// given).
void GAMEFACE_composePiece(NuvelShape::Shape* face, const NuvelShape::Shape* piece, int x, int y, int kind,
                           int brightness, int agePercent);
