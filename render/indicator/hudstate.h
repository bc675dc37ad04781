// The indicators' own state between frames, and the per-type handlers that
// decide each element's look (render/indicator/handlers.cpp). Shared by the
// indicators' files and their tests; nothing outside render/indicator/
// includes it.
#pragma once

#include <cstdint>

#include "platform/shape.h"
#include "render/indicator/layout.h"
#include "render/indicator/layoutfile.h"
#include "render/indicator/stringshape.h"
#include "render/rm/spritearray.h"

struct SGRTextureRecord;

constexpr int RMINDICATOR_TEXTSTATES = 64;
constexpr int RMINDICATOR_FONTTEXTS = 32;
constexpr int RMINDICATOR_RECTS = 5;
constexpr int RMINDICATOR_TRIANGLES = 440;

// A text drawn as a rendered image, re-rendered only when its text or
// colour changes.
struct IndicatorTextState {
  float colour[4];  // red, green, blue, alpha as last drawn
  IndicatorElement* owner;
  NuvelShape::Shape* shape;
  uint8_t owned;
  uint8_t drawn;  // drawn this frame
  uint8_t inUse;
  char text[RMINDICATOR_TEXTBYTES + 4];  // prefix and text
  float box[4];     // left, top, width, height of this frame
  int32_t alignment;
};

struct IndicatorFontText {
  int32_t x, y;
  uint32_t colour;  // ARGB
  uint8_t wide;
  const char* text;
};

struct IndicatorRect {
  int32_t x, y, width, height;
  uint32_t colour;  // ARGB
  const SGRTextureRecord* texture;  // null: the colour alone
};

// The four arguments of a draw, as the handler reads them.
struct IndicatorArgs {
  float a, b, c, d;
};

struct RMIndicatorState {
  SpriteArray indicators;  // on the page "indc"
  SpriteArray debug;       // on the page "tpdb": "slow"
  RmStringShape* atlas;
  IndicatorTextState states[RMINDICATOR_TEXTSTATES];
  IndicatorFontText fontTexts[RMINDICATOR_FONTTEXTS];
  int32_t fontTextCount;
  int32_t fontTextsDropped;
  IndicatorRect rects[RMINDICATOR_RECTS];
  int32_t rectCount;
  int32_t rectsDropped;
  // The player arrows' same-player counters (types 0 and 1).
  int32_t arrowSlot[2];
  int32_t arrowFrames[2];
  int32_t arrowType;  // the arrow type being drawn (0 or 1), for its handler
  int32_t leftTeam;
  float safe[4];  // x, y, width, height
  int32_t shootoutWasActive;
  int32_t playerStatus;   // "OPTIONS/PLAYERSTATUS"
  int32_t slowIndicator;  // "DEBUG_SLOW_FRAME_INDICATOR_ENABLE"
  // Handler state.
  float watermarkCountdown;
  int32_t iconWidth, iconHeight;
  float iconX;
  int32_t markerWidth, markerHeight;
  float markerX;
  float fkBox[4];     // element 5's anchor x, y, width, height
  float fkBar[4];     // element 15's x, y, width, height
  float fkBarWidth;   // element 16's width
  float fkBarX;       // element 16's x
  float fkMeterWidth, fkMeterHeight;  // element 2's
  float fkFirstOldWidth, fkFirstWidth;  // element 1's width before and after
  float fkBallAnchor[2];  // element 5's anchor, for the spinning ball
  float captionClock;     // sixtieths of a second; 0: not started
  // The score the clock panel last showed, and the frames its flash after
  // a goal still runs.
  char scoreText[8];
  int32_t scoreFlashFrames;
  int32_t captionLastTicks;
  // Border point and direction of the last off-screen placement.
  float edge[2];
  float edgeDirection;
  int32_t initialised;
};

RMIndicatorState& RMINDICATOR_state();

// The tweaker's popup switches (debug; every one on from the start and
// kept over matches): "fx/popups/team" "home" and "away" hold the side's
// team panels (team instructions, power bars), "fx/popups" "team" all team
// panels, "neutral" the popups over players and the set-play panels and
// timers, "fullscreen" the captions and the shoot-out panel.
struct RMPopupSwitches {
  int32_t home = 1, away = 1;
  int32_t neutral = 1, team = 1, fullscreen = 1;
};
RMPopupSwitches& RMINDICATOR_popupSwitches();

// The handler of each type, called once per element with its working copy.
using IndicatorHandler = void (*)(const IndicatorLayout& layout, IndicatorElement& copy, const IndicatorArgs& args);
IndicatorHandler RMINDICATOR_handler(int type);

// Queues a screen rectangle (a full queue drops it).
void RMINDICATOR_queueRect(float x, float y, float width, float height, uint32_t argb,
                           const SGRTextureRecord* texture);
// Whether figure slot's marker point, projected to (x, y), counts as on
// the screen: the figure was drawn and the point lies strictly inside the
// safe area.
bool RMINDICATOR_isOnScreen(int slot, float x, float y);
// Releases the element's text state (its shape and string) when it has one.
void RMINDICATOR_releaseTextState(IndicatorElement& element);

// RGBA to the ARGB of the sprite arrays and rectangles.
inline uint32_t RMINDICATOR_rgbaToArgb(uint32_t rgba) { return rgba >> 8 | rgba << 24; }
inline uint32_t RMINDICATOR_argbToRgba(uint32_t argb) { return argb << 8 | argb >> 24; }
