// The figures' names and numbers: each player figure has three font pages
// of its own, appended to its page set "plr" (the set holding "blnk"): the
// shirt name (128 x 32), the back number (64 x 64) and the shorts number
// (32 x 32), 4-4-4-4 pixels with mip-maps unless the setting
// PLAYER_MIPMAP_NAMES_DISABLED is 1. The name is drawn in the kit's name
// colour; the numbers are cut from the kit's digit pages by the
// jersey-number creator (render/rm/jerseynumbers.h). The pages, or the
// figure's clear "blnk", go over the six codes the bodies' decals show:
// Tnme and Lnme (the name, by name placement flags 1 and 2), bnmb and fnmb
// (the back-number page, by the back and front flags), rnmb and lnmb (the
// shorts-number page, by shorts flags 2 and 1). Officials show blnk on all
// six.
//
// Main thread only: scene loading, a figure whose player changed, the
// shorts layouts' arrival. Drawing a name makes a temporary image (the
// glyph run's); nothing here runs per frame.
#pragma once

#include <cstdint>

#include "render/rm/varblock.h"

struct SGRObject;
struct SGRTextureRecord;

constexpr int RMPLAYER_NAME_WIDTH = 128, RMPLAYER_NAME_HEIGHT = 32;
constexpr int RMPLAYER_BACK_NUMBER_SIZE = 64, RMPLAYER_SHORTS_NUMBER_SIZE = 32;
constexpr int RMPLAYER_NAME_CODES = 6;
// Tnme, Lnme, bnmb, fnmb, rnmb, lnmb.
extern const uint32_t RMPLAYER_NAME_TEXTURE_CODES[RMPLAYER_NAME_CODES];

// Figure i's pages (null until made).
struct RMPlayerNamePages {
  SGRTextureRecord* name;
  SGRTextureRecord* backNumber;
  SGRTextureRecord* shortsNumber;
  SGRTextureRecord* blank;
};
const RMPlayerNamePages& RMPLAYER_namePages(int figure);

// Makes the figure's three pages (players only) in the object's set
// holding "blnk", notes its blank texture and puts it over the six codes.
// An object without that set is left as it is.
void RMPLAYER_createNameTextures(SGRObject* object, const RMPlayerRecord* record);
// Draws the record's name and numbers into figure i's pages and puts them
// over the six codes by the placement flags (font index < 0: font 0). A
// figure whose pages are not made yet gets them first.
void RMPLAYER_drawNameAndNumber(SGRObject* object, const RMPlayerRecord* record, int figure, int font);
// The same on figure i's model (none: nothing).
void RMPLAYER_refreshNameAndNumber(const RMPlayerRecord* record, int figure, int font);
// The figure's blank texture over the six codes of the object (or of
// figure i's model).
void RMPLAYER_blankNameAndNumber(int figure, SGRObject* object);
void RMPLAYER_blankNameAndNumber(int figure);
// Upper-cases a 16-bit text into `out` (room for `capacity` units, the
// terminating 0 among them): a character c with a setting "TOUPPER/%04X"
// takes its integer value; otherwise c below 256 is upper-cased as the C
// library does and others stay.
void RMPLAYER_toUpper(const char16_t* in, char16_t* out, int capacity);
// Forgets every figure's pages (the scene's pages go with it).
void RMPLAYER_forgetNameTextures();
