// The scene renderer's start-up and shut-down, the frame bracket, the view
// ports, the projection and the two view modes.
//
// The render manager calls SGR_init once at its own start-up and brackets
// every frame with SGR_beginFrame / SGR_endFrame; the front end, the video
// player and the transitions bracket theirs the same way. SGR_init makes
// the graphics library's context and screen render target, opens it for
// the display set-up's mode (display.h), makes two view ports over the
// screen, publishes the render methods' shader constants by name and
// applies the projection.
//
// View mode 2 (3-D) hands the current view port the perspective (horizontal
// field of view, aspect, near, far) and the view matrix; view mode 1 (2-D)
// an orthographic projection over the view port's pixels (near -1000, far
// 1000) with the view matrix translated by (-0.5, -0.5), so that pixel
// centres fall on whole coordinates. Every change of the projection while
// inside a frame ends the current view port and begins it again.
//
// Matrices are row-vector 4 x 4 (translation in row 3). Main thread only.
#pragma once

#include <cstdint>

#include "render/sgr/state.h"

// Start-up (once) and shut-down. SGR_init leaves the renderer not
// initialised when the library context cannot start (no adapter).
void SGR_init();
void SGR_shutdown();
bool SGR_isInitialized();
// Frees the current scene's objects and models (the render-method module
// stays) and logs "SGR: Deleted %d objects\n".
void SGR_deleteObjects();

// The frame bracket. A begin inside a frame and an end outside one do
// nothing. The begin clears the current view port with the clear flags when
// `clear` is true; the end draws the safe frame, the frame rate ("PC fps",
// when shown) and the debug texts, presents and advances the frame timer.
void SGR_beginFrame(bool clear);
void SGR_endFrame();
bool SGR_isInFrame();
void SGR_clearDepth();
// The current view port's clear colour: SGR_packColour(1, red, green, blue).
void SGR_setClearColour(float red, float green, float blue);

float SGR_getScreenWidth();
float SGR_getScreenHeight();

// Projection and view.
void SGR_setWidescreen(bool on);  // aspect 16:9 (fov widened) or 4:3, at the next projection
void SGR_setViewMode(bool twoD);
// Stores the field of view (degrees), near and far, view mode 2; with
// widescreen the applied field of view is 2 atan(tan(fov / 2) x 4/3).
void SGR_setPerspective(float fov, float nearZ, float farZ);
void SGR_resetProjection();
void SGR_setViewMatrix(const VORN::Matrix44& view);
void SGR_getViewMatrix(VORN::Matrix44* out);
// Copies the perspective projection out; outside a frame it logs a warning
// first and still copies.
void SGR_getProjectionMatrix(VORN::Matrix44* out);
void SGR_resetMatrices();

// View ports: 0 is the screen (its size is the display mode's), 1 a second
// port. An index without a view port is ignored.
void SGR_selectViewPort(int index);
// Width and height below 32 become 32.
void SGR_setViewPortRect(int index, float width, float height, float x, float y);
void SGR_resetViewPortRect();
int SGR_getViewPortIndex();

int SGR_getShadowCapability();  // the stencil bits: 0 means no stencil shadows
int SGR_getDepthBits();
void SGR_setShowFrameRate(bool on);
int SGR_setBakedLighting(bool on);  // returns its argument as 0 or 1
bool SGR_getBakedLighting();
// The guard band has no effect on this device; the calls are kept for their
// callers.
void SGR_setGuardBand(float value);
void SGR_resetGuardBand();
// The per-frame count of player figures drawn.
void SGR_countDrawnFigure();
int SGR_getDrawnFigureCount();

// The published shader constants (4 floats each, by name in the library's
// symbol pool).
struct SGRShaderConstants {
  float specularColour[4];
  float specularmapColour[4];
  float specularConstants[4];
  float detailConstants[4];
  float envmapColour[4];
  float globalAlphaConstants[4];
  float shadowColour[4];  // the shadow record of the model being drawn
  float shadowColour2[4];
  float fixedZValue[4];
};
SGRShaderConstants& SGR_shaderConstants();
