// Reading the HUD's layout file "indctors.hud" into the 35 layouts
// (render/indicator/layout.h), and placing layout anchors on the screen.
//
// The file is a relocatable tree (platform/relocnode.h): its root's
// children are groups (id "GR" and two spaces, or "GR" and a 16-bit
// instance number when the child's flag bit 0 is set), each with an item
// "Name" (the group's name, zero-terminated, matched without case), an item
// "TRAN" (the anchor: two floats, layout coordinates with the origin at the
// centre of a 640 x 480 screen and y up) and items "PR" + 16-bit index (the
// elements, 124 bytes each, from index 0 up to the first missing one).
// docs/formats/hud-layout.md gives the whole layout.
//
// Every link is checked by the tree's fix-up; every item is checked against
// the end of the file and its written size before it is read. A group
// whose "Name" has no zero, whose "TRAN" is short, or one of whose elements
// is short or not 4-aligned leaves its layout empty (one message); more
// than 121 elements, 80 sub-image names or 256 text records drop the
// extra (one message a layout). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/indicator/layout.h"

constexpr uint32_t RMINDICATOR_GROUPID = 0x47522020;  // "GR  "
constexpr int RMINDICATOR_MAXNAMES = 80;

// The group each type is built from (types 28 to 31 all "hd_PC1").
extern const char* const RMINDICATOR_groupNames[RMINDICATOR_TYPES];

// The virtual screen and the safe area's margins.
struct RMIndicatorScreen {
  float width = 640.0f, height = 480.0f;
  float marginX = 20.0f, marginY = 20.0f;
};

// A layout anchor (x right, y up from the 640 x 480 centre) to virtual-
// screen pixels: kept on 640 x 480, moved by bands on other sizes so that
// panels keep to their edges and centre line, then pulled in by the
// margins beyond 20.
void RMINDICATOR_placeAnchor(float x, float y, const RMIndicatorScreen& screen, float* px, float* py);

// The registered sub-image names (four characters, the first in the
// highest byte), each once, in the order first seen.
int RMINDICATOR_nameCount();
const uint32_t* RMINDICATOR_names();

// Every layout empty, the names cleared (the text records are left alone).
void RMINDICATOR_clearLayouts();

// Fixes the tree up and builds every layout from it: anchors placed on the
// screen, names registered, a text record (from the pool) and the text
// size for each element with a font size, scales and extents 1.0, runtime
// words cleared. Returns false, with every layout empty, when the tree is
// malformed. `log` (may be null) receives each message.
using RMIndicatorLog = void (*)(const char* message);
bool RMINDICATOR_buildLayouts(void* data, size_t size, const RMIndicatorScreen& screen, float textSize,
                              RMIndicatorLog log);
