// The indicators (RMINDICATOR): the match's head-up display drawn over the
// scene, from the layouts of "indctors.hud" (render/indicator/layout.h).
//
// At back-end enter RMINDICATOR_requestLayouts asks the asynchronous loader
// for the file; its callback builds the 35 layouts in place in the loaded
// data (render/indicator/layoutfile.h), with the anchors placed on the
// current virtual screen and the text size from the setting "HUD_PTSIZE"
// (13 when 0 or missing). Until it has run, and when the file is missing or
// malformed, every layout is empty and draws nothing. The scene's purge
// gives the file back and empties the layouts, the text records and the
// string-shape atlas. Main thread only.
#pragma once

#include <cstdint>

#include "render/indicator/layout.h"

struct SGRObject;

constexpr float RMINDICATOR_DEFAULTTEXTSIZE = 13.0f;
constexpr const char* RMINDICATOR_LAYOUTFILE = "data\\cmn\\be\\indctors.hud";

void RMINDICATOR_requestLayouts();
// The loader's callback: data null when the file could not be read.
void RMINDICATOR_onLayoutsLoaded(void* data, uint32_t bytes, int32_t request, uintptr_t user);

// The scene's functions (bound by name).
void RMINDICATOR_purge(SGRObject* object, void* argument);

// ---- ours, for tests ---------------------------------------------------------
// The layout file's data while it is kept (null: none).
const void* RMINDICATOR_layoutData();
