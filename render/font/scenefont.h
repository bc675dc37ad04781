// The render manager's scene fonts (RMFONT): plain screen texts (indicator
// texts not drawn as shapes, debug and message lines) in bitmap fonts of the
// platform font library (platform/font.h).
//
// Five slots: 0 to 3 take fonts loaded by name, 4 is the default font,
// built from the font image the program carries (DejaVu Sans baked by
// tools/fontbuild at build time; the platform's built-in 8 x 8 font when the
// build had no DejaVu). A slot loaded without a name shares the default
// font's object. One slot is selected for the texts that follow; a slot
// without a font draws and measures with the default.
//
// The text buffer defers texts drawn while slot 0 is selected: the
// back-end frame turns buffering on at its start (RMFONT_allowQueue) and
// the scene's RMFONTBUFFER_render draws what was queued (16-bit texts, then
// 8-bit ones) with slot 0's font and turns it off. Each queue holds 40
// texts of up to 50 characters (longer ones are cut); a text that finds its
// queue full, or buffering off, is drawn at once.
//
// Font files from outside are checked (FONT_check) before use; one that
// fails leaves its slot on the default font, with one alert line. Main
// thread only; drawing and queueing allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/font.h"

struct SGRObject;

constexpr int RMFONT_SLOTS = 5;
constexpr int RMFONT_DEFAULTSLOT = 4;
constexpr int RMFONT_QUEUE = 40;      // entries of each kind
constexpr int RMFONT_QUEUECHARS = 50;  // characters kept of a queued text

// The name hash of a slot: h = h x 33 + byte from 5381, 32-bit wrap-around.
uint32_t RMFONT_nameHash(const char* name);

// Start-up: clears the slots, makes the default font (colour white),
// selects slot 4, and has the renderer's debug texts drawn in the default
// font (until the shutdown).
void RMFONT_init();
// Name: the font file (memory tag "Fonts") unless the slot holds that name
// already. No name: the slot shares the default font. In every case the
// slot's font (its own or the default) gets scales 0.5, the slot is in use
// and selected. A slot outside 0..3 is ignored.
void RMFONT_load(const char* name, int slot);
// Clears the in-use flags of slots 0 to 3.
void RMFONT_resetSlots();
// Frees slots 0 to 3 not in use.
void RMFONT_freeUnlocked();
// Frees slots 0 to 3 and selects slot 4.
void RMFONT_freeAll();
// RMFONT_freeAll, then releases the default font.
void RMFONT_shutdown();
// Any index: an empty slot (and any index past 4) selects slot 4.
void RMFONT_select(int slot);
int RMFONT_selected();

// Null text: nothing, 0. Queued (slot 0 selected, buffering on, room):
// non-zero. Else drawn at once with the selected slot's font in the colour
// (line feeds move down a line): the platform print's result.
int RMFONT_drawText(float x, float y, uint32_t colour, const char* text);
int RMFONT_drawTextW(float x, float y, uint32_t colour, const char16_t* text);
// The width of the text's box in the slot's font (0 for a null text).
int RMFONT_measureText(int slot, const char* text);
int RMFONT_measureTextW(int slot, const char16_t* text);

// The back-end frame: texts drawn with slot 0 queue from here on.
void RMFONT_allowQueue();
// The scene's sub-module entries (bound by name): buffering off and both
// queues empty; and the queued texts drawn, then the same.
void RMFONTBUFFER_init(SGRObject* object, void* argument);
void RMFONTBUFFER_render(SGRObject* object, void* argument);

// ---- ours, for tests and tools -------------------------------------------------
struct RMFontSlot {
  NuvelFont::Font* font;  // the slot's own (from `file`) or the default's
  uint32_t hash;
  uint8_t inUse;
  void* file;  // the loaded file; null for the default font's object
};
const RMFontSlot& RMFONT_slot(int slot);  // 0..4
// Queued texts of each kind.
int RMFONT_queued8();
int RMFONT_queued16();
bool RMFONT_buffering();
