// The soft-shadow sub-module of the render manager: blurred shadow quads on
// the ground for every figure and the ball, cast from up to four soft
// lights, and blobs under the feet that fade and widen as a foot rises.
//
// It owns the lighting condition's shadow settings ("shad_%i.shd",
// render/rm/shadowsettings.h), which also hold the colours and light
// positions of the four hard shadows the figures and the ball draw, and the
// three shadow switches the rest of the render manager reads: the player
// shadow count (hard shadows 0..4, each figure's and the ball's
// bDrawShadow[k] = count > k), the soft shadow count and the foot switch
// (the figures work out their foot points only while it is on).
//
// The frame's quads go into one sprite array of 312 triangles (the worst
// frame needs 155 quads: 25 figures with four soft and two foot quads, the
// ball with four soft and one) over the scene page "soft", drawn in one
// call without depth writes or alpha test. Positions are (x, 0, z, 1) on
// the ground, texture corners fixed at init; a frame writes only x, z and
// the colours. Main thread only; a frame allocates nothing.
#pragma once

#include <cstdint>

#include "render/rm/shadowsettings.h"

struct SGRObject;

// Back-end enter: asks the loader for "shad_%i.shd" of the lighting
// condition (tag "Effects", priority 9), sets the three counts to 1 and
// recomputes the switches. The settings arrive through
// RMSOFTSHADOW_parseSettings.
void RMSOFTSHADOW_load();
// The loader's callback: parses the file over the settings (the hard
// shadows' colours go into lighting.shadowColour[k] as read), gives the
// file back and, when all 63 lines were read, recomputes the switches. No
// data changes nothing.
void RMSOFTSHADOW_parseSettings(void* data, uint32_t bytes, int32_t status, uintptr_t user);
// The switches from the render configuration and the settings, then every
// figure's and the ball's bDrawShadow flags (RM_setShadowFlags).
void RMSOFTSHADOW_applyConfig();

// The scene's functions. Init makes the sprite array over the object's
// first page set's "soft" texture (without it, one line on the error
// output and no soft shadows); render draws the frame's quads; purge frees
// the array.
void RMSOFTSHADOW_init(SGRObject* object, void* argument);
void RMSOFTSHADOW_render(SGRObject* object, void* argument);
void RMSOFTSHADOW_purge(SGRObject* object, void* argument);

// The switches as last computed.
int RMSOFTSHADOW_getPlayerShadowCount();
int RMSOFTSHADOW_getSoftShadowCount();
int RMSOFTSHADOW_getFootShadowSwitch();
// Hard shadow k's (0..3) light position; the origin outside 0..3.
void RMSOFTSHADOW_getHardLightPosition(int shadow, float out[3]);

// The settings in force (tests and tools set them directly).
RM::ShadowSettings& RMSOFTSHADOW_settings();
// Back to the values before any file and switches 0 (tests).
void RMSOFTSHADOW_reset();

// One frame's quads without drawing: x and z of six vertices a quad and
// their colours written into the sprite array's buffers from triangle 0,
// the triangle count returned (the render's steps 4 and 5; tests).
int RMSOFTSHADOW_buildQuads();
// Init's work over a texture page (tests and tools); a null page gives no
// array and one line on the error output.
void RMSOFTSHADOW_initWithPage(struct SGRTextureRecord* page);
// Takes a sprite array the caller made (tests: buffers without a draw
// array) and fills its fixed vertex fields.
void RMSOFTSHADOW_setArray(const struct SpriteArray& array);
