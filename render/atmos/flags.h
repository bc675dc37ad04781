// Crowd small flags: up to 20 flags waved in the stands (15 on the home
// side, 5 on the away side), each a scene object on the 14-bone flag
// skeleton whose argument is one small-flag record of the render variable
// block (smallFlags.aFlag[side][k]).
//
// At back-end enter RMFLAG_loadPlacements fills the records from the
// stadium's "sle%d.loc" (placements.h) when "RMCONFIG_DATA/SMALLFLAG_ENABLED"
// is set, and RMFLAG_setup keeps their kinds and draws which of them show
// ("RMCONFIG_DATA/SMALLFLAG_ENABLED_PERCENTAGE" per cent, again at every
// render-configuration reload). Each flag gets one of the textures _fla,
// _flb, _flc in place of its model's "xflc" and one of three waving speeds
// (0.3, 0.5666667, 0.8333334 frames a tick); flags of one kind and speed
// share one animation time and one bone palette, posed from the shared flag
// animation (101 frames) only while a presentation script runs or
// "RMCONFIG_DATA/FLAG_ANIMATION_DURING_GAMEPLAY" is set, and only for a
// visible flag at a new time. Each flag is lit once, on the first frame
// after the stadium lighting has loaded, scaled by its lightness.
//
// Random draws come from the render side's generator (RMRAND_next), never
// the match's. Main thread only; a frame allocates nothing.
#pragma once

#include <cstdint>

struct SGRObject;

constexpr int RMFLAG_KINDS = 2, RMFLAG_VARIANTS = 3, RMFLAG_BONES = 14;

// The animation state of one (kind, variant).
struct RMFlagAnimation {
  float time = -1.0f;  // frames; -1 not started
  float speed = 0.0f;  // frames a tick
  int32_t lastTime = 0;  // ticks
  float lastPosed = -1.0f;
};

struct RMFlagState {
  int32_t savedKind[2][15];  // home, away (the away five, then the spares)
  int32_t lit[2][15];
  int32_t percentage = 0;       // bound
  int32_t animateInPlay = 0;    // bound
  RMFlagAnimation animation[RMFLAG_KINDS][RMFLAG_VARIANTS];
};

// The sub-module's state (tests read and steer it).
RMFlagState& RMFLAG_state();
// The bone palette of (kind, variant): 14 matrices of 16 floats.
const float* RMFLAG_palette(int kind, int variant);

// Back-end enter: the stadium's placements into the records (see above).
// The loose file "sle%d.loc" is read at once; otherwise the file is queued
// with the loader and the records are filled when it arrives. A file that
// is missing or malformed line by line places what it can; a queued load
// that delivers nothing leaves the records as they are.
void RMFLAG_loadPlacements();
// The text of a placement file into the records; a text without any line
// leaves them as they are (false).
bool RMFLAG_placeFromText(const char* text, uint32_t size);
// The queued placement file's arrival (the loader's completion), which
// comes after RMFLAG_setup: the records filled as above, then the kinds
// kept again and the shown flags drawn again from them, so the percentage
// holds and a reload's choice draws from the placed flags.
void RMFLAG_placementsArrived(const char* text, uint32_t size);
// Back-end enter, after the placements: keeps the kinds, registers the
// reload callback, binds the percentage, draws the shown flags, and resets
// the animation times.
void RMFLAG_setup();
// For each k: home record k shown (its kept kind) when a draw mod 100 is
// below the percentage, else 0; then away record k with its own draw.
void RMFLAG_chooseShown();

void RMFLAG_init(SGRObject* object, void* record);
void RMFLAG_render(SGRObject* object, void* record);

// One animation step: (now - last) x speed, a step over 101 frames taken
// as 0, the time wrapped into 0..101 (tests).
void RMFLAG_advance(RMFlagAnimation* animation, int32_t now);
