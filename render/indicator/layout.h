// The HUD's layouts: the records the indicator file "indctors.hud" is read
// into, and the 35 layouts (one per indicator type) that point into it.
//
// The file is a relocatable tree (platform/relocnode.h) whose groups are
// layouts; a group's "PR" items are its elements, 124 bytes each, which
// the program reads and writes in place (the file is loaded into the game
// heap, below 2 GiB, so the two words that point at runtime records hold
// 32-bit addresses). A layout keeps pointers to its elements in file order;
// drawing works on a copy of each element (docs/formats/hud-layout.md).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"

struct RelocNode;
struct IndicatorTextState;

constexpr int RMINDICATOR_TYPES = 35;
constexpr int RMINDICATOR_MAXELEMENTS = 121;
constexpr int RMINDICATOR_TEXTRECORDS = 256;
constexpr int RMINDICATOR_TEXTBYTES = 256;
constexpr uint32_t RMINDICATOR_RECORDMARKER = 0x123456;

// A text that an element shows: the handlers write it, drawing reads it.
struct IndicatorTextRecord {
  char text[RMINDICATOR_TEXTBYTES];  // zero-terminated; a new record's first word is the marker
  char prefix[4];                    // drawn before the text (not zero-terminated when full)
  int32_t textId;                    // the language text it holds (0 none)
  uint8_t renderAsShape;             // 1: drawn as a rendered image, 0: as a font text
};

// Element flags.
enum : uint32_t {
  INDICATOR_MIRROR = 1,
  INDICATOR_HIDDEN = 2,
  INDICATOR_ALIGNEND = 4,  // the scaled quad keeps to the right and bottom of its box
  INDICATOR_MIRRORV = 8,
};

// An element as the file holds it (little-endian, the machine's order).
struct IndicatorElement {
  float x, y;            // centre from the layout's anchor, y up
  float width, height;   // virtual-screen pixels
  float hscale, vscale;  // of the drawn quad; 1.0 after load
  float uextent, vextent;  // fraction of the sub-image shown; 1.0 after load
  uint32_t colours[4];     // corners 0-3, RGBA (red highest, alpha lowest)
  char name[4];            // sub-image in the indicator atlas
  int32_t nameIndex;       // runtime: its index in the registered names
  uint32_t flags;          // INDICATOR_*
  int32_t runtime60;       // runtime: cleared at load
  int32_t id;              // selects the element's behaviour in its type's handler
  Ptr32<IndicatorTextRecord> record;  // runtime: null for a quad element
  int32_t unused72;
  float anchorX, anchorY;  // runtime: virtual-screen pixels
  float rotation;          // runtime: turns
  int32_t centred;         // runtime
  Ptr32<IndicatorTextState> state;  // runtime
  float fontSize;          // 0: a quad element
  int32_t alignment;       // 0 left, 1 right, 2 centred
  float textColour[4];     // red, green, blue, alpha, 0..1
  uint8_t unused120[4];
};
static_assert(sizeof(IndicatorElement) == 124);
static_assert(offsetof(IndicatorElement, colours) == 32 && offsetof(IndicatorElement, name) == 48);
static_assert(offsetof(IndicatorElement, record) == 68 && offsetof(IndicatorElement, anchorX) == 76);
static_assert(offsetof(IndicatorElement, state) == 92 && offsetof(IndicatorElement, fontSize) == 96);
static_assert(offsetof(IndicatorElement, textColour) == 104);

struct IndicatorLayout {
  int32_t type;
  RelocNode* group;  // null: the layout is empty
  int32_t count;
  int32_t stringShape;  // its text elements draw through the string-shape atlas
  float anchorX, anchorY;  // virtual-screen pixels
  IndicatorElement* elements[RMINDICATOR_MAXELEMENTS];
};

// The layout of a type (0 to 34), null for another.
IndicatorLayout* RMINDICATOR_getLayout(int type);
