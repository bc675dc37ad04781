// The indicators (RMINDICATOR): the match's head-up display drawn over the
// scene, from the layouts of "indctors.hud" (render/indicator/layout.h).
//
// At back-end enter RMINDICATOR_requestLayouts asks the asynchronous loader
// for the file; its callback builds the 35 layouts in place in the loaded
// data (render/indicator/layoutfile.h), with the anchors placed on the
// current virtual screen and the text size from the setting "HUD_PTSIZE"
// (13 when 0 or missing). Until it has run, and when the file is missing or
// malformed, every layout is empty and draws nothing.
//
// Every frame RMINDICATOR_render draws, unless an in-game menu covers the
// match: the clock panel, the radar, the HUD events the match posts (name
// and power bars, player arrows and icons, team instructions, set-play and
// free-kick panels, the set-play timer), the shoot-out board, the
// watermark and the director's captions. Each type's elements go through
// its handler (render/indicator/handlers.cpp) on a working copy; quads go
// into one sprite array on the page "indc", the name, instruction, clock
// and watermark texts through the string-shape atlas, other texts as
// rendered images (re-rendered only when they change) or as font texts.
// RMINDICATORONFIELD_render lays the markers flat on the pitch.
//
// Drawing reads the match (the HUD events, the teams, the set-play blocks)
// and never writes it. Main thread only; after the scene's set-up a frame
// allocates nothing but when a text changes.
#pragma once

#include <cstdint>

#include "render/indicator/layout.h"

struct SGRObject;

constexpr float RMINDICATOR_DEFAULTTEXTSIZE = 13.0f;
constexpr const char* RMINDICATOR_LAYOUTFILE = "data\\cmn\\be\\indctors.hud";
constexpr int RMINDICATOR_NAMESEVENT = 25;
// The clock panel's score: drawn as a font text whenever the score-shown
// switch is on, flashing for RMINDICATOR_SCORE_FLASH_FRAMES drawn frames
// after the score changes (never at its first showing).
constexpr int RMINDICATOR_CLOCK_SCORE_ELEMENT = 2;
constexpr int RMINDICATOR_SCORE_FLASH_FRAMES = 120;
constexpr int RMINDICATOR_SCORE_FLASH_PERIOD = 10;  // frames per colour
constexpr uint32_t RMINDICATOR_SCORE_FLASH_RGBA = 0xFFD200FFu;

void RMINDICATOR_requestLayouts();
// The loader's callback: data null when the file could not be read.
void RMINDICATOR_onLayoutsLoaded(void* data, uint32_t bytes, int32_t request, uintptr_t user);

// The scene's functions (bound by name).
void RMINDICATOR_init(SGRObject* object, void* argument);
void RMINDICATOR_render(SGRObject* object, void* argument);
void RMINDICATOR_purge(SGRObject* object, void* argument);
void RMINDICATORONFIELD_init(SGRObject* object, void* argument);
void RMINDICATORONFIELD_render(SGRObject* object, void* argument);

// Back-end enter's end: the team names and the line-ups' names, numbers
// and positions from the match set-up.
void RMINDICATOR_setupTeams();
// The name shapes rebuilt with the team on the left bars (0 home, 1 away;
// a negative value keeps the current one). Match event 25 (each period's
// start) calls it with its payload's first word.
void RM_buildPlayerNameShapes(int leftTeam);
// A figure's player changed: its name shape is rendered again.
void RMINDICATOR_updateFigure(int figure);

// A drawing anchor: x and y are read, and bit 1 of the flags word adds the
// layout's own anchor.
struct IndicatorAnchor {
  float x, y, z, w;
  uint32_t flags;
};
// Draws one type's elements; a to d go to its handler unchanged.
void RMINDICATOR_drawIndicator(int type, const IndicatorAnchor* anchor, float a, float b, float c, float d);
// The HUD events of this frame (both passes).
void RMINDICATOR_drawHudEvents();

// Whether the set-play side is played on this machine: always off line;
// online, when this machine has no side or plays that side.
int RMINDICATOR_isLocalSide(int side);
// The free-kick panel's ball anchor (its element 5's), for the screen
// effects' spinning ball.
void RMINDICATOR_getFreeKickBallAnchor(float* x, float* y);

// A world point on the virtual screen (x, y in pixels); false when it lies
// behind the camera (its projection is then mirrored through the centre).
bool RMINDICATOR_worldToScreen(const float point[3], float* x, float* y);
// Where the arrow to a point off the screen stands: the point's direction
// from the screen's centre pulled onto the safe area inset by 32 pixels,
// and that direction in turns.
void RMINDICATOR_edgePosition(const float point[3], float* x, float* y, float* direction);

// ---- ours, for tests ---------------------------------------------------------
// The layout file's data while it is kept (null: none).
const void* RMINDICATOR_layoutData();
// Each frame's queues and arrays emptied, the handler state to its start
// values, the atlas created when missing (tests without a scene).
void RMINDICATOR_resetForTests();
