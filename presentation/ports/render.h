// Port: what match presentation uses of the render manager and the scene
// renderer. (Conventions: presentation/ports/port.h.)
//
// Real, all of them; presentation makes its render calls through the table
// RenderCalls below, which holds the real functions, so that a test can
// record them (presentation/testing/rendercalls.h) without a device:
// - Per-shot camera values: RM_getCameraShotParam0..3 and
//   RM_setCameraShotParam0..3 (render/small/shotvalues.h; defaults -15000,
//   5000, 100, 0.6). The director's fifth value goes to the pitch's
//   "pitch.nPS2KValue" (RM_vars.pitch.nPS2KValue, -130 for 0).
// - The small-flag switches: the project keeps the two as one word,
//   RM_vars.smallFlags.renderFlags (render/rm/varblock.h).
// - "RMCONFIG_DATA/CROWD_NETS_RENDER": bound to
//   RM_vars.stadium.nCrowdNetsEnable (RM_bindRenderSwitches,
//   render/rm/config.h); a set of the key is the configuration's change.
// - RM_getStadiumModel (render/rm/kits.h); RM_setCaption,
//   RM_setCaptionMode1, RM_setCaptionNoText (render/rm/sceneupdate.h; the
//   project names the two placement words fadeIn and fadeOut).
// - RMTransitions_play, RMTransitions_start (render/transition/transitions.h).
// - RMLIGHT_setScriptLights, RMLIGHT_clearScriptLights (render/rm/rmlight.h).
// - RMSCREENFX_setTintEnabled, RMSCREENFX_setTintColour and the 2-D
//   rectangles the replay cameras' analysis draws inside the frame
//   (RMSCREENFX_begin2D, RMSCREENFX_drawRect, RMSCREENFX_end2D;
//   render/screenfx/screenfx.h); SGR_setScreenFxLevel
//   (render/sgr/immediate.h); SGR_printf, SGR_getScreenHeight
//   (render/sgr/debug.h, render/sgr/frame.h).
// - RMNET_saveState (render/rm/net.h, 28 bytes); RMPLAYER_getModels
//   (render/rm/rmplayer.h); RMPLAYER_copyDirtState, applyDirtState,
//   clearDirtState (render/rm/dirt.h).
// - SketchPad::AddShape, Update, Clear (render/sketch/sketchpad.h).
// - HUDEVENT_post, HUDEVENT_cancel (match/core/hudevent.h).
// - Match event 138 {mood}: the crowd renderer's mood, posted inside an
//   EventPresentationScope.
#pragma once

#include <cstdint>

#include "match/core/hudevent.h"
#include "presentation/ports/port.h"
#include "render/rm/dirt.h"
#include "render/rm/kits.h"
#include "render/rm/net.h"
#include "render/rm/rmlight.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/screenfx/screenfx.h"
#include "render/sgr/immediate.h"
#include "render/sketch/sketchpad.h"
#include "render/small/shotvalues.h"
#include "render/transition/transitions.h"

namespace port {

// The render calls of presentation, one slot each. Every slot holds the
// real function (or a thin wrapper where the real one is a member or a
// variable write); tests swap the table for a recorder.
struct RenderCalls {
  void (*setCameraShotParam[4])(float value);
  // Both small-flag switches (0 or 1).
  void (*setSmallFlagSwitches)(int32_t on);
  // "RMCONFIG_DATA/CROWD_NETS_RENDER" through the settings store.
  void (*setCrowdNets)(int32_t on);
  // The director's fifth value into the pitch detail variable.
  void (*setPitchKValue)(int32_t value);
  void (*setCaption)(int duration, int x, int y, const char* line1, const char* line2, const char* line3,
                     const char* title);
  void (*setCaptionMode1)(int duration, int x, int y, const char* line1, const char* line2, const char* line3,
                          const char* title, uint8_t team0);
  void (*setCaptionNoText)(int duration, int x, int y);
  void (*playTransition)(int type, float duration, uint8_t parameter);
  void (*startTransition)(int type, int variant, float duration, uint8_t parameter);
  void (*setScriptLights)(const float record[RMLIGHT_RECORD_FLOATS]);
  void (*clearScriptLights)();
  void (*setTintEnabled)(int flag);
  void (*setTintColour)(uint8_t a, uint8_t r, uint8_t g, uint8_t b);
  void (*setScreenFxLevel)(int index, float level);
  void (*saveNetState)(uint8_t record[RMNET_RECORDBYTES]);
  void (*copyDirtState)(int32_t* destination, const int32_t* source);
  void (*applyDirtState)(SGRObject* model, const int32_t* state);
  void (*clearDirtState)(int32_t* state);
  // SketchPad::Instance()->AddShape (nothing without a pad).
  void (*addSketchShape)(const SketchShapeRecord& record);
  int (*postHudEvent)(MatchPlayer* player, int32_t type, int32_t lifetime, float value);
  int (*cancelHudEvent)(MatchPlayer* player, int32_t type);
};

// The table in use (the real functions until a test installs another).
const RenderCalls& Render();
// The real functions.
const RenderCalls& RealRenderCalls();
// Installs a table (null: the real functions again); returns the one it
// replaces. Tests only.
const RenderCalls* SetRenderCalls(const RenderCalls* calls);

}  // namespace port
