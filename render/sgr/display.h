// The display set-up of the scene renderer: window, title, windowed or full
// screen, resolution and colour depth, vertical sync, texture filter
// quality and lighting limits, the choice of depth and stencil format, and
// the (re)opening of the screen render target.
//
// The setters may be called before SGR_init (its display set-up uses the
// stored values) and at any time after it; SGR_setVideoMode is the only one
// that re-opens the target.
//
// The depth and stencil format is chosen by asking the device, in order:
// with stencil wanted (the card check has run): (32, 24, 8) when the back
// buffer has 32 bits, (16, 24, 8), (16, 15, 1); else, or when none is
// usable, stencil 0 and (32, 32, 0), (32, 16, 0) when the back buffer has 32
// bits, then (16, 32, 0), (16, 16, 0); when none is usable the values stay.
// The clear flags are 7 (target, depth, stencil) with stencil bits, else 3.
#pragma once

#include <cstdint>

#include "render/sgr/state.h"

// Width, height, display colour bits, back-buffer colour bits, depth bits,
// windowed. Nothing when all six equal the stored values; else the display
// settings are applied, the target takes the size and bits, the current view
// port the screen size, and the target is opened again.
void SGR_setVideoMode(float width, float height, int displayBits, int backBits, int depthBits, int windowed);
void SGR_setWindowTitle(const char* title);
// The host's window (null: the library makes its own), at the next display
// set-up.
void SGR_setWindow(os::WindowHandle window);
os::WindowHandle SGR_getWindow();
void SGR_setWindowed(int flag);
// Called with (width, height, windowed) after each display set-up.
void SGR_setModeChangeCallback(SGRModeChangeFn callback);
// The function the device calls while it waits for a lost device.
void SGR_setPollFunction(void (*poll)());
// Two back buffers when on, one when off.
void SGR_setVSync(int on);
// Whether the mode about to be set is the front end's full-screen kind.
void SGR_setFrontEndDisplay(int flag);
// 0, 1 or 2 go to the device; every value is stored.
void SGR_setFilterQuality(int quality);
void SGR_setDirectionalLightsOnly(int flag);
// PLAYER_MIPMAP_BIAS, when the settings store has it.
void SGR_loadPlayerMipmapBias();
void SGR_setTexturePoolSize(uint32_t bytes);
// The device's texture memory in bytes; 0 without a render target.
int64_t SGR_getVideoMemory();

// Applies the display settings (title, depth and stencil format, window,
// display mode, stencil bits, filter quality, the font layer's shape type,
// the mode-change callback).
void SGR_applyDisplaySettings();
// Opens the render target for its display mode and leaves three black
// frames; then the current view port covers the screen.
void SGR_openTarget();
